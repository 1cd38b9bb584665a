#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class Audio;
class PacketSniffer;
class PacketParser;
class PacketGraphicsComponent;
class TextComponent;
class SettingsComponent;
class MainApplicationComponent;

// The four pages down the left edge: "App", "Settings", "Graphics" and "Text Output". It owns
// the App and Settings pages and shows the application's animation and text views without
// owning them. Each tab change switches exactly the page that shows on and the others off,
// so that hidden views do no work. Message thread only.
//
// It also joins the pages where a capture file is concerned: a file ending by itself shows on
// the App page as a stop and is made ready to play again; and when no capture device could be
// opened at start-up it explains why, once the window shows, and offers the demo capture.
class TabbedApplication final : public juce::TabbedComponent
{
public:
    TabbedApplication (Audio& audio, PacketSniffer& sniffer, PacketParser& parser,
                       PacketGraphicsComponent& packetGraphics, TextComponent& textOutput);
    ~TabbedApplication() override;

    void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;

    // Makes file the capture source, as the Settings tab's "Capture file..." does.
    bool openCaptureFile (const juce::File& file);
    // The capture that comes with the program, in the resources folder.
    static juce::File demoCaptureFile();

private:
    void offerDemoCapture();

    PacketSniffer& sniffer;
    std::unique_ptr<SettingsComponent> settingsPage;
    PacketGraphicsComponent& packetGraphics;
    TextComponent& textOutput;
    std::unique_ptr<MainApplicationComponent> appPage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabbedApplication)
};

// The main window's content: the tab component over the whole 600 x 725 area. A file dropped
// anywhere on it is taken as the capture source.
class MainContentComponent final : public juce::Component,
                                   public juce::FileDragAndDropTarget
{
public:
    static constexpr int width = 600;
    static constexpr int height = 725;

    MainContentComponent (Audio& audio, PacketSniffer& sniffer, PacketParser& parser,
                          PacketGraphicsComponent& packetGraphics, TextComponent& textOutput);
    ~MainContentComponent() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    bool openCaptureFile (const juce::File& file) { return tabs.openCaptureFile (file); }

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    TabbedApplication tabs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
