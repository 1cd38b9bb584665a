// The engine's smoothed parameters and its two queues.

#include "AudioTestSupport.h"

#include <atomic>
#include <thread>

using namespace audiotest;

// Other engineers post by these ids: each one must reach the parameter of its name, with the
// documented starting value and smoothing weights.
TEST (SoundParameters, IdsReachTheirNamedParametersWithTheirWeights)
{
    // A freshly constructed SoundParameters holds every starting value, so the checks below can
    // use exact equality.
    SoundParameters parameters;
    // Each row gives an id, the member it must reach, its starting value, and its target and
    // current weights. The two weights in every row sum to one. Only the first and last of each
    // four-slot group are listed: attack 2–5, release 8–11 and voice gain 17–20.
    const std::vector<std::tuple<int, FloatParameter*, float, float, float>> floats {
        { 0, &parameters.sampleRate, 44100.0f, 1.0f, 0.0f },
        { 1, &parameters.masterGain, 1.0f, 0.02f, 0.98f },
        { 2, parameters.attack[0], 0.1f, 0.01f, 0.99f },
        { 5, parameters.attack[3], 0.1f, 0.01f, 0.99f },
        { 6, &parameters.decay, 0.1f, 0.01f, 0.99f },
        { 7, &parameters.sustain, 1.0f, 0.01f, 0.99f },
        { 8, parameters.release[0], 0.5f, 0.01f, 0.99f },
        { 11, parameters.release[3], 0.5f, 0.01f, 0.99f },
        { 16, &parameters.filterQ, 0.7f, 0.1f, 0.9f },
        { 17, parameters.voiceGain[0], 1.0f, 0.01f, 0.99f },
        { 20, parameters.voiceGain[3], 1.0f, 0.01f, 0.99f },
        { 21, &parameters.reverbRoomSize, 0.0f, 0.05f, 0.95f },
        { 22, &parameters.reverbWidth, 0.0f, 0.05f, 0.95f },
    };
    for (const auto& [id, member, initial, targetWeight, currentWeight] : floats)
    {
        SCOPED_TRACE (id);
        // A float is found by using its id as an index into floatParameters, so a member must sit
        // at exactly that slot for a posted change to reach it.
        EXPECT_EQ (&parameters.floatParameters[(size_t) id], member);
        EXPECT_EQ (member->id, id);
        EXPECT_EQ (member->current, initial);
        EXPECT_EQ (member->targetWeight, targetWeight);
        EXPECT_EQ (member->currentWeight, currentWeight);
    }

    // Int ids follow the floats. For the slots checked here, an int id is 23 plus its slot index:
    // cutoff is slot 0 with id 23, and protocol channel p is slot 2 + p with id 25 + p.
    EXPECT_EQ (&parameters.intParameters[0], &parameters.cutoff);
    EXPECT_EQ (parameters.cutoff.id, 23);
    EXPECT_EQ (parameters.cutoff.getNextValue(), 20000);
    for (int p = 0; p < numProtocols; ++p)
    {
        auto* channel = parameters.protocolChannel[(size_t) p];
        EXPECT_EQ (channel, &parameters.intParameters[(size_t) (2 + p)]);
        EXPECT_EQ (channel->id, 25 + p);
        EXPECT_EQ (channel->getNextValue(), p) << "each protocol starts on its own waveform";
    }
}

TEST (SoundParameters, ReadsGlideByOneStepAndIntTargetsOutsideTheBoundsReadAsTheBound)
{
    SoundParameters parameters;

    // With weights 0.02 / 0.98 and current 1, each read moves current to 0.02 × target + 0.98 ×
    // current. The first read gives 0.98, the second 0.98 × 0.98 = 0.9604.
    parameters.masterGain.target = 0.0f;
    EXPECT_FLOAT_EQ (parameters.masterGain.getNextValue(), 0.98f);
    EXPECT_FLOAT_EQ (parameters.masterGain.getNextValue(), 0.9604f);

    parameters.sampleRate.target = 48000.0f;
    EXPECT_EQ (parameters.sampleRate.getNextValue(), 48000.0f) << "weights 1 / 0 take the target at once";

    auto& cutoff = parameters.cutoff;
    // A target above the upper bound reads as 20000 and one below the lower bound reads as 20;
    // neither read changes current.
    cutoff.target = 50000;
    EXPECT_EQ (cutoff.getNextValue(), 20000);
    cutoff.target = 5;
    EXPECT_EQ (cutoff.getNextValue(), 20);
    EXPECT_EQ (cutoff.current, 20000) << "an out-of-bounds target leaves the smoothed value alone";
    // Back inside the bounds, smoothing resumes from the 20000 still held in current and takes one
    // step toward 10000, reaching 19500.
    cutoff.target = 10000;
    EXPECT_EQ (cutoff.getNextValue(), 19500);
}

