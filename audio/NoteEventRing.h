#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

#include "audio/NoteEvent.h"

// A fixed-capacity, lock-free ring of note events from one producer thread (the audio thread)
// to one consumer thread (the sender). Pushing never locks, allocates or waits: a full ring
// refuses the event and counts it as dropped.
template <int Capacity>
class NoteEventRingOf final
{
public:
    static_assert (Capacity > 0 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");
    static constexpr int capacity = Capacity;

    NoteEventRingOf() = default;

    // Producer only.
    bool push (const NoteEvent& event) noexcept
    {
        const auto write = writeIndex.load (std::memory_order_relaxed);
        if (write - readIndex.load (std::memory_order_acquire) >= (uint64_t) Capacity)
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            return false;
        }

        slots[(size_t) (write & mask)] = event;
        writeIndex.store (write + 1, std::memory_order_release);
        return true;
    }

    // Consumer only: calls use (event) for every waiting event, oldest first; returns how many.
    template <typename Use>
    int popAll (Use&& use)
    {
        const auto read = readIndex.load (std::memory_order_relaxed);
        const auto write = writeIndex.load (std::memory_order_acquire);
        for (auto i = read; i != write; ++i)
            use (slots[(size_t) (i & mask)]);

        readIndex.store (write, std::memory_order_release);
        return (int) (write - read);
    }

    // Any thread.
    uint64_t getNumDropped() const noexcept { return dropped.load (std::memory_order_relaxed); }
    bool isEmpty() const noexcept
    {
        return readIndex.load (std::memory_order_acquire) == writeIndex.load (std::memory_order_acquire);
    }

private:
    static constexpr uint64_t mask = (uint64_t) Capacity - 1;

    std::array<NoteEvent, (size_t) Capacity> slots {};
    alignas (64) std::atomic<uint64_t> writeIndex { 0 };
    alignas (64) std::atomic<uint64_t> readIndex { 0 };
    std::atomic<uint64_t> dropped { 0 };

    JUCE_DECLARE_NON_COPYABLE (NoteEventRingOf)
};

// The engine's ring: a second of held-note vibrato refreshes (one event per held note) and a
// busy block of packets fit at once.
using NoteEventRing = NoteEventRingOf<8192>;
