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

// One sound class per waveform, so that a voice can tell its own sound by its class.
template <int waveform>
class WaveformSound final : public VoiceSound
{
public:
    WaveformSound() noexcept : VoiceSound (waveform) {}
    JUCE_LEAK_DETECTOR (WaveformSound)
};

using TriangleSound = WaveformSound<triangleVoice>;
using SineSound = WaveformSound<sineVoice>;
using SawSound = WaveformSound<sawVoice>;
using SquareSound = WaveformSound<squareVoice>;
