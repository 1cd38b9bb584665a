#pragma once

#include <cstdint>

#include "parser/AddressHashIndex.h"

// The distinct unordered pairs of IPv4 addresses seen since it was last emptied: A->B and
// B->A are one pair. Constant time per packet. Not thread-safe: the parser's pairLock
// guards it.
class AddressPairSet final
{
public:
    void add (uint32_t first, uint32_t second)
    {
        bool inserted = false;
        pairs.findOrInsert (key (first, second), 0, inserted);
    }

    int size() const noexcept { return pairs.size(); }

    // Forgets every pair and releases the storage.
    void clear() noexcept { pairs.clear(); }

private:
    static uint64_t key (uint32_t first, uint32_t second) noexcept
    {
        const auto low = first < second ? first : second;
        const auto high = first < second ? second : first;
        return ((uint64_t) low << 32) | high;
    }

    AddressHashIndex<uint64_t> pairs;
};
