// The live capture path held against an independent capture of the same traffic: the sniffer
// on the host end of a veth into a namespace of the test's own, tcpdump on the peer's end.
// What the decoder makes of real frames is compared with tcpdump's text on committed captures
// in the unit tests (DecoderVsTcpdumpTests); here the sniffer must hand over exactly the frames
// tcpdump records, and each must decode without a read past its captured bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "capture/CaptureHandle.h"
#include "capture/PacketSniffer.h"
#include "parser/FrameDecoder.h"
#include "support/CaptureFile.h"
#include "support/RecordingCaptureSink.h"
#include "support/TestNetwork.h"

namespace
{
    using namespace std::chrono_literals;

    std::string readFile (const std::string& path)
    {
        std::ifstream file (path);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }
}  // namespace

TEST (CaptureVsTcpdump, TheSnifferDeliversTheFramesTcpdumpRecords)
{
    QUORBEL_SKIP_WITHOUT_TEST_NETWORK();
    TestNetwork network;
    const juce::File directory = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                     .getNonexistentChildFile ("capture-vs-tcpdump", "", false);
    ASSERT_TRUE (directory.createDirectory());
    const std::string capturePath = directory.getChildFile ("capture.pcap").getFullPathName().toStdString();
    const std::string logPath = directory.getChildFile ("tcpdump.log").getFullPathName().toStdString();

    // Immediate mode and a flush per frame: stopping tcpdump loses nothing it saw.
    const pid_t tcpdump = network.spawn ("exec tcpdump -Z root --immediate-mode -i " + network.peerDevice()
                                         + " -s 0 -U -w '" + capturePath + "' 2>'" + logPath + "'");
    for (int i = 0; i < 200 && readFile (logPath).find ("listening on") == std::string::npos; ++i)
        std::this_thread::sleep_for (50ms);

    RecordingCaptureSink sink;
    PacketSniffer sniffer (sink);
    ASSERT_EQ (sniffer.initialise (network.hostDevice().c_str(), "", false, nullptr), PacketSniffer::success);
    sniffer.setSnifferState (true);

    ASSERT_TRUE (network.arping (1));
    ASSERT_TRUE (network.ping (2));
    ASSERT_TRUE (network.pingFromPeer (1));
    for (size_t size : { 1u, 3000u })
        ASSERT_EQ (network.tcpExchange (18010, std::string (size, 'q')).size(), size);
    network.startUdpSink (9990);
    ASSERT_TRUE (network.sendUdp (9990, std::string (1400, 'u')));
    ASSERT_TRUE (network.sendUdp (9989, "nobody listens"));  // port unreachable

    // Both captures have every frame once neither has grown for half a second (10 s at most).
    size_t seen = 0;
    for (int still = 0, i = 0; i < 200 && still < 10; ++i)
    {
        std::this_thread::sleep_for (50ms);
        const size_t now = sink.frames().size() + capture_file::readCapture (capturePath).size();
        still = now == seen ? still + 1 : 0;
        seen = now;
    }
    sniffer.setSnifferState (false);
    EXPECT_TRUE (sniffer.waitForSessionEnd (5000));
    network.stop (tcpdump);

    const auto delivered = sink.frames();
    const auto recorded = capture_file::readCapture (capturePath);
    directory.deleteRecursively();
    ASSERT_GT (recorded.size(), 20u) << readFile (logPath);

    // The same frames with their lengths on the wire, cut at the capture's snapshot length
    // (a TCP segment the kernel sends before splitting it is longer). Each end sees its own
    // sending at once and the other's a moment later, so the two may interleave the
    // directions differently: compared as sets.
    using Seen = std::pair<uint32_t, std::vector<uint8_t>>;
    std::multiset<Seen> deliveredFrames, recordedFrames;
    for (const auto& frame : delivered)
        deliveredFrames.insert ({ frame.header.len, frame.bytes });
    for (const auto& frame : recorded)
    {
        const size_t kept = std::min (frame.bytes.size(), (size_t) CaptureHandle::snapshotLength);
        recordedFrames.insert ({ frame.header.len, std::vector<uint8_t> (frame.bytes.begin(), frame.bytes.begin() + (long) kept) });
    }
    EXPECT_EQ (deliveredFrames.size(), recordedFrames.size());
    EXPECT_TRUE (deliveredFrames == recordedFrames);

    const DecoderContext context;
    const FrameDecoder decoder (context);
    std::set<int> protocols;
    for (size_t i = 0; i < delivered.size(); ++i)
    {
        EXPECT_EQ (delivered[i].number, (int64_t) i + 1);
        PacketText text;
        DecodeResult result;
        decoder.decode (delivered[i].number, delivered[i].bytes.data(), (uint32_t) delivered[i].bytes.size(), text, result);
        EXPECT_EQ (result.readsPastEnd, 0u) << "frame " << i + 1;
        protocols.insert (result.countedProtocol);
    }
    EXPECT_EQ (protocols, (std::set<int> { arpProtocol, tcpProtocol, udpProtocol, icmpProtocol }));
}
