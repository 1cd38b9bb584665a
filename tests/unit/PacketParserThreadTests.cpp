#include <gtest/gtest.h>

#include <thread>

#include "support/ParserHarness.h"

// The capture thread decodes while the message thread resets sessions, reports, ticks,
// hands sampled packets over and times connections out: run in the thread-sanitizer build,
// this catches any state the two touch without an agreement.
TEST (PacketParserThreads, SessionResetsReportsAndTimeOutsRunWhileFramesArrive)
{
    using namespace frames;
    ParserHarness rig;
    RecordingListener listener;
    rig.parser.setListener (&listener);
    rig.parser.setConnectionTimeouts (30, 10);
    rig.parser.setSampleInterval (10);
    rig.graphics.setActive (true);
    rig.textView.setActive (true);
    rig.parser.captureStarted();

    std::atomic<bool> stop { false };
    std::atomic<int> framesFed { 0 };
    std::thread capture ([&] {
        const uint32_t server = ipv4 (10, 0, 0, 2);
        for (uint32_t i = 0; ! stop; ++i)
        {
            const uint32_t client = ipv4 (10, 1, (uint8_t) (i >> 8), (uint8_t) i);
            const auto port = (uint16_t) (1024 + i % 50000);
            const Bytes frames[] = { tcp (client, server, port, 80, wire::tcpSYN),
                                     tcp (server, client, 80, port, wire::tcpSYN | wire::tcpACK),
                                     tcp (client, server, port, 80, wire::tcpACK),  // then idles out
                                     udp (client, server, port, 53, 20),
                                     arp (1, client, server),
                                     icmp (server, client, 0) };
            for (const auto& frame : frames)
                rig.parser.parsePacket (++framesFed, header (frame), frame.data());
            rig.parser.didntGrab();
            // A pace a link could carry: unthrottled, millions of connections a second would
            // bury the few that the message thread gets to time out between resets.
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    });

    int timedOut = 0;
    for (int round = 0; round < 8; ++round)
    {
        rig.runMessageLoop (80);
        for (const auto& entry : rig.drainPacketQueue())
            if (entry.valueKind == DataToBeMapped::packetKind && entry.packet.connectionClosed)
                ++timedOut;
        rig.parser.printIPs (true);
        rig.parser.captureStarted();
    }
    rig.parser.captureStopped();

    rig.parser.removeListener (&listener);
    stop = true;
    capture.join();

    EXPECT_GT (timedOut, 0) << "no connection idled out: the test did not reach the time-outs";
    EXPECT_GT (framesFed.load(), 0);
}
