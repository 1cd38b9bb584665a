#include "parser/FrameDecoder.h"

#include "parser/FrameBytes.h"

#include <algorithm>

// What the text says, and what happens, for a frame that is shorter than its headers claim.
// Every length is checked against the captured bytes before the bytes behind it are read.
//
//   fewer than 14 bytes            "Truncated Ethernet header: n of 14 bytes captured"; the
//                                  EtherType is unknown, so nothing is counted or posted.
//   IP header not all captured     "Truncated IP header: n of m bytes captured" (m is the header
//                                  length byte's claim, or 20 when not even that byte came);
//                                  no addresses, not counted, not routed, posted.
//   TCP header not all captured    "(TCP) Truncated TCP header: n of m bytes captured" (m is the
//                                  data offset's claim, or 20 before that byte); counted as TCP
//                                  like a bad TCP header length, not routed, not tracked.
//   ARP too short for its fields   "Truncated ARP packet: n of 28 bytes captured", after the two
//                                  type lines when those came; counted as ARP, not routed. An
//                                  ARP of another hardware or protocol type needs only its type
//                                  fields, as nothing else of it is read.
//   payload cut by the snapshot,   a real packet: counted and routed with payloadLength from the
//   or a lying total length        IP total length; the dump shows only the captured bytes and
//                                  ends with "Truncated payload: n of m bytes captured".
//
// UDP and ICMP headers shorter than 8 captured bytes keep their "Invalid ... header length"
// lines; their count of captured bytes after the IP header is never negative here, because
// a frame whose IP header is cut short stops before the transport layer.

namespace
{
static_assert (wire::udpHeaderLength == wire::icmpHeaderLength);

using HardwareAddress = std::array<uint8_t, 6>;

constexpr uint32_t broadcastAddress = 0xffffffffu;
constexpr int largestDumpedPayload = 499;
constexpr int dumpBytesPerLine = 16;

HardwareAddress hardwareAddressAt (const FrameBytes& bytes, uint32_t offset) noexcept
{
    HardwareAddress address {};
    if (auto* p = bytes.pointer (offset, 6))
        std::copy (p, p + 6, address.begin());
    return address;
}

bool isBroadcast (const HardwareAddress& address) noexcept
{
    return std::all_of (address.begin(), address.end(), [] (uint8_t b) { return b == 0xff; });
}

const char hexDigits[] = "0123456789abcdef";

void appendHardwareAddress (PacketText& text, const HardwareAddress& address) noexcept
{
    char out[17];
    for (int i = 0; i < 6; ++i)
    {
        out[i * 3] = hexDigits[address[(size_t) i] >> 4];
        out[i * 3 + 1] = hexDigits[address[(size_t) i] & 0x0f];
        if (i < 5)
            out[i * 3 + 2] = '-';
    }
    text.append (out, 17);
}

void appendIPv4Address (PacketText& text, uint32_t address) noexcept
{
    char out[15];
    int n = 0;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const unsigned part = (address >> shift) & 0xff;
        if (part >= 100)
            out[n++] = (char) ('0' + part / 100);
        if (part >= 10)
            out[n++] = (char) ('0' + part / 10 % 10);
        out[n++] = (char) ('0' + part % 10);
        if (shift > 0)
            out[n++] = '.';
    }
    text.append (out, n);
}

void appendTruncated (PacketText& text, const char* what, uint32_t captured, uint32_t needed) noexcept
{
    text.append ("Truncated ").append (what).append (": ").appendInt (captured)
        .append (" of ").appendInt (needed).append (" bytes captured").newLine();
}

// One dump line of 1 to 16 bytes at the given offset: the offset in five digits, the bytes in
// hex with an extra space after the eighth, padding so the characters always start in column
// 62, then the bytes as printable ASCII or '.'.
void appendHexAsciiLine (PacketText& text, const uint8_t* bytes, int count, int offset) noexcept
{
    char line[80];
    int n = 0;

    for (int divisor = 10000; divisor > 0; divisor /= 10)
        line[n++] = (char) ('0' + offset / divisor % 10);
    for (int i = 0; i < 4; ++i)
        line[n++] = ' ';

    for (int i = 0; i < count; ++i)
    {
        line[n++] = hexDigits[bytes[i] >> 4];
        line[n++] = hexDigits[bytes[i] & 0x0f];
        line[n++] = ' ';
        if (i == 7)
            line[n++] = ' ';
    }

    if (count < 8)
        line[n++] = ' ';
    for (int i = count; i < dumpBytesPerLine; ++i)
    {
        line[n++] = ' ';
        line[n++] = ' ';
        line[n++] = ' ';
    }
    for (int i = 0; i < 3; ++i)
        line[n++] = ' ';

    for (int i = 0; i < count; ++i)
        line[n++] = (bytes[i] >= 0x20 && bytes[i] <= 0x7e) ? (char) bytes[i] : '.';

    line[n++] = '\r';
    line[n++] = '\n';
    text.append (line, n);
}

