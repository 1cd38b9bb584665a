#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "parser/PacketRecords.h"

// One sampled packet on the "Graphics" page: a circle of its protocol's colour that rises
// from where it was born, drifting sideways, one step per animation frame. Its colour is
// copied from the table at birth and never changes. Message thread only.
class PacketBlob final : public juce::Component
{
public:
    static constexpr int minimumSide = 4;

    // colours is a copy of the protocol colour table, indexed by protocol.
    PacketBlob (const juce::Point<float>& start, int size, PacketData data, juce::Array<juce::Colour> colours);
    ~PacketBlob() override;

    // Moves one frame along the velocity; the centre follows the exact position truncated.
    void step();

    juce::Point<float> getExactCentre() const noexcept { return position; }
    juce::Point<float> getVelocity() const noexcept { return velocity; }
    juce::Colour getColour() const noexcept { return colour; }
    const juce::String& getLabel() const noexcept { return label; }
    bool isLabelShown() const noexcept { return showLabel; }

    void paint (juce::Graphics& g) override;

private:
    juce::Point<float> position;
    juce::Point<float> velocity;  // pixels per frame; y always negative (rising)
    juce::Colour colour;
    juce::String label;
    bool showLabel = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PacketBlob)
};
