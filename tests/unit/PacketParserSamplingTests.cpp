/*
 * Checks that, while the graphics view is active, the parser hands a protocol's packet to the
 * animation only when no sampling pause is running for that protocol, and that every packet is
 * still queued for the sound engine and counted. The fixture sets a 500 ms pause, then starts and
 * stops a capture and empties the packet queue so each test begins with nothing queued and no
 * ticks pending. queuedPacketsOf drains the whole queue and counts one protocol's packet entries.
 * Pauses end on timer callbacks, so the tests let time pass by running the message loop.
 */
#include <gtest/gtest.h>

#include "support/ParserHarness.h"

namespace
{
    using namespace frames;

    constexpr uint32_t hostA = ipv4 (10, 0, 0, 1);
    constexpr uint32_t hostB = ipv4 (10, 0, 0, 2);

    struct PacketParserSampling : public ::testing::Test,
                                  public ParserHarness
    {
        RecordingListener listener;
        // getBlobsMade is the tests' measure of how many packets reached the animation.
        BlobCounter blobs { graphics };

        PacketParserSampling()
        {
            parser.setListener (&listener);
            // Pause length in milliseconds; the tests later read it back through getTimerInterval.
            parser.setSampleInterval (500);
            parser.captureStarted();
            parser.captureStopped();  // no statistics ticks in the queue
            // Discards whatever the start and stop queued, so later counts see only the fed
            // frames.
            drainPacketQueue();
        }

        ~PacketParserSampling() override { parser.removeListener (&listener); }

        // Drains the queue, so a second call sees only frames fed after the first; entries of
        // other kinds or protocols are thrown away too.
        int queuedPacketsOf (int protocolIndex)
        {
            int n = 0;
            for (const auto& entry : drainPacketQueue())
                if (entry.valueKind == DataToBeMapped::packetKind && entry.dataType == protocolIndex)
                    ++n;
            return n;
        }

        bool anySamplingTimerRunning() const
        {
            // Protocol indices double as the ids of the per-protocol pause timers.
            for (int id = 0; id < numProtocols; ++id)
                if (parser.isTimerRunning (id))
                    return true;
            return false;
        }
    };
}

TEST_F (PacketParserSampling, ASteadyStreamReachesTheAnimationOncePerIntervalAndEverythingElseEveryTime)
{
    graphics.setActive (true);

    constexpr int packets = 100;
    // Real elapsed time sets the upper bound, because a loaded machine can stretch each 20 ms loop
    // run.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; i < packets; ++i)
    {
        feed (udp (hostA, hostB, 5000, 5001, 32));
        runMessageLoop (20);
    }
    const double elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;

    // One hand-over opens each pause of at least 500 ms: about two a second.
    const int maximum = (int) (elapsedMs / 500.0) + 1;
    EXPECT_GE (blobs.getBlobsMade(), 2);
    EXPECT_LE (blobs.getBlobsMade(), maximum) << "over " << elapsedMs << " ms";

    // Sampling limits only the animation: the engine queue and the counter get all 100 packets.
    EXPECT_EQ (queuedPacketsOf (udpProtocol), packets);
    EXPECT_EQ (parser.getPacketCount (udpProtocol), packets);
}

TEST_F (PacketParserSampling, AHiddenViewGetsNothingAndStartsNoPause)
{
    for (int i = 0; i < 10; ++i)
        feed (udp (hostA, hostB, 5000, 5001));

    // Checked straight after feeding: an inactive view must not even start a pause.
    EXPECT_FALSE (anySamplingTimerRunning());
    runMessageLoop (50);
    EXPECT_EQ (blobs.getBlobsMade(), 0);
    EXPECT_EQ (queuedPacketsOf (udpProtocol), 10);
    EXPECT_EQ (parser.getPacketCount (udpProtocol), 10);
}

TEST_F (PacketParserSampling, EachProtocolHasItsOwnPauseAndANewIntervalAppliesToTheNextPause)
{
    graphics.setActive (true);

    const auto oneOfEach = [this] {
        feed (arp (1, hostA, hostB));
        feed (tcp (hostA, hostB, 40000, 80, wire::tcpACK));
        feed (udp (hostA, hostB, 5000, 5001));
        feed (icmp (hostA, hostB, 8));
    };

    // The second round arrives inside each protocol's pause, so it adds no hand-over: four in all,
    // not eight.
    oneOfEach();
    oneOfEach();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return blobs.getBlobsMade() >= 4; }));
    // The extra 50 ms shows that no late fifth hand-over follows.
    runMessageLoop (50);
    EXPECT_EQ (blobs.getBlobsMade(), 4);
    for (int id = 0; id < numProtocols; ++id)
        EXPECT_EQ (parser.getTimerInterval (id), 500) << "protocol " << id;

    parser.setSampleInterval (200);
    EXPECT_EQ (parser.getTimerInterval (udpProtocol), 500) << "a running pause keeps its length";

    // Once every pause has ended, the next UDP frame opens a new one with the 200 ms set above.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return ! anySamplingTimerRunning(); }));
    feed (udp (hostA, hostB, 5000, 5001));
    EXPECT_EQ (parser.getTimerInterval (udpProtocol), 200);
    EXPECT_TRUE (runMessageLoopUntil ([this] { return blobs.getBlobsMade() == 5; }));
}
