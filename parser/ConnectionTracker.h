#pragma once

// Follows the handshake and teardown of TCP connections, hands out their ids and keeps
// their time-outs. Not thread-safe by itself: the capture thread tracks segments while the
// message thread expires connections and clears the list at a session start, so the owner
// holds one lock around every call (PacketParser's frame lock, which each frame takes anyway).
// Overlapping calls assert in builds with assertions on.
//
// A connection is tracked only when a SYN matches none, and a segment matches a connection
// in either direction, so there is never more than one connection per pair of endpoints.
//
// Time-outs: every listed connection has one deadline, which the owner services from one
// periodic timer through expire(). A half-open connection (SYN seen, handshake not finished)
// and an established one end after the idle time-out without traffic; a closing one ends the
// closing time-out after its first FIN. Only connections that had opened report their end;
// half-open ones leave silently. A deadline is always "now" plus one of the two time-outs, so
// each time-out keeps its connections in a list already in deadline order: a new deadline
// joins at the end (stepping back only past a later one, as after a shortened time-out), and
// the earliest is the earlier of the two heads. Every step touches a connection and its two
// neighbours; a heap would touch a dozen scattered connections per segment under a scan.
//
// The list is bounded: a SYN that finds it full first pushes out the connection whose
// deadline comes first (the stalest), so a port scan or a SYN flood costs a fixed amount of
// memory and a flat time per segment.
//
// Ids: the base is source port + destination port + a random 0..999 drawn when tracking
// starts. A base below firstConnectionTimerId or held by a live connection is replaced by
// the next free id of a spare range above every possible base, so ids never collide with the
// parser's own timer ids or with each other. The spare range holds four ids per connection
// the list can hold, so the next free one is almost always the next one; which ids are live
// is one bit each.
// A connection keeps its id from the SYN to its removal.

#include <juce_core/juce_core.h>

#include <vector>

#include "parser/ConnectionIndex.h"
#include "parser/ConnectionKey.h"
#include "parser/SerialUseCheck.h"

class ConnectionTracker final
{
public:
    // Ids below this belong to the parser's other timers.
    static constexpr int firstConnectionTimerId = 4;

    // 65,536 connections: as many as one address can hold towards one service port, more
    // than a desktop's own traffic ever keeps open, and about 8 MB at most (two IPv4-or-IPv6
    // endpoints with an id and a deadline, and an index slot each). Past it traffic is a
    // scan or a flood.
    static constexpr size_t defaultCapacity = 65536;

    static constexpr int defaultIdleTimeoutMs = 30000;    // established or half-open
    static constexpr int defaultClosingTimeoutMs = 5000;  // after the first FIN

    // What the segment did to the connection's deadline: start30s (re)starts the idle
    // time-out, start5s the closing one, stop removed the connection.
    enum class TimerAction
    {
        none,
        start30s,
        start5s,
        stop
    };

    struct Outcome
    {
        bool matched = false;  // the segment belongs to a tracked connection
        int connectionId = 0;  // its id, when matched or newly tracked
        bool connectionOpened = false;
        bool connectionTraffic = false;
        bool connectionClosed = false;
        TimerAction timer = TimerAction::none;
        int evictedConnectionId = 0;  // an opened connection pushed out to make room, or 0
    };

    explicit ConnectionTracker (size_t capacity = defaultCapacity);

    // Makes the random part of the ids repeatable (tests).
    void setRandomSeed (juce::int64 seed);

    // Lengths of the time-outs; apply to deadlines set afterwards.
    void setTimeouts (int idleMilliseconds, int closingMilliseconds);

    // Capture thread: one TCP segment over IPv4 or IPv6 (ports in host order) seen at nowMs
    // on a steady millisecond clock.
    Outcome track (const ConnectionAddress& sourceAddress, const ConnectionAddress& destinationAddress,
                   int sourcePort, int destinationPort, uint8_t flags, juce::int64 nowMs);

    // Message thread: removes every connection whose deadline is at or before nowMs and
    // returns the ids of those that had opened, earliest deadline first.
    std::vector<int> expire (juce::int64 nowMs);

    // Message thread: a session starts.
    void clear();

    int size() const;

private:
    // Connections live in a pool whose places are reused; the index finds a key's place and
    // the deadline lists link places, so the pool may grow without breaking either.
    enum class Timeout : uint8_t
    {
        idle,
        closing
    };

    struct Connection
    {
        ConnectionKey key;
        bool sourceIsLower = false;  // which end of the key sent the SYN that started tracking
        bool listed = false;
        Timeout timeout = Timeout::idle;  // the list that holds it, when listed
        int state = 0;                    // 1..4 while listed; leaving the list is state 5
        int id = 0;
        uint32_t hash = 0;
        uint32_t earlier = ConnectionIndex::none;  // its neighbours in its list
        uint32_t later = ConnectionIndex::none;
        juce::int64 deadline = 0;
        uint64_t order = 0;  // breaks ties between equal deadlines: older first

        const ConnectionEndpoint& source() const noexcept { return sourceIsLower ? key.lower : key.upper; }
        const ConnectionEndpoint& destination() const noexcept { return sourceIsLower ? key.upper : key.lower; }
    };

    // Places of one time-out's connections, earliest deadline first.
    struct DeadlineList
    {
        uint32_t first = ConnectionIndex::none;
        uint32_t last = ConnectionIndex::none;
    };

    static uint32_t hashOf (const ConnectionKey& key) noexcept;
    uint32_t find (const ConnectionKey& key, uint32_t hash) const noexcept;
    uint32_t add (const ConnectionKey& key, uint32_t hash, bool sourceIsLower);

    int allocateId (int base);
    bool isLive (int id) const noexcept;
    void setLive (int id, bool live) noexcept;

    DeadlineList& listOf (Timeout timeout) noexcept { return timeout == Timeout::idle ? idleList : closingList; }
    void setDeadline (uint32_t place, Timeout timeout, juce::int64 deadline);
    void unlink (uint32_t place) noexcept;
    uint32_t earliest() const noexcept;
    void remove (uint32_t place);

    // "under lock" below: under the owner's lock, held around every call.
    mutable SerialUseCheck serialUse;
    const size_t capacity;
    const int spareIdCount;
    juce::Random random;                                     // under lock
    std::vector<Connection> pool;                            // under lock
    std::vector<uint32_t> freePlaces;                        // under lock
    ConnectionIndex index;                                   // under lock
    std::vector<uint64_t> liveIds;                           // under lock
    DeadlineList idleList, closingList;                      // under lock
    uint64_t nextOrder = 0;                                  // under lock
    int nextSpareId = 0;                                     // under lock
    juce::int64 idleTimeoutMs = defaultIdleTimeoutMs;        // under lock
    juce::int64 closingTimeoutMs = defaultClosingTimeoutMs;  // under lock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectionTracker)
};
