#include "pages/EllipseButton.h"

#include "parser/ProtocolTable.h"
#include "views/LabelledCircle.h"

void EllipseButton::setProtocolType (int protocolIndex)
{
    if (! juce::isPositiveAndBelow (protocolIndex, (int) numProtocols))
        return;

    protocolName = protocolTable[(size_t) protocolIndex].name;
    colour = juce::Colour (protocolTable[(size_t) protocolIndex].defaultColour);
}

// Overrides Component::paint directly, so Button's own background and text are never drawn.
void EllipseButton::paint (juce::Graphics& g)
{
    paintLabelledCircle (g, getLocalBounds(), colour, protocolName);
}
