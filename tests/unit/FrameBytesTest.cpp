#include <gtest/gtest.h>

#include <functional>

#include "parser/FrameBytes.h"

// Every read that reaches past the captured bytes is counted, in the counter the ranges taken
// with from() share; reads inside them are not, and every refused read still yields its zero.
TEST (FrameBytes, CountsEveryReadPastTheCapturedBytes)
{
    const uint8_t captured[] = { 1, 2, 3, 4, 5, 6 };

    struct Row
    {
        const char* name;
        std::function<bool (const FrameBytes&)> read;  // true when the read gave its refusal value
        uint32_t counted;
    };
    const Row rows[] = {
        { "u8 of the last byte", [] (const FrameBytes& b) { return b.u8 (5) == 0; }, 0 },
        { "u16 of the last two", [] (const FrameBytes& b) { return b.u16 (4) == 0; }, 0 },
        { "u32 of the last four", [] (const FrameBytes& b) { return b.u32 (2) == 0; }, 0 },
        { "the empty range at the end", [] (const FrameBytes& b) { return b.from (6).size() != 0; }, 0 },
        { "pointer to the last byte", [] (const FrameBytes& b) { return b.pointer (5, 1) == nullptr; }, 0 },
        { "has() past the end only asks", [] (const FrameBytes& b) { return b.has (7); }, 0 },
        { "u8 one past", [] (const FrameBytes& b) { return b.u8 (6) == 0; }, 1 },
        { "u16 half past", [] (const FrameBytes& b) { return b.u16 (5) == 0; }, 1 },
        { "u32 one byte short", [] (const FrameBytes& b) { return b.u32 (3) == 0; }, 1 },
        { "u32 at an offset that wraps", [] (const FrameBytes& b) { return b.u32 (0xfffffffeu) == 0; }, 1 },
        { "from past the end", [] (const FrameBytes& b) { return b.from (7).size() == 0; }, 1 },
        { "pointer to a field cut short", [] (const FrameBytes& b) { return b.pointer (4, 3) == nullptr; }, 1 },
        { "through a range from an offset", [] (const FrameBytes& b) { return b.from (4).u16 (1) == 0; }, 1 },
        { "past a range past the end", [] (const FrameBytes& b) { return b.from (9).u8 (0) == 0; }, 2 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        uint32_t readsPastEnd = 0;
        const FrameBytes bytes (captured, sizeof (captured), &readsPastEnd);
        EXPECT_EQ (row.read (bytes), row.counted != 0);
        EXPECT_EQ (readsPastEnd, row.counted);
    }

    // Without a counter a refused read still gives its zero.
    EXPECT_EQ (FrameBytes (captured, sizeof (captured)).u16 (5), 0);
}
