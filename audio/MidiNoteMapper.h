#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <functional>

#include "audio/NoteEvent.h"

// Turns the engine's note events into MIDI: one channel per waveform (voice type t on channel
// t + 1), note on/off with velocity, and the held notes' vibrato as the modulation wheel
// (controller 1, 0-127 for 0-15 Hz). It remembers which notes sound, so that a note started
// again while it sounds ends first (as the synthesiser does), a note-off of a silent note is
// not sent, and endAll() can close every note. One mapper per destination; one thread.
class MidiNoteMapper final
{
public:
    using Output = std::function<void (const juce::MidiMessage&)>;

    static constexpr float fullModulationHz = 15.0f;

    // Sends the messages for one event (none for events MIDI has no word for), stamped with
    // the event's time in seconds.
    void map (const NoteEvent& event, const Output& send);

    // Note-offs for every note that sounds, stamped with the given time.
    void endAll (double seconds, const Output& send);

    static int channelFor (int voiceType) noexcept { return juce::jlimit (0, 15, voiceType) + 1; }

private:
    std::array<std::array<bool, 128>, 16> sounding {};
};
