#pragma once

// The Ethernet header with any VLAN tags (802.1Q, 802.1ad QinQ) stepped over to the EtherType
// of the payload. Reads only captured bytes.

#include <array>
#include <cstddef>
#include <cstdint>

#include "parser/FrameBytes.h"
#include "parser/PacketRecords.h"

// Tags beyond this many (QinQ uses two) leave the frame unknown: the text stays bounded.
constexpr int maximumVlanTags = 4;

struct LinkHeader
{
    uint16_t etherType = 0;  // of the payload; still a VLAN type when a tag was cut or too deep
    uint32_t payloadOffset = wire::ethernetHeaderLength;
    std::array<uint16_t, maximumVlanTags> vlanIds {};  // outermost first
    int vlanCount = 0;
    bool tagTruncated = false;
};

// Reads the header of a frame of at least 14 captured bytes.
LinkHeader readLinkHeader (const FrameBytes& frame) noexcept;
