#include "audio/Audio.h"

#include "audio/SawOscillator.h"
#include "audio/SineOscillator.h"
#include "audio/SquareOscillator.h"
#include "audio/TriangleOscillator.h"
#include "audio/VoiceSounds.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <limits>

namespace
{
    constexpr float noteOffVelocity = 127.0f;
    constexpr int handshakeVelocityDivisor = 3;  // a held connection note is quiet
    constexpr int gateShareOfNoteDuration = 4;   // a protocol's gate reopens after a quarter note

    // Rate rule limits (packets per second at which the envelope and note length bottom out).
    constexpr std::array<float, numProtocols> rateLimit { 10.0f, 50.0f, 50.0f, 10.0f };
    constexpr float roomSizeFullAtRate = 200.0f;
    constexpr int widthFullAtPairs = 20;

    constexpr int midiBufferBytes = 4096;

    // An entry due further ahead than this (a clock that jumped) is taken at once, so that it
    // cannot hold the queue back.
    constexpr double longestLeadSeconds = 1.0;
    constexpr int64_t noPacket = std::numeric_limits<int64_t>::max();

    // A negative (or not-a-number) rate counts as 0; rates above the limit count as the limit.
    float clampRate (float rate, float limit) noexcept
    {
        return rate > 0.0f ? juce::jmin (rate, limit) : 0.0f;
    }

    template <typename Entry, typename Apply>
    void drainQueue (juce::AbstractFifo& fifo, const std::array<Entry, Audio::queueCapacity>& entries, Apply&& apply)
    {
        const auto reader = fifo.read (fifo.getNumReady());
        reader.forEach ([&] (int index) { apply (entries[(size_t) index]); });
    }

    // Writes one entry; set (index) fills any side table before the entry is published.
    template <typename Entry, typename Set>
    bool writeOne (juce::AbstractFifo& fifo, std::array<Entry, Audio::queueCapacity>& entries, const Entry& entry, Set&& set)
    {
        auto writer = fifo.write (1);
        if (writer.blockSize1 + writer.blockSize2 != 1)
            return false;

        const auto index = (size_t) (writer.blockSize1 == 1 ? writer.startIndex1 : writer.startIndex2);
        entries[index] = entry;
        set (index);
        return true;
    }

    double wallMilliseconds() noexcept { return juce::Time::getMillisecondCounterHiRes(); }
}

Audio::Audio (bool openDefaultDevice)
    : Audio (openDefaultDevice, juce::Time::getCurrentTime().toMilliseconds())
{
}

Audio::Audio (bool openDefaultDevice, juce::int64 randomSeed)
    : noteChooser (randomSeed)
{
    synth.clearVoices();
    synth.clearSounds();

    for (int i = 0; i < voicesPerWaveform; ++i)
    {
        synth.addVoice (new SineVoice (*this));
        synth.addVoice (new SawVoice (*this));
        synth.addVoice (new SquareVoice (*this));
        synth.addVoice (new TriangleVoice (*this));
    }

    synth.addSound (new SineSound());
    synth.addSound (new SawSound());
    synth.addSound (new SquareSound());
    synth.addSound (new TriangleSound());

    // A note for which no voice of its waveform is free is not played.
    synth.setNoteStealingEnabled (false);

    noteDuration.fill (defaultNoteDurationMs);
    midiBuffer.ensureSize (midiBufferBytes);

    // Until a device starts, the engine runs at the parameter's 44.1 kHz (STK's own default).
    const double initialRate = (double) parameters.sampleRate.target;
    synth.setCurrentPlaybackSampleRate (initialRate);
    limiter.prepare (initialRate, maximumRenderedChannels);
    reverb.emplace();

    // The device comes last: callbacks may start as soon as it is registered, and find the
    // engine complete.
    if (openDefaultDevice)
    {
        deviceManager.initialiseWithDefaultDevices (0, 2);
        deviceManager.addAudioCallback (this);
    }
}

Audio::~Audio()
{
    deviceManager.removeAudioCallback (this);
}

