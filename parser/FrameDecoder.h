#pragma once

// Decodes one captured Ethernet frame into its packet text and its PacketData record.
// Pure code over plain bytes: no JUCE, no threads, no timers, so it can be tested and fuzzed
// directly. Nothing is ever read past the captured length.

#include <array>
#include <cstdint>
#include <vector>

#include "parser/IpAddress.h"
#include "parser/PacketRecords.h"
#include "parser/PacketText.h"
#include "parser/PortNameTable.h"

// Facts about this machine and the port-name tables; read-only while frames are decoded.
struct DecoderContext
{
    std::vector<uint32_t> localAddresses;                     // IPv4, host order (10.0.0.1 is 0x0a000001)
    std::vector<std::array<uint8_t, 16>> localIPv6Addresses;  // network order
    std::vector<std::array<uint8_t, 6>> localHardwareAddresses;
    const PortNameTable* tcpPorts = nullptr;  // null: no names
    const PortNameTable* udpPorts = nullptr;
};

// What the rest of the parser must do with a decoded frame.
struct DecodeResult
{
    PacketData data;           // the record as the layers filled it (connection fields zero)
    int countedProtocol = -1;  // protocol whose counter this frame increments, or -1
    bool routed = false;       // the record goes on to routing
    bool postText = false;     // ARP/RARP/IPv4/IPv6 frame: its text goes to the text view when showing

    bool hasAddresses = false;  // IP with a valid header: record the pair in the address books
    IpAddress sourceAddress;
    IpAddress destinationAddress;

    bool isTcpSegment = false;  // routed TCP: consult the connection tracker with these
    uint16_t sourcePort = 0;
    uint16_t destinationPort = 0;
    uint8_t tcpFlags = 0;

    uint32_t readsPastEnd = 0;  // reads tried beyond the captured bytes: 0 unless a length check is missing
};

class FrameDecoder final
{
public:
    explicit FrameDecoder (const DecoderContext& context);

    // Appends the whole packet text (starting with packetNumber and ". ") to text, which the
    // caller has cleared, and fills result (which the caller has default-constructed).
    void decode (int64_t packetNumber, const uint8_t* frame, uint32_t capturedLength,
                 PacketText& text, DecodeResult& result) const;

private:
    const DecoderContext& context;
};
