#pragma once

#include <juce_core/juce_core.h>
#include <stk/BiQuad.h>

class Audio;

// A voice's second-order filter: an STK biquad (direct form I, a0 = 1) whose design takes its
// Q and the sample rate from the engine's smoothed parameters. The cutoff is handed in by the
// voice once per block; the memories persist across redesigns and notes. Audio thread only,
// by its own voice.
class BaseFilter
{
public:
    struct Coefficients
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    explicit BaseFilter (Audio& engine);
    virtual ~BaseFilter() = default;

    // Designs the filter for a cutoff in Hz.
    virtual void setCutoff (float cutoffHz) = 0;

    // One smoothing step of the engine's filterQ / sampleRate parameters.
    float getQ() noexcept;
    float getSampleRate() noexcept;

    // Stores new coefficients and keeps the memories.
    void setCoeffs (float b0, float b1, float b2, float a1, float a2);
    const Coefficients& getCoeffs() const noexcept { return coefficients; }

    // One filter step.
    float outputFiltered (float x) { return (float) biquad.tick (x); }

private:
    stk::BiQuad biquad;
    Audio& audio;
    Coefficients coefficients;

    JUCE_DECLARE_NON_COPYABLE (BaseFilter)
};
