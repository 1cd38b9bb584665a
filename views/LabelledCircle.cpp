/*
 * Fills and outlines a circle inset 2 pixels from the given bounds, then centres the label in a
 * contrasting colour unless the label is empty.
 */
#include "views/LabelledCircle.h"

void paintLabelledCircle (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour colour,
                          const juce::String& label)
{
    const auto area = bounds.reduced (2).toFloat();

    g.setColour (colour);
    g.fillEllipse (area);
    g.setColour (juce::Colours::black);
    g.drawEllipse (area, 1.0f);

    if (label.isEmpty())
        return;

    g.setColour (colour.contrasting (1.0f));
    g.drawText (label, area.toNearestInt(), juce::Justification::centred, true);
}
