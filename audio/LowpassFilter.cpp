/*
 * Designs the voice's lowpass once per block: the cutoff is held below half the sample rate,
 * prewarped through a tangent, and the normalised coefficients go to the biquad.
 */
#include "audio/LowpassFilter.h"

#include <cmath>

void LowpassFilter::setCutoff (float cutoffHz)
{
    constexpr double pi = 3.141592653589793;

    // Each getQ call advances the smoothed Q by one step, so one redesign takes two steps.
    const float q1 = getQ();
    const double sampleRate = (double) getSampleRate();
    // At 22.05 kHz a 20 kHz cutoff becomes 0.49 × 22050 = 10804.5 Hz.
    const double cutoff = juce::jmin ((double) cutoffHz, maximumCutoffShareOfSampleRate * sampleRate);
    const float k = std::tan ((float) (cutoff * pi / sampleRate));
    const float q2 = getQ();

    const float kSquared = k * k;
    const float norm = 1.0f / ((k / q2 + 1.0f) + kSquared);
    const float b0 = kSquared * norm;
    const float a1 = 2.0f * (kSquared - 1.0f) * norm;
    const float a2 = ((1.0f - k / q1) + kSquared) * norm;

    setCoeffs (b0, 2.0f * b0, b0, a1, a2);
}
