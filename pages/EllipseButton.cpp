#include "pages/EllipseButton.h"

#include "views/LabelledCircle.h"

#include <array>

void EllipseButton::setProtocolType (int protocolIndex)
{
    struct Protocol { const char* name; juce::Colour colour; };
    static const std::array<Protocol, 4> protocols { { { "ARP", juce::Colours::maroon },
                                                       { "TCP", juce::Colours::midnightblue },
                                                       { "UDP", juce::Colours::darkgreen },
                                                       { "ICMP", juce::Colours::white } } };

    if (! juce::isPositiveAndBelow (protocolIndex, (int) protocols.size()))
        return;

    protocolName = protocols[(size_t) protocolIndex].name;
    colour = protocols[(size_t) protocolIndex].colour;
}

// Overrides Component::paint directly, so Button's own background and text are never drawn.
void EllipseButton::paint (juce::Graphics& g)
{
    paintLabelledCircle (g, getLocalBounds(), colour, protocolName);
}