void appendDump (PacketText& text, const uint8_t* bytes, int count) noexcept
{
    int offset = 0;
    while (count - offset > dumpBytesPerLine)
    {
        appendHexAsciiLine (text, bytes + offset, dumpBytesPerLine, offset);
        offset += dumpBytesPerLine;
    }
    if (count > offset)
        appendHexAsciiLine (text, bytes + offset, count - offset, offset);
}

// The payload lines shared by TCP and UDP; UDP's size line ends with a colon.
void appendPayload (PacketText& text, const FrameBytes& payload, int payloadLength, bool withColon) noexcept
{
    if (payloadLength == 0)
    {
        text.append ("No payload").newLine();
        return;
    }

    text.append ("Payload (").appendInt (payloadLength).append (withColon ? " bytes):" : " bytes)").newLine();

    if (payloadLength < 1 || payloadLength > largestDumpedPayload)
        return;

    const uint32_t captured = std::min (payload.size(), (uint32_t) payloadLength);
    if (captured > 0)
        appendDump (text, payload.pointer (0, captured), (int) captured);
    if (captured < (uint32_t) payloadLength)
        appendTruncated (text, "payload", captured, (uint32_t) payloadLength);
}

void appendPort (PacketText& text, uint16_t port, const PortNameTable* names) noexcept
{
    text.appendInt (port);
    if (names != nullptr)
        if (const std::string* name = names->find (port))
            text.append (" (").append (name->data(), (int) name->size()).append (")");
}

void appendPortLine (PacketText& text, uint16_t sourcePort, uint16_t destinationPort,
                     const PortNameTable* names) noexcept
{
    text.append (" Source port: ");
    appendPort (text, sourcePort, names);
    text.append (" destination: ");
    appendPort (text, destinationPort, names);
    text.newLine();
}

const char* icmpTypeText (uint8_t type) noexcept
{
    switch (type)
    {
        case 0:  return " Type: Echo Reply";
        case 3:  return " Type: Destination Unreachable";
        case 5:  return " Type: Redirect Message";
        case 8:  return " Type: Echo Request";
        case 9:  return " Type: Router Advertisement";
        case 10: return " Type: Router Solicitation";
        case 11: return " Type: Time Exceeded";
        default: return " Type: Other";
    }
}

// One frame's decoding state: the context, the output and the IPv4 facts the transport
// layers need.
struct Decoding
{
    const DecoderContext& context;
    PacketText& text;
    DecodeResult& result;
    int ipHeaderLength = 0;
    int ipTotalLength = 0;

    bool isLocal (const HardwareAddress& address) const noexcept
    {
        const auto& local = context.localHardwareAddresses;
        return std::find (local.begin(), local.end(), address) != local.end();
    }

    bool isLocal (uint32_t address) const noexcept
    {
        const auto& local = context.localAddresses;
        return std::find (local.begin(), local.end(), address) != local.end();
    }

    uint16_t ethernet (const FrameBytes& frame) noexcept
    {
        const auto destination = hardwareAddressAt (frame, 0);
        const auto source = hardwareAddressAt (frame, 6);
        const uint16_t etherType = frame.u16 (12);

        text.append ("Ethernet header source: ");
        if (isLocal (source))
            text.append ("SELF");
        else
            appendHardwareAddress (text, source);

        text.append (" destination: ");
        if (isLocal (destination))
            text.append ("SELF");
        else if (isBroadcast (destination))
            text.append ("BROADCAST");
        else
            appendHardwareAddress (text, destination);

        switch (etherType)
        {
            case wire::etherTypeIPv4: text.append (" (IP)"); break;
            case wire::etherTypeARP:  text.append (" (ARP)"); break;
            case wire::etherTypeRARP: text.append (" (RARP)"); break;
            default:                  text.append (" (UNKNOWN)"); break;
        }
        text.newLine();
        return etherType;
    }

