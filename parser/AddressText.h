#pragma once

// Text forms of the addresses the decoder and the reports print: hardware addresses as six
// lower-case hex bytes joined by '-', IPv4 in dotted decimal, IPv6 in its canonical
// compressed form (lower case, no leading zeros, the longest run of two or more zero groups
// as "::", the first of equal runs; an IPv4-mapped address ends in dotted decimal).
// Plain code that never allocates, for the capture thread.

#include <array>
#include <cstdint>

#include "parser/IpAddress.h"

namespace AddressText
{
    constexpr int maximumLength = 45;  // the longest IPv6 form, ffff:...:255.255.255.255

    // Each writes the text into out (at least maximumLength chars, not terminated) and
    // returns its length.
    int formatHardware (const std::array<uint8_t, 6>& address, char* out) noexcept;
    int formatIPv4 (uint32_t hostOrder, char* out) noexcept;
    int formatIPv6 (const std::array<uint8_t, 16>& address, char* out) noexcept;
    int format (const IpAddress& address, char* out) noexcept;
}
