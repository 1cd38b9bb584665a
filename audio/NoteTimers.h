#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// The engine's note-gate and note-off timers, kept as deadlines on the audio thread's sample
// clock so that the callback never has to lock, allocate or hand work to another thread.
// The table is indexed exactly like the timer ids: the gate of protocol p is id p (0-3), the
// note-off of note n of protocol p is id 1024 * (p + 1) + n (n 0-127). Starting a timer that
// runs restarts it. The engine splits its blocks at nextDeadline(), so a timer fires at its own
// sample. Audio thread only.
class NoteTimers final
{
public:
    static constexpr int numProtocols = 4;
    static constexpr int noteOffIdStep = 1024;
    static constexpr int numNotes = 128;

    static constexpr int gateTimerId (int protocol) noexcept { return protocol; }
    static constexpr int noteOffTimerId (int protocol, int note) noexcept { return noteOffIdStep * (protocol + 1) + note; }

    NoteTimers() noexcept;

    // Ids outside the table are ignored.
    void start (int timerId, int64_t deadline) noexcept;
    bool isRunning (int timerId) const noexcept;

    // A timer's deadline; the largest int64_t when it is not running.
    int64_t deadline (int timerId) const noexcept
    {
        const auto* slot = deadlineFor (timerId);
        return slot != nullptr ? *slot : notRunning;
    }

    // No running timer is due before this sample (it may be earlier than the earliest
    // deadline after a restart; fireDue then finds nothing and tightens it).
    int64_t nextDeadline() const noexcept { return earliestDeadline; }

    // Calls fire (id) for every timer whose deadline is at or before now, in increasing id
    // order; each one is stopped before it fires, so the callback may start it again.
    template <typename FireFunction>
    void fireDue (int64_t now, FireFunction&& fire)
    {
        if (now < earliestDeadline)
            return;

        earliestDeadline = notRunning;
        for (int p = 0; p < numProtocols; ++p)
            fireIfDue (gates[(size_t) p], gateTimerId (p), now, fire);

        for (int p = 0; p < numProtocols; ++p)
            for (int n = 0; n < numNotes; ++n)
                fireIfDue (noteOffs[(size_t) p][(size_t) n], noteOffTimerId (p, n), now, fire);
    }

private:
    static constexpr int64_t notRunning = std::numeric_limits<int64_t>::max();

    template <typename FireFunction>
    void fireIfDue (int64_t& deadline, int timerId, int64_t now, FireFunction& fire)
    {
        if (deadline <= now)
        {
            deadline = notRunning;
            fire (timerId);
        }
        else
        {
            // Deadlines started by fire() itself are folded in by start().
            earliestDeadline = juce::jmin (earliestDeadline, deadline);
        }
    }

    int64_t* deadlineFor (int timerId) noexcept;
    const int64_t* deadlineFor (int timerId) const noexcept;

    std::array<int64_t, numProtocols> gates;
    std::array<std::array<int64_t, numNotes>, numProtocols> noteOffs;
    int64_t earliestDeadline = notRunning;

    JUCE_DECLARE_NON_COPYABLE (NoteTimers)
};
