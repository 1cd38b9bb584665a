#pragma once

// Builds Ethernet frames byte by byte for decoder tests: IPv4 with TCP, UDP or ICMP, ARP
// and RARP. Every header field a test may want to break (header lengths, the IP total
// length) can be set to a lying value; by default the lengths are right.

#include <pcap/pcap.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace frames
{
using Bytes = std::vector<uint8_t>;
using HardwareAddress = std::array<uint8_t, 6>;

inline constexpr uint32_t ipv4 (uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return ((uint32_t) a << 24) | ((uint32_t) b << 16) | ((uint32_t) c << 8) | d;
}

inline void put16 (Bytes& bytes, size_t at, uint16_t value)
{
    bytes[at] = (uint8_t) (value >> 8);
    bytes[at + 1] = (uint8_t) value;
}

inline void put32 (Bytes& bytes, size_t at, uint32_t value)
{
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
    for (size_t i = 0; i < count; ++i)
        bytes[i] = (uint8_t) (first + i);
    return bytes;
}

inline Bytes ethernet (const HardwareAddress& destination, const HardwareAddress& source,
                       uint16_t etherType, const Bytes& payload)
{
    Bytes frame (14);
    std::copy (destination.begin(), destination.end(), frame.begin());
    std::copy (source.begin(), source.end(), frame.begin() + 6);
    put16 (frame, 12, etherType);
    return frame + payload;
}

struct IPv4Header
{
    uint32_t source = 0;
    uint32_t destination = 0;
    uint8_t protocol = 6;
    uint8_t ttl = 64;
    int headerWords = 5;      // 20 bytes; more adds zeroed options
    int totalLength = -1;     // -1: the real length
};

inline Bytes ipv4Packet (const IPv4Header& h, const Bytes& transport)
{
    const size_t headerBytes = (size_t) (h.headerWords >= 5 ? h.headerWords * 4 : 20);
    Bytes packet (headerBytes);
    packet[0] = (uint8_t) (0x40 | (h.headerWords & 0x0f));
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
    put16 (header, 4, (uint16_t) (8 + payload.size()));
    return header + payload;
}

inline Bytes icmpMessage (uint8_t type, uint8_t code, const Bytes& payload = {})
{
    Bytes header (8);
    header[0] = type;
    header[1] = code;
    return header + payload;
}

struct ArpFields
{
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
    bytes.resize (std::min (bytes.size(), length));
    return bytes;
}
// Whole frames in one call, for tests that feed the parser rather than probe the decoder.
constexpr HardwareAddress defaultSource { 0x02, 0x00, 0x00, 0x00, 0x00, 0x01 };
constexpr HardwareAddress defaultDestination { 0x02, 0x00, 0x00, 0x00, 0x00, 0x02 };
constexpr HardwareAddress broadcastHardware { 0xff, 0xff, 0xff, 0xff, 0xff, 0xff };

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
    return ip (source, destination, 6, tcpSegment (sourcePort, destinationPort, flags, Bytes ((size_t) payloadBytes, 'x')), ttl);
}

inline Bytes udp (uint32_t source, uint32_t destination, uint16_t sourcePort, uint16_t destinationPort,
                  int payloadBytes = 0, uint8_t ttl = 64)
{
    return ip (source, destination, 17, udpDatagram (sourcePort, destinationPort, Bytes ((size_t) payloadBytes, 'u')), ttl);
}

inline Bytes icmp (uint32_t source, uint32_t destination, uint8_t type, uint8_t code = 0, int payloadBytes = 0)
{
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
    return ethernet (broadcastHardware, sender, 0x0806, arpPacket (f));
}

// The capture header libpcap would give for the whole frame.
inline pcap_pkthdr header (const Bytes& frame)
{
    pcap_pkthdr h {};
    h.caplen = (bpf_u_int32) frame.size();
    h.len = (bpf_u_int32) frame.size();
    return h;
}
} // namespace frames
