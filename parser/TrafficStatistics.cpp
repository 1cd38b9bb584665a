/*
 * Keeps one session's traffic figures. Capture-thread calls bump atomic per-protocol counters and,
 * under bookLock, feed the two address books and the pair set. Message-thread calls smooth rates
 * from counter differences and swap out the pair set. They also copy the books under the lock and
 * format the report after releasing it. The smoothing state is touched only by tickRates and
 * clear.
 */
#include "parser/TrafficStatistics.h"

#include <algorithm>

#include "parser/AddressText.h"

namespace
{
    constexpr uint32_t broadcastAddress = 0xffffffffu;  // 255.255.255.255
}  // namespace

TrafficStatistics::TrafficStatistics (const DecoderContext& thisMachineToUse)
    : thisMachine (thisMachineToUse)
{
    for (auto& count : packetCounts)
        count = 0;
}

void TrafficStatistics::countFrame (int protocolIndex) noexcept
{
    // An index outside 0-3 is ignored, so a frame of any other kind is not counted.
    if (isProtocolIndex (protocolIndex))
        ++packetCounts[(size_t) protocolIndex];
}

void TrafficStatistics::addAddresses (const IpAddress& source, const IpAddress& destination)
{
    // One lock covers all three, so a report or a pair swap never sees a frame's addresses half
    // added.
    const std::lock_guard<std::mutex> bookScope (bookLock);
    sourceAddresses.add (source);
    destinationAddresses.add (destination);
    addressPairs.add (source, destination);
}

int64_t TrafficStatistics::getPacketCount (int protocolIndex) const noexcept
{
    return isProtocolIndex (protocolIndex) ? packetCounts[(size_t) protocolIndex].load (std::memory_order_relaxed) : 0;
}

void TrafficStatistics::clear()
{
    {
        const std::lock_guard<std::mutex> bookScope (bookLock);
        sourceAddresses.clear();
        destinationAddresses.clear();
        addressPairs.clear();
    }

    for (auto& count : packetCounts)
        count = 0;
    droppedFrames = 0;
    engineSkipped = 0;

    // previousCounts must go back to zero with the counters, or the first tick would subtract an
    // old, larger count and give a negative rate.
    previousCounts.fill (0);
    packetsPerSecond.fill (0.0f);
}

PPSData TrafficStatistics::tickRates() noexcept
{
    constexpr float intervalSeconds = (float) rateIntervalMs / 1000.0f;

    for (size_t i = 0; i < (size_t) numProtocols; ++i)
    {
        const int64_t count = packetCounts[i].load();
        // The new frames over the interval: 40 more TCP frames in 0.2 s give 200 packets per
        // second.
        const float rate = (float) (count - previousCounts[i]) / intervalSeconds;
        // Half the old value plus half the new one. A steady 200 from a start of 0 reads 100, 150,
        // 175 on successive ticks, nearing 200.
        packetsPerSecond[i] = (float) (0.5 * (double) packetsPerSecond[i] + 0.5 * (double) rate);
        previousCounts[i] = count;
    }

    PPSData rates;
    rates.arp = packetsPerSecond[arpProtocol];
    rates.tcp = packetsPerSecond[tcpProtocol];
    rates.udp = packetsPerSecond[udpProtocol];
    rates.icmp = packetsPerSecond[icmpProtocol];
    // The total sums the smoothed rates rather than smoothing its own.
    rates.total = rates.arp + rates.udp + rates.tcp + rates.icmp;
    return rates;
}

int TrafficStatistics::takeAddressPairCount()
{
    AddressPairSet lastInterval;
    {
        const std::lock_guard<std::mutex> bookScope (bookLock);
        // Swapping in an empty set starts the next interval's set at once, with the lock held only
        // for the swap.
        std::swap (lastInterval, addressPairs);
    }

    // lastInterval's storage is released on return, outside bookLock.
    return lastInterval.size();
}

juce::String TrafficStatistics::addressReport (bool sortFirst)
{
    std::vector<AddressBook::Entry> sources, destinations;
    {
        // The capture thread may still be finishing its last frame.
        const std::lock_guard<std::mutex> bookScope (bookLock);

        // The sort works on the books themselves, so it runs under the lock, before the copies are
        // taken.
        if (sortFirst)
        {
            sourceAddresses.sortByCount();
            destinationAddresses.sortByCount();
        }

        // Copies, so that the formatting below runs without bookLock and the capture thread can
        // keep adding.
        sources = sourceAddresses.getEntries();
        destinations = destinationAddresses.getEntries();
    }

    juce::MemoryOutputStream report;

    const auto printBook = [&] (const char* heading, const std::vector<AddressBook::Entry>& book, bool markBroadcast) {
        report << heading << "\r\n";
        int number = 1;
        for (const auto& entry : book)
            report << number++ << ". " << addressText (entry.address, markBroadcast) << " (" << entry.count << ")"
                   << "\r\n";
    };

    printBook ("Source IP addresses:", sources, false);
    // Only the destination book marks the all-ones IPv4 address as BROADCAST.
    printBook ("Destination IP addresses:", destinations, true);

    return report.toUTF8();
}

juce::String TrafficStatistics::sessionSummary (int64_t packetCount, juce::RelativeTime elapsed) const
{
    const double seconds = elapsed.inSeconds();
    // A session that took no measurable time (one frame from a file, a stop right after the
    // first frame) has a rate of 0, not an infinite or undefined one.
    const double rate = seconds > 0.0 ? (double) packetCount / seconds : 0.0;

    juce::String summary;
    summary << "Captured " << packetCount << " packets in " << juce::String (seconds) << " seconds."
            << "\r\n"
            << "PPS = " << juce::String (rate) << "\r\n";

    // Losses are reported, never hidden; a session without any keeps the two lines alone.
    if (const auto dropped = getFramesDropped(); dropped > 0)
        summary << "Dropped " << juce::String (dropped) << " frames (kernel or interface)."
                << "\r\n";
    if (const auto skipped = getEngineSkipped(); skipped > 0)
        summary << "Sound engine skipped " << juce::String (skipped) << " packets (queue full)."
                << "\r\n";

    return summary;
}

juce::String TrafficStatistics::addressText (const IpAddress& address, bool markBroadcast) const
{
    // A local address prints SELF even where it is also the broadcast address.
    if (isLocalAddress (address))
        return "SELF";
    if (markBroadcast && ! address.isIPv6 && address.ipv4() == broadcastAddress)
        return "BROADCAST";

    char text[AddressText::maximumLength];
    // format's result is used as the character count, so the text needs no terminator.
    return juce::String (text, (size_t) AddressText::format (address, text));
}

bool TrafficStatistics::isLocalAddress (const IpAddress& address) const noexcept
{
    // IPv6 addresses are matched by their bytes against the local IPv6 list, IPv4 ones by their
    // 32-bit value.
    if (address.isIPv6)
    {
        const auto& local = thisMachine.localIPv6Addresses;
        return std::find (local.begin(), local.end(), address.bytes) != local.end();
    }
    const auto& local = thisMachine.localAddresses;
    return std::find (local.begin(), local.end(), address.ipv4()) != local.end();
}
