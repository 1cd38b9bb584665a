#include "audio/BaseFilter.h"

#include "audio/Audio.h"

BaseFilter::BaseFilter (Audio& engine)
    : audio (engine)
{
    biquad.clear();

    // The design is redone every block from the engine's sample rate, so STK need not warn
    // (from whichever thread changes the rate) that the coefficients are stale.
    biquad.ignoreSampleRateChange (true);
}

float BaseFilter::getQ() noexcept
{
    return audio.parameters.filterQ.getNextValue();
}

float BaseFilter::getSampleRate() noexcept
{
    return audio.parameters.sampleRate.getNextValue();
}

void BaseFilter::setCoeffs (float b0, float b1, float b2, float a1, float a2)
{
    biquad.setCoefficients (b0, b1, b2, a1, a2, false);
    coefficients = { b0, b1, b2, a1, a2 };
}
