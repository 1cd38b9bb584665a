#pragma once

#include <cstdint>

// The captured bytes of one layer. Reads are checked against the captured length: a read
// past it yields zero (a null pointer, an empty range). The decoder checks lengths before it
// reads, so that zero never decides anything; the check is the last guard, not the logic.
// To prove that, each such read is counted in the counter given at construction, which the
// ranges taken with from() share: the fuzzer asserts it stays 0. Counting costs nothing on
// reads inside the captured bytes.
class FrameBytes final
{
public:
    FrameBytes() noexcept = default;
    FrameBytes (const uint8_t* start, uint32_t count, uint32_t* readsPastEnd = nullptr) noexcept
        : bytes (start), length (start != nullptr ? count : 0), overruns (readsPastEnd) {}

    uint32_t size() const noexcept { return length; }
    bool has (uint32_t count) const noexcept { return count <= length; }

    uint8_t u8 (uint32_t offset) const noexcept
    {
        if (offset < length)
            return bytes[offset];
        countReadPastEnd();
        return 0;
    }

    uint16_t u16 (uint32_t offset) const noexcept
    {
        if (covers (offset, 2))
            return (uint16_t) ((bytes[offset] << 8) | bytes[offset + 1]);
        countReadPastEnd();
        return 0;
    }

    uint32_t u32 (uint32_t offset) const noexcept
    {
        if (covers (offset, 4))
            return ((uint32_t) bytes[offset] << 24) | ((uint32_t) bytes[offset + 1] << 16)
                   | ((uint32_t) bytes[offset + 2] << 8) | (uint32_t) bytes[offset + 3];
        countReadPastEnd();
        return 0;
    }

    // The bytes from offset on; empty when offset lies past the end.
    FrameBytes from (uint32_t offset) const noexcept
    {
        if (offset <= length)
            return FrameBytes (bytes + offset, length - offset, overruns);
        countReadPastEnd();
        return FrameBytes (nullptr, 0, overruns);
    }

    // Start of a field of count bytes, or null when it was not all captured.
    const uint8_t* pointer (uint32_t offset, uint32_t count) const noexcept
    {
        if (covers (offset, count))
            return bytes + offset;
        countReadPastEnd();
        return nullptr;
    }

private:
    bool covers (uint32_t offset, uint32_t count) const noexcept
    {
        return offset <= length && count <= length - offset;
    }

    [[gnu::cold]] void countReadPastEnd() const noexcept
    {
        if (overruns != nullptr)
            ++*overruns;
    }

    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    uint32_t* overruns = nullptr;
};
