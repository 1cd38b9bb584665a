/*
 * Reads libpcap drop statistics and turns them into a per-session total that survives source
 * changes.
 */
#include "capture/DropCounter.h"

bool DropCounter::read (pcap_t* source, juce::uint64& dropped)
{
    pcap_stat stats {};
    if (source == nullptr || pcap_stats (source, &stats) != 0)
        return false;  // a capture file has no statistics

    // Kernel drops and interface drops are summed into one figure.
    dropped = (juce::uint64) stats.ps_drop + (juce::uint64) stats.ps_ifdrop;
    return true;
}

void DropCounter::takeSource (pcap_t* source)
{
    update();
    // Growth on the old source is read one last time and banked before the counters restart.
    earlierSources += current;
    current = 0;
    baseline = 0;
    // A source without statistics, such as a file, is not followed, so update returns false until
    // the next source.
    pcap = read (source, baseline) ? source : nullptr;
}

bool DropCounter::update()
{
    juce::uint64 dropped = 0;
    // A figure below the baseline is ignored rather than wrapped.
    if (pcap == nullptr || ! read (pcap, dropped) || dropped < baseline)
        return false;

    const bool grew = dropped - baseline > current;
    current = dropped - baseline;
    return grew;
}
