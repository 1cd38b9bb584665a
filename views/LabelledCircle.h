#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The protocol circle shared by the animation's blobs and the colour buttons of the settings:
// filled with the colour, a thin black outline, 2 pixels in from the edges of the given
// bounds, and the label (if any) centred in a colour that contrasts with the fill.
void paintLabelledCircle (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour colour,
                          const juce::String& label);