bool Audio::postParameterChange (const ParameterChange& change)
{
    return writeOne (parameterFifo, parameterBuffer, change, [] (size_t) {});
}

bool Audio::postPacketData (const DataToBeMapped& entry)
{
    const juce::SpinLock::ScopedLockType lock (packetWriterLock);

    int64_t due = 0;
    if (placeByArrivalTime)
    {
        const double origin = arrivalClockOrigin.load (std::memory_order_relaxed);
        if (! std::isnan (origin))
            due = (int64_t) ((wallMilliseconds() - origin) * arrivalSamplesPerMillisecond.load (std::memory_order_relaxed));
    }
    return writeOne (packetFifo, packetBuffer, entry, [&] (size_t index) { packetDue[index] = due; });
}

bool Audio::postPacketDataAt (const DataToBeMapped& entry, int64_t dueSample)
{
    const juce::SpinLock::ScopedLockType lock (packetWriterLock);
    return writeOne (packetFifo, packetBuffer, entry, [&] (size_t index) { packetDue[index] = dueSample; });
}

//==============================================================================
void Audio::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr)
    {
        prepareToPlay (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples());
        placeByArrivalTime = true;
    }
}

void Audio::prepareOffline (double sampleRate)
{
    prepareToPlay (sampleRate, 0);
}

void Audio::prepareToPlay (double deviceSampleRate, int blockSize)
{
    if (! (deviceSampleRate > 0.0))
        return;

    // Larger blocks than this (a device that changes its size unannounced) are rendered in
    // place in the device's buffers.
    workBuffer.setSize (maximumRenderedChannels, juce::jmax (blockSize, minimumWorkBufferSamples), false, true);

    parameters.sampleRate.target = (float) deviceSampleRate;
    const float rate = parameters.sampleRate.getNextValue();

    synth.setCurrentPlaybackSampleRate (rate);
    limiter.prepare (rate, maximumRenderedChannels);
    stk::Stk::setSampleRate (rate);

    // The reverb's delay lengths are fixed when it is built, for the STK rate of that moment.
    if (reverb->getBuiltForSampleRate() != stk::Stk::sampleRate())
    {
        reverb.emplace();
        reverb->setRoomAndWidth (parameters.reverbRoomSize.current, parameters.reverbWidth.current);
    }

    samplesPerMillisecond = rate / 1000.0;
}

void Audio::audioDeviceStopped()
{
    // Vibrato refreshes resume only with the next capture start.
    stopTimer (vibratoRefreshTimerId);
    arrivalClockOrigin = std::numeric_limits<double>::quiet_NaN();
}

void Audio::timerCallback (int timerId)
{
    // A flag, not a queue entry: refreshes that no block reads (no device) merge into one.
    if (timerId == vibratoRefreshTimerId)
        vibratoRefreshDue = true;
}

//==============================================================================
void Audio::audioDeviceIOCallbackWithContext (const float* const*, int,
                                              float* const* outputChannelData, int numOutputChannels,
                                              int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    const juce::ScopedNoDenormals noDenormals;

    if (placeByArrivalTime)
        publishArrivalClock (numSamples);

    eventSample = sampleClock;
    noteTimers.fireDue (eventSample, [this] (int timerId) { noteTimerFired (timerId); });
    updateParamatersFromQueue();

    if (numSamples <= 0)
        return;

    const int numChannels = juce::jlimit (0, maximumRenderedChannels, numOutputChannels);
    for (int channel = numChannels; channel < numOutputChannels; ++channel)
        juce::FloatVectorOperations::clear (outputChannelData[channel], numSamples);

    const bool renderAside = numSamples <= workBuffer.getNumSamples() && numChannels <= workBuffer.getNumChannels();
    juce::AudioBuffer<float> buffer (renderAside ? workBuffer.getArrayOfWritePointers() : outputChannelData,
                                     numChannels, numSamples);
    buffer.clear();

    renderVoices (buffer);
    applyReverb (buffer);
    applyOutputStage (buffer);

    if (renderAside)
        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::copy (outputChannelData[channel], buffer.getReadPointer (channel), numSamples);

    // A stopped session ends for other programs once its last queued packets have been taken.
    if (sessionStopPending && packetFifo.getNumReady() == 0)
        emitPendingSessionStop();

    sampleClock += numSamples;
}

