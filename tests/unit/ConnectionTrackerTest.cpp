#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "parser/ConnectionIndex.h"
#include "parser/ConnectionTracker.h"
#include "support/FrameBuilder.h"

namespace
{
    using Action = ConnectionTracker::TimerAction;

    constexpr uint8_t fin = 0x01, syn = 0x02, rst = 0x04, psh = 0x08, ack = 0x10;
    constexpr uint32_t client = frames::ipv4 (10, 0, 0, 2);
    constexpr uint32_t server = frames::ipv4 (10, 0, 0, 1);
    constexpr int clientPort = 51234, serverPort = 22;

    enum Direction
    {
        clientToServer,
        serverToClient
    };

    struct Step
    {
        const char* name;
        Direction direction;
        uint8_t flags;
        bool matched, opened, traffic, closed;
        Action timer;
        int tracked;  // connections listed afterwards
    };

    ConnectionTracker::Outcome send (ConnectionTracker& tracker, Direction direction, uint8_t flags)
    {
        return direction == clientToServer ? tracker.track (client, server, clientPort, serverPort, flags, 0)
                                           : tracker.track (server, client, serverPort, clientPort, flags, 0);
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
}  // namespace

TEST (ConnectionTracker, HandshakeTrafficAndTeardown)
{
    ConnectionTracker tracker;
    run (tracker, {
                      { "ACK before any SYN is not tracked", clientToServer, ack, false, false, false, false, Action::none, 0 },
                      { "SYN starts tracking", clientToServer, syn, false, false, false, false, Action::none, 1 },
                      { "SYN again in the same direction", clientToServer, syn, true, false, false, false, Action::none, 1 },
                      { "ACK before the SYN-ACK", clientToServer, ack, true, false, false, false, Action::none, 1 },
                      { "SYN-ACK", serverToClient, syn | ack, true, false, false, false, Action::none, 1 },
                      { "ACK from the server does not open", serverToClient, ack, true, false, false, false, Action::none, 1 },
                      { "ACK from the client opens", clientToServer, ack, true, true, false, false, Action::start30s, 1 },
                      { "data from the client", clientToServer, ack | psh, true, false, true, false, Action::start30s, 1 },
                      { "data from the server", serverToClient, ack | psh, true, false, true, false, Action::start30s, 1 },
                      { "a reset is traffic too", serverToClient, rst, true, false, true, false, Action::start30s, 1 },
                      { "client's FIN starts closing", clientToServer, fin | ack, true, false, false, false, Action::start5s, 1 },
                      { "ACK while closing", serverToClient, ack, true, false, false, false, Action::none, 1 },
                      { "FIN again from the client", clientToServer, fin | ack, true, false, false, false, Action::none, 1 },
                      { "server's FIN closes", serverToClient, fin | ack, true, false, false, true, Action::stop, 0 },
                      { "last ACK belongs to nothing", clientToServer, ack, false, false, false, false, Action::none, 0 },
                  });
}

TEST (ConnectionTracker, SynAckWithoutSynTracksFromItsSender)
{
    ConnectionTracker tracker;
    run (tracker, {
                      { "SYN-ACK starts tracking, server as source", serverToClient, syn | ack, false, false, false, false, Action::none, 1 },
                      { "client's SYN is the reverse SYN", clientToServer, syn, true, false, false, false, Action::none, 1 },
                      { "client's ACK does not open", clientToServer, ack, true, false, false, false, Action::none, 1 },
                      { "server's ACK opens", serverToClient, ack, true, true, false, false, Action::start30s, 1 },
                  });
}

// The closing FIN must come from the other side than the initiator; when the responder
// closes first, the initiator's FIN travels the same direction and the closing time-out ends it.
TEST (ConnectionTracker, ResponderClosingFirstEndsByTimeOut)
{
    ConnectionTracker tracker;
    run (tracker, {
                      { "SYN", clientToServer, syn, false, false, false, false, Action::none, 1 },
                      { "SYN-ACK", serverToClient, syn | ack, true, false, false, false, Action::none, 1 },
                      { "ACK", clientToServer, ack, true, true, false, false, Action::start30s, 1 },
                      { "server's FIN", serverToClient, fin | ack, true, false, false, false, Action::start5s, 1 },
                      { "client's FIN", clientToServer, fin | ack, true, false, false, false, Action::none, 1 },
                  });

    const int id = send (tracker, clientToServer, ack).connectionId;
    EXPECT_TRUE (tracker.expire (ConnectionTracker::defaultClosingTimeoutMs - 1).empty());
    EXPECT_EQ (tracker.expire (ConnectionTracker::defaultClosingTimeoutMs), std::vector<int> { id });
    EXPECT_EQ (tracker.size(), 0);
    EXPECT_TRUE (tracker.expire (1000000).empty());
}

// Deadlines on a clock the test drives: idle 1000, closing 100.
TEST (ConnectionTracker, DeadlinesFollowTheLastSegmentAndHalfOpenConnectionsLeaveSilently)
{
    ConnectionTracker tracker;
    tracker.setTimeouts (1000, 100);

    const auto open = [&] (int port, juce::int64 at) {
        tracker.track (client, server, port, 80, syn, at);
        tracker.track (server, client, 80, port, syn | ack, at);
        return tracker.track (client, server, port, 80, ack, at).connectionId;
    };

    tracker.track (client, server, 1000, 80, syn, 0);  // half-open, due at 1000
    const int quiet = open (1001, 0);                  // due at 1000
    const int busy = open (1002, 0);
    tracker.track (client, server, 1002, 80, ack | psh, 600);  // due at 1600
    const int closing = open (1003, 0);
    tracker.track (client, server, 1003, 80, fin | ack, 500);  // due at 600

    EXPECT_TRUE (tracker.expire (599).empty());
    EXPECT_EQ (tracker.expire (600), std::vector<int> { closing });
    EXPECT_EQ (tracker.size(), 3);

    // The half-open one goes at the same moment as the quiet one but reports nothing.
    EXPECT_EQ (tracker.expire (1000), std::vector<int> { quiet });
    EXPECT_EQ (tracker.size(), 1);
    EXPECT_FALSE (tracker.track (client, server, 1000, 80, ack, 1000).matched);

    EXPECT_EQ (tracker.expire (1600), std::vector<int> { busy });
    EXPECT_EQ (tracker.size(), 0);

    tracker.track (client, server, 1004, 80, syn, 2000);
    tracker.clear();
    EXPECT_EQ (tracker.size(), 0);
    EXPECT_TRUE (tracker.expire (100000).empty());
}

// Deadlines that do not arrive in order (a time-out shortened during a session, a clock that
// steps back) still expire earliest first.
TEST (ConnectionTracker, DeadlinesOutOfArrivalOrderExpireEarliestFirst)
{
    ConnectionTracker tracker;
    const auto open = [&] (int port, juce::int64 at) {
        tracker.track (client, server, port, 80, syn, at);
        tracker.track (server, client, 80, port, syn | ack, at);
        return tracker.track (client, server, port, 80, ack, at).connectionId;
    };

    tracker.setTimeouts (1000, 100);
    const int a = open (3000, 0);    // due at 1000
    const int b = open (3001, 100);  // due at 1100
    tracker.setTimeouts (500, 100);
    const int c = open (3002, 200);  // due at 700
    const int d = open (3003, 50);   // the clock stepped back: due at 550
    const int e = open (3004, 200);  // due at 700, after c

    EXPECT_EQ (tracker.expire (699), std::vector<int> { d });
    EXPECT_EQ (tracker.expire (5000), (std::vector<int> { c, e, a, b }));
}

// With room for few connections the spare ids are few too; churning through many SYNs whose
// ids all collide still gives every live connection an id of its own.
TEST (ConnectionTracker, SpareIdsStayUniqueWhenASmallListChurns)
{
    ConnectionTracker tracker (4);
    tracker.setRandomSeed (3);
    std::vector<std::pair<uint32_t, int>> live;
    for (uint32_t host = 1; host <= 5000; ++host)
    {
        const uint32_t address = frames::ipv4 (10, 2, (uint8_t) (host >> 8), (uint8_t) host);
        const int id = tracker.track (address, server, 0, 0, syn, host).connectionId;
        live.emplace_back (address, id);
        if (live.size() > 4)
            live.erase (live.begin());

        std::set<int> ids;
        for (const auto& [liveAddress, liveId] : live)
        {
            EXPECT_GE (liveId, ConnectionTracker::firstConnectionTimerId);
            EXPECT_TRUE (ids.insert (liveId).second) << "host " << host;
            EXPECT_EQ (tracker.track (liveAddress, server, 0, 0, 0, host).connectionId, liveId);
        }
    }
}

// A scan fills the list; every further SYN pushes out the connection whose deadline comes
// first, and an opened connection pushed out reports its end as a time-out would.
TEST (ConnectionTracker, AFullListPushesOutTheStalestConnection)
{
    constexpr size_t capacity = 8;
    ConnectionTracker tracker (capacity);

    tracker.track (client, server, 2000, 80, syn, 0);
    tracker.track (server, client, 80, 2000, syn | ack, 0);
    const int opened = tracker.track (client, server, 2000, 80, ack, 0).connectionId;

    std::vector<int> evicted;
    for (int i = 0; i < 100000; ++i)
    {
        const auto outcome = tracker.track (frames::ipv4 (10, 9, (uint8_t) (i >> 16), (uint8_t) (i >> 8)), server,
                                            (uint8_t) i + 1024, 80, syn, 1 + i);
        if (outcome.evictedConnectionId != 0)
            evicted.push_back (outcome.evictedConnectionId);
        ASSERT_LE ((size_t) tracker.size(), capacity);
    }

    EXPECT_EQ (evicted, std::vector<int> { opened });
    EXPECT_EQ ((size_t) tracker.size(), capacity);

    // The survivors are the latest SYNs.
    for (int i = 100000 - (int) capacity; i < 100000; ++i)
        EXPECT_TRUE (tracker.track (frames::ipv4 (10, 9, (uint8_t) (i >> 16), (uint8_t) (i >> 8)), server,
                                    (uint8_t) i + 1024, 80, ack, 100001)
                         .matched)
            << i;
}

TEST (ConnectionTracker, IdIsPortsPlusARandomPartUnlessTaken)
{
    ConnectionTracker tracker;
    tracker.setRandomSeed (42);
    juce::Random draws (42);

    const int first = tracker.track (client, server, clientPort, serverPort, syn, 0).connectionId;
    EXPECT_EQ (first, clientPort + serverPort + draws.nextInt (1000));

    // A second connection whose base lands on the first's id gets an id of its own.
    const int nextDraw = draws.nextInt (1000);
    const int ports = first - nextDraw;
    const int second = tracker.track (client, server, ports - 80, 80, syn, 0).connectionId;
    EXPECT_NE (second, first);
    EXPECT_GE (second, ConnectionTracker::firstConnectionTimerId);

    // Once the first has gone, its id is free again.
    tracker.clear();
    tracker.setRandomSeed (7);
    juce::Random again (7);
    EXPECT_EQ (tracker.track (client, server, clientPort, serverPort, syn, 0).connectionId,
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
        const auto outcome = tracker.track (frames::ipv4 (10, 1, (uint8_t) (host >> 8), (uint8_t) host), server, 0, 0, syn, 0);
        EXPECT_GE (outcome.connectionId, ConnectionTracker::firstConnectionTimerId);
        EXPECT_TRUE (ids.insert (outcome.connectionId).second) << outcome.connectionId;
    }
    EXPECT_EQ (tracker.size(), 1500);

    // Each keeps its id through the handshake.
    for (uint32_t host = 1; host <= 1500; ++host)
    {
        const uint32_t address = frames::ipv4 (10, 1, (uint8_t) (host >> 8), (uint8_t) host);
        tracker.track (server, address, 0, 0, syn | ack, 0);
        const auto opened = tracker.track (address, server, 0, 0, ack, 0);
        ASSERT_TRUE (opened.connectionOpened);
        EXPECT_EQ (ids.count (opened.connectionId), 1u);
    }
}

// The capture thread tracks while the message thread expires connections and clears the
// list, each call under one lock of the owner's, as the parser's frame lock does: run under
// the thread sanitizer this shows the tracker keeps no state shared outside its calls.
TEST (ConnectionTracker, CaptureAndMessageThreadsShareTheListUnderTheOwnersLock)
{
    ConnectionTracker tracker;
    std::mutex ownersLock;
    std::atomic<bool> done { false };

    const auto track = [&] (const ConnectionAddress& from, const ConnectionAddress& to, int fromPort, int toPort, uint8_t flags, int now) {
        const std::lock_guard<std::mutex> scope (ownersLock);
        tracker.track (from, to, fromPort, toPort, flags, now);
    };

    std::thread capture ([&] {
        for (int i = 0; i < 20000; ++i)
        {
            const int port = 1024 + i % 5000;
            track (client, server, port, 80, syn, i);
            track (server, client, 80, port, syn | ack, i);
            track (client, server, port, 80, ack, i);
            track (client, server, port, 80, ack | psh, i);
        }
        done = true;
    });

    size_t removed = 0;
    for (int round = 0; ! done; ++round)
    {
        {
            const std::lock_guard<std::mutex> scope (ownersLock);
            removed += tracker.expire (round * 100).size();
            if (round % 50 == 49)
                tracker.clear();
        }
        std::this_thread::yield();
    }
    capture.join();

    EXPECT_LE (tracker.size(), 5000);
    EXPECT_GE (removed, 0u);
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
    const auto opened = tracker.track (client6, server6, clientPort, serverPort, syn, 0);
    EXPECT_FALSE (opened.matched);
    tracker.track (client, server, clientPort, serverPort, syn, 0);
    tracker.track (lookalike, server, clientPort, serverPort, syn, 0);
    EXPECT_EQ (tracker.size(), 3);

    EXPECT_TRUE (tracker.track (server6, client6, serverPort, clientPort, syn | ack, 0).matched);
    const auto established = tracker.track (client6, server6, clientPort, serverPort, ack, 0);
    EXPECT_TRUE (established.connectionOpened);
    EXPECT_EQ (established.connectionId, opened.connectionId);
    EXPECT_TRUE (tracker.track (server6, client6, serverPort, clientPort, psh | ack, 0).connectionTraffic);
    EXPECT_EQ (tracker.track (client6, server6, clientPort, serverPort, fin | ack, 0).timer, Action::start5s);
    EXPECT_TRUE (tracker.track (server6, client6, serverPort, clientPort, fin | ack, 0).connectionClosed);
    EXPECT_EQ (tracker.size(), 2);  // the two IPv4-looking SYNs are still listed apart

    // An opened IPv6 connection left idle ends on the same deadlines, reported by its id.
    tracker.clear();
    tracker.track (client6, server6, clientPort, serverPort, syn, 0);
    tracker.track (server6, client6, serverPort, clientPort, syn | ack, 0);
    const int idle = tracker.track (client6, server6, clientPort, serverPort, ack, 0).connectionId;
    EXPECT_TRUE (tracker.expire (ConnectionTracker::defaultIdleTimeoutMs - 1).empty());
    EXPECT_EQ (tracker.expire (ConnectionTracker::defaultIdleTimeoutMs), std::vector<int> { idle });
}

// Runs of colliding hashes that wrap around the end of the table, emptied in every order:
// each entry left stays reachable and each erased one is gone.
TEST (ConnectionIndex, ErasingFromWrappingRunsKeepsTheRestReachable)
{
    // The table starts with 64 slots: these homes are 62, 63 and 0, three entries each.
    const std::vector<uint32_t> hashes { 62, 63, 64 + 62, 0, 64, 64 + 63, 128 + 62, 128, 128 + 63 };
    std::vector<uint32_t> order (hashes.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;

    for (int shuffle = 0; shuffle < 200; ++shuffle)
    {
        std::shuffle (order.begin(), order.end(), std::mt19937 ((unsigned) shuffle));
        ConnectionIndex index;
        for (uint32_t place = 0; place < hashes.size(); ++place)
            index.insert (hashes[place], place);

        std::vector<bool> erased (hashes.size(), false);
        for (auto place : order)
        {
            index.erase (hashes[place], place);
            erased[place] = true;
            for (uint32_t other = 0; other < hashes.size(); ++other)
                ASSERT_EQ (index.find (hashes[other], [&] (uint32_t p) { return p == other; }),
                           erased[other] ? ConnectionIndex::none : other)
                    << "shuffle " << shuffle << ", after erasing " << place;
        }
    }
}
