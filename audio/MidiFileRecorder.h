#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

#include "audio/MidiNoteMapper.h"

// Records the engine's note events as a Standard MIDI File (type 1) with real-time positions:
// 960 ticks per quarter note at 120 beats per minute, so one second is 1920 ticks and a note
// sits where the engine's sample clock put it. The file is opened (and emptied) when the
// recorder is made, so an unwritable path is known before anything is recorded; the score is
// written by finish(). add() on the sender thread; create() and finish() on the message
// thread while the sender does not run.
class MidiFileRecorder final
{
public:
    static constexpr int ticksPerQuarterNote = 960;
    static constexpr int microsecondsPerQuarterNote = 500000;
    static constexpr double ticksPerSecond = ticksPerQuarterNote * 1.0e6 / microsecondsPerQuarterNote;

    // The recorder, or nullptr with the reason in error.
    static std::unique_ptr<MidiFileRecorder> create (const juce::File& file, juce::String& error);

    void add (const NoteEvent& event);

    // Ends the notes that still sound and writes the file; false with the reason in error.
    bool finish (juce::String& error);

    int getNumNoteOns() const noexcept { return noteOns; }

private:
    MidiFileRecorder (const juce::File& file, std::unique_ptr<juce::FileOutputStream> stream);

    void append (const juce::MidiMessage& message);

    juce::File file;
    std::unique_ptr<juce::FileOutputStream> stream;
    MidiNoteMapper mapper;
    juce::MidiMessageSequence track;
    double lastSeconds = 0.0;
    int noteOns = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiFileRecorder)
};
