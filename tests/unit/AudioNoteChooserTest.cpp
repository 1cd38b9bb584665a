// Note choice: the random scale, ARP/RARP degree weights and payload octave shifts.

#include "AudioTestSupport.h"

#include <map>
#include <numeric>

using namespace audiotest;

// Builds a chooser from 300 seeds spaced 997 apart. Each scale must be eight notes whose offsets
// from its first note match one of two fixed patterns. Across the seeds, both patterns must occur,
// and the first notes must span exactly 57 to 68.
TEST (RandomScale, BothModesOnRootsFrom57To68)
{
    // Semitone offsets from the root, one row per mode. A scale that matches neither row fails for
    // that seed.
    const std::array<std::vector<int>, 2> offsetsOfMode { std::vector<int> { 0, 2, 4, 5, 7, 9, 11, 12 },
                                                          std::vector<int> { 0, 2, 3, 5, 7, 8, 11, 13 } };
    std::set<int> modesSeen, rootsSeen;

    // Seeds like the engine's own: milliseconds of the current time.
    for (juce::int64 seed = 1700000000000; seed < 1700000000000 + 300 * 997; seed += 997)
    {
        const NoteChooser chooser (seed);
        const auto& scale = chooser.getScale();
        ASSERT_EQ (scale.size(), 8);

        const int root = scale[0];
        std::vector<int> offsets;
        for (const int note : scale)
            offsets.push_back (note - root);

        const auto mode = std::find (offsetsOfMode.begin(), offsetsOfMode.end(), offsets);
        ASSERT_NE (mode, offsetsOfMode.end()) << "seed " << seed;
        // The row index (0 or 1) records which mode this seed produced.
        modesSeen.insert ((int) (mode - offsetsOfMode.begin()));
        rootsSeen.insert (root);
    }

    EXPECT_EQ (modesSeen.size(), 2u);
    // std::set keeps its roots ordered, so begin and rbegin give the lowest and highest root seen.
    EXPECT_EQ (*rootsSeen.begin(), 57);
    EXPECT_EQ (*rootsSeen.rbegin(), 68);

    EXPECT_EQ (NoteChooser (42).getScale(), NoteChooser (42).getScale()) << "a seed reproduces its scale";
}

// Requests favour the low degrees, RARP the high ones; replies sound an octave up.
TEST (ArpNotes, DegreesFollowTheirWeightsAndRepliesSoundAnOctaveUp)
{
    // One case: the operation code given to noteMap, the degree weights its notes should follow,
    // and the semitones the note is expected to sit above the scale.
    struct Row
    {
        int operation;
        std::array<int, 8> weights;
        int octaveUp;
    };
    const std::vector<Row> rows {
        { 1, NoteChooser::arpDegreeWeights, 0 },
        { 2, NoteChooser::arpDegreeWeights, 12 },
        { 3, NoteChooser::rarpDegreeWeights, 0 },
        { 4, NoteChooser::rarpDegreeWeights, 12 },
        { 0, NoteChooser::arpDegreeWeights, 0 },  // not Ethernet/IPv4 ARP: treated as a request
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.operation);
        NoteChooser chooser (7);
        const auto& scale = chooser.getScale();
        const int weightSum = std::accumulate (row.weights.begin(), row.weights.end(), 0);
        // Drawing 200 times the weight sum makes each degree's expected count 200 times its
        // weight. For example, a weight of 3 expects 600 hits.
        const int draws = weightSum * 200;

        std::array<int, 8> counts {};
        for (int i = 0; i < draws; ++i)
        {
            // Subtracting octaveUp brings a reply's note back into the scale. indexOf gives -1 for
            // a note outside it, which the next assertion rejects.
            const int degree = scale.indexOf (chooser.noteMap (row.operation, arpProtocol) - row.octaveUp);
            ASSERT_GE (degree, 0) << "not a scale note at the expected octave";
            counts[(size_t) degree]++;
        }

        for (size_t d = 0; d < 8; ++d)
        {
            const double expected = draws * (double) row.weights[d] / weightSum;
            // Allows five standard deviations of a binomial-like count. With 600 expected, that is
            // about plus or minus 122.
            EXPECT_NEAR (counts[d], expected, 5.0 * std::sqrt (expected)) << "degree " << d;
        }
    }
}

