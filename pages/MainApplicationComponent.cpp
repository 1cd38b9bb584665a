#include "pages/MainApplicationComponent.h"

MainApplicationComponent::MainApplicationComponent (Audio& audio, PacketSniffer& sniffer, PacketParser& parser,
                                                    PacketGraphicsComponent& packetGraphics,
                                                    const juce::File& resourcesDirectory)
    : packetUI (audio, sniffer, parser, graph, resourcesDirectory),
      audioControls (audio, resourcesDirectory),
      graph (packetGraphics)
{
    addAndMakeVisible (packetUI);
    addAndMakeVisible (audioControls);
    addAndMakeVisible (graph);
}

MainApplicationComponent::~MainApplicationComponent() = default;

void MainApplicationComponent::setActive (bool shouldBeActive)
{
    graph.isSelected (shouldBeActive);
}

void MainApplicationComponent::resized()
{
    // The running area starts at the page's y within its parent (1, inside the tab
    // component's outline), so the panels sit that far below the page's top.
    auto area = juce::Rectangle<int> (0, getY(), getWidth(), getHeight());
    packetUI.setBounds (area.removeFromTop (proportionOfHeight (0.3f)));
    graph.setBounds (area.removeFromTop (proportionOfHeight (0.6f)));
    audioControls.setBounds (area.removeFromTop (proportionOfHeight (0.1f)));
}
