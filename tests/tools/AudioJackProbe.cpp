// Drives the real engine on the default output device for the end-to-end check: builds the
// engine (which opens the device), reports the device and the note it is about to hold, queues
// the handshake of a TCP connection (a held, quiet sine note), keeps it for a while, closes the
// connection and quits.
//
//   quorbel-audio-probe [--seed N] [--hold SECONDS]
//
// Prints key=value lines: device_type, device_name, sample_rate, output_channels, note,
// frequency, then "holding" once the note is queued and "done" at the end. Exits 2 when no
// output device opened.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

#include "audio/Audio.h"

namespace
{
    PacketData handshake (int connectionId, bool closing)
    {
        PacketData packet;
        packet.protocol = tcpProtocol;
        packet.ttl = 255;
        packet.payloadLength = 0;
        packet.connectionId = connectionId;
        packet.connectionOpened = ! closing;
        packet.connectionClosed = closing;
        return packet;
    }

    void say (const juce::String& line)
    {
        std::printf ("%s\n", line.toRawUTF8());
        std::fflush (stdout);
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::int64 seed = 20240607;
    double holdSeconds = 6.0;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]), value (argv[i + 1]);
        if (option == "--seed")
            seed = value.getLargeIntValue();
        else if (option == "--hold")
            holdSeconds = value.getDoubleValue();
    }

    Audio audio (true, seed);

    auto* device = audio.deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
    {
        say ("error=no output device opened");
        return 2;
    }

    // The engine draws the same note from the same seed.
    NoteChooser twin (seed);
    const int note = twin.noteMap (0, tcpProtocol);

    say ("device_type=" + device->getTypeName());
    say ("device_name=" + device->getName());
    say ("sample_rate=" + juce::String (device->getCurrentSampleRate()));
    say ("output_channels=" + juce::String (device->getActiveOutputChannels().countNumberOfSetBits()));
    say ("note=" + juce::String (note));
    say ("frequency=" + juce::String (juce::MidiMessage::getMidiNoteInHertz (note), 3));

    constexpr int connectionId = 4242;
    audio.postPacketData (DataToBeMapped::forPacket (tcpProtocol, handshake (connectionId, false)));
    say ("holding");

    juce::Thread::sleep ((int) (holdSeconds * 1000.0));

    audio.postPacketData (DataToBeMapped::forPacket (tcpProtocol, handshake (connectionId, true)));
    juce::Thread::sleep (1000);
    say ("done");
    return 0;
}
