// A failed Apply during a capture, seen from the App page of the real window content.

#include <gtest/gtest.h>

#include "app/MainComponent.h"
#include "pages/NetworkSettingsComponent.h"
#include "support/ComponentTestSupport.h"
#include "support/PacketUITestAccess.h"
#include "support/ProgramParts.h"
#include "support/TestNetwork.h"
#include "views/GraphComponent.h"

TEST (FailedApply, DuringCaptureLeavesTheAppPageStoppedWithOneReport)
{
    QUORBEL_SKIP_WITHOUT_TEST_NETWORK();
    TestNetwork network;  // listed before the sniffer lists the devices

    AlertRecorder alerts;
    ProgramParts parts;
    auto content = std::make_unique<MainContentComponent> (parts.audio, parts.sniffer, parts.parser,
                                                           parts.packetGraphics, parts.textOutput);
    runMessageLoopFor (50);

    auto& tabs = findDescendant<TabbedApplication> (*content);
    auto& packetUI = findDescendant<PacketUI> (*tabs.getTabContentComponent (0));
    auto& graph = findDescendant<GraphComponent> (*tabs.getTabContentComponent (0));
    auto& panel = findDescendant<NetworkSettingsComponent> (*tabs.getTabContentComponent (1));

    const auto apply = [&] (const std::string& device, const juce::String& filter) {
        findDescendant<juce::ComboBox> (panel, 1).setText (device, juce::sendNotificationSync);
        auto& editor = findDescendant<juce::TextEditor> (panel);
        editor.setText (filter, false);
        editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        runMessageLoopFor (20);
        findDescendant<juce::TextButton> (panel).triggerClick();
        runMessageLoopFor (50);
    };

    apply (network.hostDevice(), "icmp");
    alerts.alerts.clear();
    PacketUITestAccess::startButton (packetUI).triggerClick();  // a click arrives as a message
    runMessageLoopFor (100);
    ASSERT_TRUE (PacketUITestAccess::stopButton (packetUI).isEnabled());
    ASSERT_TRUE (graph.showsRunningCapture());
    ASSERT_TRUE (network.ping (2, 0.05));

    apply (network.hostDevice(), "tcp port");

    EXPECT_EQ (alerts.alerts.size(), 1u);
    EXPECT_FALSE (PacketUITestAccess::stopButton (packetUI).isEnabled());
    EXPECT_FALSE (graph.showsRunningCapture());
    EXPECT_TRUE (parts.sniffer.waitForSessionEnd (3000));

    // Start comes back once the stopped thread has surely ended, as after a stop.
    runMessageLoopFor (1700);
    EXPECT_TRUE (PacketUITestAccess::startButton (packetUI).isEnabled());
    EXPECT_EQ (alerts.alerts.size(), 1u);

    // Pressing start now reports the uninitialised capture, once more, and starts nothing.
    PacketUITestAccess::startButton (packetUI).triggerClick();
    runMessageLoopFor (100);
    EXPECT_EQ (alerts.alerts.size(), 2u);
    EXPECT_FALSE (PacketUITestAccess::stopButton (packetUI).isEnabled());
    content.reset();
}
