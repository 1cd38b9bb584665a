/*
 * Writes addresses as text into the caller's buffer, with no terminating zero, and returns the
 * number of characters written. A caller needs room for 17 characters for hardware, 15 for IPv4
 * and 39 for IPv6.
 */
#include "parser/AddressText.h"

namespace
{
    const char hexDigits[] = "0123456789abcdef";
}

int AddressText::formatHardware (const std::array<uint8_t, 6>& address, char* out) noexcept
{
    for (int i = 0; i < 6; ++i)
    {
        // Each byte becomes two lowercase hex digits: 0x3a gives "3a", and dashes go between
        // bytes.
        out[i * 3] = hexDigits[address[(size_t) i] >> 4];
        out[i * 3 + 1] = hexDigits[address[(size_t) i] & 0x0f];
        if (i < 5)
            out[i * 3 + 2] = '-';
    }
    return 17;
}

int AddressText::formatIPv4 (uint32_t address, char* out) noexcept
{
    int n = 0;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const unsigned part = (address >> shift) & 0xff;
        if (part >= 100)
            out[n++] = (char) ('0' + part / 100);
        if (part >= 10)
            out[n++] = (char) ('0' + part / 10 % 10);
        out[n++] = (char) ('0' + part % 10);
        if (shift > 0)
            out[n++] = '.';
    }
    return n;
}

int AddressText::formatIPv6 (const std::array<uint8_t, 16>& address, char* out) noexcept
{
    unsigned groups[8];
    for (size_t i = 0; i < 8; ++i)
        groups[i] = ((unsigned) address[i * 2] << 8) | address[i * 2 + 1];

    // ::ffff:a.b.c.d keeps the embedded IPv4 address readable.
    const bool ipv4Mapped = groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0
                            && groups[4] == 0 && groups[5] == 0xffff;

    // The longest run of zero groups, at least two long; the first wins a tie.
    const int groupCount = ipv4Mapped ? 6 : 8;
    // For 2001:db8:0:0:1:0:0:1 there are two runs of length 2, at 2 and 5. The first wins, giving
    // "2001:db8::1:0:0:1".
    int runStart = -1, runLength = 0;
    for (int i = 0; i < groupCount;)
    {
        if (groups[i] != 0)
        {
            ++i;
            continue;
        }
        int end = i;
        while (end < groupCount && groups[end] == 0)
            ++end;
        if (end - i > runLength && end - i >= 2)
        {
            runStart = i;
            runLength = end - i;
        }
        i = end;
    }

    int n = 0;
    for (int i = 0; i < groupCount; ++i)
    {
        if (i == runStart)
        {
            out[n++] = ':';
            out[n++] = ':';
            // The "::" stands for the whole run and supplies both separators, so the next group
            // gets no colon before it.
            i += runLength - 1;
            continue;
        }
        if (i > 0 && i != runStart + runLength)
            out[n++] = ':';

        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4)
        {
            const unsigned digit = (groups[i] >> shift) & 0x0f;
            // Leading zero digits are dropped, but a zero group still writes "0".
            if (digit != 0 || started || shift == 0)
            {
                out[n++] = hexDigits[digit];
                started = true;
            }
        }
    }

    if (ipv4Mapped)
    {
        if (runStart + runLength != groupCount)
            out[n++] = ':';
        n += formatIPv4 (((uint32_t) address[12] << 24) | ((uint32_t) address[13] << 16)
                             | ((uint32_t) address[14] << 8) | address[15],
                         out + n);
    }
    return n;
}

int AddressText::format (const IpAddress& address, char* out) noexcept
{
    return address.isIPv6 ? formatIPv6 (address.bytes, out) : formatIPv4 (address.ipv4(), out);
}
