// Live capture on a veth pair into a namespace of the test's own, with real traffic.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "capture/PacketSniffer.h"
#include "support/RecordingCaptureSink.h"
#include "support/TestNetwork.h"

namespace
{
    using namespace std::chrono_literals;
    using Clock = RecordingCaptureSink::Clock;
    using Frame = RecordingCaptureSink::Frame;

    // Elapsed seconds, as a fraction, between two sink clock readings.
    double secondsBetween (Clock::time_point from, Clock::time_point to)
    {
        return std::chrono::duration<double> (to - from).count();
    }

    // Packet sockets held by this process: one per capture handle still open.
    int openPacketSockets()
    {
        // Collects the inode of every packet socket in this network namespace, whichever process
        // holds it.
        std::set<std::string> packetInodes;
        std::ifstream table ("/proc/net/packet");
        std::string line;
        std::getline (table, line);  // column titles; the inode is the last column
        while (std::getline (table, line))
        {
            std::istringstream fields (line);
            std::string field, last;
            while (fields >> field)
                last = field;
            // The last field of each row is its inode, since the loop keeps only the final token.
            packetInodes.insert (last);
        }

        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd"))
        {
            std::error_code error;
            const auto target = std::filesystem::read_symlink (entry.path(), error).string();
            // Socket links read "socket:[inode]". For "socket:[12345]", 14 characters long, substr
            // (8, 5) gives "12345", skipping the 8-character prefix and the closing bracket.
            if (target.rfind ("socket:[", 0) == 0 && packetInodes.count (target.substr (8, target.size() - 9)) != 0)
                ++count;
        }
        return count;
    }

    int countFrames (const std::vector<Frame>& frames, int ipProtocol)
    {
        // Counts the frames whose IP protocol number equals the one given.
        return static_cast<int> (std::count_if (frames.begin(), frames.end(), [=] (const Frame& f) { return f.ipProtocol() == ipProtocol; }));
    }

    bool carriesAddress (const Frame& frame, const std::string& dottedQuad)
    {
        in_addr address {};
        inet_pton (AF_INET, dottedQuad.c_str(), &address);
        // inet_pton leaves the address in network byte order, the same order in which it appears
        // inside a frame.
        const auto* bytes = reinterpret_cast<const uint8_t*> (&address);
        // Matches the four address bytes anywhere in the frame, not only in the IP header's
        // address fields.
        return std::search (frame.bytes.begin(), frame.bytes.end(), bytes, bytes + 4) != frame.bytes.end();
    }

    void expectNumberedFromOne (const std::vector<Frame>& frames)
    {
        for (std::size_t i = 0; i < frames.size(); ++i)
        {
            EXPECT_EQ (frames[i].number, static_cast<int> (i + 1));
            if (i > 0)
            {
                // Equal timestamps pass; only a frame stamped earlier than the one before it
                // fails.
                EXPECT_FALSE (timercmp (&frames[i].header.ts, &frames[i - 1].header.ts, <)) << "frame " << i + 1 << " out of order";
            }
        }
    }

    // The IP protocol numbers of ICMP, TCP and UDP.
    constexpr int icmp = 1, tcp = 6, udp = 17;
}  // namespace

class CaptureSnifferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skips every test of this suite when the test network cannot be set up.
        QUORBEL_SKIP_WITHOUT_TEST_NETWORK();
        network = std::make_unique<TestNetwork>();
        sniffer = std::make_unique<PacketSniffer> (sink);
    }

    void TearDown() override
    {
        // The sniffer goes first, so its capture handle closes before the network and its devices
        // are deleted.
        sniffer.reset();
        network.reset();
    }

    int open (const TestNetwork& net, const char* filter = "", NetworkInfo* info = nullptr)
    {
        // Opens the host end of the pair, never promiscuously, with an empty filter by default.
        return sniffer->initialise (net.hostDevice().c_str(), filter, false, info);
    }

    // Lets frames of traffic that has finished reach the sink (they come within milliseconds).
    void settle() { std::this_thread::sleep_for (300ms); }

    // Stops as the App page does and waits for the session report; returns the seconds taken.
    double stopAndWait()
    {
        const auto stoppedAt = Clock::now();
        sniffer->setSnifferState (false);
        // Times from the stop request until both the session report and the capture thread's exit,
        // each allowed 5 s.
        EXPECT_TRUE (sniffer->waitForSessionEnd (5000));
        EXPECT_TRUE (sniffer->waitForThreadToExit (5000));
        return secondsBetween (stoppedAt, Clock::now());
    }

    // Pings once and waits until the capture has seen that many ICMP frames in this session.
    void pingAndAwait (const TestNetwork& net, int icmpFrames = 2)
    {
        ASSERT_TRUE (net.ping (1));
        // The default of two frames is the echo request and its reply from one ping.
        ASSERT_TRUE (sink.waitFor ([=] (const auto& s) { return countFrames (s.framesUnlocked(), icmp) >= icmpFrames; }, 3s));
    }

    // A fresh session with one ping in it: its frames are numbered from 1.
    void expectFreshSession (const TestNetwork& net)
    {
        // The sink is cleared first so that the front frame belongs to this session.
        sink.clear();
        sniffer->setSnifferState (true);
        pingAndAwait (net);
        stopAndWait();
        ASSERT_FALSE (sink.frames().empty());
        EXPECT_EQ (sink.frames().front().number, 1);
    }

    RecordingCaptureSink sink;
    std::unique_ptr<TestNetwork> network;
    std::unique_ptr<PacketSniffer> sniffer;
};

