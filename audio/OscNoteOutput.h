#pragma once

#include <juce_osc/juce_osc.h>

#include "audio/NoteEvent.h"

// Sends the engine's note events as OSC messages over UDP to one host and port. The address
// space is documented in docs/osc.md. The host is resolved once, when the output is opened,
// so sending never waits for a name lookup. open() on the message thread; send() on the
// sender thread.
class OscNoteOutput final
{
public:
    OscNoteOutput() = default;

    // Resolves the host (an IPv4 address or name) and opens a socket towards it; on failure
    // returns false with the reason in error, and the output stays closed.
    bool open (const juce::String& host, int port, juce::String& error);

    // Sends the messages of one event; false when the socket refused it.
    bool send (const NoteEvent& event);

    // The address and port messages go to, once open.
    juce::String getTargetAddress() const { return targetAddress; }
    int getTargetPort() const noexcept { return targetPort; }

    static constexpr int lowestPort = 1;
    static constexpr int highestPort = 65535;

    // A port typed by the user: the number, or -1 when the text is not a port.
    static int parsePort (const juce::String& text);

private:
    juce::OSCSender sender;
    juce::String targetAddress;
    int targetPort = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscNoteOutput)
};
