#include "parser/ConnectionTracker.h"

#include "parser/PacketRecords.h"

namespace
{
constexpr int idleTimeoutState = 3;   // established: 30 s idle time-out running
constexpr int closingState = 4;       // first FIN seen: 5 s time-out running
}

ConnectionTracker::ConnectionTracker()
    : random (juce::Time::currentTimeMillis())
{
}

void ConnectionTracker::setRandomSeed (juce::int64 seed)
{
    const juce::ScopedLock sl (lock);
    random.setSeed (seed);
}

size_t ConnectionTracker::EndpointPairHash::operator() (const EndpointPair& pair) const noexcept
{
    // For IPv4 the same mix of (address << 16 | port) words as when only IPv4 was tracked.
    const uint64_t lower = (addressHash (pair.lower.address) << 16) ^ (uint16_t) pair.lower.port;
    const uint64_t upper = (addressHash (pair.upper.address) << 16) ^ (uint16_t) pair.upper.port;
    const uint64_t mixed = lower * 0x9e3779b97f4a7c15ull ^ (upper + 0x7f4a7c159e3779b9ull);
    return (size_t) (mixed ^ (mixed >> 29));
}

ConnectionTracker::EndpointPair ConnectionTracker::endpointPair (const IpAddress& addressA, int portA,
                                                                 const IpAddress& addressB, int portB) noexcept
{
    const Endpoint a { addressA, portA };
    const Endpoint b { addressB, portB };
    return b < a ? EndpointPair { b, a } : EndpointPair { a, b };
}

int ConnectionTracker::allocateTimerId (int base) const
{
    int id = juce::jmax (base, firstConnectionTimerId);
    while (endpointsByTimerId.count (id) != 0)
        ++id;
    return id;
}

void ConnectionTracker::remove (const Connection& connection)
{
    endpointsByTimerId.erase (connection.timerId);
    connections.erase (endpointPair (connection.sourceAddress, connection.sourcePort,
                                     connection.destinationAddress, connection.destinationPort));
}

ConnectionTracker::Outcome ConnectionTracker::track (const IpAddress& sourceAddress, const IpAddress& destinationAddress,
                                                     int sourcePort, int destinationPort, uint8_t flags)
{
    const bool fin = (flags & wire::tcpFIN) != 0;
    const bool syn = (flags & wire::tcpSYN) != 0;
    const bool ack = (flags & wire::tcpACK) != 0;

    const juce::ScopedLock sl (lock);
    Outcome outcome;

    const auto pair = endpointPair (sourceAddress, sourcePort, destinationAddress, destinationPort);
    const auto found = connections.find (pair);

    if (found == connections.end())
    {
        if (syn)
        {
            Connection connection { sourceAddress, destinationAddress, sourcePort, destinationPort, 1,
                                    allocateTimerId (sourcePort + destinationPort + random.nextInt (1000)) };
            connections.emplace (pair, connection);
            endpointsByTimerId.emplace (connection.timerId, pair);
            outcome.connectionId = connection.timerId;
        }
        return outcome;
    }

    Connection& connection = found->second;
    outcome.matched = true;
    outcome.connectionId = connection.timerId;

    // Both can hold at once for a connection from an endpoint to itself.
    const bool sameDirection = sourceAddress == connection.sourceAddress && sourcePort == connection.sourcePort
                            && destinationAddress == connection.destinationAddress
                            && destinationPort == connection.destinationPort;
    const bool reverseDirection = sourceAddress == connection.destinationAddress
                               && sourcePort == connection.destinationPort
                               && destinationAddress == connection.sourceAddress
                               && destinationPort == connection.sourcePort;

    switch (connection.state)
    {
        case 1:
            if (reverseDirection && syn)
                connection.state = 2;
            break;

        case 2:
            if (sameDirection && ack)
            {
                connection.state = idleTimeoutState;
                outcome.timer = TimerAction::start30s;
                outcome.connectionOpened = true;
            }
            break;

        case idleTimeoutState:
            if (fin)
            {
                connection.state = closingState;
                outcome.timer = TimerAction::start5s;
            }
            else
            {
                outcome.timer = TimerAction::start30s;
                outcome.connectionTraffic = true;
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

bool ConnectionTracker::timedOut (int timerId)
{
    const juce::ScopedLock sl (lock);

    const auto found = endpointsByTimerId.find (timerId);
    if (found == endpointsByTimerId.end())
        return false;

    const auto connection = connections.find (found->second);
    jassert (connection != connections.end());
    if (connection == connections.end())
    {
        endpointsByTimerId.erase (found);
        return false;
    }

    if (connection->second.state != idleTimeoutState && connection->second.state != closingState)
        return false;

    remove (connection->second);
    return true;
}

void ConnectionTracker::clear()
{
    const juce::ScopedLock sl (lock);
    connections.clear();
    endpointsByTimerId.clear();
}

int ConnectionTracker::size() const
{
    const juce::ScopedLock sl (lock);
    return (int) connections.size();
}
