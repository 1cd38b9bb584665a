#pragma once

#include <juce_core/juce_core.h>

#include "parser/TrafficRecords.h"

// The user's texts for a capture source that could not be opened, worded with the device and
// filter it was asked for. The window's alerts and the renderer's messages both use them.
class CaptureErrorText final
{
public:
    // A device (or a filter on any source) that could not be used; empty for success.
    static juce::String forOpening (int resultCode, const NetworkInfo& info);
    // The same for a capture file, with the capture layer's reason.
    static juce::String forFile (int resultCode, const NetworkInfo& info, const juce::String& reason);

private:
    CaptureErrorText() = delete;
};
