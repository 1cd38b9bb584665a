#pragma once

// Records of the parser's own bookkeeping that use JUCE's address types: tracked TCP
// connections, address-book entries and the outcome of opening a capture device.

#include <juce_core/juce_core.h>

// One tracked TCP connection.
struct TCPConnection
{
    juce::IPAddress sourceAddress;       // the endpoint whose SYN started tracking
    juce::IPAddress destinationAddress;  // the other endpoint
    int32_t sourcePort = 0;
    int32_t destinationPort = 0;
    // 0 fresh lookup record, 1 SYN seen, 2 SYN-ACK seen, 3 established (30 s idle time-out),
    // 4 closing (5 s time-out), 5 closed (leaves the list)
    int32_t state = 0;
    int32_t timerId = 0;  // names the time-out timer; carried as PacketData::connectionId
};

// One address-book entry: how many IPv4 packets carried this address in the book's role.
struct IP
{
    juce::IPAddress address;
    int32_t count = 0;
};

// Orders address-book entries by count, largest first (not a stable order).
struct ArraySorter
{
    static int compareElements (const IP& first, const IP& second) noexcept
    {
        return first.count > second.count ? -1 : (first.count < second.count ? 1 : 0);
    }
};

// The outcome of opening a capture device; owned by the caller, filled by PacketSniffer.
struct NetworkInfo
{
    juce::String deviceName;
    juce::String networkAddress;
    juce::String netmask;
    juce::String filterExpression;
    bool promiscuous = false;
};