    void arp (const FrameBytes& packet) noexcept
    {
        PacketData& data = result.data;
        data.ttl = -1;
        data.payloadLength = -1;

        // The two type fields decide how the rest is laid out; without them nothing is known.
        if (! packet.has (4))
        {
            appendTruncated (text, "ARP packet", packet.size(), wire::arpPacketLength);
            return;
        }

        const bool ethernetHardware = packet.u16 (0) == 1;
        const bool ipv4Protocol = packet.u16 (2) == wire::etherTypeIPv4;

        text.append ("Hardware type: ").append (ethernetHardware ? "Ethernet" : "Unknown").newLine();
        text.append ("Protocol: ").append (ipv4Protocol ? "IPv4" : "Unknown").newLine();

        if (ethernetHardware && ipv4Protocol)
        {
            if (! packet.has (wire::arpPacketLength))
            {
                appendTruncated (text, "ARP packet", packet.size(), wire::arpPacketLength);
                return;
            }

            const uint16_t operation = packet.u16 (6);
            const auto senderHardware = hardwareAddressAt (packet, 8);
            const uint32_t senderAddress = packet.u32 (14);
            const auto targetHardware = hardwareAddressAt (packet, 18);
            const uint32_t targetAddress = packet.u32 (24);
            data.arpOperation = operation;

            switch (operation)
            {
                case 1:
                    if (senderAddress == targetAddress && isBroadcast (targetHardware))
                    {
                        text.append ("Gratuitous ARP for ");
                        appendIPv4Address (text, senderAddress);
                        text.append (" (Request)").newLine();
                    }
                    else
                    {
                        text.append ("Who is ");
                        appendIPv4Address (text, targetAddress);
                        text.append ("? Tell ");
                        appendIPv4Address (text, senderAddress);
                        text.newLine();
                    }
                    break;

                case 2:
                    appendIPv4Address (text, senderAddress);
                    text.append (" is at ");
                    appendHardwareAddress (text, senderHardware);
                    text.newLine();
                    break;

                // The RARP lines are joined without a space after "Tell" and before "is at".
                case 3:
                    text.append ("Who is ");
                    appendHardwareAddress (text, senderHardware);
                    text.append ("? Tell");
                    appendHardwareAddress (text, senderHardware);
                    text.newLine();
                    break;

                case 4:
                    appendIPv4Address (text, targetAddress);
                    text.append ("is at ");
                    appendHardwareAddress (text, targetHardware);
                    text.newLine();
                    break;

                default:
                    break;
            }
        }

        result.routed = true;
    }

    void ipv4 (const FrameBytes& header) noexcept
    {
        if (! header.has (1))
        {
            appendTruncated (text, "IP header", 0, wire::minimumIpHeaderLength);
            return;
        }

        ipHeaderLength = (header.u8 (0) & 0x0f) * 4;
        if (ipHeaderLength < wire::minimumIpHeaderLength)
        {
            text.append ("Invalid IP header length: ").appendInt (ipHeaderLength).append (" bytes").newLine();
            return;
        }
        if (! header.has ((uint32_t) ipHeaderLength))
        {
            appendTruncated (text, "IP header", header.size(), (uint32_t) ipHeaderLength);
            return;
        }

        const uint32_t source = header.u32 (12);
        const uint32_t destination = header.u32 (16);

        text.append ("Source IP: ");
        if (isLocal (source))
            text.append ("SELF");
        else
            appendIPv4Address (text, source);

        text.append (" Destination: ");
        if (isLocal (destination))
            text.append ("SELF");
        else if (destination == broadcastAddress)
            text.append ("BROADCAST");
        else
            appendIPv4Address (text, destination);

        result.hasAddresses = true;
        result.sourceAddress = source;
        result.destinationAddress = destination;

        result.data.ttl = header.u8 (8);
        text.append (" TTL: ").appendInt (result.data.ttl).newLine();

        ipTotalLength = header.u16 (2);
        const FrameBytes transport = header.from ((uint32_t) ipHeaderLength);

        switch (header.u8 (9))
        {
            case wire::ipProtocolICMP: result.countedProtocol = icmpProtocol; icmp (transport); break;
            case wire::ipProtocolTCP:  result.countedProtocol = tcpProtocol;  tcp (transport);  break;
            case wire::ipProtocolUDP:  result.countedProtocol = udpProtocol;  udp (transport);  break;
            default: text.append ("Protocol unknown").newLine(); break;
        }
    }

