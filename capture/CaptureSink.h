#pragma once

#include <pcap/pcap.h>
#include <juce_core/juce_core.h>

// What the capture thread feeds: every frame, every empty read and the session events.
// PacketParser is the program's sink; the capture layer knows nothing else about it.
class CaptureSink
{
public:
    virtual ~CaptureSink() = default;

    // Capture thread: one frame, numbered from 1 in every session. The bytes are valid
    // only during the call and only header.caplen of them were captured.
    virtual void parsePacket (int packetNumber, pcap_pkthdr header, const unsigned char* frame) = 0;
    // Capture thread: a read brought no frame within about one second.
    virtual void didntGrab() = 0;
    // Capture thread: frames the kernel or the interface dropped in this session so far, before
    // the capture read them (libpcap's statistics of a live device). Called when the figure
    // grows, and once more with the final figure just before sessionStats.
    virtual void framesDropped (juce::uint64 dropped) { juce::ignoreUnused (dropped); }
    // Capture thread: the session ended.
    virtual void sessionStats (int packetCount, juce::RelativeTime elapsed) = 0;
    // Message thread: a session starts or stops.
    virtual void captureStarted() = 0;
    virtual void captureStopped() = 0;
};
