#pragma once

// Builds real Ethernet frames byte by byte for feeding the parser: IPv4 with TCP, UDP or
// ICMP, and ARP. Addresses are IPv4 in host order (10.0.0.1 is 0x0a000001); every
// multi-byte field is written big-endian as on the wire.

#include <pcap/pcap.h>

#include <array>
#include <cstdint>
#include <vector>

namespace frames
{
    using Bytes = std::vector<uint8_t>;
    using HardwareAddress = std::array<uint8_t, 6>;

    constexpr HardwareAddress defaultSource { 0x02, 0x00, 0x00, 0x00, 0x00, 0x01 };
    constexpr HardwareAddress defaultDestination { 0x02, 0x00, 0x00, 0x00, 0x00, 0x02 };
    constexpr HardwareAddress broadcastHardware { 0xff, 0xff, 0xff, 0xff, 0xff, 0xff };

    constexpr uint32_t ipv4 (int a, int b, int c, int d)
    {
        return ((uint32_t) a << 24) | ((uint32_t) b << 16) | ((uint32_t) c << 8) | (uint32_t) d;
    }

    inline void put16 (Bytes& bytes, uint32_t value)
    {
        bytes.push_back ((uint8_t) (value >> 8));
        bytes.push_back ((uint8_t) value);
    }

    inline void put32 (Bytes& bytes, uint32_t value)
    {
        put16 (bytes, value >> 16);
        put16 (bytes, value & 0xffff);
    }

    inline Bytes ethernet (uint16_t etherType, const Bytes& body,
                           HardwareAddress source = defaultSource,
                           HardwareAddress destination = defaultDestination)
    {
        Bytes frame;
        frame.reserve (14 + body.size());
        for (auto byte : destination)
            frame.push_back (byte);
        for (auto byte : source)
            frame.push_back (byte);
        put16 (frame, etherType);
        frame.insert (frame.end(), body.begin(), body.end());
        return frame;
    }

    // An IPv4 datagram (20-byte header, total length from the transport bytes) in a frame.
    inline Bytes ip (uint32_t source, uint32_t destination, uint8_t protocol, const Bytes& transport, uint8_t ttl = 64)
    {
        Bytes datagram { 0x45, 0x00 };
        put16 (datagram, (uint32_t) (20 + transport.size()));
        put32 (datagram, 0);  // identification, flags, fragment offset
        datagram.push_back (ttl);
        datagram.push_back (protocol);
        put16 (datagram, 0);  // checksum
        put32 (datagram, source);
        put32 (datagram, destination);
        datagram.insert (datagram.end(), transport.begin(), transport.end());
        return ethernet (0x0800, datagram);
    }

    inline Bytes tcp (uint32_t source, uint32_t destination, uint16_t sourcePort, uint16_t destinationPort,
                      uint8_t flags, int payloadBytes = 0, uint8_t ttl = 64)
    {
        Bytes segment;
        put16 (segment, sourcePort);
        put16 (segment, destinationPort);
        put32 (segment, 1);      // sequence
        put32 (segment, 0);      // acknowledgement
        segment.push_back (0x50);  // 20-byte header
        segment.push_back (flags);
        put16 (segment, 0xffff); // window
        put32 (segment, 0);      // checksum, urgent pointer
        segment.resize (segment.size() + (size_t) payloadBytes, 'x');
        return ip (source, destination, 6, segment, ttl);
    }

    inline Bytes udp (uint32_t source, uint32_t destination, uint16_t sourcePort, uint16_t destinationPort,
                      int payloadBytes = 0, uint8_t ttl = 64)
    {
        Bytes datagram;
        put16 (datagram, sourcePort);
        put16 (datagram, destinationPort);
        put16 (datagram, (uint32_t) (8 + payloadBytes));
        put16 (datagram, 0);
        datagram.resize (datagram.size() + (size_t) payloadBytes, 'u');
        return ip (source, destination, 17, datagram, ttl);
    }

    inline Bytes icmp (uint32_t source, uint32_t destination, uint8_t type, uint8_t code = 0, int payloadBytes = 0)
    {
        Bytes message { type, code };
        put16 (message, 0);
        put32 (message, 0);
        message.resize (message.size() + (size_t) payloadBytes, 'i');
        return ip (source, destination, 1, message);
    }

    inline Bytes arp (uint16_t operation, uint32_t senderAddress, uint32_t targetAddress,
                      HardwareAddress sender = defaultSource, HardwareAddress target = {})
    {
        Bytes packet;
        put16 (packet, 1);       // Ethernet
        put16 (packet, 0x0800);  // IPv4
        packet.push_back (6);
        packet.push_back (4);
        put16 (packet, operation);
        for (auto byte : sender)
            packet.push_back (byte);
        put32 (packet, senderAddress);
        for (auto byte : target)
            packet.push_back (byte);
        put32 (packet, targetAddress);
        return ethernet (0x0806, packet, sender, broadcastHardware);
    }

    // The capture header libpcap would give for the whole frame.
    inline pcap_pkthdr header (const Bytes& frame)
    {
        pcap_pkthdr h {};
        h.caplen = (bpf_u_int32) frame.size();
        h.len = (bpf_u_int32) frame.size();
        return h;
    }
}
