#pragma once

#include <stk/SineWave.h>

#include <array>

#include "audio/BaseOscillator.h"
#include "audio/VoiceSounds.h"

// Voice type 0: ten table sines on the odd harmonics, weighted 1 / h², all starting at phase
// 0 and added with positive signs. Partials at 22100 Hz or above are silenced.
class TriangleVoice final : public BaseOscillator
{
public:
    static constexpr int numPartials = 10;
    static constexpr std::array<int, numPartials> harmonics { 1, 3, 5, 7, 9, 11, 13, 15, 17, 19 };
    static constexpr float highestPartialHz = 22100.0f;  // partials at or above this are silent

    explicit TriangleVoice (Audio& engine) : BaseOscillator (engine, triangleVoice) {}

    bool canPlaySound (juce::SynthesiserSound* sound) override { return dynamic_cast<TriangleSound*> (sound) != nullptr; }
    void setSTKFreq (float hz) override;
    void resetSTKGen() override;
    float renderWaveshape() override;

    bool isPartialAudible (int index) const noexcept { return partialAudible[(size_t) index]; }

private:
    void setPartialFrequencies (float fundamentalHz);

    std::array<stk::SineWave, numPartials> partials;
    std::array<bool, numPartials> partialAudible {};

    JUCE_LEAK_DETECTOR (TriangleVoice)
};
