#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <mutex>

#include "parser/AddressBook.h"
#include "parser/AddressPairSet.h"
#include "parser/FrameDecoder.h"
#include "parser/PacketRecords.h"

// One capture session's traffic figures: frames counted by protocol and their smoothed rates,
// losses, the source and destination address books with their report, the distinct address
// pairs of the last second, and the session summary.
//
// Threads: the capture thread counts frames and addresses and writes the losses; the message
// thread clears, ticks the rates, takes the pair count and builds the reports. Counters are
// atomics read by any thread; the books and the pairs are guarded by bookLock, held only to
// add, sort, copy, swap or clear them; the rate state belongs to the message thread.
class TrafficStatistics final
{
public:
    // How often the rates are ticked.
    static constexpr int rateIntervalMs = 200;

    // The addresses in thisMachine print as "SELF" in the report; it must outlive this object.
    explicit TrafficStatistics (const DecoderContext& thisMachine);

    // Capture thread: one frame of the protocol (0-3); anything else is not counted.
    void countFrame (int protocolIndex) noexcept;
    // Capture thread: one frame's IP addresses, for the books and the pairs.
    void addAddresses (const IpAddress& source, const IpAddress& destination);
    // Capture thread: the frames the kernel or the interface dropped so far this session.
    void setFramesDropped (juce::uint64 dropped) noexcept { droppedFrames.store (dropped, std::memory_order_relaxed); }
    // Any thread: a packet the sound engine's full queue refused.
    void countEngineSkipped() noexcept { engineSkipped.fetch_add (1, std::memory_order_relaxed); }

    // Any thread.
    int64_t getPacketCount (int protocolIndex) const noexcept;
    juce::uint64 getFramesDropped() const noexcept { return droppedFrames.load (std::memory_order_relaxed); }
    juce::uint64 getEngineSkipped() const noexcept { return engineSkipped.load (std::memory_order_relaxed); }

    // Message thread, at a session start: everything back to zero and empty.
    void clear();

    // Message thread, every rateIntervalMs: the smoothed packets per second.
    PPSData tickRates() noexcept;

    // Message thread: the distinct address pairs since the last call, which starts a new set.
    int takeAddressPairCount();

    // Message thread: the address books as the report shows them, sorted by count first if asked.
    juce::String addressReport (bool sortFirst);

    // Capture thread, at a session's end: the count, the rate and any losses.
    juce::String sessionSummary (int64_t packetCount, juce::RelativeTime elapsed) const;

private:
    juce::String addressText (const IpAddress& address, bool markBroadcast) const;
    bool isLocalAddress (const IpAddress& address) const noexcept;

    const DecoderContext& thisMachine;

    std::array<std::atomic<int64_t>, numProtocols> packetCounts {};  // since the session started
    std::atomic<juce::uint64> droppedFrames { 0 };
    std::atomic<juce::uint64> engineSkipped { 0 };

    std::mutex bookLock;
    AddressBook sourceAddresses, destinationAddresses;  // bookLock
    AddressPairSet addressPairs;                        // bookLock

    std::array<int64_t, numProtocols> previousCounts {};  // message thread
    std::array<float, numProtocols> packetsPerSecond {};  // message thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrafficStatistics)
};
