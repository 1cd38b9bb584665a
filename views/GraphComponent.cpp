#include "views/GraphComponent.h"

GraphComponent::GraphComponent (PacketGraphicsComponent& graphics)
    : packetGraphics (graphics)
{
}

GraphComponent::~GraphComponent() = default;

void GraphComponent::newGraphData (PPSData) {}
void GraphComponent::colourChanged (int, juce::Colour) {}
void GraphComponent::isSelected (bool shown) { selected = shown; }
void GraphComponent::isSnifferRunning (bool running) { snifferRunning = running; }
void GraphComponent::paint (juce::Graphics&) {}
void GraphComponent::resized() {}
void GraphComponent::timerCallback() {}
void GraphComponent::updateTimer() {}
float GraphComponent::yForRate (float) const noexcept { return 0.0f; }
