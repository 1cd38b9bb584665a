#pragma once

// A fixed-capacity text buffer for one packet's text. The decoder appends to it on the
// capture thread without allocating; text beyond the capacity is cut off (a packet's text
// is at most a few kilobytes, well under the capacity).

#include <cstdint>
#include <cstring>

class PacketText final
{
public:
    static constexpr int capacity = 8192;

    void clear() noexcept { length = 0; }
    const char* data() const noexcept { return buffer; }
    int size() const noexcept { return length; }

    PacketText& append (const char* text, int count) noexcept
    {
        if (count > capacity - length)
            count = capacity - length;
        if (count > 0)
        {
            std::memcpy (buffer + length, text, (size_t) count);
            length += count;
        }
        return *this;
    }

    PacketText& append (const char* text) noexcept { return append (text, (int) std::strlen (text)); }

    PacketText& appendChar (char c) noexcept
    {
        if (length < capacity)
            buffer[length++] = c;
        return *this;
    }

    PacketText& appendInt (int64_t value) noexcept
    {
        char digits[24];
        int n = 0;
        uint64_t magnitude = value < 0 ? (uint64_t) 0 - (uint64_t) value : (uint64_t) value;
        do
        {
            digits[n++] = (char) ('0' + magnitude % 10);
            magnitude /= 10;
        }
        while (magnitude != 0);
        if (value < 0)
            appendChar ('-');
        while (n > 0)
            appendChar (digits[--n]);
        return *this;
    }

    PacketText& newLine() noexcept { return append ("\r\n", 2); }

private:
    char buffer[capacity];
    int length = 0;
};
