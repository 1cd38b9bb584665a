/*
 * Builds the window's content and wires its pages together. TabbedApplication makes the Settings
 * page and then the App page, joins their capture-end callbacks to the sniffer, and on each tab
 * change sets which view is active and sends the other pages a command message.
 * MainContentComponent gives itself the fixed size the main window checks against, lays the tabs
 * over all of it, and passes dropped or named files to the Settings page's network settings. A
 * device that could not be opened leads, after construction, to a deferred offer of the demo
 * capture.
 */
#include "app/MainComponent.h"

#include "app/ResourceDirectory.h"
#include "capture/PacketSniffer.h"
#include "pages/Alerts.h"
#include "pages/CaptureRightsNotice.h"
#include "pages/MainApplicationComponent.h"
#include "pages/SettingsComponent.h"
#include "views/PacketGraphicsComponent.h"
#include "views/TextComponent.h"

TabbedApplication::TabbedApplication (Audio& audio, PacketSniffer& snifferToUse, PacketParser& parser,
                                      PacketGraphicsComponent& packetGraphicsToShow, TextComponent& textOutputToShow)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtLeft),
      sniffer (snifferToUse),
      // Built first: it opens the capture device, which the App page relies on.
      settingsPage (std::make_unique<SettingsComponent> (audio, sniffer, parser, packetGraphicsToShow,
                                                         findResourcesDirectory())),
      packetGraphics (packetGraphicsToShow),
      textOutput (textOutputToShow),
      appPage (std::make_unique<MainApplicationComponent> (audio, sniffer, parser, packetGraphicsToShow,
                                                           findResourcesDirectory()))
{
    // The pages' lifetimes are this object's (or the application's), never the tab bar's.
    settingsPage->getNetworkSettings().onCaptureStopped = [this] {
        // The App page is released before the Settings page in the destructor, so this callback
        // can run while appPage is already null.
        if (appPage != nullptr)
            appPage->getPacketUI().captureEnded();
    };

    // The tab names must match the strings currentTabChanged compares against; a renamed tab would
    // switch no page on.
    addTab ("App", juce::Colours::lightgrey, appPage.get(), false);
    addTab ("Settings", juce::Colours::grey, settingsPage.get(), false);
    addTab ("Graphics", juce::Colours::lightgrey, &packetGraphics, false);
    addTab ("Text Output", juce::Colours::white, &textOutput, false);

    // This is cleared first in the destructor, before either page it calls into is released.
    sniffer.onSourceFinished = [this] {
        appPage->getPacketUI().captureEnded();
        settingsPage->getNetworkSettings().captureFileEnded();
    };

    // Deferred, so the question is asked only once construction has finished; the SafePointer
    // drops the call if this component is gone by then.
    if (settingsPage->getNetworkSettings().isCaptureUnavailable())
        juce::MessageManager::callAsync ([safe = SafePointer<TabbedApplication> (this)] {
            if (safe != nullptr)
                safe->offerDemoCapture();
        });
}

TabbedApplication::~TabbedApplication()
{
    sniffer.onSourceFinished = nullptr;
    // The App page goes before the Settings page, which the null check in onCaptureStopped relies
    // on.
    appPage.reset();
    settingsPage.reset();
}

void TabbedApplication::currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName)
{
    struct PageStates
    {
        bool graphics, text, app;
    };
    auto switchPages = [this] (PageStates states) {
        packetGraphics.setActive (states.graphics);
        textOutput.setActive (states.text);
        if (appPage != nullptr)
            appPage->setActive (states.app);
    };

    // A tab name matching none of these leaves every view's active state as it was.
    if (newCurrentTabName == "App")
    {
        switchPages ({ false, false, true });
    }
    else if (newCurrentTabName == "Settings")
    {
        // Entering Settings records the current network settings before any change is made there.
        if (settingsPage != nullptr)
            settingsPage->rememberCurrentNetworkSettings();
        switchPages ({ false, false, false });
    }
    else if (newCurrentTabName == "Graphics")
    {
        switchPages ({ true, false, false });
    }
    else if (newCurrentTabName == "Text Output")
    {
        switchPages ({ false, true, false });
    }

    // Command message 0 is delivered asynchronously to every page except the one now shown; what
    // it does is up to each page's handleCommandMessage.
    for (int i = 0; i < getNumTabs(); ++i)
        if (i != newCurrentTabIndex)
            if (auto* page = getTabContentComponent (i))
                page->postCommandMessage (0);
}

bool TabbedApplication::openCaptureFile (const juce::File& file)
{
    return settingsPage->getNetworkSettings().openCaptureFile (file);
}

juce::File TabbedApplication::demoCaptureFile()
{
    return findResourceFile ("demo/demo.pcap");
}

void TabbedApplication::offerDemoCapture()
{
    if (sniffer.isSnifferInitialised())
        return;  // a capture file was opened meanwhile (from the command line)

    Alerts::askQuestion (juce::MessageBoxIconType::InfoIcon, CaptureRightsNotice::title,
                         CaptureRightsNotice::message (settingsPage->getNetworkSettings().getUnavailableReason()),
                         CaptureRightsNotice::playDemo, CaptureRightsNotice::notNow,
                         [safe = SafePointer<TabbedApplication> (this)] (bool play) {
                             // Capture starts on the App page only when the demo file opened; a
                             // refusal or a failed open starts nothing.
                             if (play && safe != nullptr && safe->openCaptureFile (demoCaptureFile()))
                                 safe->appPage->getPacketUI().startCapture();
                         });
}

MainContentComponent::MainContentComponent (Audio& audio, PacketSniffer& sniffer, PacketParser& parser,
                                            PacketGraphicsComponent& packetGraphics, TextComponent& textOutput)
    : tabs (audio, sniffer, parser, packetGraphics, textOutput)
{
    setSize (width, height);
    addAndMakeVisible (tabs);
}

MainContentComponent::~MainContentComponent() = default;

void MainContentComponent::resized()
{
    tabs.setBounds (getLocalBounds());
}

bool MainContentComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return ! files.isEmpty();  // whether it is a capture is for the capture layer to say
}

void MainContentComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // Only the first of several dropped files is used; a relative name resolves against the
    // working directory.
    if (! files.isEmpty())
        openCaptureFile (juce::File::getCurrentWorkingDirectory().getChildFile (files[0]));
}
