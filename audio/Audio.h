#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <optional>

#include "audio/NoteChooser.h"
#include "audio/NoteEventRing.h"
#include "audio/NoteTimers.h"
#include "audio/OutputLimiter.h"
#include "audio/ParameterChange.h"
#include "audio/RoomReverb.h"
#include "audio/SoundParameters.h"
#include "audio/TCPNoteList.h"
#include "parser/PacketRecords.h"

// The sound engine: owns the output device, the synthesiser with its forty voices, the
// reverb, the smoothed parameters, the output limiter and the two queues into the audio
// thread, and turns queued traffic into notes and parameter targets.
//
// Threads: postParameterChange is for the message thread only (single producer);
// postPacketData may be called from the capture thread and the message thread, which are
// serialised among themselves; the audio thread drains both queues without ever waiting.
// Everything that sounds (synthesiser, voices, note gates and note-offs, held TCP notes) is
// touched by the audio thread only, so the synthesiser's own lock is only ever taken by that
// thread and never waits. The gate and note-off timers run on the audio thread's sample clock,
// and each block is rendered in pieces split at every timer deadline and every due packet, so
// notes, note-offs and gate reopenings happen at their own sample whatever the block size.
// Timer -1 (the 1 s vibrato refresh, started and stopped by the parser) only raises a flag the
// next block reads; it never writes into a queue, so without a running device nothing piles up.
//
// When the engine places packets by arrival time (a device, or a renderer paced by the wall
// clock), a packet posted while block n plays sounds in block n + 1 at the same distance from
// the block's start as it arrived after block n's start: one block of latency buys the traffic
// its own rhythm. Otherwise a posted packet is due at the start of the next block.
class Audio : public juce::AudioIODeviceCallback,
              public juce::MultiTimer
{
public:
    static constexpr int queueCapacity = 1024;
    static constexpr int voicesPerWaveform = 10;
    static constexpr int tcpNotePoolSize = 1024;  // held connection notes beyond this are not held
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

    // The same, due at a chosen sample of the engine's clock (offline use, while packets are not
    // placed by arrival time: tests and tools that lay out traffic in time). Entries are taken
    // in queue order: an entry due later holds back those behind it. An entry due in the past
    // sounds at once.
    bool postPacketDataAt (const DataToBeMapped& entry, int64_t dueSample);

    // Whether postPacketData places packets by their arrival time on the wall clock: on once a
    // device starts, and for callers that pace the callback by the wall clock themselves.
    void placePacketsByArrivalTime (bool shouldPlace) noexcept { placeByArrivalTime = shouldPlace; }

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

    // Drains the parameter queue, then the packet entries due by the current event sample.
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

    // The engine's decisions as a stream of events for other programs (OSC, MIDI, MIDI files),
    // each at the sample where it takes effect in the voices (the output follows by the
    // limiter's latency). Off by default: while off, the audio thread writes nothing. The
    // sender thread is the ring's only reader. Any thread may switch the stream.
    void setNoteEventsEnabled (bool shouldSend) noexcept { noteEventsEnabled.store (shouldSend); }
    bool areNoteEventsEnabled() const noexcept { return noteEventsEnabled.load(); }
    NoteEventRing& getNoteEvents() noexcept { return *noteEvents; }

    // The delay the output limiter adds between the voices and the output, in samples.
    int getOutputLatencySamples() const noexcept { return limiter.getLatencySamples(); }

    // Offline comparisons only: the output without the limiter (the bare mix after the gain).
    void bypassOutputLimiter (bool shouldBypass) noexcept { limiterBypassed = shouldBypass; }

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
    static constexpr int minimumWorkBufferSamples = 8192;

    void prepareToPlay (double sampleRate, int blockSize);
    void publishArrivalClock (int numSamples) noexcept;
    void renderVoices (juce::AudioBuffer<float>& buffer);
    void handleEventsDue() noexcept;
    int64_t nextPacketDue() noexcept;
    const DataToBeMapped& nextPacket() noexcept;
    bool soundsNothingBefore (const DataToBeMapped& entry, int64_t due) const noexcept;
    void applyParameterChange (const ParameterChange& change);
    void releaseHeldTCPNotes();
    void startNote (int protocol, int note, float velocity);
    void endNote (int protocol, int note);
    void gatedTrigger (int protocol, const PacketData& packet);
    void applyRateRule (int protocol, float limit, float rate);
    void playNote (int protocol, int note, int velocity);
    void startNoteTimer (int timerId, int periodMs);
    void noteTimerFired (int timerId);
    int midiChannelForProtocol (int protocol);
    void emitNoteEvent (NoteEvent event) noexcept;
    void emitNoteEvent (NoteEvent::Kind kind, int protocol, int note, int velocity, int midiChannel) noexcept;
    void emitVibratoRates() noexcept;
    void refreshVibratoRates() noexcept;
    void emitPendingSessionStop() noexcept;
    void applyReverb (juce::AudioBuffer<float>& buffer);
    void applyOutputStage (juce::AudioBuffer<float>& buffer);

    juce::Synthesiser synth;
    juce::MidiBuffer midiBuffer;  // sized up front; always empty (notes are direct calls)
    OutputLimiter limiter;        // prepared with the device
    // Each block is finished here and only then copied to the device: a reader that comes early
    // (another audio client during an overrun) finds the last or the next limited block in the
    // device's buffers, never the bare sum of the voices. Sized with the device.
    juce::AudioBuffer<float> workBuffer;
    bool limiterBypassed = false;
    std::optional<RoomReverb> reverb;  // rebuilt (message thread) when the rate changes

    NoteChooser noteChooser;
    juce::Random arpVelocityRandom { 0x2545f491 };  // fixed seed: the ARP velocities repeat run to run
    std::array<bool, numProtocols> protocolGate {};
    std::array<int, numProtocols> noteDuration {};
    TCPNoteList tcpNotes { tcpNotePoolSize };
    NoteTimers noteTimers;

    int64_t sampleClock = 0;  // samples rendered; the timers' clock
    int64_t eventSample = 0;  // where the events being handled take effect
    double samplesPerMillisecond = 44.1;

    // When each queued packet is due (sample clock), beside packetBuffer; 0 means at once.
    std::array<int64_t, queueCapacity> packetDue {};
    std::atomic<bool> placeByArrivalTime { false };
    // Wall-clock milliseconds at which sample 0 would have been due (the audio thread's
    // latest estimate); NaN until the first block.
    std::atomic<double> arrivalClockOrigin { std::numeric_limits<double>::quiet_NaN() };
    std::atomic<double> arrivalSamplesPerMillisecond { 44.1 };
    std::atomic<bool> vibratoRefreshDue { false };

    std::unique_ptr<NoteEventRing> noteEvents { std::make_unique<NoteEventRing>() };
    std::atomic<bool> noteEventsEnabled { false };
    std::array<float, numProtocols + 1> latestRates {};  // total, then by protocol: the rates event
    bool sessionStopPending = false;

    juce::SpinLock packetWriterLock;  // serialises the packet queue's producers; never taken by the audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Audio)
};
