#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

#include "parser/PacketRecords.h"

class PacketBlob;

// The "Graphics" page: sampled packets rise as coloured circles at 60 frames per second,
// sized by payload relative to the largest payload seen since the last reset, rising
// faster the higher their time-to-live. Also owns the protocol colour table that the
// graph and the colour buttons use.
// Threads: message thread, except isActive, which the capture thread reads.
class PacketGraphicsComponent final : public juce::Component,
                                      private juce::Timer
{
public:
    static constexpr int maximumBlobs = 50;
    static constexpr int randomlySizedBlobs = 20;  // after each reset, before sizes scale
    static constexpr int largestBlobSize = 150;
    static constexpr int smallestBlobSize = 5;
    static constexpr int payloadCap = 65535;
    static constexpr int unsizedBlobSize = 50;  // packets without a payload length (ARP)
    static constexpr int framesPerSecond = 60;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void colourChanged (int protocolIndex, juce::Colour colour) = 0;
    };

    PacketGraphicsComponent();
    ~PacketGraphicsComponent() override;

    void newPacket (PacketData data);
    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active.load (std::memory_order_relaxed); }
    void reset();

    juce::Colour getColourAtIndex (int index) const;
    void setColourAtIndex (int index, juce::Colour colour);
    // One listener at a time; a new one replaces the old. removeListener forgets the given
    // listener if it is the current one.
    void setListener (Listener* newListener);
    void removeListener (Listener* oldListener);

    // The live blobs, oldest first.
    const juce::OwnedArray<PacketBlob>& getBlobs() const noexcept { return blobs; }

    void paint (juce::Graphics&) override {}
    void resized() override {}

private:
    friend struct PacketGraphicsTestAccess;

    void timerCallback() override;
    int sizeFor (int payloadLength);

    std::atomic<bool> active { false };
    juce::OwnedArray<PacketBlob> blobs;
    int largestSize = 0;
    int randomSizeCount = 0;
    juce::Array<juce::Colour> colours;
    Listener* listener = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PacketGraphicsComponent)
};
