#pragma once

#include <juce_core/juce_core.h>

// Finds the resources folder beside the running executable. The first candidate is the
// executable's grandparent's Resources/resources (an application bundle's Contents/Resources,
// or <build>/Resources beside <build>/bin); when that does not exist, the folder "resources"
// eight levels above the executable is used without checking.
// Computed afresh by every caller; a missing folder only means missing files.
juce::File findResourcesDirectory (const juce::File& executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile));

inline juce::File findResourceFile (const juce::String& relativePath)
{
    return findResourcesDirectory().getChildFile (relativePath);
}
