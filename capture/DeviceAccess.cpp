/*
 * Checks whether capture is allowed at all by opening listed devices one by one until one
 * succeeds.
 */
#include "capture/DeviceAccess.h"

#include "capture/CaptureHandle.h"

bool canOpenAnyCaptureDevice (const juce::StringArray& deviceNames)
{
    for (const auto& name : deviceNames)
    {
        NetworkInfo unused;
        if (CaptureHandle::openDevice (name.toRawUTF8(), "", false, unused).handle != nullptr)
            return true;
    }
    // An empty list yields false without trying anything.
    return false;
}
