#pragma once

#include <cstdint>

#include "parser/AddressHashIndex.h"
#include "parser/IpAddress.h"

// The distinct unordered pairs of IP addresses (IPv4 and IPv6 alike) seen since it was last
// emptied: A->B and B->A are one pair. Constant time per packet. Not thread-safe: the
// book lock of TrafficStatistics guards it.
class AddressPairSet final
{
public:
    void add (const IpAddress& first, const IpAddress& second)
    {
        bool inserted = false;
        if (second < first)
            pairs.findOrInsert ({ second, first }, 0, inserted);
        else
            pairs.findOrInsert ({ first, second }, 0, inserted);
    }

    int size() const noexcept { return pairs.size(); }

    // Forgets every pair and releases the storage.
    void clear() noexcept { pairs.clear(); }

private:
    struct Pair
    {
        IpAddress lower, upper;
        bool operator== (const Pair& other) const noexcept { return lower == other.lower && upper == other.upper; }

        // For two IPv4 addresses: both packed into one 64-bit word, as cheap as one address.
        friend uint64_t addressHash (const Pair& pair) noexcept
        {
            const uint64_t lowerBits = addressHash (pair.lower);
            return ((lowerBits << 32) | (lowerBits >> 32)) ^ addressHash (pair.upper);
        }
    };

    AddressHashIndex<Pair> pairs;
};