TEST (SoundParameters, ChangesOutsideTheTablesOrNotFiniteAreIgnored)
{
    // Each entry is refused for a different reason: a float aimed at an int slot, an int aimed at
    // a float slot, an id below zero or past the last slot, a non-finite float, or a valid int id
    // whose valueKind is overwritten to 2.
    const std::vector<ParameterChange> ignored {
        ParameterChange::floatTarget (23, 1.0f),  // an int slot
        ParameterChange::floatTarget (-1, 1.0f),
        ParameterChange::floatTarget (29, 1.0f),
        ParameterChange::floatTarget (1, std::numeric_limits<float>::quiet_NaN()),
        ParameterChange::floatTarget (1, std::numeric_limits<float>::infinity()),
        ParameterChange::intTarget (22, 1),  // a float slot
        ParameterChange::intTarget (29, 1),
        ParameterChange::intTarget (1000000, 1),
        [] { auto c = ParameterChange::intTarget (25, 2); c.valueKind = 2; return c; }(),
    };

    SoundParameters parameters;
    // Copies of both tables taken before any change, so the loops below can show that a refused
    // change writes no target.
    const auto floatsBefore = parameters.floatParameters;
    const auto intsBefore = parameters.intParameters;

    for (const auto& change : ignored)
        EXPECT_FALSE (parameters.setTarget (change)) << "id " << change.id << " kind " << change.valueKind;

    for (size_t i = 0; i < floatsBefore.size(); ++i)
        EXPECT_EQ (parameters.floatParameters[i].target, floatsBefore[i].target);
    for (size_t i = 0; i < intsBefore.size(); ++i)
        EXPECT_EQ (parameters.intParameters[i].target, intsBefore[i].target);

    // Through the engine's queue, the same entries leave the output finite.
    OfflineEngine engine;
    // The refused changes go through the queue into the audio callback. The UDP packet makes
    // voices sound, so a bad value that reached them would show up as a non-finite sample.
    for (const auto& change : ignored)
        engine.post (change);
    engine.post (ipPacket (udpProtocol, 64, 10));
    const auto out = engine.render (4);
    for (const float s : out[0])
        ASSERT_TRUE (std::isfinite (s));
}

TEST (EngineQueues, AFullQueueDropsTheNewEntryAndKeepsItsContent)
{
    Audio audio (false, 1);

    // Every post up to queueCapacity - 1 succeeds, and the one after that returns false, on both
    // queues.
    for (int i = 0; i < Audio::queueCapacity - 1; ++i)
    {
        ASSERT_TRUE (audio.postPacketData (DataToBeMapped::forPairCount (i)));
        ASSERT_TRUE (audio.postParameterChange (ParameterChange::intTarget (25, i)));
    }
    EXPECT_FALSE (audio.postPacketData (DataToBeMapped::forPairCount (-1)));
    EXPECT_FALSE (audio.postParameterChange (ParameterChange::intTarget (25, -1)));

    ASSERT_EQ (audio.packetFifo.getNumReady(), Audio::queueCapacity - 1);
    ASSERT_EQ (audio.parameterFifo.getNumReady(), Audio::queueCapacity - 1);
    // Reading the packet queue back gives 0, 1, 2 … in posting order, so the refused -1 entry
    // overwrote nothing.
    const auto packets = audio.packetFifo.read (Audio::queueCapacity - 1);
    int expected = 0;
    packets.forEach ([&] (int index) { EXPECT_EQ (audio.packetBuffer[(size_t) index].intValue, expected++); });
}

