/*
 * Resolves a host to an IPv4 address, opens a UDP OSC sender towards it and turns each note event
 * into one message under a /quorbel/ address, with the event time in seconds as the last argument.
 */
#include "audio/OscNoteOutput.h"

#include "parser/PacketRecords.h"

#include <netdb.h>
#include <arpa/inet.h>
#include <sys/socket.h>

namespace
{
    // The first IPv4 address of a host name, or why there is none.
    bool resolveIPv4 (const juce::String& host, juce::String& address, juce::String& error)
    {
        addrinfo hints {};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;

        // Only IPv4 datagram results are requested, and only the first one is used.
        const int result = ::getaddrinfo (host.toRawUTF8(), nullptr, &hints, &found);
        if (result != 0 || found == nullptr)
        {
            error = "cannot resolve OSC host '" + host + "': " + juce::String (::gai_strerror (result));
            return false;
        }

        char text[INET_ADDRSTRLEN] {};
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*> (found->ai_addr);
        ::inet_ntop (AF_INET, &ipv4->sin_addr, text, sizeof (text));
        ::freeaddrinfo (found);
        address = text;
        return true;
    }

    juce::String protocolName (int protocol)
    {
        return protocolLabel (protocol);
    }
}

int OscNoteOutput::parsePort (const juce::String& text)
{
    const auto trimmed = text.trim();
    // At most five digits keeps getIntValue within int range; signs, inner spaces and other
    // characters give -1, and '70000' passes here but fails the range test.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789") || trimmed.length() > 5)
        return -1;

    const int port = trimmed.getIntValue();
    return (port >= lowestPort && port <= highestPort) ? port : -1;
}

bool OscNoteOutput::open (const juce::String& host, int port, juce::String& error)
{
    if (port < lowestPort || port > highestPort)
    {
        error = "OSC port " + juce::String (port) + " is out of range (1-65535)";
        return false;
    }

    if (host.trim().isEmpty())
    {
        error = "no OSC host given";
        return false;
    }

    juce::String address;
    // The target is recorded only after both the lookup and the connect succeed, so a failed open
    // leaves the earlier target values.
    if (! resolveIPv4 (host.trim(), address, error))
        return false;

    if (! sender.connect (address, port))
    {
        error = "cannot open a UDP socket for OSC to " + address + ":" + juce::String (port);
        return false;
    }

    targetAddress = address;
    targetPort = port;
    return true;
}

bool OscNoteOutput::send (const NoteEvent& event)
{
    const auto time = (float) event.seconds;

    switch (event.kind)
    {
        case NoteEvent::noteOn:
            return sender.send ("/quorbel/note", protocolName (event.protocol), (juce::int32) event.note,
                                (juce::int32) juce::jlimit (1, 127, event.velocity), (juce::int32) (event.voiceType + 1), time);
        case NoteEvent::noteOff:
            // A note-off uses the note-on address with velocity 0; note-ons are clamped to at
            // least 1, so the two stay distinct.
            return sender.send ("/quorbel/note", protocolName (event.protocol), (juce::int32) event.note,
                                (juce::int32) 0, (juce::int32) (event.voiceType + 1), time);
        case NoteEvent::vibrato:
            // The channel argument is voiceType + 1 as it stands, without the 1-16 clamp that the
            // MIDI mapper applies.
            return sender.send ("/quorbel/vibrato", (juce::int32) event.note, event.value,
                                (juce::int32) (event.voiceType + 1), time);
        case NoteEvent::allNotesOff:
            return sender.send ("/quorbel/alloff", time);
        case NoteEvent::rates:
            return sender.send ("/quorbel/rates", event.ratesPerSecond[0], event.ratesPerSecond[1], event.ratesPerSecond[2], event.ratesPerSecond[3],
                                event.ratesPerSecond[4], time);
        case NoteEvent::sessionStart:
            return sender.send ("/quorbel/session", juce::String ("start"), time);
        case NoteEvent::sessionStop:
            return sender.send ("/quorbel/session", juce::String ("stop"), time);
        case NoteEvent::packet:
            return sender.send ("/quorbel/packet", protocolName (event.protocol), (juce::int32) event.size,
                                (juce::int32) event.ttl, time);
        // Modulation and unknown kinds send nothing and report success, so they never count as
        // failed sends.
        case NoteEvent::modulation:
        default:
            return true;
    }
}