void Audio::publishArrivalClock (int numSamples) noexcept
{
    // A packet arriving from now on is due in the next block, as far into it as it arrived
    // after this block's start.
    const double nextBlockStart = (double) (sampleClock + juce::jmax (0, numSamples));
    arrivalSamplesPerMillisecond.store (samplesPerMillisecond, std::memory_order_relaxed);
    arrivalClockOrigin.store (wallMilliseconds() - nextBlockStart / samplesPerMillisecond, std::memory_order_relaxed);
}

void Audio::renderVoices (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    const int64_t blockEnd = sampleClock + numSamples;
    int position = 0;

    // The block is rendered in pieces that end where the next timer or packet is due.
    while (position < numSamples)
    {
        eventSample = sampleClock + position;
        handleEventsDue();

        const int64_t next = juce::jlimit (eventSample + 1, blockEnd, juce::jmin (noteTimers.nextDeadline(), nextPacketDue()));
        const int end = (int) (next - sampleClock);
        synth.renderNextBlock (buffer, midiBuffer, position, end - position);
        position = end;
    }
    eventSample = blockEnd;
}

void Audio::handleEventsDue() noexcept
{
    noteTimers.fireDue (eventSample, [this] (int timerId) { noteTimerFired (timerId); });

    if (vibratoRefreshDue.exchange (false))
        refreshVibratoRates();

    // Entries due later that cannot sound are taken now: the block is split only where a note
    // may start or end, not at every packet of heavy traffic, and the queue holds back only
    // what follows a note that is not due yet.
    for (;;)
    {
        const int64_t due = nextPacketDue();
        if (due == noPacket || (due > eventSample && ! soundsNothingBefore (nextPacket(), due)))
            break;

        mapDataToParameter (nextPacket());
        packetFifo.finishedRead (1);
    }
}

const DataToBeMapped& Audio::nextPacket() noexcept
{
    int start1, size1, start2, size2;
    packetFifo.prepareToRead (1, start1, size1, start2, size2);
    return packetBuffer[(size_t) (size1 == 1 ? start1 : start2)];
}

int64_t Audio::nextPacketDue() noexcept
{
    if (packetFifo.getNumReady() == 0)
        return noPacket;

    const auto index = (size_t) (&nextPacket() - packetBuffer.data());
    const int64_t due = packetDue[index];

    // Only a wall clock can jump; dues laid out offline are kept however far ahead.
    const auto longestLead = (int64_t) (longestLeadSeconds * 1000.0 * samplesPerMillisecond);
    return placeByArrivalTime.load (std::memory_order_relaxed) && due - eventSample > longestLead ? eventSample : due;
}

// Whether applying the entry now instead of at its due sample changes nothing that sounds:
// rates and pair counts only move parameter targets, connection traffic only counts, and a
// packet meeting a gate that stays closed until then is dropped either way.
bool Audio::soundsNothingBefore (const DataToBeMapped& entry, int64_t due) const noexcept
{
    switch (entry.dataType)
    {
        case DataToBeMapped::arpPacket:
        case DataToBeMapped::udpPacket:
        case DataToBeMapped::icmpPacket:
        case DataToBeMapped::tcpPacket:
        {
            const auto& packet = entry.packet;
            if (entry.dataType == DataToBeMapped::tcpPacket && (packet.connectionOpened || packet.connectionClosed || packet.connectionTraffic))
                return packet.connectionTraffic;

            const int protocol = entry.dataType;  // the packet types are numbered as the protocols
            return protocolGate[(size_t) protocol] && noteTimers.deadline (NoteTimers::gateTimerId (protocol)) > due;
        }

        default:
            return true;
    }
}

