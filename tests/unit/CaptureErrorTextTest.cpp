/*
 * Checks that CaptureErrorText::forOpening turns each PacketSniffer open result into its exact
 * message. Device failures get the device name and filter failures get the filter expression, both
 * taken from the NetworkInfo passed with the code.
 */
#include <gtest/gtest.h>

#include "capture/CaptureErrorText.h"
#include "capture/PacketSniffer.h"

TEST (CaptureErrorText, EachResultCodeHasItsMessage)
{
    NetworkInfo info;
    info.deviceName = "veth7";
    info.filterExpression = "tcp port";

    const std::pair<int, const char*> expected[] = {
        { PacketSniffer::noDevices, "No network devices found" },
        { PacketSniffer::lookupFailed, "Couldn't get netmask for device veth7" },
        { PacketSniffer::openFailed, "Couldn't open device veth7" },
        { PacketSniffer::notEthernet, "veth7 is not an Ethernet" },
        { PacketSniffer::filterParseFailed, "Couldn't parse filter tcp port" },
        { PacketSniffer::filterInstallFailed, "Couldn't install filter tcp port" },
    };
    for (const auto& [code, message] : expected)
        EXPECT_EQ (CaptureErrorText::forOpening (code, info), message) << "code " << code;
}
