#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "parser/ConnectionTracker.h"
#include "support/FrameBuilder.h"

namespace
{
using Action = ConnectionTracker::TimerAction;

constexpr uint8_t fin = 0x01, syn = 0x02, rst = 0x04, psh = 0x08, ack = 0x10;
constexpr uint32_t client = frames::ipv4 (10, 0, 0, 2);
constexpr uint32_t server = frames::ipv4 (10, 0, 0, 1);
constexpr int clientPort = 51234, serverPort = 22;

enum Direction { clientToServer, serverToClient };

struct Step
{
    const char* name;
    Direction direction;
    uint8_t flags;
    bool matched, opened, traffic, closed;
    Action timer;
    int tracked;   // connections listed afterwards
};

ConnectionTracker::Outcome send (ConnectionTracker& tracker, Direction direction, uint8_t flags)
{
    return direction == clientToServer ? tracker.track (client, server, clientPort, serverPort, flags)
                                       : tracker.track (server, client, serverPort, clientPort, flags);
}

// Runs the steps in order; every step that matched carries the id the first SYN was given.
void run (ConnectionTracker& tracker, const std::vector<Step>& steps)
{
    int id = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        const auto outcome = send (tracker, step.direction, step.flags);
        EXPECT_EQ (outcome.matched, step.matched);
        EXPECT_EQ (outcome.connectionOpened, step.opened);
        EXPECT_EQ (outcome.connectionTraffic, step.traffic);
        EXPECT_EQ (outcome.connectionClosed, step.closed);
        EXPECT_EQ (outcome.timer, step.timer);
        EXPECT_EQ (tracker.size(), step.tracked);

        if (outcome.matched)
        {
            EXPECT_EQ (outcome.connectionId, id);
        }
        else if (outcome.connectionId != 0)
        {
            EXPECT_EQ (id, 0);  // only one connection starts in these steps
            EXPECT_GE (outcome.connectionId, ConnectionTracker::firstConnectionTimerId);
            id = outcome.connectionId;
        }
    }
}
} // namespace

TEST (ConnectionTracker, HandshakeTrafficAndTeardown)
{
    ConnectionTracker tracker;
    run (tracker, {
        { "ACK before any SYN is not tracked", clientToServer, ack,  false, false, false, false, Action::none, 0 },
        { "SYN starts tracking",               clientToServer, syn,  false, false, false, false, Action::none, 1 },
        { "SYN again in the same direction",   clientToServer, syn,  true,  false, false, false, Action::none, 1 },
        { "ACK before the SYN-ACK",            clientToServer, ack,  true,  false, false, false, Action::none, 1 },
        { "SYN-ACK",                           serverToClient, syn | ack, true, false, false, false, Action::none, 1 },
        { "ACK from the server does not open", serverToClient, ack,  true,  false, false, false, Action::none, 1 },
        { "ACK from the client opens",         clientToServer, ack,  true,  true,  false, false, Action::start30s, 1 },
        { "data from the client",              clientToServer, ack | psh, true, false, true, false, Action::start30s, 1 },
        { "data from the server",              serverToClient, ack | psh, true, false, true, false, Action::start30s, 1 },
        { "a reset is traffic too",            serverToClient, rst,  true,  false, true,  false, Action::start30s, 1 },
        { "client's FIN starts closing",       clientToServer, fin | ack, true, false, false, false, Action::start5s, 1 },
        { "ACK while closing",                 serverToClient, ack,  true,  false, false, false, Action::none, 1 },
        { "FIN again from the client",         clientToServer, fin | ack, true, false, false, false, Action::none, 1 },
        { "server's FIN closes",               serverToClient, fin | ack, true, false, false, true, Action::stop, 0 },
        { "last ACK belongs to nothing",       clientToServer, ack,  false, false, false, false, Action::none, 0 },
    });
}

