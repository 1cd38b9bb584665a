/*
 * Builds Ethernet frames as plain byte vectors by nesting layers, with each builder returning its
 * own header followed by the bytes handed to it. A frame is therefore written inside out: the
 * transport first, then the IP packet, then the Ethernet or VLAN wrapper. Multi-byte fields are
 * written big-endian through put16 and put32, and IPv4 addresses are passed as host-order
 * integers. Fields that are not set stay zero, including every checksum. The short helpers near
 * the end cover the common cases with fixed hardware addresses, and header gives the libpcap
 * header for a whole frame.
 */
#pragma once

// Builds Ethernet frames byte by byte for decoder tests: IPv4 and IPv6 with TCP, UDP, ICMP
// or ICMPv6, ARP and RARP, VLAN tags. Every header field a test may want to break (header lengths, the IP total
// length) can be set to a lying value; by default the lengths are right.

#include <pcap/pcap.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace frames
{
    using Bytes = std::vector<uint8_t>;
    using HardwareAddress = std::array<uint8_t, 6>;

    // Packs the octets first-highest: ipv4 (10, 0, 0, 1) gives 0x0a000001, which put32 writes back
    // as 0a 00 00 01.
    inline constexpr uint32_t ipv4 (uint8_t a, uint8_t b, uint8_t c, uint8_t d)
    {
        return ((uint32_t) a << 24) | ((uint32_t) b << 16) | ((uint32_t) c << 8) | d;
    }

    // Writes value big-endian at the given offset: put16 (b, 12, 0x0800) stores 0x08 then 0x00.
    // The vector must already hold at + 2 bytes, because operator[] neither checks bounds nor
    // resizes.
    inline void put16 (Bytes& bytes, size_t at, uint16_t value)
    {
        bytes[at] = (uint8_t) (value >> 8);
        bytes[at + 1] = (uint8_t) value;
    }

    inline void put32 (Bytes& bytes, size_t at, uint32_t value)
    {
        // The high half goes first, so the four bytes land in network order.
        put16 (bytes, at, (uint16_t) (value >> 16));
        put16 (bytes, at + 2, (uint16_t) value);
    }

    inline Bytes operator+ (Bytes first, const Bytes& second)
    {
        first.insert (first.end(), second.begin(), second.end());
        return first;
    }

    inline Bytes text (const std::string& s) { return Bytes (s.begin(), s.end()); }

    // count bytes counting up from first (wrapping), so a dump shows where each byte came from.
    inline Bytes sequence (size_t count, uint8_t first = 0)
    {
        Bytes bytes (count);
        // The addition wraps through the uint8_t cast: sequence (3, 254) gives fe ff 00.
        for (size_t i = 0; i < count; ++i)
            bytes[i] = (uint8_t) (first + i);
        return bytes;
    }

    inline Bytes ethernet (const HardwareAddress& destination, const HardwareAddress& source,
                           uint16_t etherType, const Bytes& payload)
    {
        // Fourteen bytes: the destination at 0, the source at 6 and the EtherType at 12, followed
        // by the payload.
        Bytes frame (14);
        std::copy (destination.begin(), destination.end(), frame.begin());
        std::copy (source.begin(), source.end(), frame.begin() + 6);
        put16 (frame, 12, etherType);
        return frame + payload;
    }

    // VLAN tags (tag type, VLAN id) put in front of the payload's EtherType, outermost first.
    inline Bytes vlanTagged (const HardwareAddress& destination, const HardwareAddress& source,
                             std::initializer_list<std::pair<uint16_t, uint16_t>> tags,
                             uint16_t etherType, const Bytes& payload)
    {
        // The header is 12 bytes, plus 4 per tag, plus 2; with two tags the payload's EtherType
        // sits at offset 20 and the payload starts at 22.
        Bytes frame (12);
        std::copy (destination.begin(), destination.end(), frame.begin());
        std::copy (source.begin(), source.end(), frame.begin() + 6);
        for (const auto& [tagType, vlanId] : tags)
        {
            Bytes tag (4);
            put16 (tag, 0, tagType);
            // The VLAN id fills the whole 16-bit tag control field, so any priority or drop bits
            // come only from the high bits the caller passes.
            put16 (tag, 2, vlanId);
            frame = frame + tag;
        }
        Bytes type (2);
        put16 (type, 0, etherType);
        return frame + type + payload;
    }

    using IPv6Address = std::array<uint8_t, 16>;

    // fd00::n with the last two bytes n.
    inline IPv6Address fd00 (uint16_t n)
    {
        // All other bytes stay zero, so fd00 (0x0102) is fd00::102.
        IPv6Address address {};
        address[0] = 0xfd;
        address[14] = (uint8_t) (n >> 8);
        address[15] = (uint8_t) n;
        return address;
    }

    struct IPv6Header
    {
        IPv6Address source {};
        IPv6Address destination {};
        uint8_t nextHeader = 6;
        uint8_t hopLimit = 64;
        int payloadLength = -1;  // -1: the real length
    };

    // after: extension headers and the transport, as they follow the fixed header.
    inline Bytes ipv6Packet (const IPv6Header& h, const Bytes& after)
    {
        Bytes packet (40);
        // Version 6 goes in the high nibble; the traffic class and flow label stay zero.
        packet[0] = 0x60;
        // The payload length covers everything after the 40-byte fixed header, extension headers
        // included, unless a lying value is set.
        put16 (packet, 4, (uint16_t) (h.payloadLength >= 0 ? h.payloadLength : (int) after.size()));
        packet[6] = h.nextHeader;
        packet[7] = h.hopLimit;
        std::copy (h.source.begin(), h.source.end(), packet.begin() + 8);
        std::copy (h.destination.begin(), h.destination.end(), packet.begin() + 24);
        return packet + after;
    }

    // Hop-by-hop, routing or destination options header of 8 * (1 + extraUnits) bytes.
    inline Bytes optionsHeader (uint8_t nextHeader, uint8_t extraUnits = 0)
    {
        // The length byte counts the 8-byte units after the first one, so extraUnits 2 gives 24
        // bytes. The bytes after the first two stay zero.
        Bytes header ((size_t) (8 * (1 + extraUnits)));
        header[0] = nextHeader;
        header[1] = extraUnits;
        return header;
    }

    inline Bytes fragmentHeader (uint8_t nextHeader, uint16_t fragmentOffset, bool more)
    {
        Bytes header (8);
        header[0] = nextHeader;
        // The offset is given in bytes, and the mask clears its low three bits, so 1500 becomes
        // 1496. The more-fragments flag takes bit 0 of the same field.
        put16 (header, 2, (uint16_t) ((fragmentOffset & 0xfff8) | (more ? 1 : 0)));
        // The identification is a fixed value, the same in every fragment header built here.
        put32 (header, 4, 0x12345678);
        return header;
    }

    // Neighbour solicitation (135) or advertisement (136) for target, with an optional
    // link-layer address option (1 source, 2 target).
    inline Bytes neighborMessage (uint8_t type, const IPv6Address& target, uint8_t optionType = 0,
                                  const HardwareAddress& linkAddress = {})
    {
        // The message is 24 bytes: the type, a zero code and checksum, four zero flag or reserved
        // bytes, and then the 16-byte target at offset 8.
        Bytes message (24);
        message[0] = type;
        std::copy (target.begin(), target.end(), message.begin() + 8);
        if (optionType != 0)
        {
            Bytes option (8);
            option[0] = optionType;
            // The option length is in 8-byte units, and one unit holds the type, the length and
            // the six-byte hardware address.
            option[1] = 1;
            std::copy (linkAddress.begin(), linkAddress.end(), option.begin() + 2);
            message = message + option;
        }
        return message;
    }

    struct IPv4Header
    {
        uint32_t source = 0;
        uint32_t destination = 0;
        uint8_t protocol = 6;
        uint8_t ttl = 64;
        int headerWords = 5;   // 20 bytes; more adds zeroed options
        int totalLength = -1;  // -1: the real length
    };

    inline Bytes ipv4Packet (const IPv4Header& h, const Bytes& transport)
    {
        // A header length below 5 still reserves 20 bytes, but the lying value is written into the
        // header length nibble, so a decoder sees a header shorter than the bytes present.
        const size_t headerBytes = (size_t) (h.headerWords >= 5 ? h.headerWords * 4 : 20);
        Bytes packet (headerBytes);
        packet[0] = (uint8_t) (0x40 | (h.headerWords & 0x0f));
        // By default the total length is the header plus the transport: 20 plus an 8-byte UDP
        // header carrying 4 payload bytes gives 32.
        put16 (packet, 2, (uint16_t) (h.totalLength >= 0 ? h.totalLength : (int) (headerBytes + transport.size())));
        packet[8] = h.ttl;
        packet[9] = h.protocol;
        put32 (packet, 12, h.source);
        put32 (packet, 16, h.destination);
        return packet + transport;
    }

    inline Bytes tcpSegment (uint16_t sourcePort, uint16_t destinationPort, uint8_t flags,
                             const Bytes& payload = {}, int dataOffsetWords = 5)
    {
        // As with IPv4, a data offset below 5 still reserves 20 bytes but is written as given into
        // the high nibble of byte 12. The flags go in byte 13, and the sequence, acknowledgement
        // and window fields stay zero.
        Bytes header ((size_t) (dataOffsetWords >= 5 ? dataOffsetWords * 4 : 20));
        put16 (header, 0, sourcePort);
        put16 (header, 2, destinationPort);
        header[12] = (uint8_t) (dataOffsetWords << 4);
        header[13] = flags;
        return header + payload;
    }

    inline Bytes udpDatagram (uint16_t sourcePort, uint16_t destinationPort, const Bytes& payload = {})
    {
        Bytes header (8);
        put16 (header, 0, sourcePort);
        put16 (header, 2, destinationPort);
        // The UDP length is always the true one, 8 plus the payload, and no parameter makes it
        // lie.
        put16 (header, 4, (uint16_t) (8 + payload.size()));
        return header + payload;
    }

    inline Bytes icmpMessage (uint8_t type, uint8_t code, const Bytes& payload = {})
    {
        // The type and code are followed by a zero checksum and four zero bytes, and then the
        // payload.
        Bytes header (8);
        header[0] = type;
        header[1] = code;
        return header + payload;
    }

    struct ArpFields
    {
        // The defaults describe a request for IPv4 over Ethernet: hardware type 1, protocol 0x0800
        // and operation 1.
        uint16_t hardwareType = 1;
        uint16_t protocolType = 0x0800;
        uint16_t operation = 1;
        HardwareAddress senderHardware {};
        uint32_t senderAddress = 0;
        HardwareAddress targetHardware {};
        uint32_t targetAddress = 0;
    };

    inline Bytes arpPacket (const ArpFields& f)
    {
        Bytes packet (28);
        put16 (packet, 0, f.hardwareType);
        put16 (packet, 2, f.protocolType);
        // The address lengths are fixed at 6 and 4 whatever the types say, so the addresses always
        // sit at offsets 8, 14, 18 and 24.
        packet[4] = 6;
        packet[5] = 4;
        put16 (packet, 6, f.operation);
        std::copy (f.senderHardware.begin(), f.senderHardware.end(), packet.begin() + 8);
        put32 (packet, 14, f.senderAddress);
        std::copy (f.targetHardware.begin(), f.targetHardware.end(), packet.begin() + 18);
        put32 (packet, 24, f.targetAddress);
        return packet;
    }

    inline Bytes truncated (Bytes bytes, size_t length)
    {
        // Cuts the bytes to length, or leaves them unchanged when length is past the end.
        bytes.resize (std::min (bytes.size(), length));
        return bytes;
    }
    // Whole frames in one call, for tests that feed the parser rather than probe the decoder.
    constexpr HardwareAddress defaultSource { 0x02, 0x00, 0x00, 0x00, 0x00, 0x01 };
    // Both defaults have the locally administered bit set in their first byte.
    constexpr HardwareAddress defaultDestination { 0x02, 0x00, 0x00, 0x00, 0x00, 0x02 };
    constexpr HardwareAddress broadcastHardware { 0xff, 0xff, 0xff, 0xff, 0xff, 0xff };

    // Wraps the IPv4 packet from the default source to the default destination under EtherType
    // 0x0800, with correct header and total lengths.
    inline Bytes ip (uint32_t source, uint32_t destination, uint8_t protocol, const Bytes& transport, uint8_t ttl = 64)
    {
        IPv4Header h;
        h.source = source;
        h.destination = destination;
        h.protocol = protocol;
        h.ttl = ttl;
        return ethernet (defaultDestination, defaultSource, 0x0800, ipv4Packet (h, transport));
    }

    inline Bytes tcp (uint32_t source, uint32_t destination, uint16_t sourcePort, uint16_t destinationPort,
                      uint8_t flags, int payloadBytes = 0, uint8_t ttl = 64)
    {
        // Payload bytes are filled with 'x' here, 'u' for UDP and 'i' for ICMP, so that a dump
        // shows which builder produced them.
        return ip (source, destination, 6, tcpSegment (sourcePort, destinationPort, flags, Bytes ((size_t) payloadBytes, 'x')), ttl);
    }

    inline Bytes udp (uint32_t source, uint32_t destination, uint16_t sourcePort, uint16_t destinationPort,
                      int payloadBytes = 0, uint8_t ttl = 64)
    {
        return ip (source, destination, 17, udpDatagram (sourcePort, destinationPort, Bytes ((size_t) payloadBytes, 'u')), ttl);
    }

    inline Bytes icmp (uint32_t source, uint32_t destination, uint8_t type, uint8_t code = 0, int payloadBytes = 0)
    {
        // There is no TTL parameter here, so ICMP frames always carry ip's default TTL of 64.
        return ip (source, destination, 1, icmpMessage (type, code, Bytes ((size_t) payloadBytes, 'i')));
    }

    inline Bytes arp (uint16_t operation, uint32_t senderAddress, uint32_t targetAddress,
                      HardwareAddress sender = defaultSource, HardwareAddress target = {})
    {
        ArpFields f;
        f.operation = operation;
        f.senderHardware = sender;
        f.senderAddress = senderAddress;
        f.targetHardware = target;
        f.targetAddress = targetAddress;
        // The frame goes to the broadcast address, and its Ethernet source is the same address as
        // the ARP sender hardware field.
        return ethernet (broadcastHardware, sender, 0x0806, arpPacket (f));
    }

    inline Bytes ip6 (const IPv6Address& source, const IPv6Address& destination, uint8_t nextHeader, const Bytes& after,
                      uint8_t hopLimit = 64)
    {
        // The brace list fills the source, destination, next header and hop limit in declaration
        // order, which leaves payloadLength at -1 for the true length.
        return ethernet (defaultDestination, defaultSource, 0x86dd, ipv6Packet ({ source, destination, nextHeader, hopLimit }, after));
    }

    inline Bytes tcp6 (const IPv6Address& source, const IPv6Address& destination, uint16_t sourcePort,
                       uint16_t destinationPort, uint8_t flags, int payloadBytes = 0)
    {
        return ip6 (source, destination, 6, tcpSegment (sourcePort, destinationPort, flags, Bytes ((size_t) payloadBytes, 'x')));
    }

    inline Bytes udp6 (const IPv6Address& source, const IPv6Address& destination, uint16_t sourcePort,
                       uint16_t destinationPort, int payloadBytes = 0)
    {
        return ip6 (source, destination, 17, udpDatagram (sourcePort, destinationPort, Bytes ((size_t) payloadBytes, 'u')));
    }

    // The capture header libpcap would give for the whole frame.
    inline pcap_pkthdr header (const Bytes& frame)
    {
        // The timestamp stays zero, and caplen equals len, as for a frame captured whole.
        pcap_pkthdr h {};
        h.caplen = (bpf_u_int32) frame.size();
        h.len = (bpf_u_int32) frame.size();
        return h;
    }
}  // namespace frames