void Audio::applyReverb (juce::AudioBuffer<float>& buffer)
{
    reverb->setRoomAndWidth (parameters.reverbRoomSize.getNextValue(), parameters.reverbWidth.getNextValue());

    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() >= 2)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);
        for (int i = 0; i < numSamples; ++i)
            reverb->process (left[i], right[i]);
    }
    else if (buffer.getNumChannels() == 1)
    {
        // One channel: the reverb hears it on both inputs, and the channel gets the mean of
        // the two outputs.
        auto* mono = buffer.getWritePointer (0);
        for (int i = 0; i < numSamples; ++i)
        {
            float left = mono[i];
            float right = mono[i];
            reverb->process (left, right);
            mono[i] = 0.5f * (left + right);
        }
    }
}

void Audio::applyOutputStage (juce::AudioBuffer<float>& buffer)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    // One smoothing step of the master gain per channel; remembered, so that a channel whose
    // gain reads exactly 0 comes out silent even from the limiter's delay line.
    std::array<bool, maximumRenderedChannels> muted {};
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const float gain = parameters.masterGain.getNextValue();
        muted[(size_t) channel] = gain == 0.0f;
        if (gain == 0.0f)
            buffer.clear (channel, 0, numSamples);
        else if (gain != 1.0f)
            buffer.applyGain (channel, 0, numSamples, gain);
    }

    if (! limiterBypassed)
        limiter.process (buffer.getArrayOfWritePointers(), numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        if (muted[(size_t) channel])
        {
            buffer.clear (channel, 0, numSamples);
            limiter.clearChannel (channel);
        }
    }
}

//==============================================================================
void Audio::updateParamatersFromQueue()
{
    drainQueue (parameterFifo, parameterBuffer, [this] (const ParameterChange& change) { applyParameterChange (change); });
    handleEventsDue();
}

void Audio::applyParameterChange (const ParameterChange& change)
{
    if (change.valueKind != ParameterChange::commandKind)
    {
        parameters.setTarget (change);
        return;
    }

    switch (change.id)
    {
        case ParameterChange::stopAllNotes:
            stopAllNotes();
            emitNoteEvent (NoteEvent::allNotesOff, 0, 0, 0, 0);
            break;
        case ParameterChange::captureStarted:
            emitPendingSessionStop();
            releaseHeldTCPNotes();
            noteChooser.restartLearning();
            emitNoteEvent (NoteEvent::sessionStart, 0, 0, 0, 0);
            break;
        case ParameterChange::captureStopped:
            // Told once the session's queued packets have been taken: its last frames come
            // before its end.
            sessionStopPending = true;
            break;
        case ParameterChange::refreshVibratoRates:
            refreshVibratoRates();
            break;
        default: break;
    }
}

void Audio::releaseHeldTCPNotes()
{
    // The last session's connections will never close in this one: their notes end now and
    // free the pool for the new session's.
    while (tcpNotes.size() > 0)
    {
        const auto held = tcpNotes.newest();
        endNote (tcpProtocol, held.note);
        tcpNotes.removeConnection (held.connectionId);
    }
}

void Audio::stopAllNotes()
{
    // Channel 0 means every channel: every voice, whatever its waveform, starts its release.
    synth.allNotesOff (0, false);
}

