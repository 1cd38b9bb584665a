#include "views/PacketBlob.h"

#include "views/LabelledCircle.h"

#include <array>

namespace
{
    constexpr int icmpLabelMinimumSide = 40;  // "ICMP" needs a wider circle than the others
    constexpr int labelMinimumSide = 30;

    // 0..1: how fast a packet rises. Packets without a time-to-live (ARP) get a random speed;
    // the higher the time-to-live, up to 64, the faster.
    float speedFactor (int ttl)
    {
        if (ttl == -1)
            return juce::Random::getSystemRandom().nextFloat();
        if (ttl > 64)
            return 0.0f;
        return (float) ttl * -0.015625f + 1.0f;
    }
}

PacketBlob::PacketBlob (const juce::Point<float>& start, int size, PacketData data, juce::Array<juce::Colour> colours)
    : position (start)
{
    velocity.x = juce::Random::getSystemRandom().nextFloat() * 4.0f - 2.0f;
    velocity.y = speedFactor (data.ttl) * 10.0f - 12.0f;

    const auto side = juce::jmax (size, minimumSide);
    setSize (side, side);

    showLabel = side >= (data.protocol == icmpProtocol ? icmpLabelMinimumSide : labelMinimumSide);

    if (juce::isPositiveAndBelow (data.protocol, (int) numProtocols))
    {
        colour = colours[data.protocol];
        label = protocolLabel (data.protocol);
    }

    step();
}

PacketBlob::~PacketBlob() = default;

void PacketBlob::step()
{
    position += velocity;
    setCentrePosition ((int) position.x, (int) position.y);
}

void PacketBlob::paint (juce::Graphics& g)
{
    paintLabelledCircle (g, getLocalBounds(), colour, showLabel ? label : juce::String());
}
