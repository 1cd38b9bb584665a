#include "views/PacketGraphicsComponent.h"

// Placeholder until the packet animation lands.

class PacketBlob : public juce::Component {};

PacketGraphicsComponent::PacketGraphicsComponent()
{
    colours.add (juce::Colours::maroon, juce::Colours::midnightblue, juce::Colours::darkgreen, juce::Colours::white);
}
PacketGraphicsComponent::~PacketGraphicsComponent() = default;
void PacketGraphicsComponent::newPacket (PacketData) {}
void PacketGraphicsComponent::setActive (bool shouldBeActive) { active = shouldBeActive; }
void PacketGraphicsComponent::reset() { largestSize = 0; randomSizeCount = 0; }
juce::Colour PacketGraphicsComponent::getColourAtIndex (int index) const
{
    return juce::isPositiveAndBelow (index, colours.size()) ? colours[index] : juce::Colours::white;
}
void PacketGraphicsComponent::setColourAtIndex (int, juce::Colour) {}
void PacketGraphicsComponent::setListener (Listener* newListener) { listener = newListener; }
void PacketGraphicsComponent::timerCallback() {}
