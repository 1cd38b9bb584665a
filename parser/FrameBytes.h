#pragma once

#include <cstdint>

// The captured bytes of one layer. Reads are checked against the captured length: a read
// past it yields zero. The decoder checks lengths before it reads, so that zero never
// decides anything; the check is the last guard, not the logic.
class FrameBytes final
{
public:
    FrameBytes() noexcept = default;
    FrameBytes (const uint8_t* start, uint32_t count) noexcept
        : bytes (start), length (start != nullptr ? count : 0) {}

    uint32_t size() const noexcept { return length; }
    bool has (uint32_t count) const noexcept { return count <= length; }

    uint8_t u8 (uint32_t offset) const noexcept { return offset < length ? bytes[offset] : 0; }

    uint16_t u16 (uint32_t offset) const noexcept
    {
        return covers (offset, 2) ? (uint16_t) ((bytes[offset] << 8) | bytes[offset + 1]) : 0;
    }

    uint32_t u32 (uint32_t offset) const noexcept
    {
        if (! covers (offset, 4))
            return 0;
        return ((uint32_t) bytes[offset] << 24) | ((uint32_t) bytes[offset + 1] << 16)
             | ((uint32_t) bytes[offset + 2] << 8) | (uint32_t) bytes[offset + 3];
    }

    // The bytes from offset on; empty when offset lies past the end.
    FrameBytes from (uint32_t offset) const noexcept
    {
        return offset <= length ? FrameBytes (bytes + offset, length - offset) : FrameBytes();
    }

    // Start of a field of count bytes, or null when it was not all captured.
    const uint8_t* pointer (uint32_t offset, uint32_t count) const noexcept
    {
        return covers (offset, count) ? bytes + offset : nullptr;
    }

private:
    bool covers (uint32_t offset, uint32_t count) const noexcept
    {
        return offset <= length && count <= length - offset;
    }

    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
};
