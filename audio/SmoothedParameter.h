#pragma once

#include <cstdint>

// A sound parameter that glides towards its target by one smoothing step per read: there is
// no per-sample ramp, so how fast a value glides depends on how often it is read (once per
// block for the output stage, once per voice per block for the voices). Audio thread only,
// except for setting targets while no callback runs (device start).
struct FloatParameter final
{
    FloatParameter() = default;
    FloatParameter (int32_t parameterId, float initial, float weightOfTarget, float weightOfCurrent) noexcept
        : initialValue (initial), target (initial), id (parameterId),
          targetWeight (weightOfTarget), currentWeight (weightOfCurrent), current (initial)
    {
    }

    // One smoothing step; returns the new smoothed value.
    float getNextValue() noexcept
    {
        current = currentWeight * current + targetWeight * target;
        return current;
    }

    float initialValue = 0.0f;
    float target = 0.0f;  // the only field writers change
    int32_t id = -1;      // equals the index in the float table
    float targetWeight = 1.0f;
    float currentWeight = 0.0f;
    float current = 0.0f;
};

// An integer parameter with bounds. A target outside the bounds reads as the nearer bound
// and leaves the smoothed value where it was.
struct IntParameter final
{
    IntParameter() = default;
    IntParameter (int32_t parameterId, int32_t initial, int32_t lowest, int32_t highest,
                  float weightOfTarget, float weightOfCurrent) noexcept
        : initialValue (initial), target (initial), minimum (lowest), maximum (highest), id (parameterId),
          targetWeight (weightOfTarget), currentWeight (weightOfCurrent), current (initial)
    {
    }

    int32_t getNextValue() noexcept
    {
        if (target > maximum)
            return maximum;
        if (target < minimum)
            return minimum;

        current = (int32_t) ((float) target * targetWeight + (float) current * currentWeight);
        return current;
    }

    int32_t initialValue = 0;
    int32_t target = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t id = -1;  // the int table index is id - numFloatParameters
    float targetWeight = 1.0f;
    float currentWeight = 0.0f;
    int32_t current = 0;
};
