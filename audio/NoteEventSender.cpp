/*
 * Runs the thread that empties the engine's note-event ring into whichever of the OSC, MIDI port
 * and MIDI file outputs are set. Every output change happens under outputLock and then goes
 * through outputsChanged(), which tells the engine whether to produce events and wakes the thread.
 * drain() holds the same lock while it hands events out, so no output is swapped in the middle of
 * an event.
 */
#include "audio/NoteEventSender.h"

#include "audio/Audio.h"

NoteEventSender::NoteEventSender (Audio& engineToDrain)
    : juce::Thread ("NoteEvents"), engine (engineToDrain)
{
    startThread();
}

NoteEventSender::~NoteEventSender()
{
    // The engine stops producing before the thread stops, and the port's sounding notes are ended
    // only once the thread can no longer send to it.
    engine.setNoteEventsEnabled (false);
    signalThreadShouldExit();
    notify();
    // notify() wakes a thread that may be waiting without a timeout; stopThread then waits up to
    // 2000 ms for run() to return.
    stopThread (2000);

    const juce::ScopedLock lock (outputLock);
    if (midiPort != nullptr)
        midiPortMapper.endAll (0.0, [this] (const juce::MidiMessage& m) { midiPort->sendMessageNow (m); });
}

//==============================================================================
bool NoteEventSender::enableOsc (const juce::String& host, int port, juce::String& error)
{
    // The host is opened before the lock is taken, so drain() is not held up by the lookup, and a
    // failed open leaves any earlier output in place.
    auto opened = std::make_unique<OscNoteOutput>();
    if (! opened->open (host, port, error))
        return false;

    {
        const juce::ScopedLock lock (outputLock);
        osc = std::move (opened);
    }
    outputsChanged();
    return true;
}

void NoteEventSender::disableOsc()
{
    {
        const juce::ScopedLock lock (outputLock);
        osc.reset();
    }
    outputsChanged();
}

bool NoteEventSender::isOscEnabled() const
{
    const juce::ScopedLock lock (outputLock);
    return osc != nullptr;
}

juce::String NoteEventSender::midiPortUnavailableReason()
{
#if JUCE_LINUX
    if (! juce::File ("/dev/snd/seq").exists())
        return "no MIDI system: no ALSA sequencer (/dev/snd/seq)";
    return {};
#else
    return "virtual MIDI ports are made on Linux only";
#endif
}

bool NoteEventSender::enableMidiPort (juce::String& error)
{
    if (isMidiPortEnabled())
        return true;

    if (const auto reason = midiPortUnavailableReason(); reason.isNotEmpty())
    {
        error = reason;
        return false;
    }

    auto port = juce::MidiOutput::createNewDevice (midiPortName);
    if (port == nullptr)
    {
        error = "the ALSA sequencer refused the MIDI port \"" + juce::String (midiPortName) + "\"";
        return false;
    }

    {
        const juce::ScopedLock lock (outputLock);
        midiPort = std::move (port);
        // A fresh mapper starts the new port with no remembered sounding notes.
        midiPortMapper = {};
    }
    outputsChanged();
    return true;
}

void NoteEventSender::disableMidiPort()
{
    {
        const juce::ScopedLock lock (outputLock);
        // The note-offs go out under the lock before the port is released, so drain() cannot start
        // notes in between.
        if (midiPort != nullptr)
            midiPortMapper.endAll (0.0, [this] (const juce::MidiMessage& m) { midiPort->sendMessageNow (m); });
        midiPort.reset();
    }
    outputsChanged();
}

bool NoteEventSender::isMidiPortEnabled() const
{
    const juce::ScopedLock lock (outputLock);
    return midiPort != nullptr;
}

void NoteEventSender::setMidiFile (std::unique_ptr<MidiFileRecorder> recorder)
{
    {
        const juce::ScopedLock lock (outputLock);
        midiFile = std::move (recorder);
    }
    outputsChanged();
}

std::unique_ptr<MidiFileRecorder> NoteEventSender::takeMidiFile()
{
    std::unique_ptr<MidiFileRecorder> taken;
    {
        const juce::ScopedLock lock (outputLock);
        // Moving it out under the lock stops drain() from adding to it; the caller then owns it.
        taken = std::move (midiFile);
    }
    outputsChanged();
    return taken;
}

juce::uint64 NoteEventSender::getNumDroppedEvents() const noexcept
{
    return engine.getNoteEvents().getNumDropped();
}

void NoteEventSender::outputsChanged()
{
    bool anyOn = false;
    {
        const juce::ScopedLock lock (outputLock);
        anyOn = osc != nullptr || midiPort != nullptr || midiFile != nullptr;
    }
    engine.setNoteEventsEnabled (anyOn);
    notify();
}

void NoteEventSender::flush()
{
    drain();
}

//==============================================================================
void NoteEventSender::run()
{
    while (! threadShouldExit())
    {
        drain();
        // Nothing is on: sleep until an output is switched on.
        wait (engine.areNoteEventsEnabled() ? pollMilliseconds : -1);
    }
}

void NoteEventSender::drain()
{
    const juce::ScopedLock lock (outputLock);
    // Events are popped even when no output is set, so they are discarded rather than left in the
    // ring.
    engine.getNoteEvents().popAll ([this] (const NoteEvent& event) {
        if (osc != nullptr && ! osc->send (event))
            ++failedSends;
        if (midiPort != nullptr)
            midiPortMapper.map (event, [this] (const juce::MidiMessage& m) { midiPort->sendMessageNow (m); });
        if (midiFile != nullptr)
            midiFile->add (event);
    });
}
