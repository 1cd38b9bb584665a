// Traffic to sound, through the engine's real callback: gates, note lengths, velocities, the
// rate and pair mappings, and the held TCP notes with their vibrato.

#include "AudioTestSupport.h"

#include <numeric>

using namespace audiotest;

namespace
{
    // First block whose start lies at or after a deadline: the timers' block granularity.
    int blockOfDeadline (double milliseconds)
    {
        return (int) std::ceil (milliseconds * sampleRate / 1000.0 / blockSize);
    }
}

TEST (NoteGates, OneNotePerGateIntervalAndProtocol)
{
    OfflineEngine engine;

    for (int i = 0; i < 10; ++i)
        engine.post (ipPacket (udpProtocol, 64, 100 + i));
    engine.post (ipPacket (icmpProtocol, 64, 100));
    const auto firstBlock = engine.render (1);

    EXPECT_EQ (engine.activeVoices (sawVoice), 1) << "ten UDP packets within 10 ms make one note";
    EXPECT_EQ (engine.activeVoices (squareVoice), 1) << "ICMP has a gate of its own";
    EXPECT_GT (peak (firstBlock[0]), 0.0f);
    EXPECT_TRUE (engine.audio.isProtocolGateClosed (udpProtocol));

    // One UDP packet in every block: the gate reopens every 200 / 4 = 50 ms, and only then
    // does a packet sound (the earlier notes are still sounding or releasing).
    const int reopensAtBlock = blockOfDeadline (50.0);
    for (int block = 1; block < 4 * reopensAtBlock; ++block)
    {
        engine.post (ipPacket (udpProtocol, 64, 100));
        engine.render (1);
        EXPECT_EQ (engine.activeVoices (sawVoice), 1 + block / reopensAtBlock) << "block " << block;
    }
}

