#pragma once

#include <juce_core/juce_core.h>
#include <pcap/pcap.h>

#include "capture/CaptureSink.h"
#include "parser/TrafficRecords.h"

// Owns the live capture: the device list, the open capture handle with its filter, and the
// "PacketCap" thread that reads one frame at a time and hands it to the sink on that thread.
// Message thread: construction, initialise, setSnifferState, queries, destruction.
class PacketSniffer : public juce::Thread
{
public:
    enum ResultCode
    {
        success = 0,
        noDevices = 1,
        lookupFailed = 2,
        openFailed = 3,
        notEthernet = 4,
        filterParseFailed = 5,
        filterInstallFailed = 6
    };

    explicit PacketSniffer (CaptureSink& sink);
    ~PacketSniffer() override;

    juce::StringArray getAvailableDeviceTypes() const;
    int initialise (const char* device, const char* filter, bool promiscuous, NetworkInfo* info);
    void setSnifferState (bool capturing);
    bool isSnifferInitialised() const;

    void run() override;

private:
    CaptureSink& packetParser;
    juce::StringArray deviceNames;
    std::atomic<bool> initialised { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PacketSniffer)
};
