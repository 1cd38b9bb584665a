/*
 * Tests the parser's timed statistics and text reports. A rate tick smooths each protocol's packet
 * rate and queues five float entries plus a label update; a pair tick queues how many distinct
 * address pairs were seen since the last one. The session summary prints count, seconds, rate and
 * any losses, and the address books are reported 1.5 s after a stop. Most tests call timerCallback
 * with a timer id directly, so results do not hang on timing. captureStarted clears counts, rates,
 * loss counters and books, and starts the rate, pair and audio timers; captureStopped stops them
 * and arms the address report.
 */
#include <gtest/gtest.h>

#include "support/ParserHarness.h"

namespace
{
    using namespace frames;

    constexpr uint32_t hostA = ipv4 (10, 0, 0, 1);
    constexpr uint32_t hostB = ipv4 (10, 0, 0, 2);
    constexpr uint32_t hostC = ipv4 (10, 0, 0, 3);

    // One of this machine's IPv4 addresses, as the parser finds them.
    uint32_t localAddress()
    {
        juce::Array<juce::IPAddress> addresses;
        // The false asks for IPv4 addresses only; the report prints the first one found as SELF.
        juce::IPAddress::findAllAddresses (addresses, false);
        const auto& a = addresses.getReference (0).address;
        return ipv4 (a[0], a[1], a[2], a[3]);
    }

    struct PacketParserStatistics : public ::testing::Test,
                                    public ParserHarness
    {
        RecordingListener listener;

        PacketParserStatistics() { parser.setListener (&listener); }
        ~PacketParserStatistics() override { parser.removeListener (&listener); }
    };
}

TEST_F (PacketParserStatistics, RatesMoveHalfwayTowardsEachTicksTrafficAndQueueFiveEntriesInOrder)
{
    parser.captureStarted();
    // Empties the queue of whatever the session start put there.
    drainPacketQueue();

    struct Tick
    {
        int tcpPackets;
        float expectedTcpRate;
    };
    // 20 packets per 200 ms is a steady 100 per second; then silence halves the rate.
    const Tick ticks[] = { { 20, 50.0f }, { 20, 75.0f }, { 20, 87.5f }, { 20, 93.75f }, { 0, 46.875f }, { 0, 23.4375f } };

    for (const auto& tick : ticks)
    {
        for (int i = 0; i < tick.tcpPackets; ++i)
            feed (tcp (hostA, hostB, 40000, 80, wire::tcpACK));
        // One ICMP per tick is 5/s, so its rate runs 2.5, 3.75, and so on.
        feed (icmp (hostA, hostB, 8));  // one ICMP per tick: a steady 5 per second
        // Removes the fed packets' entries so only the tick's own entries remain.
        drainPacketQueue();

        // Called directly so each step is exactly one tick and the expected values stay exact.
        parser.timerCallback (PacketParser::rateTimer);

        const auto entries = drainPacketQueue();
        // The five entries carry consecutive data types from totalRate: total, ARP, TCP, UDP,
        // ICMP.
        ASSERT_EQ (entries.size(), 5u);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (entries[(size_t) i].dataType, DataToBeMapped::totalRate + i);
            EXPECT_EQ (entries[(size_t) i].valueKind, DataToBeMapped::floatKind);
        }

        const float tcpRate = entries[2].floatValue;
        const float icmpRate = entries[4].floatValue;
        EXPECT_FLOAT_EQ (tcpRate, tick.expectedTcpRate);
        EXPECT_FLOAT_EQ (entries[1].floatValue, 0.0f);  // ARP
        EXPECT_FLOAT_EQ (entries[3].floatValue, 0.0f);  // UDP
        // With only TCP and ICMP traffic, the total is just their sum.
        EXPECT_FLOAT_EQ (entries[0].floatValue, tcpRate + icmpRate);

        const auto labels = listener.getLabels();
        ASSERT_FALSE (labels.empty());
        // The listener receives the same smoothed rates as the queue.
        EXPECT_FLOAT_EQ (labels.back().tcp, tcpRate);
        EXPECT_FLOAT_EQ (labels.back().icmp, icmpRate);
        EXPECT_FLOAT_EQ (labels.back().total, entries[0].floatValue);
    }
}

