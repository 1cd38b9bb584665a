#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// An IPv4 or IPv6 address as a plain value: the address books, the pair set and the
// connection tracker key on it, so both families live side by side in one table.
// An IPv4 address keeps its four bytes first and the rest zero; isIPv6 tells the families
// apart, so 0.0.0.0 and :: are different addresses.
struct IpAddress
{
    std::array<uint8_t, 16> bytes {};  // network order
    bool isIPv6 = false;

    IpAddress() noexcept = default;

    // An IPv4 address in host order (10.0.0.1 is 0x0a000001).
    IpAddress (uint32_t ipv4HostOrder) noexcept
    {
        bytes[0] = (uint8_t) (ipv4HostOrder >> 24);
        bytes[1] = (uint8_t) (ipv4HostOrder >> 16);
        bytes[2] = (uint8_t) (ipv4HostOrder >> 8);
        bytes[3] = (uint8_t) ipv4HostOrder;
    }

    static IpAddress fromIPv6 (const uint8_t* sixteenBytes) noexcept
    {
        IpAddress address;
        address.isIPv6 = true;
        for (size_t i = 0; i < 16; ++i)
            address.bytes[i] = sixteenBytes[i];
        return address;
    }

    // Host order; meaningful for IPv4 addresses only.
    uint32_t ipv4() const noexcept
    {
        return ((uint32_t) bytes[0] << 24) | ((uint32_t) bytes[1] << 16) | ((uint32_t) bytes[2] << 8) | bytes[3];
    }

    uint64_t high() const noexcept { return word (0); }
    uint64_t low() const noexcept { return word (8); }

    friend bool operator== (const IpAddress& a, const IpAddress& b) noexcept
    {
        return a.isIPv6 == b.isIPv6 && a.bytes == b.bytes;
    }
    friend bool operator!= (const IpAddress& a, const IpAddress& b) noexcept { return ! (a == b); }

    // IPv4 before IPv6, then by bytes: any fixed order serves to put the two ends of a pair
    // in one orientation.
    friend bool operator<(const IpAddress& a, const IpAddress& b) noexcept
    {
        if (a.isIPv6 != b.isIPv6)
            return b.isIPv6;
        return a.bytes < b.bytes;
    }

private:
    uint64_t word (size_t at) const noexcept
    {
        uint64_t value = 0;
        for (size_t i = at; i < at + 8; ++i)
            value = (value << 8) | bytes[i];
        return value;
    }
};

static_assert (std::is_trivially_copyable_v<IpAddress>);

// A hash that keeps an IPv4 address as cheap as the 32-bit key it used to be.
inline uint64_t addressHash (const IpAddress& address) noexcept
{
    if (! address.isIPv6)
        return address.ipv4();
    const uint64_t mixed = address.high() * 0x9e3779b97f4a7c15ull ^ address.low();
    return mixed ^ (mixed >> 31) ^ 0x5bd1e995ull;
}
