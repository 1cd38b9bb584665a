#include "parser/ConnectionTracker.h"

#include <limits>

#include "parser/PacketRecords.h"

namespace
{
constexpr int idleTimeoutState = 3;   // established: idle time-out running
constexpr int closingState = 4;       // first FIN seen: closing time-out running

// Above the largest base, 65535 + 65535 + 999, so spare ids never meet a base.
constexpr int firstSpareId = 65535 + 65535 + 1000;
}

ConnectionTracker::ConnectionTracker (size_t capacityToUse)
    : capacity (juce::jmax ((size_t) 1, capacityToUse)),
      random (juce::Time::currentTimeMillis()),
      nextSpareId (firstSpareId)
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

int ConnectionTracker::allocateId (int base)
{
    if (base >= firstConnectionTimerId && liveIds.count (base) == 0)
        return base;

    // At most `capacity` ids are live, so this finds a free one within capacity + 1 steps,
    // and almost always at once.
    while (liveIds.count (nextSpareId) != 0)
        nextSpareId = nextSpareId == std::numeric_limits<int>::max() ? firstSpareId : nextSpareId + 1;

    const int id = nextSpareId;
    nextSpareId = nextSpareId == std::numeric_limits<int>::max() ? firstSpareId : nextSpareId + 1;
    return id;
}

//==============================================================================
bool ConnectionTracker::earlier (const Connection* a, const Connection* b) noexcept
{
    return a->deadline != b->deadline ? a->deadline < b->deadline : a->order < b->order;
}

void ConnectionTracker::placeInHeap (Connection* connection, size_t index)
{
    deadlines[index] = connection;
    connection->heapIndex = index;
}

void ConnectionTracker::siftUp (size_t index)
{
    auto* moving = deadlines[index];
    while (index > 0)
    {
        const size_t parent = (index - 1) / 2;
        if (! earlier (moving, deadlines[parent]))
            break;
        placeInHeap (deadlines[parent], index);
        index = parent;
    }
    placeInHeap (moving, index);
}

void ConnectionTracker::siftDown (size_t index)
{
    auto* moving = deadlines[index];
    const size_t count = deadlines.size();
    for (;;)
    {
        size_t child = 2 * index + 1;
        if (child >= count)
            break;
        if (child + 1 < count && earlier (deadlines[child + 1], deadlines[child]))
            ++child;
        if (! earlier (deadlines[child], moving))
            break;
        placeInHeap (deadlines[child], index);
        index = child;
    }
    placeInHeap (moving, index);
}

void ConnectionTracker::setDeadline (Connection& connection, juce::int64 deadline)
{
    // A later deadline only ever moves a connection down the heap, an earlier one up.
    const bool later = deadline > connection.deadline;
    connection.deadline = deadline;
    connection.order = nextOrder++;
    if (later)
        siftDown (connection.heapIndex);
    else
        siftUp (connection.heapIndex);
}

void ConnectionTracker::remove (Connection& connection)
{
    const size_t index = connection.heapIndex;
    auto* last = deadlines.back();
    deadlines.pop_back();

    if (last != &connection)
    {
        placeInHeap (last, index);
        siftDown (index);
        siftUp (last->heapIndex);
    }

    liveIds.erase (connection.id);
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
            auto& stalest = *deadlines.front();
            if (stalest.state >= idleTimeoutState)
                outcome.evictedConnectionId = stalest.id;
            remove (stalest);
        }

        Connection fresh;
        fresh.source = source;
        fresh.destination = destination;
        fresh.state = 1;
        fresh.id = allocateId (sourcePort + destinationPort + random.nextInt (1000));
        fresh.deadline = nowMs + idleTimeoutMs;
        fresh.order = nextOrder++;

        auto& connection = connections.emplace (key, fresh).first->second;
        liveIds.insert (connection.id);
        deadlines.push_back (&connection);
        siftUp (deadlines.size() - 1);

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
            setDeadline (connection, nowMs + idleTimeoutMs);
            break;

        case 2:
            if (sameDirection && ack)
            {
                connection.state = idleTimeoutState;
                outcome.timer = TimerAction::start30s;
                outcome.connectionOpened = true;
            }
            setDeadline (connection, nowMs + idleTimeoutMs);
            break;

        case idleTimeoutState:
            if (fin)
            {
                connection.state = closingState;
                outcome.timer = TimerAction::start5s;
                setDeadline (connection, nowMs + closingTimeoutMs);
            }
            else
            {
                outcome.timer = TimerAction::start30s;
                outcome.connectionTraffic = true;
                setDeadline (connection, nowMs + idleTimeoutMs);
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

    while (! deadlines.empty() && deadlines.front()->deadline <= nowMs)
    {
        auto& due = *deadlines.front();
        if (due.state >= idleTimeoutState)
            ended.push_back (due.id);
        remove (due);
    }

    return ended;
}

void ConnectionTracker::clear()
{
    const SerialUseCheck::Scope serialScope (serialUse);
    deadlines.clear();
    liveIds.clear();
    connections.clear();
}

int ConnectionTracker::size() const
{
    const SerialUseCheck::Scope serialScope (serialUse);
    return (int) connections.size();
}