TEST_F (CaptureSnifferTest, DeliversFramesInOrderNumberedFromOneInEverySession)
{
    NetworkInfo info;
    ASSERT_EQ (open (*network, "", &info), PacketSniffer::success);
    EXPECT_TRUE (sniffer->isSnifferInitialised());

    // Session 1: pings. Session 2 on the same handle: TCP, UDP and ARP. Pings while no session
    // runs are not part of either.
    ASSERT_TRUE (network->ping (1));
    // The ping just before this start must not appear in session 1.
    sniffer->setSnifferState (true);
    ASSERT_TRUE (network->ping (3, 0.1));
    settle();
    stopAndWait();

    auto frames = sink.frames();
    expectNumberedFromOne (frames);
    std::vector<int> echoSequence;
    for (const auto& frame : frames)
        if (frame.ipProtocol() == icmp && frame.bytes.size() >= 42 && frame.bytes[34] == 8)
            echoSequence.push_back (frame.bytes[40] << 8 | frame.bytes[41]);
    EXPECT_EQ (echoSequence, (std::vector<int> { 1, 2, 3 }));
    ASSERT_EQ (sink.stats().size(), 1u);
    // One report per session, and its packet count equals the frames delivered.
    EXPECT_EQ (sink.stats()[0].packetCount, static_cast<int> (frames.size()));

    // Clearing the sink also starts its start and stop counts afresh, as the counts of 1 at the
    // end of the test show.
    sink.clear();
    // This ping, before the start, keeps the ICMP count of session 2 at zero.
    ASSERT_TRUE (network->ping (1));
    sniffer->setSnifferState (true);
    ASSERT_EQ (network->tcpExchange (7001, "hello"), "hello");
    network->startUdpSink (7002);
    ASSERT_TRUE (network->sendUdp (7002, "datagram", 2));
    ASSERT_TRUE (network->arping (1));
    settle();
    stopAndWait();

    frames = sink.frames();
    expectNumberedFromOne (frames);
    EXPECT_GE (countFrames (frames, tcp), 8);  // handshake, data both ways, teardown
    // Two datagrams were sent to a listening port, so exactly two UDP frames are expected.
    EXPECT_EQ (countFrames (frames, udp), 2);
    EXPECT_EQ (countFrames (frames, icmp), 0);
    // EtherType 0x0806 is ARP: at least a request and its reply.
    EXPECT_GE (std::count_if (frames.begin(), frames.end(), [] (const Frame& f) { return f.etherType() == 0x0806; }), 2);
    ASSERT_EQ (sink.stats().size(), 1u);
    EXPECT_EQ (sink.stats()[0].packetCount, static_cast<int> (frames.size()));
    EXPECT_EQ (sink.startCount(), 1);
    EXPECT_EQ (sink.stopCount(), 1);
}

TEST_F (CaptureSnifferTest, QuietInterfaceReportsAboutOnceASecondAndStopsPromptly)
{
    ASSERT_EQ (open (*network), PacketSniffer::success);

    const auto startedAt = Clock::now();
    sniffer->setSnifferState (true);
    std::this_thread::sleep_for (3500ms);
    const double stopSeconds = stopAndWait();

    const auto reports = sink.didntGrabs();
    // 3.5 s of silence leaves room for two to four reports at about one per second.
    EXPECT_GE (reports.size(), 2u);
    EXPECT_LE (reports.size(), 4u);
    auto previous = startedAt;
    for (const auto report : reports)
    {
        // The first report is timed from the start, each later one from the report before it.
        EXPECT_NEAR (secondsBetween (previous, report), 1.0, 0.4);
        previous = report;
    }

    EXPECT_LT (stopSeconds, 1.0);
    EXPECT_TRUE (sink.frames().empty());
    ASSERT_EQ (sink.stats().size(), 1u);
    EXPECT_EQ (sink.stats()[0].packetCount, 0);
    // The session length reported is the 3.5 s of waiting, within a second.
    EXPECT_NEAR (sink.stats()[0].seconds, 3.5, 1.0);
}

