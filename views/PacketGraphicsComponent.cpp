/*
 * Spawns one circle per sampled packet on the bottom edge at a random x, moves every circle once
 * per timer frame, and deletes those whose centre leaves the component. It also holds the protocol
 * colour table and tells its single listener of each change. Sizes come from sizeFor: the first
 * randomlySizedBlobs sizes after a reset are drawn at random, and later ones are scaled against
 * the largest capped payload seen since then.
 */
#include "views/PacketGraphicsComponent.h"

#include "parser/ProtocolTable.h"
#include "views/PacketBlob.h"

#include <cstdlib>

PacketGraphicsComponent::PacketGraphicsComponent()
{
    for (const auto& protocol : protocolTable)
        colours.add (juce::Colour (protocol.defaultColour));
}

PacketGraphicsComponent::~PacketGraphicsComponent() = default;

int PacketGraphicsComponent::sizeFor (int payloadLength)
{
    if (payloadLength == -1)
        return unsizedBlobSize;

    const auto capped = juce::jmin (payloadLength, payloadCap);
    largestSize = juce::jmax (largestSize, capped);

    int size;

    if (randomSizeCount >= randomlySizedBlobs)
    {
        // With largestSize 1000, a 500-byte payload gives 500 / 1000 × 150 = 75. largestSize is 0
        // only when no positive payload has been seen, and then the smallest size is used.
        size = largestSize == 0 ? smallestBlobSize
                                : (int) ((double) capped / (double) largestSize * largestBlobSize);
    }
    else
    {
        // Until enough payloads have been seen to scale against, sizes are drawn at random.
        size = std::rand() % largestBlobSize;
        ++randomSizeCount;
    }

    // Every result is floored at smallestBlobSize, including random draws of 0 to 149.
    return juce::jmax (size, smallestBlobSize);
}

void PacketGraphicsComponent::newPacket (PacketData data)
{
    // At the cap a packet is dropped whole: it must not move the size statistics either.
    if (blobs.size() >= maximumBlobs)
        return;

    const auto size = sizeFor (data.payloadLength);
    const juce::Point<float> start ((float) getWidth() * juce::Random::getSystemRandom().nextFloat(),
                                    (float) (getY() + getHeight()));

    auto* blob = new PacketBlob (start, size, data, colours);
    addAndMakeVisible (blob);
    blobs.add (blob);
}

void PacketGraphicsComponent::setActive (bool shouldBeActive)
{
    active = shouldBeActive;

    if (shouldBeActive)
    {
        startTimerHz (framesPerSecond);
        return;
    }

    stopTimer();
    // Deactivating deletes every live blob, so the next activation starts from an empty page.
    blobs.clear (true);
}

void PacketGraphicsComponent::reset()
{
    largestSize = 0;
    randomSizeCount = 0;
}

juce::Colour PacketGraphicsComponent::getColourAtIndex (int index) const
{
    return juce::isPositiveAndBelow (index, colours.size()) ? colours.getReference (index) : juce::Colours::white;
}

void PacketGraphicsComponent::setColourAtIndex (int index, juce::Colour colour)
{
    if (! juce::isPositiveAndBelow (index, colours.size()))
        return;

    colours.set (index, colour);

    if (listener != nullptr)
        listener->colourChanged (index, colour);
}

void PacketGraphicsComponent::setListener (Listener* newListener)
{
    listener = newListener;
}

void PacketGraphicsComponent::removeListener (Listener* oldListener)
{
    if (listener == oldListener)
        listener = nullptr;
}

void PacketGraphicsComponent::timerCallback()
{
    // The index advances only when the blob stays: remove deletes the blob and shifts the next one
    // into index i.
    for (int i = 0; i < blobs.size();)
    {
        auto* blob = blobs.getUnchecked (i);
        blob->step();

        const auto centre = blob->getExactCentre();
        const auto* parent = blob->getParentComponent();
        // The test uses the exact centre, so a blob that hangs half over an edge still lives until
        // its centre crosses it.
        const bool gone = parent == nullptr
                          || centre.x < 0.0f || centre.x >= (float) parent->getWidth()
                          || centre.y < 0.0f || centre.y >= (float) parent->getHeight();

        if (gone)
            blobs.remove (i);
        else
            ++i;
    }
}
