#include "app/MainComponent.h"

#include "pages/MainApplicationComponent.h"
#include "pages/SettingsComponent.h"
#include "views/PacketGraphicsComponent.h"
#include "views/TextComponent.h"

TabbedApplication::TabbedApplication (Audio& audio, PacketSniffer& sniffer, PacketParser& parser,
                                      PacketGraphicsComponent& packetGraphicsToShow, TextComponent& textOutputToShow)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtLeft),
      // Built first: it opens the capture device, which the App page relies on.
      settingsPage (std::make_unique<SettingsComponent> (audio, sniffer, parser, packetGraphicsToShow)),
      packetGraphics (packetGraphicsToShow),
      textOutput (textOutputToShow),
      appPage (std::make_unique<MainApplicationComponent> (audio, sniffer, parser, packetGraphicsToShow))
{
    // The pages' lifetimes are this object's (or the application's), never the tab bar's.
    settingsPage->setCaptureStoppedCallback ([this] { if (appPage != nullptr) appPage->captureStopped(); });

    addTab ("App", juce::Colours::lightgrey, appPage.get(), false);
    addTab ("Settings", juce::Colours::grey, settingsPage.get(), false);
    addTab ("Graphics", juce::Colours::lightgrey, &packetGraphics, false);
    addTab ("Text Output", juce::Colours::white, &textOutput, false);
}

TabbedApplication::~TabbedApplication()
{
    appPage.reset();
    settingsPage.reset();
}

void TabbedApplication::currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName)
{
    struct PageStates { bool graphics, text, app; };
    auto switchPages = [this] (PageStates states)
    {
        packetGraphics.setActive (states.graphics);
        textOutput.setActive (states.text);
        if (appPage != nullptr)
            appPage->setActive (states.app);
    };

    if (newCurrentTabName == "App")
    {
        switchPages ({ false, false, true });
    }
    else if (newCurrentTabName == "Settings")
    {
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

    for (int i = 0; i < getNumTabs(); ++i)
        if (i != newCurrentTabIndex)
            if (auto* page = getTabContentComponent (i))
                page->postCommandMessage (0);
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
