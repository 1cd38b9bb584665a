#pragma once

// The address type of a tracked TCP connection's endpoints and the key that finds the
// connection from a segment travelling either way. Everything that names a connection's
// addresses goes through these, so that widening the address type happens here alone.

#include <cstddef>
#include <cstdint>

#include "parser/IpAddress.h"

using ConnectionAddress = IpAddress;  // IPv4 or IPv6

struct ConnectionEndpoint
{
    ConnectionAddress address;
    int port = 0;

    bool operator== (const ConnectionEndpoint& other) const noexcept
    {
        return address == other.address && port == other.port;
    }

    bool operator<(const ConnectionEndpoint& other) const noexcept
    {
        return address < other.address || (address == other.address && port < other.port);
    }
};

// The two endpoints of a connection in a fixed order, whichever way a segment travels.
struct ConnectionKey
{
    ConnectionEndpoint lower;
    ConnectionEndpoint upper;

    static ConnectionKey between (ConnectionEndpoint a, ConnectionEndpoint b) noexcept
    {
        return b < a ? ConnectionKey { b, a } : ConnectionKey { a, b };
    }

    bool operator== (const ConnectionKey& other) const noexcept
    {
        return lower == other.lower && upper == other.upper;
    }

    struct Hash
    {
        // For IPv4 the same mix of (address << 16 | port) as before: as cheap as one word each.
        size_t operator() (const ConnectionKey& key) const noexcept
        {
            const uint64_t lowerBits = (addressHash (key.lower.address) << 16) ^ (uint16_t) key.lower.port;
            const uint64_t upperBits = (addressHash (key.upper.address) << 16) ^ (uint16_t) key.upper.port;
            const uint64_t mixed = lowerBits * 0x9e3779b97f4a7c15ull ^ (upperBits + 0x7f4a7c159e3779b9ull);
            return (size_t) (mixed ^ (mixed >> 29));
        }
    };
};