// A note ends after its protocol's note duration; the rate mapping lengthens or shortens it.
TEST (NoteLength, NoteOffAfterTheProtocolsDuration)
{
    struct Row
    {
        const char* name;
        std::optional<float> udpRate;
        double durationMs;
    };
    const std::vector<Row> rows {
        { "no statistics yet", std::nullopt, 200.0 },
        { "idle protocol", 0.0f, 300.0 },
        { "busy protocol", 50.0f, 100.0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        OfflineEngine engine (11);
        engine.setWaveform (udpProtocol, sineVoice);
        if (row.udpRate)
            engine.postRate (DataToBeMapped::udpRate, *row.udpRate);
        engine.render (1);
        ASSERT_EQ (engine.audio.getNoteDuration (udpProtocol), (int) row.durationMs);

        engine.post (ipPacket (udpProtocol, 255, 100));
        auto* voice = [&] { engine.render (1); return engine.voicePlaying (NoteChooser (11).noteMap (100, udpProtocol)); }();
        ASSERT_NE (voice, nullptr);

        // The note-off comes at its own sample, inside the block that holds the deadline.
        const int releaseBlock = (int) (row.durationMs * sampleRate / 1000.0) / blockSize;
        int block = 1;
        for (; block < releaseBlock; ++block)
        {
            engine.render (1);
            ASSERT_TRUE (voice->isKeyDown()) << "released early, block " << block;
        }
        const double levelBefore = rms (engine.render (1)[0]);  // renders block releaseBlock
        EXPECT_FALSE (voice->isKeyDown());

        // The release (still gliding from 0.5 s) then fades the note out and frees the voice.
        const double levelAfter = rms (slice (engine.render (blocksFor (1.2))[0], 1.15, 1.2));
        EXPECT_FALSE (voice->isVoiceActive());
        EXPECT_LT (levelAfter, 0.01 * levelBefore);
    }
}

TEST (RateMapping, EnvelopeAndNoteLengthFollowTheRate)
{
    struct Row
    {
        int dataType;
        float rate;
        int protocol;
        float attack, release;
        int durationMs;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Row> rows {
        { DataToBeMapped::arpRate, 0.0f, arpProtocol, 0.2f, 0.5f, 300 },
        { DataToBeMapped::arpRate, 5.0f, arpProtocol, 0.125f, 0.255f, 200 },
        { DataToBeMapped::arpRate, 10.0f, arpProtocol, 0.05f, 0.01f, 100 },
        { DataToBeMapped::arpRate, 400.0f, arpProtocol, 0.05f, 0.01f, 100 },
        { DataToBeMapped::icmpRate, -3.0f, icmpProtocol, 0.2f, 0.5f, 300 },
        { DataToBeMapped::icmpRate, nan, icmpProtocol, 0.2f, 0.5f, 300 },
        { DataToBeMapped::tcpRate, 25.0f, tcpProtocol, 0.125f, 0.255f, 200 },
        { DataToBeMapped::udpRate, 50.0f, udpProtocol, 0.05f, 0.01f, 100 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "type " << row.dataType << " rate " << row.rate);
        Audio audio (false, 1);
        audio.mapDataToParameter (DataToBeMapped::forRate (row.dataType, row.rate));
        const auto p = (size_t) row.protocol;
        EXPECT_NEAR (audio.parameters.attack[p]->target, row.attack, 1e-6);
        EXPECT_NEAR (audio.parameters.release[p]->target, row.release, 1e-6);
        EXPECT_EQ (audio.getNoteDuration (row.protocol), row.durationMs);
    }
}

// Busy traffic widens the room, many address pairs widen the stereo image.
TEST (ReverbMapping, RoomSizeFromTheTotalRateAndWidthFromAddressPairs)
{
    Audio audio (false, 1);
    const std::vector<std::pair<DataToBeMapped, std::pair<float, float>>> rows {
        { DataToBeMapped::forRate (DataToBeMapped::totalRate, 100.0f), { 0.5f, 0.0f } },
        { DataToBeMapped::forRate (DataToBeMapped::totalRate, 1000.0f), { 1.0f, 0.0f } },
        { DataToBeMapped::forRate (DataToBeMapped::totalRate, -5.0f), { 0.0f, 0.0f } },
        { DataToBeMapped::forPairCount (10), { 0.0f, 0.5f } },
        { DataToBeMapped::forPairCount (30), { 0.0f, 1.0f } },
    };
    for (const auto& [entry, targets] : rows)
    {
        audio.mapDataToParameter (entry);
        EXPECT_FLOAT_EQ (audio.parameters.reverbRoomSize.target, targets.first);
        EXPECT_FLOAT_EQ (audio.parameters.reverbWidth.target, targets.second);
    }

    // Heard: at width 0 both channels are the same; after 30 pairs they differ. A larger room
    // rings longer after the note has ended.
    auto renderNote = [] (std::optional<DataToBeMapped> mapping) {
        OfflineEngine engine (5);
        if (mapping)
            engine.audio.postPacketData (*mapping);
        engine.render (blocksFor (0.5));                   // the targets glide in
        engine.postRate (DataToBeMapped::udpRate, 50.0f);  // a short note with a short release
        engine.post (ipPacket (udpProtocol, 255, 100));
        return engine.render (blocksFor (0.6));
    };

    const auto plain = renderNote (std::nullopt);
    EXPECT_EQ (plain[0], plain[1]);

    const auto wide = renderNote (DataToBeMapped::forPairCount (30));
    EXPECT_GT (rms (slice (wide[0], 0.0, 0.2)), 0.01);
    EXPECT_NE (wide[0], wide[1]);

    const auto large = renderNote (DataToBeMapped::forRate (DataToBeMapped::totalRate, 200.0f));
    const double plainTail = rms (slice (plain[0], 0.4, 0.6));
    const double largeTail = rms (slice (large[0], 0.4, 0.6));
    EXPECT_GT (largeTail, 4.0 * plainTail);
}

// The engine is linear in a note's velocity: the same note at another velocity renders the
// same waveform scaled by the ratio of the velocities.
TEST (PacketVelocity, RenderedLevelScalesWithTheVelocity)
{
    struct Row
    {
        const char* name;
        PacketData reference;
        PacketData packet;
        double ratio;
    };
    auto handshake = tcpConnectionPacket (ConnectionEvent::opened, 9, 64);
    const std::vector<Row> rows {
        { "TTL 64 gives 31", ipPacket (udpProtocol, 255, 50), ipPacket (udpProtocol, 64, 50), 31.0 / 127.0 },
        { "a handshake note sounds at a third", ipPacket (tcpProtocol, 255, 0), handshake, 10.0 / 127.0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        OfflineEngine reference (21), subject (21);
        reference.post (row.reference);
        subject.post (row.packet);
        const auto expected = slice (reference.render (blocksFor (0.15))[0], 0.0, 0.15);
        const auto actual = slice (subject.render (blocksFor (0.15))[0], 0.0, 0.15);

        EXPECT_NEAR (rms (actual) / rms (expected), row.ratio, 1e-4);
        for (size_t i = 0; i < expected.size(); i += 97)
            ASSERT_NEAR (actual[i], expected[i] * row.ratio, 1e-5);
    }
}

// A connection holds one quiet note from its handshake to its close; its data packets only
// count towards the vibrato, refreshed once a second.
TEST (HeldTcpNotes, HandshakeHoldsTheNoteUntilTheClose)
{
    OfflineEngine engine (31);
    const int note = NoteChooser (31).noteMap (0, tcpProtocol);

    engine.post (tcpConnectionPacket (ConnectionEvent::opened, 7));
    engine.render (blocksFor (1.5));
    auto* voice = engine.voicePlaying (note);
    ASSERT_NE (voice, nullptr) << "no note-off without a close";
    EXPECT_TRUE (voice->isKeyDown());
    EXPECT_EQ (engine.audio.getTCPNote (note).connectionId, 7);

    for (int i = 0; i < 25; ++i)
        engine.post (tcpConnectionPacket (ConnectionEvent::traffic, 7));
    engine.post (tcpConnectionPacket (ConnectionEvent::closed, 99));  // unknown: ignored
    engine.render (1);
    EXPECT_EQ (engine.activeVoices (sineVoice), 1) << "data packets make no notes";
    EXPECT_EQ (engine.audio.getTCPNote (note).trafficCount, 25);

    // Stopping all notes releases the voice but keeps the record; the close still ends it.
    engine.post (ParameterChange::command (ParameterChange::stopAllNotes));
    engine.render (blocksFor (0.8));
    EXPECT_EQ (engine.activeVoices (sineVoice), 0);
    EXPECT_EQ (engine.audio.getHeldTCPNotes().size(), 1);

    engine.post (tcpConnectionPacket (ConnectionEvent::closed, 7));
    engine.render (1);
    EXPECT_EQ (engine.audio.getHeldTCPNotes().size(), 0);
    EXPECT_EQ (engine.audio.getTCPNote (note).connectionId, -1);
}

TEST (HeldTcpNotes, TwoConnectionsOnOneNoteAreSilencedByTheFirstClose)
{
    OfflineEngine engine (31);
    NoteChooser twin (31);
    int firstNote = twin.noteMap (0, tcpProtocol), secondNote = 0;
    engine.post (tcpConnectionPacket (ConnectionEvent::opened, 1));

    // Open connections until one draws the first one's note again.
    int id = 2;
    for (; id < 60 && secondNote != firstNote; ++id)
    {
        secondNote = twin.noteMap (0, tcpProtocol);
        engine.post (tcpConnectionPacket (ConnectionEvent::opened, id));
    }
    ASSERT_EQ (secondNote, firstNote);
    engine.render (blocksFor (0.2));
    ASSERT_NE (engine.voicePlaying (firstNote), nullptr);

    engine.post (tcpConnectionPacket (ConnectionEvent::closed, 1));
    engine.render (blocksFor (0.8));
    EXPECT_EQ (engine.voicePlaying (firstNote), nullptr);
    EXPECT_EQ (engine.audio.getTCPNote (firstNote).connectionId, id - 1) << "the other record stays until its own close";
}

// The held notes live in a pool allocated up front: beyond it a connection's note is not held,
// and a close frees a place for the next one.
TEST (HeldTcpNotes, BeyondThePoolANoteIsNotHeld)
{
    OfflineEngine engine;
    for (int id = 0; id <= Audio::tcpNotePoolSize; ++id)
        engine.audio.triggerNoteWithData (tcpConnectionPacket (ConnectionEvent::opened, id));

    const auto& held = engine.audio.getHeldTCPNotes();
    EXPECT_EQ (held.size(), Audio::tcpNotePoolSize);

    engine.audio.triggerNoteWithData (tcpConnectionPacket (ConnectionEvent::closed, Audio::tcpNotePoolSize));
    EXPECT_EQ (held.size(), Audio::tcpNotePoolSize) << "the refused connection had no record";

    engine.audio.triggerNoteWithData (tcpConnectionPacket (ConnectionEvent::closed, 5));
    engine.audio.triggerNoteWithData (tcpConnectionPacket (ConnectionEvent::opened, 5000));
    EXPECT_EQ (held.size(), Audio::tcpNotePoolSize);
    EXPECT_NE (held.findConnection (5000), nullptr);
    EXPECT_EQ (held.findConnection (5), nullptr);
}

// A capture start ends the last session's held notes: its connections never close in the new
// one, and a restart soon after a stop must find the whole pool free.
TEST (HeldTcpNotes, ACaptureStartEndsTheLastSessionsNotes)
{
    OfflineEngine engine (31);
    for (int id = 0; id < Audio::tcpNotePoolSize; ++id)
        engine.audio.triggerNoteWithData (tcpConnectionPacket (ConnectionEvent::opened, id));
    engine.render (blocksFor (0.3));
    ASSERT_EQ (engine.audio.getHeldTCPNotes().size(), Audio::tcpNotePoolSize);
    ASSERT_GT (engine.activeVoices (sineVoice), 0);

    engine.post (ParameterChange::command (ParameterChange::captureStarted));
    engine.render (1);
    EXPECT_EQ (engine.audio.getHeldTCPNotes().size(), 0);
    engine.render (blocksFor (0.8));
    EXPECT_EQ (engine.activeVoices (sineVoice), 0) << "the held notes were released";

    engine.post (tcpConnectionPacket (ConnectionEvent::opened, 1));
    engine.render (1);
    EXPECT_NE (engine.audio.getHeldTCPNotes().findConnection (1), nullptr);
    EXPECT_EQ (engine.activeVoices (sineVoice), 1);
}

namespace
{
    constexpr double pitchWindow = 0.025;

    // The pitch in consecutive windows of 25 ms.
    std::vector<double> pitchTrack (const std::vector<float>& samples)
    {
        std::vector<double> pitch;
        for (double t = 0.0; t + pitchWindow <= (double) samples.size() / sampleRate; t += pitchWindow)
            pitch.push_back (zeroCrossingFrequency (slice (samples, t, t + pitchWindow)));
        return pitch;
    }

    // How often a pitch track swings about its mean per second. A swing counts only once the
    // track has passed a band of a quarter of its half-range on the far side of the mean: a
    // 25 ms zero-crossing estimate wobbles by a few percent near the mean, and where the window
    // grid falls on the vibrato (it moves with the output delay) that wobble alone would count as
    // extra swings.
    double swingsPerSecond (const std::vector<double>& pitch)
    {
        const double mean = std::accumulate (pitch.begin(), pitch.end(), 0.0) / (double) pitch.size();
        const auto [lowest, highest] = std::minmax_element (pitch.begin(), pitch.end());
        const double band = 0.25 * (*highest - *lowest) / 2.0;
        int crossings = 0, side = 0;  // -1 below the band, +1 above it, 0 not yet known
        for (const double p : pitch)
        {
            const int now = p > mean + band ? 1 : (p < mean - band ? -1 : side);
            crossings += side != 0 && now != side ? 1 : 0;
            side = now;
        }
        return crossings / 2.0 / ((double) pitch.size() * pitchWindow);
    }
}

TEST (HeldTcpNotes, VibratoFollowsTheTrafficOfTheLastSecond)
{
    OfflineEngine engine (31);
    const int note = NoteChooser (31).noteMap (0, tcpProtocol);
    engine.post (tcpConnectionPacket (ConnectionEvent::opened, 3));

    auto trafficThenRefresh = [&] (int packets) {
        for (int i = 0; i < packets; ++i)
            engine.post (tcpConnectionPacket (ConnectionEvent::traffic, 3));
        engine.render (1);
        engine.audio.timerCallback (Audio::vibratoRefreshTimerId);  // the 1 s timer's tick
        engine.render (1);
        return engine.audio.getTCPNote (note).vibratoRate;
    };

    EXPECT_FLOAT_EQ (trafficThenRefresh (40), 4.0f);
    auto* voice = engine.voicePlaying (note);
    ASSERT_NE (voice, nullptr);
    EXPECT_TRUE (voice->isVibratoOn());

    // Heard: the pitch swings four times a second, about 30 % either side of the note.
    const auto pitch = pitchTrack (slice (engine.render (blocksFor (2.5))[0], 0.5, 2.5));
    EXPECT_NEAR (swingsPerSecond (pitch), 4.0, 0.5);
    EXPECT_GT (*std::max_element (pitch.begin(), pitch.end()), 1.15 * noteHz (note));
    EXPECT_LT (*std::min_element (pitch.begin(), pitch.end()), 0.85 * noteHz (note));

    EXPECT_FLOAT_EQ (trafficThenRefresh (200), 15.0f);

    // A quiet second stops the vibrato, and the note returns to its own pitch.
    EXPECT_FLOAT_EQ (trafficThenRefresh (0), 0.0f);
    EXPECT_FALSE (voice->isVibratoOn());
    const auto steady = slice (engine.render (blocksFor (1.0))[0], 0.5, 1.0);
    EXPECT_NEAR (zeroCrossingFrequency (steady), noteHz (note), 0.005 * noteHz (note));

    // Only the waveform that plays TCP follows held notes.
    for (int i = 0; i < engine.audio.getSynthesiser().getNumVoices(); ++i)
    {
        auto* other = dynamic_cast<BaseOscillator*> (engine.audio.getSynthesiser().getVoice (i));
        EXPECT_TRUE (other->getVoiceType() == sineVoice || ! other->isVibratoOn());
    }
}