TEST_F (PacketParserStatistics, PairTickQueuesTheDistinctUnorderedPairsOfTheLastSecond)
{
    parser.captureStarted();
    feed (udp (hostA, hostB, 1000, 53));
    feed (udp (hostA, hostB, 1000, 53));
    feed (tcp (hostB, hostA, 53, 1000, wire::tcpACK));
    drainPacketQueue();

    // Two UDP frames from A to B and a TCP reply from B to A are one unordered pair, hence 1.
    parser.timerCallback (PacketParser::pairTimer);
    auto entries = drainPacketQueue();
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].dataType, DataToBeMapped::addressPairs);
    EXPECT_EQ (entries[0].valueKind, DataToBeMapped::intKind);
    EXPECT_EQ (entries[0].intValue, 1);

    // The tick starts a new second: only pairs seen after it count.
    feed (icmp (hostC, hostA, 8));
    feed (icmp (hostA, hostC, 0));
    feed (icmp (hostB, hostC, 8));
    drainPacketQueue();
    parser.timerCallback (PacketParser::pairTimer);
    entries = drainPacketQueue();
    ASSERT_EQ (entries.size(), 1u);
    // C to A and A to C count once, B with C once more, giving 2; the first tick's A–B pair is
    // gone.
    EXPECT_EQ (entries[0].intValue, 2);
}

TEST_F (PacketParserStatistics, SessionSummaryPrintsCountSecondsAndRate)
{
    struct Case
    {
        int64_t packets;
        double seconds;
        const char* expected;
    };
    // The text view follows every text it shows with a line break of its own.
    const Case cases[] = {
        { 250, 10.0, "Captured 250 packets in 10 seconds.\nPPS = 25\n\n" },
        { 100, 3.0, "Captured 100 packets in 3 seconds.\nPPS = 33.3333\n\n" },
        { 7, 2.5, "Captured 7 packets in 2.5 seconds.\nPPS = 2.8\n\n" },
        // Past what 32 bits hold.
        { 5000000000, 1000.0, "Captured 5000000000 packets in 1000 seconds.\nPPS = 5e+06\n\n" },
        // A session of no length (one frame read from a file) has no rate to speak of.
        { 1, 0.0, "Captured 1 packets in 0 seconds.\nPPS = 0\n\n" },
        { 0, 0.0, "Captured 0 packets in 0 seconds.\nPPS = 0\n\n" },
    };

    for (const auto& c : cases)
    {
        // Clears the view so shownText holds only this case's summary.
        textView.reset();
        // The rate is packets over seconds with six significant digits: 100 in 3 s prints 33.3333
        // and 5e9 in 1000 s prints 5e+06; zero seconds prints 0 instead of dividing.
        parser.sessionStats (c.packets, juce::RelativeTime::seconds (c.seconds));
        EXPECT_EQ (shownText(), c.expected);
    }
}

// Frames the kernel dropped and packets the engine's full queue refused follow the summary,
// each on a line of its own and only when there were any; a new session counts afresh.
TEST_F (PacketParserStatistics, SessionSummaryReportsLossesAfterTheCaptureLine)
{
    parser.captureStarted();
    // Five more frames than the engine queue holds, so at least some are refused.
    for (int i = 0; i < Audio::queueCapacity + 5; ++i)  // nobody drains the engine's queue
        feed (udp (hostA, hostB, 1, 2));
    // Records the kernel's drop count for the summary's loss line.
    parser.framesDropped (1234);
    EXPECT_EQ (parser.getFramesDropped(), 1234u);

    textView.reset();
    parser.sessionStats (10, juce::RelativeTime::seconds (2.0));
    const auto shown = shownText();
    // Refusals are counted from what the queue actually kept, so the test does not assume exactly
    // five.
    const auto skipped = Audio::queueCapacity + 5 - (int) drainPacketQueue().size();
    ASSERT_GT (skipped, 0);
    EXPECT_EQ (shown, "Captured 10 packets in 2 seconds.\nPPS = 5\n"
                      "Dropped 1234 frames (kernel or interface).\n"
                      "Sound engine skipped "
                          + std::to_string (skipped) + " packets (queue full).\n\n");

    // A new session zeroes both loss counters; the stop then ends the timers this start began.
    parser.captureStarted();
    EXPECT_EQ (parser.getFramesDropped(), 0u);
    EXPECT_EQ (parser.getEngineSkipped(), 0u);
    parser.captureStopped();
}

