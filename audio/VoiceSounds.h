#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "audio/VoiceType.h"

// The four sounds of the synthesiser. Each applies to every note on its own waveform's
// channel only; a voice accepts only the sound of its own class, so a note on the channel of
// voice type t always sounds on a voice of type t.
class VoiceSound : public juce::SynthesiserSound
{
public:
    explicit VoiceSound (int soundVoiceType) noexcept : voiceType (soundVoiceType) {}

    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int midiChannel) override { return midiChannel == midiChannelForVoiceType (voiceType); }

    const int voiceType;
};

class TriangleSound final : public VoiceSound
{
public:
    TriangleSound() noexcept : VoiceSound (triangleVoice) {}
    JUCE_LEAK_DETECTOR (TriangleSound)
};

class SineSound final : public VoiceSound
{
public:
    SineSound() noexcept : VoiceSound (sineVoice) {}
    JUCE_LEAK_DETECTOR (SineSound)
};

class SawSound final : public VoiceSound
{
public:
    SawSound() noexcept : VoiceSound (sawVoice) {}
    JUCE_LEAK_DETECTOR (SawSound)
};

class SquareSound final : public VoiceSound
{
public:
    SquareSound() noexcept : VoiceSound (squareVoice) {}
    JUCE_LEAK_DETECTOR (SquareSound)
};
