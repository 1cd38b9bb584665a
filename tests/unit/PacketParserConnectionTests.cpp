/*
 * Exercises the parser's TCP connection tracking through ParserHarness. Packets go in with feed,
 * and the TCP records that reach the engine's queue are gathered into tcpRecords. A handshake
 * opens a connection. An idle connection, or one half-closed by a single FIN, ends with a time-out
 * record once its period passes. A second FIN closes the connection with no time-out later. A scan
 * that fills the tracker pushes the stalest opened connection out. The time-outs are shortened so
 * the tests run in well under a second.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/ParserHarness.h"

namespace
{
    using namespace frames;

    constexpr uint32_t client = ipv4 (10, 0, 0, 1);
    constexpr uint32_t server = ipv4 (10, 0, 0, 2);
    constexpr uint16_t clientPort = 40000;
    constexpr uint16_t serverPort = 80;

    // Shortened stand-ins for the 30 s and 5 s time-outs.
    constexpr int idleMs = 900;
    constexpr int closingMs = 250;

    struct PacketParserConnections : public ::testing::Test,
                                     public ParserHarness
    {
        // tcpRecords keeps growing for the whole test, so closeRecords counts every close record
        // since the fixture was built.
        std::vector<PacketData> tcpRecords;  // every TCP record the engine's queue received

        PacketParserConnections()
        {
            parser.setConnectionTimeouts (idleMs, closingMs);
            parser.captureStarted();
            parser.captureStopped();  // no statistics ticks in the queue
        }

        void fromClient (uint8_t flags) { feed (tcp (client, server, clientPort, serverPort, flags)); }
        void fromServer (uint8_t flags) { feed (tcp (server, client, serverPort, clientPort, flags)); }

        // Collects the queue, then returns the TCP records received so far.
        const std::vector<PacketData>& collect()
        {
            for (const auto& entry : drainPacketQueue())
                if (entry.valueKind == DataToBeMapped::packetKind && entry.dataType == tcpProtocol)
                    tcpRecords.push_back (entry.packet);
            return tcpRecords;
        }

        // The id of the connection the handshake opened.
        int handshake()
        {
            fromClient (wire::tcpSYN);
            fromServer (wire::tcpSYN | wire::tcpACK);
            fromClient (wire::tcpACK);
            const auto& records = collect();
            EXPECT_EQ (records.size(), 3u);
            EXPECT_TRUE (records.back().connectionOpened);
            // Connection ids start at ConnectionTracker::firstConnectionTimerId, so any id below
            // it means no connection was opened.
            EXPECT_GE (records.back().connectionId, ConnectionTracker::firstConnectionTimerId);
            return records.back().connectionId;
        }

        int closeRecords()
        {
            int n = 0;
            for (const auto& record : collect())
                n += record.connectionClosed ? 1 : 0;
            return n;
        }
    };

    // A time-out record is a bare close notice: it has the connection's id, no opened or traffic
    // flag, and zero ttl, payload length and ARP operation.
    bool isTimeOutRecord (const PacketData& record, int connectionId)
    {
        return record.protocol == tcpProtocol && record.connectionId == connectionId && record.connectionClosed
               && ! record.connectionOpened && ! record.connectionTraffic
               && record.ttl == 0 && record.payloadLength == 0 && record.arpOperation == 0;
    }
}

TEST_F (PacketParserConnections, ASilentEstablishedConnectionTimesOutOnceAfterTheIdlePeriod)
{
    const int id = handshake();
    fromClient (wire::tcpACK);  // traffic restarts the idle period
    EXPECT_TRUE (collect().back().connectionTraffic);

    runMessageLoop (idleMs / 2);
    // Half the idle period has passed, so the connection must still be open.
    EXPECT_EQ (closeRecords(), 0);

    ASSERT_TRUE (runMessageLoopUntil ([this] { return closeRecords() > 0; }));
    // Exactly one close record: the time-out fires once.
    ASSERT_EQ (closeRecords(), 1);
    EXPECT_TRUE (isTimeOutRecord (tcpRecords.back(), id));

    // The connection is gone: its packets are no longer connection traffic.
    fromClient (wire::tcpACK);
    EXPECT_FALSE (collect().back().connectionTraffic);
    runMessageLoop (idleMs + closingMs);
    // Waiting past both periods adds no second close record.
    EXPECT_EQ (closeRecords(), 1);
}

TEST_F (PacketParserConnections, AHalfClosedConnectionTimesOutAfterTheClosingPeriod)
{
    const int id = handshake();
    fromClient (wire::tcpFIN | wire::tcpACK);

    const auto halfClosedAt = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return closeRecords() > 0; }));
    // Only the closing period, 250 ms, can end the connection before 900 ms have passed.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - halfClosedAt, (double) idleMs)
        << "the closing period, well before the idle one, ends it";
    ASSERT_EQ (closeRecords(), 1);
    EXPECT_TRUE (isTimeOutRecord (tcpRecords.back(), id));

    runMessageLoop (idleMs + closingMs);
    EXPECT_EQ (closeRecords(), 1);
}

TEST_F (PacketParserConnections, AConnectionClosedByItsSecondFinProducesNoTimeOutLater)
{
    const int id = handshake();
    fromClient (wire::tcpFIN | wire::tcpACK);
    fromServer (wire::tcpFIN | wire::tcpACK);

    // The close record comes straight from the second FIN, with no waiting.
    ASSERT_EQ (closeRecords(), 1);
    EXPECT_EQ (tcpRecords.back().connectionId, id);

    runMessageLoop (idleMs + closingMs);
    EXPECT_EQ (closeRecords(), 1);
}

// A scan fills the list; the opened connection, stalest by then, is pushed out and its end
// reaches the engine as a time-out's would. The scan's half-open connections report nothing.
TEST_F (PacketParserConnections, AScanPushesTheStalestOpenedConnectionOutWithItsEndRecord)
{
    const int id = handshake();
    for (int i = 0; i < (int) ConnectionTracker::defaultCapacity; ++i)
    {
        // Each SYN comes from a different source address, 10.7.(i >> 8).(i & 255), so every one
        // adds a new half-open entry. Together they fill the tracker to its default capacity.
        feed (tcp (ipv4 (10, 7, (uint8_t) (i >> 8), (uint8_t) i), server, 1024, serverPort, wire::tcpSYN));
        if (i % 512 == 0)
            collect();
    }

    // Only the handshake's connection had been opened, so it is the one close record.
    ASSERT_EQ (closeRecords(), 1);
    EXPECT_TRUE (std::any_of (tcpRecords.begin(), tcpRecords.end(), [id] (const PacketData& r) { return isTimeOutRecord (r, id); }));
}
