/*
 * Turns each note event into MIDI messages, hands each one to the caller's send function stamped
 * with the event's time, and keeps a sounding table per channel and note so that note-offs go out
 * only for notes that are on.
 */
#include "audio/MidiNoteMapper.h"

#include <cmath>

namespace
{
    juce::MidiMessage stamped (juce::MidiMessage message, double seconds)
    {
        message.setTimeStamp (seconds);
        return message;
    }
}

void MidiNoteMapper::map (const NoteEvent& event, const Output& send)
{
    const int channel = channelFor (event.voiceType);
    const int note = juce::jlimit (0, 127, event.note);
    // channelFor gives 1-16, so channel - 1 indexes the 16 rows, and the reference lets each case
    // update the table in place.
    auto& isSounding = sounding[(size_t) channel - 1][(size_t) note];

    switch (event.kind)
    {
        case NoteEvent::noteOn:
            if (isSounding)
                send (stamped (juce::MidiMessage::noteOff (channel, note), event.seconds));
            // A velocity of 0 would read as a note-off.
            send (stamped (juce::MidiMessage::noteOn (channel, note, (juce::uint8) juce::jlimit (1, 127, event.velocity)),
                           event.seconds));
            isSounding = true;
            break;

        case NoteEvent::noteOff:
            if (isSounding)
                send (stamped (juce::MidiMessage::noteOff (channel, note), event.seconds));
            isSounding = false;
            break;

        case NoteEvent::modulation:
        {
            // The rate is divided by 15 Hz and clamped to 0-1 before scaling: 6 Hz gives 0.4 * 127
            // = 50.8, sent as 51, and 20 Hz gives 127.
            const auto value = (int) std::lround (juce::jlimit (0.0f, 1.0f, event.value / fullModulationHz) * 127.0f);
            send (stamped (juce::MidiMessage::controllerEvent (channel, 1, value), event.seconds));
            break;
        }

        case NoteEvent::allNotesOff:
        case NoteEvent::sessionStop:
            endAll (event.seconds, send);
            break;

        default:
            break;
    }
}

void MidiNoteMapper::endAll (double seconds, const Output& send)
{
    // std::exchange clears each flag as its note-off is sent, so a second call in a row sends
    // nothing.
    for (int c = 0; c < (int) sounding.size(); ++c)
        for (int n = 0; n < 128; ++n)
            if (std::exchange (sounding[(size_t) c][(size_t) n], false))
                send (stamped (juce::MidiMessage::noteOff (c + 1, n), seconds));
}
