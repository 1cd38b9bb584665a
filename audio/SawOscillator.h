#pragma once

#include <stk/BlitSaw.h>

#include "audio/BaseOscillator.h"
#include "audio/VoiceSounds.h"

// Voice type 2: a band-limited sawtooth (STK's BLIT saw, built at 220 Hz).
class SawVoice final : public SingleGeneratorVoice<stk::BlitSaw, SawSound>
{
public:
    explicit SawVoice (Audio& engine) : SingleGeneratorVoice (engine, sawVoice) {}

    JUCE_LEAK_DETECTOR (SawVoice)
};
