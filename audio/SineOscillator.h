/*
 * Declares the sine voice: one STK SineWave generator that accepts only SineSound, as voice type
 * sineVoice.
 */
#pragma once

#include <stk/SineWave.h>

#include "audio/BaseOscillator.h"
#include "audio/VoiceSounds.h"

// Voice type 1: a table sine.
class SineVoice final : public SingleGeneratorVoice<stk::SineWave, SineSound>
{
public:
    explicit SineVoice (Audio& engine) : SingleGeneratorVoice (engine, sineVoice) {}

    JUCE_LEAK_DETECTOR (SineVoice)
};
