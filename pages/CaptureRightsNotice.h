#pragma once

#include <juce_core/juce_core.h>

// What the window says when this process may capture on no device at all, as on a first run
// without capture rights: why, in plain words, how to get the rights, and the demo capture on
// offer meanwhile.
namespace CaptureRightsNotice
{
    inline const juce::String title = "Capture not possible";
    inline const juce::String playDemo = "Play the demo";
    inline const juce::String notNow = "Not now";

    // reason: the capture layer's own words for the failed opening.
    juce::String message (const juce::String& reason,
                          const juce::File& executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile));
}