// A protocol's payload lengths are learnt from every capture start: the warm-up notes are
// never shifted, later ones sound one or two octaves lower when heavy relative to the largest.
TEST (PayloadNotes, OctaveShiftAfterTheWarmUp)
{
    // One case: the warm-up lengths fed first, then one payload and the shift it must get.
    struct Row
    {
        const char* name;
        int protocol;
        std::vector<int> warmUpPayloads;  // fed first; their shifts must all be 0
        int payload;
        int expectedShift;
    };
    const std::vector<int> twentyOf1000 (20, 1000);
    const std::vector<int> fiveOf1000 (5, 1000);
    const std::vector<int> twentyZeros (20, 0);

    // With a largest length of 1000, the shift follows payload over largest. 299 gives 0, 300 and
    // 599 give -12, and 600 and above give -24.
    const std::vector<Row> rows {
        { "light", tcpProtocol, twentyOf1000, 299, 0 },
        { "three tenths", tcpProtocol, twentyOf1000, 300, -12 },
        { "just under six tenths", tcpProtocol, twentyOf1000, 599, -12 },
        { "six tenths", tcpProtocol, twentyOf1000, 600, -24 },
        { "new largest", tcpProtocol, twentyOf1000, 5000, -24 },
        { "ICMP warms up in five", icmpProtocol, fiveOf1000, 1000, -24 },
        { "UDP warms up in twenty", udpProtocol, std::vector<int> (19, 1000), 1000, 0 },
        { "0 / 0 counts as heavy", tcpProtocol, twentyZeros, 0, -24 },
        { "empty once anything larger was seen", tcpProtocol, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 }, 0, 0 },
        { "negative length over nothing", tcpProtocol, twentyZeros, -8, 0 },
        { "lengths above 65535 count as 65535", udpProtocol, std::vector<int> (20, 70000), 20000, -12 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // A fresh chooser per row, so warm-up counts and largest lengths start from nothing in
        // every case.
        NoteChooser chooser (3);
        for (const int length : row.warmUpPayloads)
            ASSERT_EQ (chooser.payloadOctaveShift (length, row.protocol), 0);

        EXPECT_EQ (chooser.payloadOctaveShift (row.payload, row.protocol), row.expectedShift);
    }
}

TEST (PayloadNotes, CaptureStartRestartsTheLearningOfEveryProtocol)
{
    OfflineEngine engine;
    for (int i = 0; i < 30; ++i)
    {
        engine.audio.triggerNoteWithData (ipPacket (icmpProtocol, 64, 900));
        engine.audio.triggerNoteWithData (ipPacket (udpProtocol, 64, 900));
    }
    const auto& chooser = engine.audio.getNoteChooser();
    // Thirty ICMP packets were sent, yet the warm-up count stops at five.
    ASSERT_EQ (chooser.getWarmUpCount (icmpProtocol), 5);
    ASSERT_EQ (chooser.getMaxPayloadLength (udpProtocol), 900);

    // The command is only queued here. It takes effect inside the audio callback, hence the single
    // rendered block that follows.
    engine.post (ParameterChange::command (ParameterChange::captureStarted));
    engine.render (1);

    // Checks every protocol index from tcpProtocol up to numProtocols, including TCP, which got no
    // traffic.
    for (int p = tcpProtocol; p < numProtocols; ++p)
    {
        EXPECT_EQ (chooser.getWarmUpCount (p), 0);
        EXPECT_EQ (chooser.getMaxPayloadLength (p), 0);
    }
}

TEST (PacketVelocity, FollowsTheTimeToLive)
{
    // Each TTL paired with the exact velocity expected. The out-of-range -1 must give 127, while
    // both 0 and 1 give 0.
    const std::map<int, int> velocityOfTtl { { -1, 127 }, { 0, 0 }, { 1, 0 }, { 64, 31 }, { 128, 63 }, { 255, 127 } };
    for (const auto& [ttl, velocity] : velocityOfTtl)
        EXPECT_EQ (NoteChooser::velocityFromTtl (ttl), velocity) << "ttl " << ttl;
}
