#pragma once

#include <juce_core/juce_core.h>

// Whether this process may capture at all: tries to open each listed device as an Ethernet
// capture (without promiscuous mode) and closes it again at once. Without capture rights every
// opening fails, whichever device is chosen. Message thread; a few milliseconds per device.
bool canOpenAnyCaptureDevice (const juce::StringArray& deviceNames);