TEST (ConnectionTracker, SynAckWithoutSynTracksFromItsSender)
{
    ConnectionTracker tracker;
    run (tracker, {
        { "SYN-ACK starts tracking, server as source", serverToClient, syn | ack, false, false, false, false, Action::none, 1 },
        { "client's SYN is the reverse SYN",           clientToServer, syn,  true, false, false, false, Action::none, 1 },
        { "client's ACK does not open",                clientToServer, ack,  true, false, false, false, Action::none, 1 },
        { "server's ACK opens",                        serverToClient, ack,  true, true,  false, false, Action::start30s, 1 },
    });
}

// The closing FIN must come from the other side than the initiator; when the responder
// closes first, the initiator's FIN travels the same direction and the 5 s time-out ends it.
TEST (ConnectionTracker, ResponderClosingFirstEndsByTimeOut)
{
    ConnectionTracker tracker;
    run (tracker, {
        { "SYN",            clientToServer, syn,       false, false, false, false, Action::none, 1 },
        { "SYN-ACK",        serverToClient, syn | ack, true,  false, false, false, Action::none, 1 },
        { "ACK",            clientToServer, ack,       true,  true,  false, false, Action::start30s, 1 },
        { "server's FIN",   serverToClient, fin | ack, true,  false, false, false, Action::start5s, 1 },
        { "client's FIN",   clientToServer, fin | ack, true,  false, false, false, Action::none, 1 },
    });

    const int id = send (tracker, clientToServer, ack).connectionId;
    EXPECT_TRUE (tracker.timedOut (id));
    EXPECT_EQ (tracker.size(), 0);
    EXPECT_FALSE (tracker.timedOut (id));
}

TEST (ConnectionTracker, OnlyConnectionsWithARunningTimerTimeOut)
{
    ConnectionTracker tracker;
    const int halfOpen = tracker.track (client, server, 1000, 80, syn).connectionId;
    EXPECT_FALSE (tracker.timedOut (halfOpen));       // no timer runs before the handshake ends
    EXPECT_FALSE (tracker.timedOut (-1));
    EXPECT_EQ (tracker.size(), 1);

    tracker.track (server, client, 80, 1000, syn | ack);
    tracker.track (client, server, 1000, 80, ack);
    EXPECT_TRUE (tracker.timedOut (halfOpen));
    EXPECT_EQ (tracker.size(), 0);

    tracker.track (client, server, 1001, 80, syn);
    tracker.track (client, server, 1002, 80, syn);
    tracker.clear();
    EXPECT_EQ (tracker.size(), 0);
    EXPECT_FALSE (tracker.track (client, server, 1001, 80, ack).matched);
}

TEST (ConnectionTracker, TimerIdIsPortsPlusARandomPartUnlessTaken)
{
    ConnectionTracker tracker;
    tracker.setRandomSeed (42);
    juce::Random draws (42);

    const int first = tracker.track (client, server, clientPort, serverPort, syn).connectionId;
    EXPECT_EQ (first, clientPort + serverPort + draws.nextInt (1000));

    // A second connection whose base lands on the first's id moves to the next free id.
    const int nextDraw = draws.nextInt (1000);
    const int ports = first - nextDraw;
    const int second = tracker.track (client, server, ports - 80, 80, syn).connectionId;
    EXPECT_EQ (second, first + 1);

    // Once the first has gone, its id is free again.
    tracker.clear();
    tracker.setRandomSeed (7);
    juce::Random again (7);
    EXPECT_EQ (tracker.track (client, server, clientPort, serverPort, syn).connectionId,
               clientPort + serverPort + again.nextInt (1000));
}

