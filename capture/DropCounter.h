#pragma once

#include <juce_core/juce_core.h>
#include <pcap/pcap.h>

// Follows libpcap's count of frames that the kernel or the interface dropped before a live
// capture read them, over one session. libpcap counts from the opening of the device, and an
// opened device may serve several sessions, so the session's figure is the growth since the
// session took the source, summed over every source it read. Capture files count nothing.
// Capture thread only.
class DropCounter final
{
public:
    // The session starts reading this source (null for none), after another or at its start.
    void takeSource (pcap_t* source);
    // Reads libpcap's figures again; true when the session's total grew.
    bool update();
    juce::uint64 getTotal() const noexcept { return earlierSources + current; }

private:
    static bool read (pcap_t* source, juce::uint64& dropped);

    pcap_t* pcap = nullptr;
    juce::uint64 baseline = 0;        // the source's figure when the session took it
    juce::uint64 current = 0;         // growth on the current source
    juce::uint64 earlierSources = 0;  // growth on the sources read before it
};
