/*
 * Tests the main window content: a tabbed component filling it with four tabs down the left, where
 * selecting a tab turns on only the graphics or text view it shows. The settings tab's network
 * panel keeps an Apply button enabled only while a choice differs from the reference taken when
 * the tab was last selected. Teardown deletes the pages the content made but only detaches the
 * graphics and text views, which belong to the fixture's program parts.
 */
#include <gtest/gtest.h>

#include "app/MainComponent.h"
#include "pages/NetworkSettingsComponent.h"
#include "pages/SettingsComponent.h"
#include "support/ComponentTestSupport.h"
#include "support/ProgramParts.h"

namespace
{
    // Indices in the order the tabs are added: App, Settings, Graphics, Text Output.
    enum Tab
    {
        appTab,
        settingsTab,
        graphicsTab,
        textTab
    };

    struct ShellTest : ::testing::Test,
                       ProgramParts
    {
        AlertRecorder alerts;  // a capture device that fails to open must not block the test
        // Members are built in declaration order, so the alert recorder exists before the content
        // can raise an alert.
        std::unique_ptr<MainContentComponent> content = std::make_unique<MainContentComponent> (audio, sniffer, parser, packetGraphics, textOutput);

        // Runs the message loop for 50 ms so messages posted while the content was built are
        // handled before each test begins.
        ShellTest() { runMessageLoopFor (50); }

        // Looked up on every call, since a test may replace the content and with it the tab
        // component.
        TabbedApplication& tabs() { return findDescendant<TabbedApplication> (*content); }
        // Pages other than the current one are not children of the tab component.
        NetworkSettingsComponent& networkPanel()
        {
            return findDescendant<NetworkSettingsComponent> (*tabs().getTabContentComponent (settingsTab));
        }
    };
}

TEST_F (ShellTest, ContentHoldsFourTabsDownTheLeftWithAppCurrent)
{
    EXPECT_EQ (content->getWidth(), 600);
    EXPECT_EQ (content->getHeight(), 725);
    EXPECT_EQ (tabs().getBounds(), content->getLocalBounds());
    EXPECT_EQ (tabs().getOrientation(), juce::TabbedButtonBar::TabsAtLeft);
    EXPECT_EQ (tabs().getTabBarDepth(), 30);

    EXPECT_EQ (tabs().getTabNames(), juce::StringArray ({ "App", "Settings", "Graphics", "Text Output" }));
    const juce::Colour colours[] = { juce::Colours::lightgrey, juce::Colours::grey, juce::Colours::lightgrey, juce::Colours::white };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (tabs().getTabBackgroundColour (i), colours[i]) << "tab " << i;

    EXPECT_EQ (tabs().getCurrentTabIndex(), appTab);
    EXPECT_NE (dynamic_cast<SettingsComponent*> (tabs().getTabContentComponent (settingsTab)), nullptr);
    // The graphics and text tabs show the fixture's own views, not copies.
    EXPECT_EQ (tabs().getTabContentComponent (graphicsTab), &packetGraphics);
    EXPECT_EQ (tabs().getTabContentComponent (textTab), &textOutput);

    EXPECT_FALSE (packetGraphics.isActive());
    EXPECT_FALSE (textOutput.isActive());
}

TEST_F (ShellTest, EachTabSwitchesExactlyItsOwnViewOn)
{
    struct Step
    {
        Tab tab;
        bool graphicsActive;
        bool textActive;
    };
    // Each switch must turn on the new tab's view and off the one before; passing through Settings
    // or App leaves both off.
    const Step steps[] = {
        { graphicsTab, true, false },
        { textTab, false, true },
        { settingsTab, false, false },
        { textTab, false, true },
        { graphicsTab, true, false },
        { appTab, false, false },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (tabs().getTabNames()[step.tab]);
        tabs().setCurrentTabIndex (step.tab);
        EXPECT_EQ (packetGraphics.isActive(), step.graphicsActive);
        EXPECT_EQ (textOutput.isActive(), step.textActive);
        EXPECT_EQ (tabs().getCurrentContentComponent(), tabs().getTabContentComponent (step.tab));
    }
}

TEST_F (ShellTest, SelectingSettingsRemembersTheNetworkChoicesWithoutTouchingApply)
{
    // The first combo box in the network panel is the promiscuous mode choice.
    auto& promiscuous = findDescendant<juce::ComboBox> (networkPanel(), 0);
    auto& apply = findDescendant<juce::TextButton> (networkPanel());

    // Synchronous notification updates the Apply button before the assertion reads it.
    promiscuous.setSelectedId (NetworkSettingsComponent::promiscuousOn, juce::sendNotificationSync);
    ASSERT_TRUE (apply.isEnabled());

    tabs().setCurrentTabIndex (settingsTab);
    EXPECT_TRUE (apply.isEnabled()) << "a change made before the tab was selected stays applicable";

    // "On" is now the reference, so going back to "Off" is a change as well.
    promiscuous.setSelectedId (NetworkSettingsComponent::promiscuousOff, juce::sendNotificationSync);
    EXPECT_TRUE (apply.isEnabled());

    // Every selection remembers, also when nothing changed.
    tabs().setCurrentTabIndex (appTab);
    // Selecting the tab again takes the current Off as the reference, so On enables Apply and
    // returning to Off disables it.
    tabs().setCurrentTabIndex (settingsTab);
    promiscuous.setSelectedId (NetworkSettingsComponent::promiscuousOn, juce::sendNotificationSync);
    EXPECT_TRUE (apply.isEnabled());
    promiscuous.setSelectedId (NetworkSettingsComponent::promiscuousOff, juce::sendNotificationSync);
    EXPECT_FALSE (apply.isEnabled());
}

TEST_F (ShellTest, TearingDownDeletesTheOwnedPagesOnlyAndLeavesTheViewsToTheApplication)
{
    for (auto tab : { graphicsTab, textTab })
    {
        SCOPED_TRACE (tab);
        // Each round builds fresh content so the tab made current belongs to a content that has
        // not been torn down before.
        content.reset();
        content = std::make_unique<MainContentComponent> (audio, sniffer, parser, packetGraphics, textOutput);
        tabs().setCurrentTabIndex (tab);
        // SafePointers become null when their components are deleted, which shows whether the
        // pages were destroyed.
        juce::Component::SafePointer<juce::Component> appPage (tabs().getTabContentComponent (appTab));
        juce::Component::SafePointer<juce::Component> settingsPage (tabs().getTabContentComponent (settingsTab));

        content.reset();

        EXPECT_EQ (appPage.getComponent(), nullptr);
        EXPECT_EQ (settingsPage.getComponent(), nullptr);
        // The views are still alive and readable but no longer have a parent.
        EXPECT_EQ (packetGraphics.getParentComponent(), nullptr);
        EXPECT_EQ (textOutput.getParentComponent(), nullptr);
        // Switched off by hand so the next round and later tests start with both views inactive.
        packetGraphics.setActive (false);
        textOutput.setActive (false);
    }
    runMessageLoopFor (50);  // command messages posted to deleted pages go nowhere
}
