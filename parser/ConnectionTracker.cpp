#include "parser/ConnectionTracker.h"

#include <algorithm>

#include "parser/PacketRecords.h"

namespace
{
constexpr int idleTimeoutState = 3;   // established: idle time-out running
constexpr int closingState = 4;       // first FIN seen: closing time-out running

// Above the largest base, 65535 + 65535 + 999, so spare ids never meet a base.
constexpr int firstSpareId = 65535 + 65535 + 1000;
constexpr size_t spareIdsPerConnection = 4;
}

ConnectionTracker::ConnectionTracker (size_t capacityToUse)
    : capacity (juce::jlimit ((size_t) 1, (size_t) 1 << 24, capacityToUse)),
      spareIdCount ((int) (capacity * spareIdsPerConnection)),
      random (juce::Time::currentTimeMillis()),
      liveIds (((size_t) firstSpareId + (size_t) spareIdCount + 63) / 64)
{
}

void ConnectionTracker::setRandomSeed (juce::int64 seed)
{
    const SerialUseCheck::Scope serialScope (serialUse);
    random.setSeed (seed);
}

void ConnectionTracker::setTimeouts (int idleMilliseconds, int closingMilliseconds)
{
    const SerialUseCheck::Scope serialScope (serialUse);
    idleTimeoutMs = idleMilliseconds;
    closingTimeoutMs = closingMilliseconds;
}

//==============================================================================
bool ConnectionTracker::isLive (int id) const noexcept
{
    return (liveIds[(size_t) id / 64] >> (id % 64) & 1) != 0;
}

void ConnectionTracker::setLive (int id, bool live) noexcept
{
    const uint64_t bit = (uint64_t) 1 << (id % 64);
    auto& word = liveIds[(size_t) id / 64];
    word = live ? (word | bit) : (word & ~bit);
}

int ConnectionTracker::allocateId (int base)
{
    if (base >= firstConnectionTimerId && ! isLive (base))
        return base;

    // Fewer than `capacity` ids are live, so at least three quarters of the spare range is free.
    while (isLive (firstSpareId + nextSpareId))
        nextSpareId = (nextSpareId + 1) % spareIdCount;

    const int id = firstSpareId + nextSpareId;
    nextSpareId = (nextSpareId + 1) % spareIdCount;
    return id;
}

//==============================================================================
void ConnectionTracker::unlink (Connection& connection) noexcept
{
    auto& list = *connection.list;
    (connection.earlier != nullptr ? connection.earlier->later : list.first) = connection.later;
    (connection.later != nullptr ? connection.later->earlier : list.last) = connection.earlier;
    connection.earlier = connection.later = nullptr;
    connection.list = nullptr;
}

void ConnectionTracker::setDeadline (Connection& connection, DeadlineList& list, juce::int64 deadline)
{
    if (connection.list != nullptr)
        unlink (connection);

    connection.deadline = deadline;
    connection.order = nextOrder++;
    connection.list = &list;

    // The newest order goes after every equal deadline.
    auto* before = list.last;
    while (before != nullptr && deadline < before->deadline)
        before = before->earlier;

    connection.earlier = before;
    connection.later = before != nullptr ? before->later : list.first;
    (before != nullptr ? before->later : list.first) = &connection;
    (connection.later != nullptr ? connection.later->earlier : list.last) = &connection;
}

ConnectionTracker::Connection* ConnectionTracker::earliest() const noexcept
{
    auto* idle = idleList.first;
    auto* closing = closingList.first;
    if (idle == nullptr || closing == nullptr)
        return idle != nullptr ? idle : closing;

    const bool idleFirst = idle->deadline != closing->deadline ? idle->deadline < closing->deadline
                                                               : idle->order < closing->order;
    return idleFirst ? idle : closing;
}

void ConnectionTracker::remove (Connection& connection)
{
    unlink (connection);
    setLive (connection.id, false);
    connections.erase (ConnectionKey::between (connection.source, connection.destination));
}

//==============================================================================
ConnectionTracker::Outcome ConnectionTracker::track (const ConnectionAddress& sourceAddress,
                                                     const ConnectionAddress& destinationAddress,
                                                     int sourcePort, int destinationPort, uint8_t flags, juce::int64 nowMs)
{
    const bool fin = (flags & wire::tcpFIN) != 0;
    const bool syn = (flags & wire::tcpSYN) != 0;
    const bool ack = (flags & wire::tcpACK) != 0;

    const ConnectionEndpoint source { sourceAddress, sourcePort };
    const ConnectionEndpoint destination { destinationAddress, destinationPort };

    const SerialUseCheck::Scope serialScope (serialUse);
    Outcome outcome;

    const auto key = ConnectionKey::between (source, destination);
    const auto found = connections.find (key);

    if (found == connections.end())
    {
        if (! syn)
            return outcome;

        if (connections.size() >= capacity)
        {
            auto& stalest = *earliest();
            if (stalest.state >= idleTimeoutState)
                outcome.evictedConnectionId = stalest.id;
            remove (stalest);
        }

        Connection fresh;
        fresh.source = source;
        fresh.destination = destination;
        fresh.state = 1;
        fresh.id = allocateId (sourcePort + destinationPort + random.nextInt (1000));

        auto& connection = connections.emplace (key, fresh).first->second;
        setLive (connection.id, true);
        setDeadline (connection, idleList, nowMs + idleTimeoutMs);

        outcome.connectionId = connection.id;
        return outcome;
    }

    Connection& connection = found->second;
    outcome.matched = true;
    outcome.connectionId = connection.id;

    // Both can hold at once for a connection from an endpoint to itself.
    const bool sameDirection = source == connection.source && destination == connection.destination;
    const bool reverseDirection = source == connection.destination && destination == connection.source;

    switch (connection.state)
    {
        case 1:
            if (reverseDirection && syn)
                connection.state = 2;
            setDeadline (connection, idleList, nowMs + idleTimeoutMs);
            break;

        case 2:
            if (sameDirection && ack)
            {
                connection.state = idleTimeoutState;
                outcome.timer = TimerAction::start30s;
                outcome.connectionOpened = true;
            }
            setDeadline (connection, idleList, nowMs + idleTimeoutMs);
            break;

        case idleTimeoutState:
            if (fin)
            {
                connection.state = closingState;
                outcome.timer = TimerAction::start5s;
                setDeadline (connection, closingList, nowMs + closingTimeoutMs);
            }
            else
            {
                outcome.timer = TimerAction::start30s;
                outcome.connectionTraffic = true;
                setDeadline (connection, idleList, nowMs + idleTimeoutMs);
            }
            break;

        case closingState:
            if (reverseDirection && fin)
            {
                remove (connection);
                outcome.timer = TimerAction::stop;
                outcome.connectionClosed = true;
            }
            break;

        default:
            break;
    }

    return outcome;
}

std::vector<int> ConnectionTracker::expire (juce::int64 nowMs)
{
    const SerialUseCheck::Scope serialScope (serialUse);
    std::vector<int> ended;

    for (auto* due = earliest(); due != nullptr && due->deadline <= nowMs; due = earliest())
    {
        if (due->state >= idleTimeoutState)
            ended.push_back (due->id);
        remove (*due);
    }

    return ended;
}

void ConnectionTracker::clear()
{
    const SerialUseCheck::Scope serialScope (serialUse);
    idleList = {};
    closingList = {};
    std::fill (liveIds.begin(), liveIds.end(), (uint64_t) 0);
    connections.clear();
}

int ConnectionTracker::size() const
{
    const SerialUseCheck::Scope serialScope (serialUse);
    return (int) connections.size();
}
