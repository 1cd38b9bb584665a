#pragma once

#include <cstdint>
#include <type_traits>

// One entry of the audio engine's parameter queue: a new target for a smoothed parameter,
// or a command. Written on the message thread, read on the audio thread.
struct ParameterChange
{
    enum ValueKind : int32_t { intKind = 0, floatKind = 1, commandKind = 3 };
    enum Command : int32_t { stopAllNotes = 29, captureStarted = 30 };

    int32_t id = 0;         // parameter id 0-28, or a command number
    int32_t valueKind = 0;  // 0 int target, 1 float target, 3 command; others are ignored
    union
    {
        int32_t intValue = 0;
        float floatValue;
    };

    static ParameterChange intTarget (int parameterId, int value) noexcept
    {
        ParameterChange c; c.id = parameterId; c.valueKind = intKind; c.intValue = value; return c;
    }
    static ParameterChange floatTarget (int parameterId, float value) noexcept
    {
        ParameterChange c; c.id = parameterId; c.valueKind = floatKind; c.floatValue = value; return c;
    }
    static ParameterChange command (int commandId) noexcept
    {
        ParameterChange c; c.id = commandId; c.valueKind = commandKind; c.intValue = 0; return c;
    }
};

static_assert (std::is_trivially_copyable_v<ParameterChange>);
