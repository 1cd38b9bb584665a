#pragma once

// Follows the handshake and teardown of TCP connections and hands out time-out timer ids.
// Thread-safe: the capture thread tracks segments while the message thread times
// connections out and clears the list at a session start; one lock guards every walk.

#include <juce_core/juce_core.h>

#include "parser/TrafficRecords.h"

class ConnectionTracker
{
public:
    // Timer ids below this belong to the parser's other timers (-3..3).
    static constexpr int firstConnectionTimerId = 4;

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

    // Capture thread: one TCP segment (addresses and ports in host order).
    Outcome track (uint32_t sourceAddress, uint32_t destinationAddress,
                   int sourcePort, int destinationPort, uint8_t flags);

    // Message thread: the time-out of timerId fired. True when a connection was removed.
    bool timedOut (int timerId);

    // Message thread: a session starts.
    void clear();

    int size() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectionTracker)
};