TEST (ConnectionTracker, LiveTimerIdsNeverCollideOrTouchTheParsersIds)
{
    ConnectionTracker tracker;
    tracker.setRandomSeed (1);

    // Port 0 to port 0: the bases are the random part alone, 0..999, many below 4 and many
    // repeated among 1500 connections.
    std::set<int> ids;
    for (uint32_t host = 1; host <= 1500; ++host)
    {
        const auto outcome = tracker.track (frames::ipv4 (10, 1, (uint8_t) (host >> 8), (uint8_t) host), server, 0, 0, syn);
        EXPECT_GE (outcome.connectionId, ConnectionTracker::firstConnectionTimerId);
        EXPECT_TRUE (ids.insert (outcome.connectionId).second) << outcome.connectionId;
    }
    EXPECT_EQ (tracker.size(), 1500);

    // Each keeps its id through the handshake.
    for (uint32_t host = 1; host <= 1500; ++host)
    {
        const uint32_t address = frames::ipv4 (10, 1, (uint8_t) (host >> 8), (uint8_t) host);
        tracker.track (server, address, 0, 0, syn | ack);
        const auto opened = tracker.track (address, server, 0, 0, ack);
        ASSERT_TRUE (opened.connectionOpened);
        EXPECT_EQ (ids.count (opened.connectionId), 1u);
    }
}

// The capture thread tracks while the message thread times connections out and clears the
// list; run under the thread sanitizer this shows the lock covers every walk.
TEST (ConnectionTracker, CaptureAndMessageThreadsShareTheList)
{
    ConnectionTracker tracker;
    std::atomic<bool> done { false };

    std::thread capture ([&]
    {
        for (int i = 0; i < 20000; ++i)
        {
            const int port = 1024 + i % 5000;
            tracker.track (client, server, port, 80, syn);
            tracker.track (server, client, 80, port, syn | ack);
            tracker.track (client, server, port, 80, ack);
            tracker.track (client, server, port, 80, ack | psh);
        }
        done = true;
    });

    int removed = 0;
    for (int round = 0; ! done; ++round)
    {
        for (int id = 0; id < 8000; id += 7)
            removed += tracker.timedOut (id) ? 1 : 0;
        if (round % 50 == 49)
            tracker.clear();
        std::this_thread::yield();
    }
    capture.join();

    EXPECT_LE (tracker.size(), 5000);
    EXPECT_GE (removed, 0);
    tracker.clear();
    EXPECT_EQ (tracker.size(), 0);
}

// IPv6 connections are tracked like IPv4 ones, in the same table; an IPv6 address whose first
// four bytes spell an IPv4 address is another endpoint.
TEST (ConnectionTrackerIPv6, HandshakeAndTeardownBesideIPv4)
{
    const IpAddress client6 = IpAddress::fromIPv6 (frames::fd00 (2).data());
    const IpAddress server6 = IpAddress::fromIPv6 (frames::fd00 (1).data());
    uint8_t lookalikeBytes[16] {};
    lookalikeBytes[0] = 10;
    lookalikeBytes[3] = 2;  // 0a00:0002:: begins with the bytes of 10.0.0.2
    const IpAddress lookalike = IpAddress::fromIPv6 (lookalikeBytes);

    ConnectionTracker tracker;
    const auto opened = tracker.track (client6, server6, clientPort, serverPort, syn);
    EXPECT_FALSE (opened.matched);
    tracker.track (client, server, clientPort, serverPort, syn);
    tracker.track (lookalike, server, clientPort, serverPort, syn);
    EXPECT_EQ (tracker.size(), 3);

    EXPECT_TRUE (tracker.track (server6, client6, serverPort, clientPort, syn | ack).matched);
    const auto established = tracker.track (client6, server6, clientPort, serverPort, ack);
    EXPECT_TRUE (established.connectionOpened);
    EXPECT_EQ (established.connectionId, opened.connectionId);
    EXPECT_TRUE (tracker.track (server6, client6, serverPort, clientPort, psh | ack).connectionTraffic);
    EXPECT_EQ (tracker.track (client6, server6, clientPort, serverPort, fin | ack).timer, Action::start5s);
    EXPECT_TRUE (tracker.track (server6, client6, serverPort, clientPort, fin | ack).connectionClosed);
    EXPECT_EQ (tracker.size(), 2);  // the two IPv4-looking SYNs are still listed apart
}
