#pragma once

#include <stk/BlitSquare.h>

#include "audio/BaseOscillator.h"
#include "audio/VoiceSounds.h"

// Voice type 3: a band-limited square (STK's BLIT square, built at 220 Hz).
class SquareVoice final : public SingleGeneratorVoice<stk::BlitSquare, SquareSound>
{
public:
    explicit SquareVoice (Audio& engine) : SingleGeneratorVoice (engine, squareVoice) {}

    JUCE_LEAK_DETECTOR (SquareVoice)
};
