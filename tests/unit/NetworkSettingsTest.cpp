/*
 * Tests the network settings panel: its initial choices and layout, when Apply is enabled, what
 * Apply does, remembering settings, and the promiscuous-mode warning. The fixture builds the panel
 * on ProgramParts' audio and sniffer with an AlertRecorder in place, and finds the child widgets
 * by type and search order. Its constructor pumps the message loop, drains the parameter queue and
 * clears the alerts, so each test starts with nothing pending. Filter text reaches the panel only
 * when Return is pressed, as typeFilter does.
 */
#include <gtest/gtest.h>

#include "pages/NetworkSettingsComponent.h"
#include "support/ComponentTestSupport.h"
#include "support/EngineQueues.h"
#include "support/ProgramParts.h"

namespace
{
    const juce::String promiscuousWarning = "Make sure you have permission from the network administrator to run "
                                            "this program in promiscuous mode.";

    // The panel on this machine's real device list. Whether the default device opens depends
    // on privileges, so these tests look only at what the panel itself decides.
    struct NetworkSettingsTest : ::testing::Test,
                                 ProgramParts
    {
        // Declared before panel, so it is constructed before the panel and destroyed after it.
        AlertRecorder alerts;
        NetworkSettingsComponent panel { audio, sniffer };

        // These references are initialised after panel, following declaration order, so the
        // widgets already exist; the index picks among widgets of the same type in search order.
        juce::ComboBox& promiscuousBox = findDescendant<juce::ComboBox> (panel, 0);
        juce::ComboBox& deviceBox = findDescendant<juce::ComboBox> (panel, 1);
        juce::TextEditor& filterEditor = findDescendant<juce::TextEditor> (panel);
        juce::TextButton& applyButton = findDescendant<juce::TextButton> (panel);

        NetworkSettingsTest()
        {
            panel.setSize (460, 204);
            runMessageLoopFor (50);  // the boxes' initial notifications
            drainParameterQueue (audio);
            alerts.alerts.clear();
        }

        void typeFilter (const juce::String& text, bool pressReturn)
        {
            // Passing false sends no change message, so the text changes without the panel being
            // told.
            filterEditor.setText (text, false);
            if (pressReturn)
            {
                // Return is what makes the panel compare the filter text, so this step is needed
                // for Apply to react.
                filterEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
                runMessageLoopFor (20);  // the editor tells its listeners asynchronously
            }
        }

        // Draining empties the queue, so each call counts only the stop-all-notes commands queued
        // since the previous drain.
        int stopAllNotesCommands()
        {
            int count = 0;
            for (const auto& change : drainParameterQueue (audio))
                if (change.id == ParameterChange::stopAllNotes && change.valueKind == ParameterChange::commandKind)
                    ++count;
            return count;
        }
    };
}

TEST_F (NetworkSettingsTest, StartsWithTheDefaultChoicesAndApplyDisabled)
{
    const auto devices = sniffer.getAvailableDeviceTypes();
    ASSERT_GE (devices.size(), 1) << "libpcap lists no device here";

    EXPECT_EQ (promiscuousBox.getText(), "Off");
    EXPECT_EQ (promiscuousBox.getSelectedId(), NetworkSettingsComponent::promiscuousOff);
    EXPECT_EQ (deviceBox.getNumItems(), devices.size());
    // The device box defaults to "en1" when it is listed, otherwise to the first device.
    EXPECT_EQ (deviceBox.getText(), devices.contains ("en1") ? juce::String ("en1") : devices[0]);
    EXPECT_TRUE (deviceBox.isVisible());
    EXPECT_TRUE (filterEditor.isEmpty());
    EXPECT_EQ (filterEditor.getTextToShowWhenEmpty(), "Enter a filter expression here...");
    EXPECT_EQ (applyButton.getButtonText(), "Apply");
    EXPECT_FALSE (applyButton.isEnabled());

    juce::StringArray labelTexts;
    for (auto* label : findDescendants<juce::Label> (panel))
    {
        // Labels belonging to the combo boxes have another parent, so only the panel's own four
        // row labels are collected.
        if (label->getParentComponent() != &panel)
            continue;  // the boxes' own text labels
        labelTexts.add (label->getText());
        EXPECT_EQ (label->getJustificationType(), juce::Justification::centredRight);
        EXPECT_TRUE (label->isAttachedOnLeft());
    }
    EXPECT_EQ (labelTexts, juce::StringArray ({ "Promiscuous Mode: ", "Capture Devices: ", "Filter Expression: ", "Capture File: " }));

    // One column at 35 % of the width, 60 % wide, rows 12 pixels apart.
    EXPECT_EQ (promiscuousBox.getBounds(), juce::Rectangle<int> (161, 15, 276, 24));
    EXPECT_EQ (deviceBox.getBounds(), juce::Rectangle<int> (161, 51, 276, 24));
    EXPECT_EQ (filterEditor.getBounds(), juce::Rectangle<int> (161, 87, 276, 36));
    EXPECT_EQ (applyButton.getBounds(), juce::Rectangle<int> (161, 135, 276, 24));
    // Below it the capture file: its button, the speed box and the loop switch in one row.
    EXPECT_EQ (findDescendant<juce::TextButton> (panel, 1).getBounds(), juce::Rectangle<int> (161, 171, 138, 24));
    EXPECT_EQ (findDescendants<juce::ComboBox> (panel).back()->getBounds(), juce::Rectangle<int> (311, 171, 60, 24));
    EXPECT_EQ (findDescendant<juce::ToggleButton> (panel).getBounds(), juce::Rectangle<int> (383, 171, 54, 24));
}