TEST_F (PacketParserStatistics, AddressBooksArriveSortedOneAndAHalfSecondsAfterTheStop)
{
    const uint32_t self = localAddress();
    parser.captureStarted();

    // All-ones destination, reported as BROADCAST.
    feed (udp (hostA, 0xffffffffu, 68, 67));
    for (int i = 0; i < 4; ++i)
        feed (tcp (self, hostB, 40000, 22, wire::tcpACK));
    for (int i = 0; i < 2; ++i)
        feed (icmp (hostC, self, 8));
    feed (ip (hostC, hostB, 47, {}));  // an IP protocol that is not decoded still counts here

    // Active, so the report reaches the editor.
    textView.setActive (true);
    parser.captureStopped();

    // 250 ms short of the report's delay.
    runMessageLoop (1250);
    EXPECT_EQ (editorText(), "") << "the report came before 1.5 s";
    EXPECT_TRUE (parser.isTimerRunning (PacketParser::addressReportTimer));

    // The blank line that ends the report marks its arrival.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return editorText().find ("\n\n") != std::string::npos; }));
    EXPECT_FALSE (parser.isTimerRunning (PacketParser::addressReportTimer));
    EXPECT_EQ (editorText(),
               "Source IP addresses:\n"
               "1. SELF (4)\n"
               "2. 10.0.0.3 (3)\n"
               "3. 10.0.0.1 (1)\n"
               "Destination IP addresses:\n"
               "1. 10.0.0.2 (5)\n"
               "2. SELF (2)\n"
               "3. BROADCAST (1)\n"
               "\n");
}

TEST_F (PacketParserStatistics, ANewSessionWithoutIPv4ReportsEmptyBooks)
{
    // The first session's UDP frame fills the books that the second session must clear.
    parser.captureStarted();
    feed (udp (hostA, hostB, 1, 2));
    parser.captureStopped();
    parser.timerCallback (PacketParser::addressReportTimer);
    runMessageLoop (20);  // deliver the first session's report, which the new session discards

    parser.captureStarted();
    // ARP carries no IP header, so the second session's books stay empty and only the headings
    // print.
    feed (arp (1, hostA, hostB));
    parser.captureStopped();
    parser.timerCallback (PacketParser::addressReportTimer);
    EXPECT_EQ (shownText(), "Source IP addresses:\nDestination IP addresses:\n\n");
}

TEST_F (PacketParserStatistics, ReadsWithoutAFramePostOnlyAfterAFrameSeenWithTheTextViewShowing)
{
    // No frame has yet been seen with the text view showing, so nothing is posted.
    parser.didntGrab();
    EXPECT_EQ (shownText(), "");

    textView.setActive (true);
    // The frame seen while the view shows is what enables the message; hiding the view afterwards
    // does not withhold it.
    feed (arp (1, hostA, hostB));
    textView.setActive (false);
    // Delivers the ARP frame's own text so the reset below clears it.
    runMessageLoop (20);
    textView.reset();

    parser.didntGrab();
    EXPECT_EQ (shownText(), "Didn't grab packet\n\n");
}

TEST_F (PacketParserStatistics, StartAndStopQueueTheirCommandsAndRunTheRightTimers)
{
    parser.captureStarted();
    auto commands = drainParameterQueue();
    ASSERT_EQ (commands.size(), 1u);
    EXPECT_EQ (commands[0].id, ParameterChange::captureStarted);
    EXPECT_EQ (commands[0].valueKind, ParameterChange::commandKind);
    // Starting runs the rate tick every 200 ms and the pair tick every 1000 ms.
    EXPECT_TRUE (parser.isTimerRunning (PacketParser::pairTimer));
    EXPECT_TRUE (parser.isTimerRunning (PacketParser::rateTimer));
    EXPECT_EQ (parser.getTimerInterval (PacketParser::rateTimer), 200);
    EXPECT_EQ (parser.getTimerInterval (PacketParser::pairTimer), 1000);
    EXPECT_TRUE (audio.isTimerRunning (-1));

    parser.captureStopped();
    commands = drainParameterQueue();
    ASSERT_EQ (commands.size(), 2u);
    // On stop, notes are silenced before the stop command is queued.
    EXPECT_EQ (commands[0].id, ParameterChange::stopAllNotes);
    EXPECT_EQ (commands[1].id, ParameterChange::captureStopped);
    for (const auto& command : commands)
        EXPECT_EQ (command.valueKind, ParameterChange::commandKind);
    EXPECT_FALSE (parser.isTimerRunning (PacketParser::pairTimer));
    EXPECT_FALSE (parser.isTimerRunning (PacketParser::rateTimer));
    EXPECT_FALSE (audio.isTimerRunning (-1));
    // Stopping arms the address report for 1.5 s.
    EXPECT_EQ (parser.getTimerInterval (PacketParser::addressReportTimer), 1500);
}

