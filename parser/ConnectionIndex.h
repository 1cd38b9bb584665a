#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Finds a tracked connection's place in the tracker's pool from the hash of its key: an
// open-addressing table of (hash, place) pairs, eight bytes a slot, with linear probing and
// deletion by shifting back. Under a port scan every SYN looks a new key up, drops the stalest
// connection and adds one; here that touches a few neighbouring slots of one array, where a
// node-based map misses the cache on every node it walks. The keys themselves stay in the
// pool: a look-up compares one only when its hash matches. Not thread-safe: the tracker's
// owner serialises access.
class ConnectionIndex final
{
public:
    static constexpr uint32_t none = UINT32_MAX;

    // The place whose key the hash and isKey (place) identify, or none.
    template <typename IsKey>
    uint32_t find (uint32_t hash, IsKey&& isKey) const noexcept
    {
        if (slots.empty())
            return none;

        const size_t mask = slots.size() - 1;
        for (size_t i = hash & mask; slots[i].place != none; i = (i + 1) & mask)
            if (slots[i].hash == hash && isKey (slots[i].place))
                return slots[i].place;
        return none;
    }

    // Adds a key that is not in the table yet.
    void insert (uint32_t hash, uint32_t place)
    {
        if ((used + 1) * 2 > slots.size())
            grow();

        slots[freeSlotFor (slots, hash)] = { hash, place };
        ++used;
    }

    void erase (uint32_t hash, uint32_t place) noexcept
    {
        const size_t mask = slots.size() - 1;
        size_t hole = hash & mask;
        while (slots[hole].place != place)
            hole = (hole + 1) & mask;

        // Later slots of the same run move back into the hole unless their home lies
        // cyclically after it, so that every entry stays reachable from its home.
        for (size_t next = (hole + 1) & mask; slots[next].place != none; next = (next + 1) & mask)
        {
            const size_t home = slots[next].hash & mask;
            const bool homeAfterHole = hole <= next ? (hole < home && home <= next)
                                                    : (hole < home || home <= next);
            if (! homeAfterHole)
            {
                slots[hole] = slots[next];
                hole = next;
            }
        }

        slots[hole] = {};
        --used;
    }

    // Forgets every entry and releases the storage.
    void clear() noexcept
    {
        std::vector<Slot>().swap (slots);
        used = 0;
    }

private:
    static constexpr size_t initialSlots = 64;  // a power of two

    struct Slot
    {
        uint32_t hash = 0;
        uint32_t place = none;
    };

    static size_t freeSlotFor (const std::vector<Slot>& table, uint32_t hash) noexcept
    {
        const size_t mask = table.size() - 1;
        size_t i = hash & mask;
        while (table[i].place != none)
            i = (i + 1) & mask;
        return i;
    }

    void grow()
    {
        std::vector<Slot> bigger (slots.empty() ? initialSlots : slots.size() * 2);
        for (const auto& slot : slots)
            if (slot.place != none)
                bigger[freeSlotFor (bigger, slot.hash)] = slot;
        slots.swap (bigger);
    }

    std::vector<Slot> slots;
    size_t used = 0;
};
