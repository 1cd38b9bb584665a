#pragma once

// One small integer names a waveform everywhere in the engine: the voice type of a voice, the
// value of a protocol's channel parameter, and the waveform boxes' item id minus 1.
enum VoiceType : int
{
    triangleVoice = 0,
    sineVoice = 1,
    sawVoice = 2,
    squareVoice = 3,
    numVoiceTypes = 4
};

// The synthesiser counts MIDI channels from 1: it indexes its per-channel tables with
// channel - 1 and treats channel 0 as "every channel". Voice type t therefore sounds on
// channel t + 1, and channel 0 stays free to mean "all of them".
constexpr int midiChannelForVoiceType (int voiceType) noexcept
{
    return voiceType + 1;
}
