#pragma once

#include <cstdint>
#include <type_traits>

// One decision of the engine, as other programs hear about it: a note starts or ends, a held
// connection note gets its vibrato rate, the rates change, a session starts or stops, a packet
// arrives. Written on the audio thread into the note-event ring, read by the sender thread.
//
// samplePosition is the engine's sample clock at the sample where the decision takes effect;
// seconds is the same position in seconds, so a receiver can order and place events without
// knowing the sample rate.
struct NoteEvent
{
    enum Kind : int32_t
    {
        noteOn,       // protocol, note, velocity (1-127), voiceType
        noteOff,      // protocol, note, voiceType
        vibrato,      // a held TCP note's vibrato rate: note, voiceType, value (Hz)
        modulation,   // the largest vibrato rate on a channel after a refresh: voiceType, value (Hz)
        allNotesOff,  // every sounding note is released
        rates,        // packets per second: rates[0] total, then ARP, TCP, UDP, ICMP
        sessionStart,
        sessionStop,
        packet  // protocol, size (payload bytes, -1 for ARP), ttl (-1 for ARP)
    };

    int32_t kind = noteOn;
    int32_t protocol = 0;  // protocol index
    int32_t note = 0;      // MIDI note number
    int32_t velocity = 0;
    int32_t voiceType = 0;  // waveform; the MIDI channel is voiceType + 1
    int32_t size = 0;
    int32_t ttl = 0;
    float value = 0.0f;
    float ratesPerSecond[5] {};
    int64_t samplePosition = 0;
    double seconds = 0.0;
};

static_assert (std::is_trivially_copyable_v<NoteEvent>);