//==============================================================================
void Audio::mapDataToParameter (DataToBeMapped entry)
{
    if (entry.valueKind == DataToBeMapped::packetKind && noteEventsEnabled.load (std::memory_order_relaxed))
    {
        NoteEvent event;
        event.kind = NoteEvent::packet;
        event.protocol = entry.dataType;
        event.size = entry.packet.payloadLength;
        event.ttl = entry.packet.ttl;
        emitNoteEvent (event);
    }

    switch (entry.dataType)
    {
        case DataToBeMapped::arpPacket:
        case DataToBeMapped::udpPacket:
        case DataToBeMapped::icmpPacket:
            gatedTrigger (entry.dataType, entry.packet);
            break;

        case DataToBeMapped::tcpPacket:
            // Connection events are never gated: a held note must start and end with its connection.
            if (entry.packet.connectionOpened || entry.packet.connectionClosed || entry.packet.connectionTraffic)
                triggerNoteWithData (entry.packet);
            else
                gatedTrigger (tcpProtocol, entry.packet);
            break;

        case DataToBeMapped::totalRate:
            latestRates[0] = entry.floatValue;
            parameters.reverbRoomSize.target = clampRate (entry.floatValue, roomSizeFullAtRate) / roomSizeFullAtRate;
            break;

        case DataToBeMapped::arpRate:
        case DataToBeMapped::tcpRate:
        case DataToBeMapped::udpRate:
        case DataToBeMapped::icmpRate:
        {
            const int protocol = entry.dataType - DataToBeMapped::arpRate;
            applyRateRule (protocol, rateLimit[(size_t) protocol], entry.floatValue);

            // The five rates of a tick arrive together, ICMP last: one event carries them all.
            latestRates[(size_t) protocol + 1] = entry.floatValue;
            if (entry.dataType == DataToBeMapped::icmpRate)
            {
                NoteEvent event;
                event.kind = NoteEvent::rates;
                std::copy (latestRates.begin(), latestRates.end(), event.ratesPerSecond);
                emitNoteEvent (event);
            }
            break;
        }

        case DataToBeMapped::addressPairs:
            parameters.reverbWidth.target = (float) juce::jlimit (0, widthFullAtPairs, entry.intValue) / (float) widthFullAtPairs;
            break;

        default:
            break;
    }
}

void Audio::gatedTrigger (int protocol, const PacketData& packet)
{
    const auto p = (size_t) protocol;
    if (protocolGate[p])
        return;

    // The gate closes whether or not a voice was free for the note.
    triggerNoteWithData (packet);
    protocolGate[p] = true;
    startNoteTimer (NoteTimers::gateTimerId (protocol), noteDuration[p] / gateShareOfNoteDuration);
}

void Audio::applyRateRule (int protocol, float limit, float rate)
{
    // Busier protocols get sharper envelopes and shorter notes.
    const float c = clampRate (rate, limit);
    const auto p = (size_t) protocol;
    parameters.attack[p]->target = c / (-limit) * 0.15f + 0.2f;
    parameters.release[p]->target = c / limit * (-0.49f) + 0.5f;
    noteDuration[p] = (int) (c / (-limit) * 200.0f + 300.0f);
}

void Audio::triggerNoteWithData (PacketData packet)
{
    if (packet.connectionClosed)
    {
        if (const auto* held = tcpNotes.findConnection (packet.connectionId))
        {
            endNote (tcpProtocol, held->note);
            tcpNotes.removeConnection (packet.connectionId);
        }
        return;
    }

    if (packet.connectionTraffic)
    {
        if (auto* held = tcpNotes.findConnection (packet.connectionId))
            held->trafficCount = juce::jmin (held->trafficCount + 1, std::numeric_limits<int32_t>::max() - 1);
        return;
    }

    switch (packet.protocol)
    {
        case arpProtocol:
        {
            const int note = noteChooser.noteMap (packet.arpOperation, arpProtocol);
            playNote (arpProtocol, note, arpVelocityRandom.nextInt (127));
            break;
        }

        case tcpProtocol:
        {
            const int note = noteChooser.noteMap (packet.payloadLength, tcpProtocol);
            const int velocity = NoteChooser::velocityFromTtl (packet.ttl);

            if (! packet.connectionOpened)
            {
                playNote (tcpProtocol, note, velocity);
                break;
            }

            // The handshake's note is held, quietly, until the connection closes. With the
            // pool of held notes exhausted it is not held: it ends like any TCP note.
            startNote (tcpProtocol, note, (float) (velocity / handshakeVelocityDivisor));
            if (! tcpNotes.pushFront (packet.connectionId, note))
                startNoteTimer (NoteTimers::noteOffTimerId (tcpProtocol, note), noteDuration[tcpProtocol]);
            break;
        }

        case udpProtocol:
        case icmpProtocol:
        {
            const int note = noteChooser.noteMap (packet.payloadLength, packet.protocol);
            playNote (packet.protocol, note, NoteChooser::velocityFromTtl (packet.ttl));
            break;
        }

        default:
            break;
    }
}

