#pragma once

// The address type of a tracked TCP connection's endpoints and the key that finds the
// connection from a segment travelling either way. Everything that names a connection's
// addresses goes through these, so that widening the address type happens here alone.

#include <cstddef>
#include <cstdint>

using ConnectionAddress = uint32_t;   // IPv4, host order

struct ConnectionEndpoint
{
    ConnectionAddress address = 0;
    int port = 0;

    bool operator== (const ConnectionEndpoint& other) const noexcept
    {
        return address == other.address && port == other.port;
    }
};

// The two endpoints of a connection in a fixed order, whichever way a segment travels.
struct ConnectionKey
{
    uint64_t lower = 0;
    uint64_t upper = 0;

    static ConnectionKey between (ConnectionEndpoint a, ConnectionEndpoint b) noexcept
    {
        const uint64_t packedA = ((uint64_t) a.address << 16) | (uint16_t) a.port;
        const uint64_t packedB = ((uint64_t) b.address << 16) | (uint16_t) b.port;
        return packedA < packedB ? ConnectionKey { packedA, packedB } : ConnectionKey { packedB, packedA };
    }

    bool operator== (const ConnectionKey& other) const noexcept
    {
        return lower == other.lower && upper == other.upper;
    }

    struct Hash
    {
        size_t operator() (const ConnectionKey& key) const noexcept
        {
            const uint64_t mixed = key.lower * 0x9e3779b97f4a7c15ull ^ (key.upper + 0x7f4a7c159e3779b9ull);
            return (size_t) (mixed ^ (mixed >> 29));
        }
    };
};
