#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

#include "audio/MidiFileRecorder.h"
#include "audio/MidiNoteMapper.h"
#include "audio/OscNoteOutput.h"

class Audio;

// The thread "NoteEvents" that drains the engine's note-event ring and hands every event, in
// order, to the outputs that are on: OSC over UDP, the virtual MIDI port "Quorbel", a MIDI
// file. The engine writes events only while at least one output is on. The outputs are
// switched on the message thread (a lock guards them against the sender thread, never against
// the audio thread); the ring is read every couple of milliseconds while anything is on.
class NoteEventSender final : private juce::Thread
{
public:
    static constexpr int pollMilliseconds = 2;
    static constexpr const char* midiPortName = "Quorbel";

    explicit NoteEventSender (Audio& engine);
    ~NoteEventSender() override;

    // --- Message thread ---

    // Opens OSC towards host:port (replacing an earlier target); false with the reason.
    bool enableOsc (const juce::String& host, int port, juce::String& error);
    void disableOsc();
    bool isOscEnabled() const;

    // Why the virtual MIDI port cannot exist on this machine, or empty when it may.
    static juce::String midiPortUnavailableReason();

    // Creates the virtual MIDI port; false with the reason.
    bool enableMidiPort (juce::String& error);
    void disableMidiPort();  // ends its sounding notes first
    bool isMidiPortEnabled() const;

    // Records from now on into the recorder, until takeMidiFile().
    void setMidiFile (std::unique_ptr<MidiFileRecorder> recorder);
    std::unique_ptr<MidiFileRecorder> takeMidiFile();

    // Hands on every event waiting in the ring now (for the end of a render, once the engine
    // has rendered its last block).
    void flush();

    // Events the engine could not hand over because the ring was full, and OSC messages the
    // socket refused.
    juce::uint64 getNumDroppedEvents() const noexcept;
    juce::uint64 getNumFailedSends() const noexcept { return failedSends.load(); }

private:
    void run() override;
    void drain();
    void outputsChanged();

    Audio& engine;

    juce::CriticalSection outputLock;  // guards the three outputs below
    std::unique_ptr<OscNoteOutput> osc;
    std::unique_ptr<juce::MidiOutput> midiPort;
    MidiNoteMapper midiPortMapper;
    std::unique_ptr<MidiFileRecorder> midiFile;

    std::atomic<juce::uint64> failedSends { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteEventSender)
};