TEST_F (NetworkSettingsTest, ApplyIsEnabledExactlyWhileAChoiceDiffersFromTheRememberedOne)
{
    promiscuousBox.setSelectedId (NetworkSettingsComponent::promiscuousOn, juce::sendNotificationSync);
    EXPECT_TRUE (applyButton.isEnabled());
    promiscuousBox.setSelectedId (NetworkSettingsComponent::promiscuousOff, juce::sendNotificationSync);
    EXPECT_FALSE (applyButton.isEnabled());

    // Needs at least two devices; it switches to another id and back, expecting Apply to follow.
    if (deviceBox.getNumItems() >= 2)
    {
        const auto first = deviceBox.getSelectedId();
        deviceBox.setSelectedId (first == 1 ? 2 : 1, juce::sendNotificationSync);
        EXPECT_TRUE (applyButton.isEnabled());
        deviceBox.setSelectedId (first, juce::sendNotificationSync);
        EXPECT_FALSE (applyButton.isEnabled());
    }

    // Typing alone changes nothing; Return decides, comparing the exact text.
    typeFilter ("udp", false);
    EXPECT_FALSE (applyButton.isEnabled());
    typeFilter ("udp", true);
    EXPECT_TRUE (applyButton.isEnabled());
    typeFilter ("", true);
    EXPECT_FALSE (applyButton.isEnabled());
}

TEST_F (NetworkSettingsTest, ApplyStopsTheNotesRemembersAndIsIgnoredWhileDisabled)
{
    // A click on the disabled button, then buttonClicked called directly, so the panel's own
    // enabled check is exercised as well as the button's.
    applyButton.triggerClick();
    runMessageLoopFor (50);
    panel.buttonClicked (&applyButton);
    EXPECT_EQ (stopAllNotesCommands(), 0) << "a disabled Apply does nothing";

    typeFilter ("udp", true);
    ASSERT_TRUE (applyButton.isEnabled());
    applyButton.triggerClick();
    runMessageLoopFor (50);

    // Exactly one stop-all-notes command for the one enabled Apply.
    EXPECT_EQ (stopAllNotesCommands(), 1);
    EXPECT_FALSE (applyButton.isEnabled());

    // The applied text is the new reference.
    typeFilter ("udp", true);
    EXPECT_FALSE (applyButton.isEnabled());
    typeFilter ("", true);
    EXPECT_TRUE (applyButton.isEnabled());
}

TEST_F (NetworkSettingsTest, RememberingKeepsApplyAsItIsButMovesTheReference)
{
    typeFilter ("arp", true);
    ASSERT_TRUE (applyButton.isEnabled());

    // Makes the current "arp" the reference without touching Apply's state.
    panel.rememberCurrentSettings();
    EXPECT_TRUE (applyButton.isEnabled());

    typeFilter ("", true);
    EXPECT_TRUE (applyButton.isEnabled()) << "the old choice is now a change";
    typeFilter ("arp", true);
    EXPECT_FALSE (applyButton.isEnabled());
}

TEST_F (NetworkSettingsTest, PromiscuousOnWarnsEveryTimeItIsChosen)
{
    // On, Off, On: only the two choices of On warn, so two alerts are expected.
    const int sequence[] = { NetworkSettingsComponent::promiscuousOn, NetworkSettingsComponent::promiscuousOff,
                             NetworkSettingsComponent::promiscuousOn };
    for (auto id : sequence)
        promiscuousBox.setSelectedId (id, juce::sendNotificationSync);

    ASSERT_EQ (alerts.alerts.size(), 2u);
    for (const auto& alert : alerts.alerts)
    {
        EXPECT_EQ (alert.icon, juce::MessageBoxIconType::InfoIcon);
        EXPECT_EQ (alert.title, "Warning");
        EXPECT_EQ (alert.message, promiscuousWarning);
    }
}
