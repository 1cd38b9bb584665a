#pragma once

// The four traffic classes and what every layer knows about each, in one table: the parser
// counts and samples by index, the engine starts each on its waveform, the views and pages
// label and colour it. Plain constants, no JUCE: colours are ARGB values.

#include <array>
#include <cstddef>
#include <cstdint>

// One small integer names a traffic class everywhere: counters, rates, sampling slots,
// colours, queue packet kinds. RARP is counted and routed as ARP.
enum ProtocolIndex : int
{
    arpProtocol = 0,
    tcpProtocol = 1,
    udpProtocol = 2,
    icmpProtocol = 3,
    numProtocols = 4
};

constexpr bool isProtocolIndex (int protocolIndex) noexcept
{
    return protocolIndex >= 0 && protocolIndex < numProtocols;
}

struct ProtocolFacts
{
    const char* name;         // its label: App page, circles, colour buttons, note outputs
    uint32_t defaultColour;   // ARGB; the animation's colour until the user picks another
    int defaultWaveform;      // voice type (audio/VoiceType.h): 0 triangle, 1 sine, 2 sawtooth, 3 square
    int waveformParameterId;  // the engine's parameter that holds its waveform (a voice type)
};

// By protocol index. Each protocol starts on the voice type of its own index.
inline constexpr std::array<ProtocolFacts, numProtocols> protocolTable { {
    { "ARP", 0xff800000, 0, 25 },   // maroon
    { "TCP", 0xff191970, 1, 26 },   // midnight blue
    { "UDP", 0xff006400, 2, 27 },   // dark green
    { "ICMP", 0xffffffff, 3, 28 },  // white
} };

// Label text by protocol index; empty for anything else.
constexpr const char* protocolLabel (int protocolIndex) noexcept
{
    return isProtocolIndex (protocolIndex) ? protocolTable[(size_t) protocolIndex].name : "";
}
