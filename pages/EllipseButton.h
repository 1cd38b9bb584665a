#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A round colour swatch that behaves as a button: a filled ellipse with the protocol's name
// drawn in a contrasting colour. Clicks, tooltips and listeners work as for any button; none
// of the usual button drawing is done. Message thread only.
class EllipseButton final : public juce::TextButton
{
public:
    EllipseButton() = default;

    // 0 ARP, 1 TCP, 2 UDP, 3 ICMP set the name and the default colour; other indexes change nothing.
    void setProtocolType (int protocolIndex);

    void setFillColour (juce::Colour newColour) noexcept { colour = newColour; }
    juce::Colour getFillColour() const noexcept { return colour; }
    const juce::String& getProtocolName() const noexcept { return protocolName; }

    void paint (juce::Graphics& g) override;

private:
    juce::Colour colour;
    juce::String protocolName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EllipseButton)
};
