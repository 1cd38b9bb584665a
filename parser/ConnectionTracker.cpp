/*
 * Implements the tracker on a pool of connections whose places are reused. The index maps a key's
 * hash to a pool place, two doubly linked lists order the places by deadline, and a bitset marks
 * which ids are live. track either adds a connection on an unmatched SYN, evicting the earliest
 * deadline when full, or advances a matched connection's state and resets its deadline. expire and
 * remove take places off the lists, clear their ids, erase their index entries and return the
 * places to the free list.
 */
#include "parser/ConnectionTracker.h"

#include <algorithm>

#include "parser/PacketRecords.h"

namespace
{
    constexpr int idleTimeoutState = 3;  // established: idle time-out running
    constexpr int closingState = 4;      // first FIN seen: closing time-out running

    // Above the largest base, 65535 + 65535 + 999, so spare ids never meet a base.
    constexpr int firstSpareId = 65535 + 65535 + 1000;
    constexpr size_t spareIdsPerConnection = 4;
}

// Capacity is clamped to 1..2^24 so the spare range, four ids per connection, still fits an int.
// liveIds gets one bit per id from 0 to the end of that range, in whole words: capacity 65536
// gives 262144 spare ids, ids up to 394213 and 6160 words.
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
    // Bit id % 64 of word id / 64, so id must be below firstSpareId + spareIdCount, the range the
    // constructor sized liveIds for.
    return (liveIds[(size_t) id / 64] >> (id % 64) & 1) != 0;
}

void ConnectionTracker::setLive (int id, bool live) noexcept
{
    const uint64_t bit = (uint64_t) 1 << (id % 64);
    auto& word = liveIds[(size_t) id / 64];
    word = live ? (word | bit) : (word & ~bit);
}

// A base of 4 or more that no live connection holds is used as it is: ports 80 and 51000 with a
// random 7 give id 51087.
int ConnectionTracker::allocateId (int base)
{
    if (base >= firstConnectionTimerId && ! isLive (base))
        return base;

    // Fewer than `capacity` ids are live, so at least three quarters of the spare range is free.
    while (isLive (firstSpareId + nextSpareId))
        nextSpareId = (nextSpareId + 1) % spareIdCount;

    // The cursor moves one past the returned id, so the next spare search starts after it rather
    // than at a just-freed id.
    const int id = firstSpareId + nextSpareId;
    nextSpareId = (nextSpareId + 1) % spareIdCount;
    return id;
}

//==============================================================================
uint32_t ConnectionTracker::hashOf (const ConnectionKey& key) noexcept
{
    // The index takes its slot from the low bits: a multiplicative hash brings every bit there.
    return (uint32_t) (((uint64_t) ConnectionKey::Hash() (key) * 0x9e3779b97f4a7c15ull) >> 32);
}

// Keys are compared only for index entries whose hash matches; the result is ConnectionIndex::none
// when no match is found.
uint32_t ConnectionTracker::find (const ConnectionKey& key, uint32_t hash) const noexcept
{
    return index.find (hash, [&] (uint32_t place) { return pool[place].key == key; });
}

// A freed place is reset to a default Connection so no links, state or deadline of its previous
// occupant survive. Appending may reallocate the pool, so a reference into the pool taken before
// add is stale afterwards; track takes its reference after the call.
uint32_t ConnectionTracker::add (const ConnectionKey& key, uint32_t hash, bool sourceIsLower)
{
    uint32_t place;
    if (! freePlaces.empty())
    {
        place = freePlaces.back();
        freePlaces.pop_back();
        pool[place] = {};
    }
    else
    {
        place = (uint32_t) pool.size();
        pool.emplace_back();
    }

    auto& connection = pool[place];
    connection.key = key;
    connection.hash = hash;
    connection.sourceIsLower = sourceIsLower;
    index.insert (hash, place);
    return place;
}

// Precondition: the place is listed, in the list its timeout field names. A missing neighbour
// means the place was that list's head or tail, so the list's first or last is updated instead.
void ConnectionTracker::unlink (uint32_t place) noexcept
{
    auto& connection = pool[place];
    auto& list = listOf (connection.timeout);
    (connection.earlier != ConnectionIndex::none ? pool[connection.earlier].later : list.first) = connection.later;
    (connection.later != ConnectionIndex::none ? pool[connection.later].earlier : list.last) = connection.earlier;
    connection.earlier = connection.later = ConnectionIndex::none;
    connection.listed = false;
}

void ConnectionTracker::setDeadline (uint32_t place, Timeout timeout, juce::int64 deadline)
{
    if (pool[place].listed)
        unlink (place);

    auto& connection = pool[place];
    auto& list = listOf (timeout);
    connection.deadline = deadline;
    connection.order = nextOrder++;
    connection.timeout = timeout;
    connection.listed = true;

    // The newest order goes after every equal deadline.
    auto before = list.last;
    // The walk goes back from the tail only past later deadlines. Because a deadline is now plus a
    // fixed time-out, it usually stops at the tail at once. Deadlines 100, 200, 300 with a new 250
    // step back past 300 and insert after 200.
    while (before != ConnectionIndex::none && deadline < pool[before].deadline)
        before = pool[before].earlier;

    connection.earlier = before;
    connection.later = before != ConnectionIndex::none ? pool[before].later : list.first;
    (before != ConnectionIndex::none ? pool[before].later : list.first) = place;
    (connection.later != ConnectionIndex::none ? pool[connection.later].earlier : list.last) = place;
}