    void tcp (const FrameBytes& header) noexcept
    {
        result.data.protocol = tcpProtocol;
        text.append ("(TCP)");

        // The data offset sits in byte 12; until that byte came the minimum header is assumed.
        int tcpHeaderLength = wire::minimumTcpHeaderLength;
        if (header.has (13))
        {
            tcpHeaderLength = (header.u8 (12) >> 4) * 4;
            if (tcpHeaderLength < wire::minimumTcpHeaderLength)
            {
                text.append ("Invalid TCP header length: ").appendInt (tcpHeaderLength).append (" bytes").newLine();
                return;
            }
        }
        if (! header.has ((uint32_t) tcpHeaderLength))
        {
            text.appendChar (' ');
            appendTruncated (text, "TCP header", header.size(), (uint32_t) tcpHeaderLength);
            return;
        }

        result.sourcePort = header.u16 (0);
        result.destinationPort = header.u16 (2);
        result.tcpFlags = header.u8 (13);
        result.isTcpSegment = true;
        appendPortLine (text, result.sourcePort, result.destinationPort, context.tcpPorts);

        result.data.payloadLength = ipTotalLength - (ipHeaderLength + tcpHeaderLength);
        appendPayload (text, header.from ((uint32_t) tcpHeaderLength), result.data.payloadLength, false);
        result.routed = true;
    }

    // UDP and ICMP open alike: the record's protocol, the tag, then their 8-byte header, or the
    // "Invalid ... header length" line with the count of bytes captured after the IP header.
    bool openEightByteHeader (int protocol, const char* tag, const char* invalidText, const FrameBytes& header) noexcept
    {
        result.data.protocol = protocol;
        text.append (tag);

        if (header.has (wire::udpHeaderLength))
            return true;

        text.append (invalidText).appendInt (header.size()).append (" bytes").newLine();
        return false;
    }

    void udp (const FrameBytes& header) noexcept
    {
        if (! openEightByteHeader (udpProtocol, "(UDP)", "Invalid UDP header length ", header))
            return;

        appendPortLine (text, header.u16 (0), header.u16 (2), context.udpPorts);

        result.data.payloadLength = ipTotalLength - ipHeaderLength - wire::udpHeaderLength;
        appendPayload (text, header.from (wire::udpHeaderLength), result.data.payloadLength, true);
        result.routed = true;
    }

    void icmp (const FrameBytes& header) noexcept
    {
        if (! openEightByteHeader (icmpProtocol, "(ICMP)", "Invalid ICMP header length ", header))
            return;

        text.append (icmpTypeText (header.u8 (0))).newLine();
        text.append ("Code: ").appendInt (header.u8 (1)).newLine();

        result.data.payloadLength = ipTotalLength - ipHeaderLength - wire::icmpHeaderLength;
        result.routed = true;
    }
};
} // namespace

FrameDecoder::FrameDecoder (const DecoderContext& decoderContext)
    : context (decoderContext)
{
}

void FrameDecoder::decode (int64_t packetNumber, const uint8_t* frame, uint32_t capturedLength,
                           PacketText& text, DecodeResult& result) const
{
    text.appendInt (packetNumber).append (". ");

    const FrameBytes bytes (frame, capturedLength);
    if (! bytes.has (wire::ethernetHeaderLength))
    {
        appendTruncated (text, "Ethernet header", bytes.size(), wire::ethernetHeaderLength);
        return;
    }

    Decoding decoding { context, text, result };
    const uint16_t etherType = decoding.ethernet (bytes);
    const FrameBytes packet = bytes.from (wire::ethernetHeaderLength);

    switch (etherType)
    {
        case wire::etherTypeIPv4:
            result.postText = true;
            decoding.ipv4 (packet);
            break;

        case wire::etherTypeARP:
        case wire::etherTypeRARP:
            result.postText = true;
            result.countedProtocol = arpProtocol;
            decoding.arp (packet);
            break;

        default:
            break;
    }
}