// Every note-on and note-off the traffic decides passes here, at eventSample, and goes out
// to other programs at that same sample.
void Audio::startNote (int protocol, int note, float velocity)
{
    const int channel = midiChannelForProtocol (protocol);
    synth.noteOn (channel, note, velocity);
    emitNoteEvent (NoteEvent::noteOn, protocol, note, (int) velocity, channel);
}

void Audio::endNote (int protocol, int note)
{
    const int channel = midiChannelForProtocol (protocol);
    synth.noteOff (channel, note, noteOffVelocity, true);
    emitNoteEvent (NoteEvent::noteOff, protocol, note, 0, channel);
}

void Audio::playNote (int protocol, int note, int velocity)
{
    startNote (protocol, note, (float) velocity);

    // Started even when no voice was free; a later note of the same protocol and pitch
    // postpones it.
    startNoteTimer (NoteTimers::noteOffTimerId (protocol, note), noteDuration[(size_t) protocol]);
}

TCPNote Audio::getTCPNote (int note) const noexcept
{
    if (const auto* held = tcpNotes.findNote (note))
        return *held;

    return {};
}

int Audio::midiChannelForProtocol (int protocol)
{
    return midiChannelForVoiceType (parameters.protocolChannel[(size_t) protocol]->getNextValue());
}

//==============================================================================
void Audio::startNoteTimer (int timerId, int periodMs)
{
    const auto period = (int64_t) std::llround ((double) periodMs * samplesPerMillisecond);
    noteTimers.start (timerId, eventSample + period);
}

void Audio::noteTimerFired (int timerId)
{
    if (timerId < numProtocols)
    {
        protocolGate[(size_t) timerId] = false;
        return;
    }

    // The channel is read now, so a note-off follows the protocol's current waveform.
    const int protocol = timerId / NoteTimers::noteOffIdStep - 1;
    const int note = timerId % NoteTimers::noteOffIdStep;
    endNote (protocol, note);
}

//==============================================================================
void Audio::emitNoteEvent (NoteEvent event) noexcept
{
    if (! noteEventsEnabled.load (std::memory_order_relaxed))
        return;

    event.samplePosition = eventSample;
    event.seconds = (double) eventSample / (samplesPerMillisecond * 1000.0);
    noteEvents->push (event);
}

void Audio::emitNoteEvent (NoteEvent::Kind kind, int protocol, int note, int velocity, int midiChannel) noexcept
{
    NoteEvent event;
    event.kind = kind;
    event.protocol = protocol;
    event.note = note;
    event.velocity = velocity;
    event.voiceType = juce::jmax (0, midiChannel - 1);
    emitNoteEvent (event);
}

void Audio::emitVibratoRates() noexcept
{
    if (! noteEventsEnabled.load (std::memory_order_relaxed) || tcpNotes.size() == 0)
        return;

    // Every held note sounds on the TCP protocol's channel; the channel's modulation follows
    // the liveliest connection.
    const int voiceType = midiChannelForProtocol (tcpProtocol) - 1;
    float largestRate = 0.0f;
    tcpNotes.forEach ([&] (const TCPNote& held) {
        NoteEvent event;
        event.kind = NoteEvent::vibrato;
        event.protocol = tcpProtocol;
        event.note = held.note;
        event.voiceType = voiceType;
        event.value = held.vibratoRate;
        emitNoteEvent (event);
        largestRate = juce::jmax (largestRate, held.vibratoRate);
    });

    NoteEvent modulation;
    modulation.kind = NoteEvent::modulation;
    modulation.protocol = tcpProtocol;
    modulation.voiceType = voiceType;
    modulation.value = largestRate;
    emitNoteEvent (modulation);
}

void Audio::refreshVibratoRates() noexcept
{
    tcpNotes.refreshVibratoRates();
    emitVibratoRates();
}

void Audio::emitPendingSessionStop() noexcept
{
    if (std::exchange (sessionStopPending, false))
        emitNoteEvent (NoteEvent::sessionStop, 0, 0, 0, 0);
}
