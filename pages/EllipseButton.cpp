#include "pages/EllipseButton.h"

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
    const auto area = juce::Rectangle<float> (2.0f, 2.0f, (float) getWidth() - 4.0f, (float) getHeight() - 4.0f);

    g.setColour (colour);
    g.fillEllipse (area);
    g.setColour (juce::Colours::black);
    g.drawEllipse (area, 1.0f);

    g.setColour (colour.contrasting (1.0f));
    g.drawText (protocolName, juce::Rectangle<int> (2, 2, getWidth() - 4, getHeight() - 4),
                juce::Justification::centred, true);
}
