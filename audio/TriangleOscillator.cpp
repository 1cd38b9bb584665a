/*
 * Renders the triangle voice as a sum of sine partials, recomputing their frequencies on each
 * render while vibrato is on and muting any partial at or above highestPartialHz.
 */
#include "audio/TriangleOscillator.h"

void TriangleVoice::setSTKFreq (float hz)
{
    setPartialFrequencies (hz);
    baseFrequency = hz;
}

void TriangleVoice::resetSTKGen()
{
    for (auto& partial : partials)
        partial.reset();

    lfo.reset();
}

void TriangleVoice::setPartialFrequencies (float fundamentalHz)
{
    for (size_t i = 0; i < partials.size(); ++i)
    {
        const float hz = (float) harmonics[i] * fundamentalHz;
        partialAudible[i] = hz < highestPartialHz;
        // A muted partial gets frequency 0 and is skipped when summing.
        partials[i].setFrequency (partialAudible[i] ? hz : 0.0f);
    }
}

float TriangleVoice::renderWaveshape()
{
    if (vibrato)
        setPartialFrequencies (vibratoFrequency());

    // A silenced partial adds nothing (rather than holding whatever phase it stopped at).
    float sum = 0.0f;
    for (size_t i = 0; i < partials.size(); ++i)
        if (partialAudible[i])
            sum = (float) ((double) sum + partials[i].tick() / (double) (harmonics[i] * harmonics[i]));

    return sum;
}
