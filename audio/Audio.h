#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

#include "audio/NoteChooser.h"
#include "audio/NoteEventRing.h"
#include "audio/NoteTimers.h"
#include "audio/ParameterChange.h"
#include "audio/RoomReverb.h"
#include "audio/SoundParameters.h"
#include "audio/TCPNoteList.h"
#include "parser/PacketRecords.h"

// The sound engine: owns the output device, the synthesiser with its forty voices, the
// reverb, the smoothed parameters and the two queues into the audio thread, and turns queued
// traffic into notes and parameter targets.
//
// Threads: postParameterChange is for the message thread only (single producer);
// postPacketData may be called from the capture thread and the message thread, which are
// serialised among themselves; the audio thread drains both queues without ever waiting.
// Everything that sounds (synthesiser, voices, note gates and note-offs, held TCP notes) is
// touched by the audio thread only: the gate and note-off timers run on its sample clock (they
// fire at the start of the first block that begins at or after their deadline, so a note may
// last up to one block longer than its duration), and timer -1 (the 1 s vibrato refresh,
// started and stopped by the parser) only queues a command.
// The synthesiser's and MIDI collector's own locks are therefore never contended.
class Audio : public juce::AudioIODeviceCallback,
              public juce::MultiTimer
{
public:
    static constexpr int queueCapacity = 1024;
    static constexpr int voicesPerWaveform = 10;
    static constexpr int tcpNotePoolSize = 1024;   // held connection notes beyond this are not held
    static constexpr int defaultNoteDurationMs = 200;
    static constexpr int vibratoRefreshTimerId = -1;

    // openDefaultDevice false builds the engine without a device, for offline rendering
    // (the callback is then driven by the caller, after prepareOffline). The scale is drawn
    // from a generator seeded with the current time.
    explicit Audio (bool openDefaultDevice = true);

    // The same with a chosen seed, so that the scale and the notes drawn are reproducible.
    Audio (bool openDefaultDevice, juce::int64 randomSeed);

    ~Audio() override;

    // Queue writers: one entry at a time; a full queue drops the entry and returns false.
    bool postParameterChange (const ParameterChange& change);
    bool postPacketData (const DataToBeMapped& entry);

    // juce::AudioIODeviceCallback
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    // Offline use (tests, benchmarks, a headless renderer): prepares the engine for a sample
    // rate exactly as a starting device does. Call while no device drives the callback.
    void prepareOffline (double sampleRate);

    // juce::MultiTimer: id -1 is the 1 s vibrato-rate refresh, started and stopped by the parser.
    void timerCallback (int timerId) override;

    // --- Audio thread (or offline, on the thread that drives the callback) ---

    // Drains the parameter queue, then the packet queue.
    void updateParamatersFromQueue();

    // Sends every voice into its release; held TCP notes, gates and pending note-offs stay.
    void stopAllNotes();

    // Applies one packet-queue entry: notes, gates, rate and pair mappings.
    void mapDataToParameter (DataToBeMapped entry);

    // Sounds, holds or ends the note of one packet.
    void triggerNoteWithData (PacketData packet);

    // The newest held TCP note equal to note; connectionId -1 when there is none.
    TCPNote getTCPNote (int note) const noexcept;

    bool isProtocolGateClosed (int protocol) const noexcept { return protocolGate[(size_t) protocol]; }
    int getNoteDuration (int protocol) const noexcept { return noteDuration[(size_t) protocol]; }
    const TCPNoteList& getHeldTCPNotes() const noexcept { return tcpNotes; }
    const NoteChooser& getNoteChooser() const noexcept { return noteChooser; }
    int64_t getSampleClock() const noexcept { return sampleClock; }

    // The engine's decisions as a stream of events for other programs (OSC, MIDI, MIDI files).
    // Off by default: while off, the audio thread writes nothing. The sender thread is the
    // ring's only reader. Any thread may switch the stream.
    void setNoteEventsEnabled (bool shouldSend) noexcept { noteEventsEnabled.store (shouldSend); }
    bool areNoteEventsEnabled() const noexcept { return noteEventsEnabled.load(); }
    NoteEventRing& getNoteEvents() noexcept { return *noteEvents; }

    // The synthesiser, for offline use only (while no device drives the callback).
    juce::Synthesiser& getSynthesiser() noexcept { return synth; }

    // The queues. Writers go through postParameterChange / postPacketData.
    juce::AbstractFifo parameterFifo { queueCapacity };
    std::array<ParameterChange, queueCapacity> parameterBuffer {};
    juce::AbstractFifo packetFifo { queueCapacity };
    std::array<DataToBeMapped, queueCapacity> packetBuffer {};

    juce::AudioDeviceManager deviceManager;

    // Read by the voices and their filters on the audio thread.
    SoundParameters parameters;

private:
    // AudioBuffer refers to up to this many channels without allocating; further channels of
    // an unusual device are left silent.
    static constexpr int maximumRenderedChannels = 31;

    void prepareToPlay (double sampleRate);
    void applyParameterChange (const ParameterChange& change);
    void gatedTrigger (int protocol, const PacketData& packet);
    void applyRateRule (int protocol, float limit, float rate);
    void playNote (int protocol, int note, int velocity);
    void startNoteTimer (int timerId, int periodMs);
    void noteTimerFired (int timerId);
    int midiChannelForProtocol (int protocol);
    void emitNoteEvent (NoteEvent event) noexcept;
    void emitNoteEvent (NoteEvent::Kind kind, int protocol, int note, int velocity, int midiChannel) noexcept;
    void emitVibratoRates() noexcept;
    void applyReverb (juce::AudioBuffer<float>& buffer);
    void applyMasterGain (juce::AudioBuffer<float>& buffer);

    juce::Synthesiser synth;
    juce::MidiMessageCollector midiCollector;
    juce::MidiBuffer midiBuffer;                  // sized up front; nothing is ever posted to it
    std::optional<RoomReverb> reverb;             // rebuilt (message thread) when the rate changes

    NoteChooser noteChooser;
    juce::Random arpVelocityRandom { 0x2545f491 };  // fixed seed: the ARP velocities repeat run to run
    std::array<bool, numProtocols> protocolGate {};
    std::array<int, numProtocols> noteDuration {};
    TCPNoteList tcpNotes { tcpNotePoolSize };
    NoteTimers noteTimers;

    int64_t sampleClock = 0;                      // samples rendered; the timers' clock
    double samplesPerMillisecond = 44.1;

    std::unique_ptr<NoteEventRing> noteEvents { std::make_unique<NoteEventRing>() };
    std::atomic<bool> noteEventsEnabled { false };
    std::array<float, numProtocols + 1> latestRates {};   // total, then by protocol: the rates event
    bool sessionStopPending = false;

    juce::SpinLock packetWriterLock;  // serialises the packet queue's producers; never taken by the audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Audio)
};
