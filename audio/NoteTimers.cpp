/*
 * Resolves timer ids to deadline slots and stores deadlines, keeping earliestDeadline at or below
 * every running deadline for fireDue().
 */
#include "audio/NoteTimers.h"

NoteTimers::NoteTimers() noexcept
{
    gates.fill (notRunning);
    for (auto& protocolNotes : noteOffs)
        protocolNotes.fill (notRunning);
}

void NoteTimers::start (int timerId, int64_t deadline) noexcept
{
    if (auto* slot = deadlineFor (timerId))
    {
        *slot = deadline;
        // The earliest deadline only tightens here; restarting a timer with a later deadline
        // leaves it early until fireDue() rescans.
        earliestDeadline = juce::jmin (earliestDeadline, deadline);
    }
}

bool NoteTimers::isRunning (int timerId) const noexcept
{
    const auto* slot = deadlineFor (timerId);
    return slot != nullptr && *slot != notRunning;
}

int64_t* NoteTimers::deadlineFor (int timerId) noexcept
{
    return const_cast<int64_t*> (static_cast<const NoteTimers&> (*this).deadlineFor (timerId));
}

const int64_t* NoteTimers::deadlineFor (int timerId) const noexcept
{
    if (juce::isPositiveAndBelow (timerId, numProtocols))
        return &gates[(size_t) timerId];

    // Id 2053 gives protocol 2053 / 1024 - 1 = 1 and note 5; ids 4-1023 give protocol -1, and
    // notes 128-1023 fail the bound, so both return nullptr.
    const int protocol = timerId / noteOffIdStep - 1;
    const int note = timerId % noteOffIdStep;
    if (juce::isPositiveAndBelow (protocol, numProtocols) && note < numNotes)
        return &noteOffs[(size_t) protocol][(size_t) note];

    return nullptr;
}