// The vibrato refresh ticks once a second whether or not a device runs; with none, nothing
// drains the parameter queue, so the ticks must not go into it: a later volume change is kept.
TEST (EngineQueues, VibratoTicksWithoutADeviceLeaveTheParameterQueueEmpty)
{
    OfflineEngine engine (31);
    // Three times the queue's capacity of ticks would fill the parameter queue many times over if
    // even one tick were queued.
    for (int tick = 0; tick < 3 * Audio::queueCapacity; ++tick)
        engine.audio.timerCallback (Audio::vibratoRefreshTimerId);
    EXPECT_EQ (engine.audio.parameterFifo.getNumReady(), 0);

    // post asserts that the queue accepted the change, so this line also fails if the ticks had
    // left the queue full. The render then drains the queue and applies the change.
    engine.post (ParameterChange::floatTarget (SoundParameters::masterGainId, 0.25f));
    engine.render (1);
    EXPECT_EQ (engine.audio.parameters.masterGain.target, 0.25f);
}

// Commands and waveform choices queued before a packet take effect before it.
TEST (EngineQueues, ParameterChangesApplyBeforeThePacketsOfTheSameBlock)
{
    OfflineEngine engine;
    // The packet is queued first, yet the waveform change posted after it decides the note,
    // because a block applies parameter changes before packets.
    engine.post (ipPacket (udpProtocol, 64, 10));
    engine.setWaveform (udpProtocol, sineVoice);
    engine.render (1);

    EXPECT_EQ (engine.activeVoices (sineVoice), 1);
    EXPECT_EQ (engine.activeVoices (sawVoice), 0);
}

// The capture thread and the message thread both write the packet queue; the audio thread
// reads it meanwhile. No entry may be lost unreported, torn or reordered within a producer.
TEST (EngineQueues, TwoProducersAndTheReaderNeverTearOrLoseEntries)
{
    Audio audio (false, 1);
    constexpr int perProducer = 20000;
    std::atomic<int> producersDone { 0 };
    std::array<std::atomic<int>, 2> accepted {};

    auto produce = [&] (int producer) {
        for (int sequence = 0; sequence < perProducer; ++sequence)
        {
            PacketData p;
            p.protocol = producer;
            p.connectionId = sequence;
            // Tying payloadLength to connectionId and the producer lets the reader detect an entry
            // pieced together from two different writes.
            p.payloadLength = sequence * 3 + producer;  // checked against the other fields
            // When the queue is full the post is refused, so the producer yields and retries until
            // every entry is accepted.
            while (! audio.postPacketData (DataToBeMapped::forPacket (producer, p)))
                std::this_thread::yield();
            accepted[(size_t) producer]++;
        }
        producersDone++;
    };

    std::thread first (produce, 0), second (produce, 1);

    std::array<int, 2> nextSequence {};
    int received = 0;
    // The reader keeps going until both producers are done and the queue is empty, taking every
    // entry that is ready on each pass.
    while (producersDone < 2 || audio.packetFifo.getNumReady() > 0)
    {
        const auto reader = audio.packetFifo.read (audio.packetFifo.getNumReady());
        reader.forEach ([&] (int index) {
            const auto& entry = audio.packetBuffer[(size_t) index];
            // forPacket stored the producer's index as dataType, which selects that producer's
            // expected sequence.
            const auto producer = (size_t) entry.dataType;
            ASSERT_LT (producer, 2u);
            // Each producer's entries must arrive with consecutive sequence numbers from zero: a
            // gap means a lost entry, and a step back means reordering.
            EXPECT_EQ (entry.packet.connectionId, nextSequence[producer]);
            EXPECT_EQ (entry.packet.payloadLength, entry.packet.connectionId * 3 + entry.dataType);
            nextSequence[producer] = entry.packet.connectionId + 1;
            ++received;
        });
    }
    first.join();
    second.join();

    EXPECT_EQ (received, 2 * perProducer);
    EXPECT_EQ (accepted[0] + accepted[1], 2 * perProducer);
}
