/*
 * Builds the notice text: the capture layer's reason in parentheses when there is one, the
 * capability command with the running executable's full path, and the alternatives of running as
 * root, playing the bundled demo or opening a file.
 */
#include "pages/CaptureRightsNotice.h"

juce::String CaptureRightsNotice::message (const juce::String& reason, const juce::File& executable)
{
    juce::String text;
    // An empty reason adds nothing, not even empty parentheses.
    text << "Quorbel could not open any network device, so it has no traffic to play yet."
         << (reason.isNotEmpty() ? " (" + reason + ")" : juce::String()) << "\n\n"
         << "Listening to a network needs capture rights, which this user does not have. "
            "Give them to the program once with\n\n"
         << "    sudo setcap cap_net_raw,cap_net_admin=eip " << executable.getFullPathName() << "\n\n"
         << "and start it again, or run it as root.\n\n"
         << "Meanwhile you can hear and see the demo capture that comes with Quorbel, "
            "or open a capture file of your own on the Settings tab.";
    return text;
}