TEST_F (CaptureSnifferTest, StartingTwiceRunsOneThreadAndResetsTheSinkTwice)
{
    ASSERT_EQ (open (*network), PacketSniffer::success);

    sniffer->setSnifferState (true);
    // The second start reaches the sink again, hence a start count of 2, but runs no second
    // capture thread.
    sniffer->setSnifferState (true);
    ASSERT_TRUE (network->ping (2, 0.1));
    settle();
    stopAndWait();
    // Without this wait, a stray second thread could still report after stopAndWait returns.
    std::this_thread::sleep_for (200ms);  // a second thread would report now

    const auto frames = sink.frames();
    ASSERT_GE (frames.size(), 4u);
    expectNumberedFromOne (frames);
    for (const auto& frame : frames)
        EXPECT_EQ (frame.thread, frames.front().thread);
    EXPECT_EQ (sink.startCount(), 2);
    EXPECT_EQ (sink.stats().size(), 1u);
}

TEST_F (CaptureSnifferTest, ResultCodesComeFromTheirRealCauses)
{
    TestNetwork unaddressed (TestNetwork::Options { false });
    const std::string device = network->hostDevice();
    const std::string networkNumber = network->hostAddress().substr (0, network->hostAddress().rfind ('.') + 1)
                                      + std::to_string (std::stoi (network->hostAddress().substr (network->hostAddress().rfind ('.') + 1)) - 1);

    struct Case
    {
        const char* what;
        std::string device;
        const char* filter;
        int code;
        std::string networkAddress, netmask;  // empty when the lookup fails
    };
    const Case cases[] = {
        { "opened with a filter", device, "icmp or arp", PacketSniffer::success, networkNumber, "255.255.255.252" },
        { "device without IPv4", unaddressed.hostDevice(), "", PacketSniffer::lookupFailed, "", "" },
        { "not Ethernet", "any", "", PacketSniffer::notEthernet, "0.0.0.0", "0.0.0.0" },
        { "filter does not parse", device, "tcp port", PacketSniffer::filterParseFailed, networkNumber, "255.255.255.252" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        NetworkInfo info;
        // The placeholder shows whether a failed lookup writes the network address at all.
        info.networkAddress = "stale";
        // Every failing case opens promiscuously, so the test can check that info records the flag
        // even when the opening fails.
        const bool promiscuous = c.code != PacketSniffer::success;

        EXPECT_EQ (sniffer->initialise (c.device.c_str(), c.filter, promiscuous, &info), c.code);
        EXPECT_EQ (sniffer->isSnifferInitialised(), c.code == PacketSniffer::success);
        EXPECT_EQ (sniffer->getLastError().isEmpty(), c.code == PacketSniffer::success) << sniffer->getLastError();
        EXPECT_EQ (info.deviceName, juce::String (c.device));
        EXPECT_EQ (info.filterExpression, juce::String (c.filter));
        EXPECT_EQ (info.promiscuous, promiscuous);
        if (c.networkAddress.empty())
            EXPECT_EQ (info.networkAddress, "stale");  // not reached
        else
        {
            EXPECT_EQ (info.networkAddress, juce::String (c.networkAddress));
            EXPECT_EQ (info.netmask, juce::String (c.netmask));
        }
    }
    // After the last case fails, no packet socket remains, including the one opened by the first,
    // successful case.
    EXPECT_EQ (openPacketSockets(), 0);  // failed openings keep no handle
}

TEST_F (CaptureSnifferTest, FilterLetsOnlyMatchingFramesThrough)
{
    ASSERT_EQ (open (*network, "icmp"), PacketSniffer::success);
    network->startUdpSink (7003);

    sniffer->setSnifferState (true);
    ASSERT_TRUE (network->sendUdp (7003, "not wanted", 3));
    ASSERT_TRUE (network->arping (1));
    ASSERT_TRUE (network->ping (2, 0.1));
    settle();
    stopAndWait();

    const auto frames = sink.frames();
    // The three datagrams and the ARP exchange are filtered out, leaving the two pings' requests
    // and replies.
    EXPECT_EQ (countFrames (frames, icmp), 4);
    EXPECT_EQ (frames.size(), 4u);
}

TEST_F (CaptureSnifferTest, DeliversEachFrameAtOnce)
{
    ASSERT_EQ (open (*network), PacketSniffer::success);
    sniffer->setSnifferState (true);
    // The wait lets the capture get going before the ping is sent.
    std::this_thread::sleep_for (200ms);

    pingAndAwait (*network);
    stopAndWait();

    for (const auto& frame : sink.frames())
    {
        timeval late {};
        timersub (&frame.arrivedWallClock, &frame.header.ts, &late);
        // The gap between the kernel timestamp and the frame's arrival at the sink must stay under
        // half a second.
        EXPECT_LT (late.tv_sec + late.tv_usec / 1e6, 0.5) << "frame " << frame.number << " was held back";
    }
}

TEST_F (CaptureSnifferTest, OpeningAnotherDeviceDuringASessionMovesTheSessionOver)
{
    TestNetwork second;
    ASSERT_EQ (open (*network), PacketSniffer::success);
    sniffer->setSnifferState (true);
    pingAndAwait (*network);

    ASSERT_EQ (open (second), PacketSniffer::success);
    ASSERT_TRUE (network->ping (1));  // no longer captured
    // Four ICMP frames in all: the two from the first device's ping plus one request and its reply
    // on the second.
    pingAndAwait (second, 4);
    settle();
    // No report yet: switching the device did not end the running session.
    EXPECT_TRUE (sink.stats().empty());  // one session throughout
    EXPECT_EQ (openPacketSockets(), 1);  // the first device's handle is closed
    stopAndWait();

    const auto frames = sink.frames();
    expectNumberedFromOne (frames);
    const auto firstOfSecond = std::find_if (frames.begin(), frames.end(), [&] (const Frame& f) { return carriesAddress (f, second.peerAddress()); });
    ASSERT_NE (firstOfSecond, frames.end());
    // From the first frame of the second device onward, no frame carries the first device's peer
    // address.
    EXPECT_TRUE (std::none_of (firstOfSecond, frames.end(), [&] (const Frame& f) { return carriesAddress (f, network->peerAddress()); }));
    ASSERT_EQ (sink.stats().size(), 1u);
    EXPECT_EQ (sink.stats()[0].packetCount, static_cast<int> (frames.size()));

    // The new device serves the next session too.
    expectFreshSession (second);
}

TEST_F (CaptureSnifferTest, FailedOpeningDuringASessionEndsItCleanly)
{
    ASSERT_EQ (open (*network), PacketSniffer::success);
    sniffer->setSnifferState (true);
    pingAndAwait (*network);

    // The filter does not parse, and this failure ends the running session by itself.
    EXPECT_EQ (open (*network, "tcp port"), PacketSniffer::filterParseFailed);
    EXPECT_TRUE (sniffer->waitForSessionEnd (2000));  // the session ends without a stop
    EXPECT_TRUE (sniffer->waitForThreadToExit (2000));
    ASSERT_EQ (sink.stats().size(), 1u);
    EXPECT_EQ (sink.stats()[0].packetCount, static_cast<int> (sink.frames().size()));
    // The failed opening also closed the handle that was capturing.
    EXPECT_EQ (openPacketSockets(), 0);

    // The settings page answers the failure with a stop; the sink still hears it.
    sniffer->setSnifferState (false);
    // Even though the session had already ended, the sink still receives this stop, and no device
    // remains open.
    EXPECT_EQ (sink.stopCount(), 1);
    EXPECT_FALSE (sniffer->isSnifferInitialised());

    // A start without a device opened ends at once, reading nothing.
    sink.clear();
    sniffer->setSnifferState (true);
    // A start with no device opened still produces a report, counting zero packets.
    EXPECT_TRUE (sniffer->waitForSessionEnd (2000));
    ASSERT_EQ (sink.stats().size(), 1u);
    EXPECT_EQ (sink.stats()[0].packetCount, 0);

    // Opening again brings capture back.
    ASSERT_EQ (open (*network), PacketSniffer::success);
    expectFreshSession (*network);
}

TEST_F (CaptureSnifferTest, DeviceVanishingMidSessionNeitherSpinsNorBlocksTheStop)
{
    ASSERT_EQ (open (*network), PacketSniffer::success);
    sniffer->setSnifferState (true);
    std::this_thread::sleep_for (200ms);

    // Destroying the network removes the device under the running capture.
    network.reset();  // deletes the namespace and with it both veth ends
    std::this_thread::sleep_for (3s);
    const double stopSeconds = stopAndWait();

    // Two to five reports in about 3.2 s show the capture keeps reporting at its usual pace after
    // the device is gone, and the stop still takes under a second.
    EXPECT_LE (sink.didntGrabs().size(), 5u);
    EXPECT_GE (sink.didntGrabs().size(), 2u);
    EXPECT_LT (stopSeconds, 1.0);
    EXPECT_EQ (sink.stats().size(), 1u);
}
