#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

#include "parser/PacketRecords.h"

class PacketGraphicsComponent;

// Picks the packets the animation shows: per protocol, the first packet after a pause waits
// in a slot for the message thread, and the protocol then pauses for the sample interval.
// The owner posts the hand-over message and times the pause; this class keeps the slots.
//
// Threads: offer runs on the capture thread and, for TCP connections that time out, on the
// message thread; the rest on the message thread (the interval may be read anywhere). The
// pausing flag is an atomic that decides which caller owns a pause; each slot has a spin lock
// that makes the write and the take-over safe whatever their timing.
class AnimationSampler final
{
public:
    static constexpr int defaultIntervalMs = 500;

    explicit AnimationSampler (PacketGraphicsComponent& packetGraphics);

    // Keeps the record for the animation unless the animation is hidden or the protocol (0-3)
    // is pausing. True when it was kept: the caller then posts one hand-over message and
    // ends the pause it started after getInterval() milliseconds.
    bool offer (int protocolIndex, const PacketData& data) noexcept;

    // Message thread: hands every waiting record to the animation.
    void deliverWaiting();

    // Message thread: the protocol's pause is over; its next packet is kept again.
    void endPause (int protocolIndex) noexcept;

    // Milliseconds; applies to pauses that start afterwards.
    void setInterval (int milliseconds) noexcept { interval.store (milliseconds); }
    int getInterval() const noexcept { return interval.load(); }

private:
    // A record waiting for the animation; protocol -1 marks an empty slot.
    struct Slot
    {
        juce::SpinLock lock;
        PacketData data = empty();
    };

    static PacketData empty() noexcept;

    PacketGraphicsComponent& packetGraphics;
    std::array<std::atomic<bool>, numProtocols> pausing {};
    std::array<Slot, numProtocols> slots;
    std::atomic<int> interval { defaultIntervalMs };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnimationSampler)
};
