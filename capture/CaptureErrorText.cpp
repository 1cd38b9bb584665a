/*
 * Turns PacketSniffer result codes into the texts shown to the user, naming the device or filter
 * from NetworkInfo. forFile rewords the codes whose meaning differs for a capture file and
 * otherwise reuses the device wording with the reason appended.
 */
#include "capture/CaptureErrorText.h"

#include "capture/PacketSniffer.h"

juce::String CaptureErrorText::forOpening (int resultCode, const NetworkInfo& info)
{
    switch (resultCode)
    {
        case PacketSniffer::noDevices: return "No network devices found";
        case PacketSniffer::lookupFailed: return "Couldn't get netmask for device " + info.deviceName;
        case PacketSniffer::openFailed: return "Couldn't open device " + info.deviceName;
        case PacketSniffer::notEthernet: return info.deviceName + " is not an Ethernet";
        case PacketSniffer::filterParseFailed: return "Couldn't parse filter " + info.filterExpression;
        case PacketSniffer::filterInstallFailed: return "Couldn't install filter " + info.filterExpression;
        // Success and any unlisted code give an empty text.
        default: return {};
    }
}

juce::String CaptureErrorText::forFile (int resultCode, const NetworkInfo& info, const juce::String& reason)
{
    switch (resultCode)
    {
        case PacketSniffer::openFailed: return "Couldn't read capture file " + reason;
        case PacketSniffer::notEthernet: return "Couldn't play capture file: " + reason;
        // For example, a filter that fails to parse reads "Couldn't parse filter <expression>:
        // <reason>".
        default: return forOpening (resultCode, info) + ": " + reason;
    }
}
