#include "capture/PacketSniffer.h"

// Placeholder until the capture thread lands: lists no devices and never opens one.

PacketSniffer::PacketSniffer (CaptureSink& sink) : juce::Thread ("PacketCap"), packetParser (sink) {}
PacketSniffer::~PacketSniffer() { stopThread (500); }
juce::StringArray PacketSniffer::getAvailableDeviceTypes() const { return deviceNames; }

int PacketSniffer::initialise (const char* device, const char* filter, bool promiscuous, NetworkInfo* info)
{
    info->deviceName = juce::String::fromUTF8 (device);
    info->filterExpression = juce::String::fromUTF8 (filter);
    info->promiscuous = promiscuous;
    return openFailed;
}

void PacketSniffer::setSnifferState (bool capturing)
{
    if (capturing) packetParser.captureStarted(); else packetParser.captureStopped();
}

bool PacketSniffer::isSnifferInitialised() const { return initialised; }
void PacketSniffer::run() {}
