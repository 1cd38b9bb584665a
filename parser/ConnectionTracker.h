#pragma once

// Follows the handshake and teardown of TCP connections and hands out time-out timer ids.
// Thread-safe: the capture thread tracks segments while the message thread times
// connections out and clears the list at a session start; one lock guards every walk.
//
// A connection is tracked only when a SYN matches none, and a segment matches a connection
// in either direction, so there is never more than one connection per pair of endpoints:
// the first match of a newest-first walk is found by looking the endpoint pair up directly.
//
// Timer ids: the base is source port + destination port + a random 0..999 drawn when tracking
// starts; a base below firstConnectionTimerId or already held by a live connection moves up to
// the next free id, so ids never collide with the parser's own timers or with each other.
// A connection keeps its id from the SYN to its removal.

#include <juce_core/juce_core.h>

#include <unordered_map>

#include "parser/IpAddress.h"
#include "parser/TrafficRecords.h"

class ConnectionTracker final
{
public:
    // Timer ids below this belong to the parser's other timers (-3..3).
    static constexpr int firstConnectionTimerId = 4;

    // start30s starts or restarts the connection's timer with 30 s, start5s with 5 s.
    enum class TimerAction { none, start30s, start5s, stop };

    struct Outcome
    {
        bool matched = false;          // the segment belongs to a tracked connection
        int connectionId = 0;          // its timer id, when matched or newly tracked
        bool connectionOpened = false;
        bool connectionTraffic = false;
        bool connectionClosed = false;
        TimerAction timer = TimerAction::none;
    };

    ConnectionTracker();

    // Makes the random part of the timer ids repeatable (tests).
    void setRandomSeed (juce::int64 seed);

    // Capture thread: one TCP segment over IPv4 or IPv6 (ports in host order).
    Outcome track (const IpAddress& sourceAddress, const IpAddress& destinationAddress,
                   int sourcePort, int destinationPort, uint8_t flags);

    // Message thread: the time-out of timerId fired. True when a connection was removed.
    // Only a connection whose timer runs (established or closing) can time out, so a stale
    // timer firing for an id that a newer, not yet established connection holds changes nothing.
    bool timedOut (int timerId);

    // Message thread: a session starts.
    void clear();

    int size() const;

private:
    struct Connection
    {
        IpAddress sourceAddress;          // the endpoint whose SYN started tracking
        IpAddress destinationAddress;
        int sourcePort = 0;
        int destinationPort = 0;
        int state = 0;                    // 1..4 while listed; leaving the list is state 5
        int timerId = 0;
    };

    // The two endpoints of a connection in a fixed order, whichever way a segment travels.
    struct Endpoint
    {
        IpAddress address;
        int port = 0;
        bool operator== (const Endpoint& other) const noexcept { return address == other.address && port == other.port; }
        bool operator< (const Endpoint& other) const noexcept
        {
            return address < other.address || (address == other.address && port < other.port);
        }
    };

    struct EndpointPair
    {
        Endpoint lower;
        Endpoint upper;
        bool operator== (const EndpointPair& other) const noexcept
        {
            return lower == other.lower && upper == other.upper;
        }
    };

    struct EndpointPairHash
    {
        size_t operator() (const EndpointPair& pair) const noexcept;
    };

    static EndpointPair endpointPair (const IpAddress& addressA, int portA, const IpAddress& addressB, int portB) noexcept;
    int allocateTimerId (int base) const;
    void remove (const Connection& connection);

    juce::CriticalSection lock;
    juce::Random random;                                                   // under lock
    std::unordered_map<EndpointPair, Connection, EndpointPairHash> connections;  // under lock
    std::unordered_map<int, EndpointPair> endpointsByTimerId;              // under lock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectionTracker)
};
