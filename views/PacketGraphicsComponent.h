#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

#include "parser/PacketRecords.h"

class PacketBlob;

// The "Graphics" page: sampled packets rise as coloured circles. Also owns the protocol
// colour table that the graph and the colour buttons use.
// Threads: message thread, except isActive, which the capture thread reads.
class PacketGraphicsComponent : public juce::Component,
                                private juce::Timer
{
public:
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
    void setListener (Listener* newListener);

    void paint (juce::Graphics&) override {}
    void resized() override {}

private:
    void timerCallback() override;

    std::atomic<bool> active { false };
    juce::OwnedArray<PacketBlob> blobs;
    int largestSize = 0;
    int randomSizeCount = 0;
    juce::Array<juce::Colour> colours;
    Listener* listener = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PacketGraphicsComponent)
};
