#pragma once

// Plain value records that carry traffic facts from the capture thread through the parser
// to the audio engine and the views. Every record here is a fixed-size value with no
// pointers: it is copied by value across every interface and into the lock-free queues.

#include <cstdint>
#include <type_traits>

#include "parser/ProtocolTable.h"

// The features of one decoded packet. The decoder starts with every field zero.
struct PacketData
{
    int32_t protocol = 0;            // protocol index; -1 marks an empty pending-graphics slot
    int32_t ttl = 0;                 // IPv4 time-to-live 0-255; -1 for ARP and RARP
    int32_t payloadLength = 0;       // from the IPv4 total length; -1 for ARP/RARP; may be negative
    int32_t arpOperation = 0;        // host order, Ethernet/IPv4 ARP and RARP only
    int32_t connectionId = 0;        // tracked TCP connection id; read only when a flag below is set
    bool connectionOpened = false;   // this packet completed the handshake
    bool connectionClosed = false;   // this packet (or a time-out) closed the connection
    bool connectionTraffic = false;  // a packet without FIN on an established connection
};

// Smoothed packets-per-second figures, computed every 200 ms.
struct PPSData
{
    float total = 0.0f;
    float arp = 0.0f;
    float tcp = 0.0f;
    float udp = 0.0f;
    float icmp = 0.0f;
};

// One entry of the audio engine's packet queue.
//   dataType 0-3: packet of that protocol (valueKind 2)
//   dataType 4-8: total, ARP, TCP, UDP, ICMP packets per second (valueKind 1)
//   dataType 9:   distinct address pairs in the last second (valueKind 0)
struct DataToBeMapped
{
    enum DataType : int32_t
    {
        arpPacket = 0,
        tcpPacket = 1,
        udpPacket = 2,
        icmpPacket = 3,
        totalRate = 4,
        arpRate = 5,
        tcpRate = 6,
        udpRate = 7,
        icmpRate = 8,
        addressPairs = 9
    };
    enum ValueKind : int32_t
    {
        intKind = 0,
        floatKind = 1,
        packetKind = 2
    };

    int32_t dataType = 0;
    int32_t valueKind = 0;
    union
    {
        int32_t intValue;
        float floatValue;
        PacketData packet;
    };

    DataToBeMapped() noexcept : packet() {}

    static DataToBeMapped forPacket (int protocolIndex, const PacketData& p) noexcept
    {
        DataToBeMapped d;
        d.dataType = protocolIndex;
        d.valueKind = packetKind;
        d.packet = p;
        return d;
    }

    static DataToBeMapped forRate (int type, float rate) noexcept
    {
        DataToBeMapped d;
        d.dataType = type;
        d.valueKind = floatKind;
        d.floatValue = rate;
        return d;
    }

    static DataToBeMapped forPairCount (int count) noexcept
    {
        DataToBeMapped d;
        d.dataType = addressPairs;
        d.valueKind = intKind;
        d.intValue = count;
        return d;
    }
};

static_assert (std::is_trivially_copyable_v<PacketData>);
static_assert (std::is_trivially_copyable_v<PPSData>);
static_assert (std::is_trivially_copyable_v<DataToBeMapped>);

// Wire layouts read by the decoder. Multi-byte fields are big-endian on the wire.
namespace wire
{
    constexpr int ethernetHeaderLength = 14;
    constexpr int minimumIpHeaderLength = 20;
    constexpr int minimumTcpHeaderLength = 20;
    constexpr int udpHeaderLength = 8;
    constexpr int icmpHeaderLength = 8;
    constexpr int arpPacketLength = 28;
    constexpr int snapshotLength = 1518;

    constexpr uint16_t etherTypeIPv4 = 0x0800;
    constexpr uint16_t etherTypeARP = 0x0806;
    constexpr uint16_t etherTypeRARP = 0x8035;
    constexpr uint16_t etherTypeIPv6 = 0x86dd;

    // VLAN tags: 4 bytes (tag control with the 12-bit VLAN id, then the next EtherType)
    // between the source address and the EtherType of the payload.
    constexpr uint16_t etherTypeVLAN = 0x8100;            // 802.1Q customer tag
    constexpr uint16_t etherTypeServiceVLAN = 0x88a8;     // 802.1ad (QinQ) service tag
    constexpr uint16_t etherTypeOldServiceVLAN = 0x9100;  // QinQ before 802.1ad
    constexpr int vlanTagLength = 4;

    constexpr int ipv6HeaderLength = 40;
    constexpr uint8_t ipv6HopByHop = 0;
    constexpr uint8_t ipv6Routing = 43;
    constexpr uint8_t ipv6Fragment = 44;
    constexpr uint8_t ipv6DestinationOptions = 60;
    constexpr int ipv6FragmentHeaderLength = 8;
    constexpr uint8_t ipProtocolICMPv6 = 58;
    constexpr uint8_t icmpv6NeighborSolicitation = 135;
    constexpr uint8_t icmpv6NeighborAdvertisement = 136;
    constexpr int neighborMessageLength = 24;  // ICMPv6 header and target address

    constexpr uint8_t ipProtocolICMP = 1;
    constexpr uint8_t ipProtocolTCP = 6;
    constexpr uint8_t ipProtocolUDP = 17;

    constexpr uint8_t tcpFIN = 0x01;
    constexpr uint8_t tcpSYN = 0x02;
    constexpr uint8_t tcpACK = 0x10;
}
