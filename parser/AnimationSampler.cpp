/*
 * Implements the sampler's hand-off between the capture thread and the message thread. offer
 * claims a protocol's pause with a compare-and-swap on its flag, then copies the record into that
 * protocol's slot under the slot's spin lock. deliverWaiting empties each slot under the same lock
 * and hands any record it took to the animation after releasing the lock. endPause clears the flag
 * so the next offer succeeds again.
 */
#include "parser/AnimationSampler.h"

#include "views/PacketGraphicsComponent.h"

AnimationSampler::AnimationSampler (PacketGraphicsComponent& packetGraphicsToUse)
    : packetGraphics (packetGraphicsToUse)
{
    for (auto& flag : pausing)
        flag = false;
}

PacketData AnimationSampler::empty() noexcept
{
    PacketData none;
    none.protocol = -1;
    return none;
}

bool AnimationSampler::offer (int protocolIndex, const PacketData& data) noexcept
{
    if (! packetGraphics.isActive())
        return false;

    // Whoever flips the flag owns this pause: the capture thread and a time-out on the
    // message thread may offer TCP at the same moment.
    bool wasPausing = false;
    if (! pausing[(size_t) protocolIndex].compare_exchange_strong (wasPausing, true))
        return false;

    auto& slot = slots[(size_t) protocolIndex];
    const juce::SpinLock::ScopedLockType slotScope (slot.lock);
    slot.data = data;
    return true;
}

void AnimationSampler::deliverWaiting()
{
    for (auto& slot : slots)
    {
        PacketData waiting;
        {
            const juce::SpinLock::ScopedLockType slotScope (slot.lock);
            waiting = slot.data;
            // Marking the slot empty while still holding the lock means a record is delivered at
            // most once, however many hand-over messages arrive.
            slot.data.protocol = -1;
        }

        if (waiting.protocol != -1)
            packetGraphics.newPacket (waiting);
    }
}

void AnimationSampler::endPause (int protocolIndex) noexcept
{
    pausing[(size_t) protocolIndex] = false;
}
