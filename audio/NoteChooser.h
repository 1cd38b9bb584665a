#pragma once

#include <juce_core/juce_core.h>

#include <array>

#include "parser/PacketRecords.h"

// Chooses the note of a packet. Every note is a degree of one eight-note scale drawn at
// random when the engine is built: ARP and RARP draw weighted degrees (requests low, RARP
// high, replies an octave up); the other protocols draw a degree at random and, once a
// warm-up of notes after each capture start has passed, sound one or two octaves lower for
// payloads that are large relative to the largest seen. Audio thread only, apart from reading
// the scale, which never changes after construction.
class NoteChooser final
{
public:
    static constexpr int scaleLength = 8;
    static constexpr int maximumPayloadLength = 65535;

    static constexpr std::array<int, numProtocols> warmUpLimit { 10, 20, 20, 5 };
    static constexpr std::array<int, scaleLength> arpDegreeWeights { 20, 20, 20, 17, 14, 11, 8, 5 };
    static constexpr std::array<int, scaleLength> rarpDegreeWeights { 5, 5, 5, 8, 11, 14, 17, 20 };

    explicit NoteChooser (juce::int64 randomSeed);

    // The note for a packet value: protocol 0 takes the ARP operation code, protocols 1-3 the
    // payload length (which also teaches the protocol its largest payload).
    int noteMap (int value, int protocol);

    // The octave shift (0, -12 or -24) of a payload of a protocol 1-3; counts the warm-up and
    // learns the largest payload.
    int payloadOctaveShift (int payloadLength, int protocol) noexcept;

    // Capture start: every protocol learns its payload lengths again, from a new warm-up.
    void restartLearning() noexcept;

    const juce::Array<int>& getScale() const noexcept { return scale; }
    int getMaxPayloadLength (int protocol) const noexcept { return maxPayloadLength[(size_t) protocol]; }
    int getWarmUpCount (int protocol) const noexcept { return warmUpCount[(size_t) protocol]; }

    // Note velocity 0-127 from an IPv4 time-to-live 0-255; -1 (no IP header) gives 127.
    static int velocityFromTtl (int ttl) noexcept;

private:
    juce::Array<int> constructRandomScale();
    int arpDegree (int operation);

    juce::Random random;
    juce::Array<int> scale;
    std::array<int, numProtocols> maxPayloadLength {};
    std::array<int, numProtocols> warmUpCount {};

    JUCE_DECLARE_NON_COPYABLE (NoteChooser)
};
