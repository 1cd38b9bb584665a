#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "pages/AudioControls.h"
#include "pages/PacketUI.h"
#include "views/GraphComponent.h"

class Audio;
class PacketSniffer;
class PacketParser;
class PacketGraphicsComponent;

// The "App" page: capture controls on top, the packets-per-second graph in the middle and
// the volume panel at the bottom. Message thread only.
class MainApplicationComponent final : public juce::Component
{
public:
    MainApplicationComponent (Audio& audio, PacketSniffer& sniffer, PacketParser& parser,
                              PacketGraphicsComponent& packetGraphics, const juce::File& resourcesDirectory);
    ~MainApplicationComponent() override;

    // The tab bar's notice that this page is showing (true) or hidden (false).
    void setActive (bool shouldBeActive);

    PacketUI& getPacketUI() noexcept { return packetUI; }

    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    // packetUI only stores its reference to graph while graph is still unbuilt.
    PacketUI packetUI;
    AudioControls audioControls;
    GraphComponent graph;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainApplicationComponent)
};