// With one list empty, the other's head is returned, or none when both are empty. For equal
// deadlines, the lower order wins, which is the deadline set first.
uint32_t ConnectionTracker::earliest() const noexcept
{
    const auto idle = idleList.first;
    const auto closing = closingList.first;
    if (idle == ConnectionIndex::none || closing == ConnectionIndex::none)
        return idle != ConnectionIndex::none ? idle : closing;

    const auto& a = pool[idle];
    const auto& b = pool[closing];
    const bool idleFirst = a.deadline != b.deadline ? a.deadline < b.deadline : a.order < b.order;
    return idleFirst ? idle : closing;
}

// Precondition: the place is listed, which holds from add until removal because track sets a
// deadline right after adding. State 0 marks the place as free.
void ConnectionTracker::remove (uint32_t place)
{
    unlink (place);
    auto& connection = pool[place];
    setLive (connection.id, false);
    index.erase (connection.hash, place);
    connection.state = 0;
    freePlaces.push_back (place);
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

    // The key puts the two endpoints in a fixed order, so a segment and its reply give the same
    // key and hash.
    const auto key = ConnectionKey::between (source, destination);
    const auto hash = hashOf (key);
    const auto found = find (key, hash);

    if (found == ConnectionIndex::none)
    {
        // Only a SYN starts tracking; any other unmatched segment returns with matched false and
        // connection id 0.
        if (! syn)
            return outcome;

        // Because capacity is at least 1 and every tracked connection is listed, earliest() finds
        // a connection here. As in expire, only a connection that reached state 3 or 4 reports its
        // id.
        if (pool.size() - freePlaces.size() >= capacity)
        {
            const auto stalest = earliest();
            if (pool[stalest].state >= idleTimeoutState)
                outcome.evictedConnectionId = pool[stalest].id;
            remove (stalest);
        }

        // Records which end of the key sent this SYN, so source() and destination() can later tell
        // the two directions apart.
        const auto place = add (key, hash, key.lower == source);
        auto& connection = pool[place];
        connection.state = 1;
        // The random part is drawn once per new connection, and the id stays in use until remove
        // clears its live bit.
        connection.id = allocateId (sourcePort + destinationPort + random.nextInt (1000));
        setLive (connection.id, true);
        setDeadline (place, Timeout::idle, nowMs + idleTimeoutMs);

        outcome.connectionId = connection.id;
        return outcome;
    }

    auto& connection = pool[found];
    outcome.matched = true;
    outcome.connectionId = connection.id;

    // Both can hold at once for a connection from an endpoint to itself.
    const bool sameDirection = source == connection.source() && destination == connection.destination();
    const bool reverseDirection = source == connection.destination() && destination == connection.source();

    switch (connection.state)
    {
        // Half-open: a SYN from the destination side moves it to 2; any other segment, such as a
        // repeated SYN from the initiator, only refreshes the idle deadline.
        case 1:
            if (reverseDirection && syn)
                connection.state = 2;
            setDeadline (found, Timeout::idle, nowMs + idleTimeoutMs);
            break;

        // An ACK from the side that sent the first SYN completes the handshake and opens the
        // connection.
        case 2:
            if (sameDirection && ack)
            {
                connection.state = idleTimeoutState;
                outcome.timer = TimerAction::start30s;
                outcome.connectionOpened = true;
            }
            setDeadline (found, Timeout::idle, nowMs + idleTimeoutMs);
            break;

        // A FIN from either side starts the closing time-out; any other segment counts as traffic
        // and restarts the idle time-out.
        case idleTimeoutState:
            if (fin)
            {
                connection.state = closingState;
                outcome.timer = TimerAction::start5s;
                setDeadline (found, Timeout::closing, nowMs + closingTimeoutMs);
            }
            else
            {
                outcome.timer = TimerAction::start30s;
                outcome.connectionTraffic = true;
                setDeadline (found, Timeout::idle, nowMs + idleTimeoutMs);
            }
            break;

        // Only a FIN from the end that did not send the first SYN removes the connection. Other
        // segments leave the closing deadline where it is.
        case closingState:
            if (reverseDirection && fin)
            {
                remove (found);
                outcome.timer = TimerAction::stop;
                outcome.connectionClosed = true;
            }
            break;

        default:
            break;
    }

    return outcome;
}

// Heads are taken while the earliest deadline is at or before nowMs, so ids come out in deadline
// order with ties broken by order. Half-open connections in states 1 and 2 are removed without
// being reported.
std::vector<int> ConnectionTracker::expire (juce::int64 nowMs)
{
    const SerialUseCheck::Scope serialScope (serialUse);
    std::vector<int> ended;

    for (auto due = earliest(); due != ConnectionIndex::none && pool[due].deadline <= nowMs; due = earliest())
    {
        if (pool[due].state >= idleTimeoutState)
            ended.push_back (pool[due].id);
        remove (due);
    }

    return ended;
}

// Swapping with empty vectors releases the memory of the pool and the free list, not just their
// contents. nextOrder and nextSpareId carry on, which changes only tie order and where the next
// spare search starts.
void ConnectionTracker::clear()
{
    const SerialUseCheck::Scope serialScope (serialUse);
    idleList = {};
    closingList = {};
    std::fill (liveIds.begin(), liveIds.end(), (uint64_t) 0);
    index.clear();
    std::vector<Connection>().swap (pool);
    std::vector<uint32_t>().swap (freePlaces);
}

int ConnectionTracker::size() const
{
    const SerialUseCheck::Scope serialScope (serialUse);
    // Tracked connections are the pool's places minus the freed ones.
    return (int) (pool.size() - freePlaces.size());
}