TEST_F (PacketParserStatistics, ASessionStartClearsCountsAndRates)
{
    parser.captureStarted();
    for (int i = 0; i < 10; ++i)
        feed (udp (hostA, hostB, 1, 2));
    // Ten packets in 200 ms make 50/s, smoothed to 25 from zero.
    parser.timerCallback (PacketParser::rateTimer);

    parser.captureStarted();
    feed (udp (hostA, hostB, 1, 2));
    EXPECT_EQ (parser.getPacketCount (udpProtocol), 1);

    drainPacketQueue();
    parser.timerCallback (PacketParser::rateTimer);
    // Entry 3 is UDP; one packet in 200 ms is 5/s, halfway from zero is 2.5, whereas a rate kept
    // from before would give (25 + 5) / 2 = 15.
    EXPECT_FLOAT_EQ (drainPacketQueue()[3].floatValue, 0.5f * 5.0f);  // one packet in 200 ms from zero
}

// A render that makes no sound leaves the engine's queue undrained: its refusals are no loss.
TEST_F (PacketParserStatistics, FullQueueIsNotReportedWhenNoSoundIsPlayed)
{
    // Tells the parser no sound is being made, so refused engine entries go uncounted.
    parser.setSoundPlayed (false);
    parser.captureStarted();
    for (int i = 0; i < Audio::queueCapacity + 5; ++i)
        feed (udp (hostA, hostB, 1, 2));
    EXPECT_EQ (parser.getEngineSkipped(), 0u);

    textView.reset();
    parser.sessionStats (10, juce::RelativeTime::seconds (2.0));
    EXPECT_EQ (shownText(), "Captured 10 packets in 2 seconds.\nPPS = 5\n\n");
    parser.captureStopped();
}

TEST_F (PacketParserStatistics, IPv6AddressesShareTheBooksAndPairsWithIPv4)
{
    // The loopback's ::1 stands for this machine's IPv6 addresses.
    juce::Array<juce::IPAddress> addresses;
    // The true asks for IPv6 addresses as well.
    juce::IPAddress::findAllAddresses (addresses, true);
    if (! addresses.contains (juce::IPAddress::local (true)))
        GTEST_SKIP() << "this machine has no ::1";

    IPv6Address self6 {};
    // All bytes zero except the last: ::1.
    self6[15] = 1;
    const IPv6Address peer6 = fd00 (0x99);

    parser.captureStarted();
    for (int i = 0; i < 3; ++i)
        feed (tcp6 (self6, peer6, 40000, 22, wire::tcpACK));
    for (int i = 0; i < 2; ++i)
        feed (udp (hostA, hostB, 1000, 53));
    feed (udp6 (peer6, self6, 53, 1000));
    drainPacketQueue();

    parser.timerCallback (PacketParser::pairTimer);
    const auto entries = drainPacketQueue();
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].intValue, 2);

    parser.captureStopped();
    // Called directly instead of waiting 1.5 s after the stop.
    parser.timerCallback (PacketParser::addressReportTimer);
    EXPECT_EQ (shownText(),
               "Source IP addresses:\n1. SELF (3)\n2. 10.0.0.1 (2)\n3. fd00::99 (1)\n"
               "Destination IP addresses:\n1. fd00::99 (3)\n2. 10.0.0.2 (2)\n3. SELF (1)\n\n");
}
