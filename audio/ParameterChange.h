#pragma once

#include <cstdint>
#include <type_traits>

// One entry of the audio engine's parameter queue: a new target for a smoothed parameter,
// or a command. Written on the message thread, read on the audio thread.
struct ParameterChange
{
    enum ValueKind : int32_t
    {
        intKind = 0,
        floatKind = 1,
        commandKind = 3
    };
    // Commands: 29 releases every voice, 30 restarts the payload-length learning (capture
    // start), 31 applies the once-a-second vibrato-rate refresh of held TCP notes (posted by the
    // engine's own timer, so the refresh runs on the audio thread), 32 marks the end of a
    // capture session.
    enum Command : int32_t
    {
        stopAllNotes = 29,
        captureStarted = 30,
        refreshVibratoRates = 31,
        captureStopped = 32
    };

    int32_t id = 0;         // parameter id 0-28, or a command number
    int32_t valueKind = 0;  // 0 int target, 1 float target, 3 command; others are ignored
    union
    {
        int32_t intValue = 0;
        float floatValue;
    };

    static ParameterChange intTarget (int parameterId, int value) noexcept
    {
        ParameterChange c;
        c.id = parameterId;
        c.valueKind = intKind;
        c.intValue = value;
        return c;
    }
    static ParameterChange floatTarget (int parameterId, float value) noexcept
    {
        ParameterChange c;
        c.id = parameterId;
        c.valueKind = floatKind;
        c.floatValue = value;
        return c;
    }
    static ParameterChange command (int commandId) noexcept
    {
        ParameterChange c;
        c.id = commandId;
        c.valueKind = commandKind;
        c.intValue = 0;
        return c;
    }
};

static_assert (std::is_trivially_copyable_v<ParameterChange>);
