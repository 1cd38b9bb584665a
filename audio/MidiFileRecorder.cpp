/*
 * Records note events into a standard MIDI file. create opens the file, add turns each event
 * through the mapper into messages on one track timed in ticks, and finish ends any notes still
 * sounding, adds a tempo track and writes the file.
 */
#include "audio/MidiFileRecorder.h"

#include <cmath>

std::unique_ptr<MidiFileRecorder> MidiFileRecorder::create (const juce::File& file, juce::String& error)
{
    if (file.isDirectory())
    {
        error = "cannot write the MIDI file " + file.getFullPathName() + ": it is a directory";
        return nullptr;
    }

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    // JUCE's FileOutputStream appends to an existing file, so the file is rewound and emptied to
    // leave no old bytes past the new score.
    if (stream->failedToOpen() || ! stream->setPosition (0) || stream->truncate().failed())
    {
        error = "cannot write the MIDI file " + file.getFullPathName() + ": " + stream->getStatus().getErrorMessage();
        return nullptr;
    }

    return std::unique_ptr<MidiFileRecorder> (new MidiFileRecorder (file, std::move (stream)));
}

MidiFileRecorder::MidiFileRecorder (const juce::File& fileToWrite, std::unique_ptr<juce::FileOutputStream> output)
    : file (fileToWrite), stream (std::move (output))
{
}

void MidiFileRecorder::add (const NoteEvent& event)
{
    // Kept as the latest time seen even if events come out of order, so the closing note-offs
    // never fall before any recorded event.
    lastSeconds = juce::jmax (lastSeconds, event.seconds);
    mapper.map (event, [this] (const juce::MidiMessage& message) { append (message); });
}

void MidiFileRecorder::append (const juce::MidiMessage& message)
{
    auto inTicks = message;
    // Seconds become whole ticks by rounding, measured against the tempo written in finish.
    inTicks.setTimeStamp (std::round (message.getTimeStamp() * ticksPerSecond));
    track.addEvent (inTicks);
    if (message.isNoteOn())
        ++noteOns;
}

bool MidiFileRecorder::finish (juce::String& error)
{
    // Notes still held by the mapper end at the latest event time.
    mapper.endAll (lastSeconds, [this] (const juce::MidiMessage& message) { append (message); });

    juce::MidiMessageSequence tempo;
    tempo.addEvent (juce::MidiMessage::textMetaEvent (3, "Quorbel"));
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (microsecondsPerQuarterNote));

    track.updateMatchedPairs();

    juce::MidiFile score;
    score.setTicksPerQuarterNote (ticksPerQuarterNote);
    score.addTrack (tempo);
    score.addTrack (track);

    // Format 1: the tempo track and the note track play side by side.
    const bool written = score.writeTo (*stream, 1);
    stream->flush();
    if (! written || stream->getStatus().failed())
    {
        error = "cannot write the MIDI file " + file.getFullPathName() + ": "
                + (stream->getStatus().failed() ? stream->getStatus().getErrorMessage() : juce::String ("write failed"));
        return false;
    }

    // The stream is closed only after a successful write.
    stream.reset();
    return true;
}
