#pragma once

#include "audio/BaseFilter.h"

// Second-order lowpass by the bilinear transform with frequency prewarping.
class LowpassFilter final : public BaseFilter
{
public:
    // The design holds only below half the sample rate (the prewarped tangent grows without
    // bound there), so a cutoff is kept at most this share of the sample rate. At 44.1 kHz
    // and above the engine's 20 kHz cutoff is untouched; slower devices get a stable filter.
    static constexpr double maximumCutoffShareOfSampleRate = 0.49;

    explicit LowpassFilter (Audio& engine) : BaseFilter (engine) {}

    void setCutoff (float cutoffHz) override;

    JUCE_LEAK_DETECTOR (LowpassFilter)
};
