#pragma once

#include "app/ResourceDirectory.h"
#include "parser/PortNameFiles.h"

// What the program hands down to its pages and parser, found by the program's own rule from the
// test executable (the build tree's resources folder).
inline juce::File testResourcesDirectory()
{
    return findResourcesDirectory();
}

inline PortNameTables testPortNames()
{
    return PortNameFiles::load (testResourcesDirectory());
}
