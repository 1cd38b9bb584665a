/*
 * Works out the resources folder from the executable's path alone, preferring the bundle layout
 * and otherwise a fixed ancestor.
 */
#include "app/ResourceDirectory.h"

juce::File findResourcesDirectory (const juce::File& executable)
{
    const auto bundled = executable.getParentDirectory().getParentDirectory().getChildFile ("Resources").getChildFile ("resources");
    if (bundled.exists())
        return bundled;

    auto ancestor = executable;
    for (int level = 0; level < 8; ++level)
        ancestor = ancestor.getParentDirectory();
    return ancestor.getChildFile ("resources");
}
