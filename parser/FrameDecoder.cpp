#include "parser/FrameDecoder.h"

#include "parser/DecoderText.h"
#include "parser/FrameBytes.h"
#include "parser/IPv6Names.h"
#include "parser/LinkHeader.h"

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
//   VLAN tag not all captured      the Ethernet line ends " (UNKNOWN)", then "Truncated VLAN
//                                  tag: n of 4 bytes captured"; not counted or posted.
//   IPv6 header not all captured   "Truncated IPv6 header: n of 40 bytes captured"; as for IPv4.
//   IPv6 extension header cut      the extension line so far, then "Truncated IPv6 extension
//                                  header: n of m bytes captured"; addresses recorded, not
//                                  counted, not routed, posted.
//   neighbor message without its   "Truncated neighbor message: n of 24 bytes captured";
//   target address                 counted as ARP, not routed.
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
    using namespace DecoderText;

    static_assert (wire::udpHeaderLength == wire::icmpHeaderLength);

    using HardwareAddress = std::array<uint8_t, 6>;

    constexpr uint32_t broadcastAddress = 0xffffffffu;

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

    // An extension header chain longer than this is not followed to its end: the text stays bounded.
    constexpr int maximumExtensionHeaders = 8;

    const char* icmpTypeText (uint8_t type) noexcept
    {
        switch (type)
        {
            case 0: return " Type: Echo Reply";
            case 3: return " Type: Destination Unreachable";
            case 5: return " Type: Redirect Message";
            case 8: return " Type: Echo Request";
            case 9: return " Type: Router Advertisement";
            case 10: return " Type: Router Solicitation";
            case 11: return " Type: Time Exceeded";
            default: return " Type: Other";
        }
    }

    // Neighbour solicitation and advertisement resolve IPv6 addresses to hardware addresses as
    // ARP requests and replies do for IPv4, so they are counted and sound as ARP.
    bool isNeighborMessage (const FrameBytes& icmpv6) noexcept
    {
        return icmpv6.has (1) && (icmpv6.u8 (0) == wire::icmpv6NeighborSolicitation || icmpv6.u8 (0) == wire::icmpv6NeighborAdvertisement);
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

        bool isLocal (const IpAddress& address) const noexcept
        {
            if (! address.isIPv6)
                return isLocal (address.ipv4());
            const auto& local = context.localIPv6Addresses;
            return std::find (local.begin(), local.end(), address.bytes) != local.end();
        }

        void appendSelfOrAddress (const IpAddress& address) noexcept
        {
            if (isLocal (address))
                text.append ("SELF");
            else
                appendAddress (text, address);
        }

        void ethernet (const FrameBytes& frame, const LinkHeader& link) noexcept
        {
            const auto destination = hardwareAddressAt (frame, 0);
            const auto source = hardwareAddressAt (frame, 6);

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

            // " VLAN: 100", or " VLAN: 10/100" for a service tag around a customer tag.
            for (int i = 0; i < link.vlanCount; ++i)
                text.append (i == 0 ? " VLAN: " : "/").appendInt (link.vlanIds[(size_t) i]);

            switch (link.etherType)
            {
                case wire::etherTypeIPv4: text.append (" (IP)"); break;
                case wire::etherTypeARP: text.append (" (ARP)"); break;
                case wire::etherTypeRARP: text.append (" (RARP)"); break;
                case wire::etherTypeIPv6: text.append (" (IPv6)"); break;
                default: text.append (" (UNKNOWN)"); break;
            }
            text.newLine();

            if (link.tagTruncated)
                appendTruncated (text, "VLAN tag", frame.size() - link.payloadOffset, wire::vlanTagLength);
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
                            appendAddress (text, senderAddress);
                            text.append (" (Request)").newLine();
                        }
                        else
                        {
                            text.append ("Who is ");
                            appendAddress (text, targetAddress);
                            text.append ("? Tell ");
                            appendAddress (text, senderAddress);
                            text.newLine();
                        }
                        break;

                    case 2:
                        appendAddress (text, senderAddress);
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
                        appendAddress (text, targetAddress);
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
                appendAddress (text, source);

            text.append (" Destination: ");
            if (isLocal (destination))
                text.append ("SELF");
            else if (destination == broadcastAddress)
                text.append ("BROADCAST");
            else
                appendAddress (text, destination);

            result.hasAddresses = true;
            result.sourceAddress = source;
            result.destinationAddress = destination;

            result.data.ttl = header.u8 (8);
            text.append (" TTL: ").appendInt (result.data.ttl).newLine();

            ipTotalLength = header.u16 (2);
            const FrameBytes transport = header.from ((uint32_t) ipHeaderLength);

            switch (header.u8 (9))
            {
                case wire::ipProtocolICMP:
                    result.countedProtocol = icmpProtocol;
                    icmp (transport);
                    break;
                case wire::ipProtocolTCP:
                    result.countedProtocol = tcpProtocol;
                    tcp (transport);
                    break;
                case wire::ipProtocolUDP:
                    result.countedProtocol = udpProtocol;
                    udp (transport);
                    break;
                default: text.append ("Protocol unknown").newLine(); break;
            }
        }

        void ipv6 (const FrameBytes& header) noexcept
        {
            if (! header.has (wire::ipv6HeaderLength))
            {
                appendTruncated (text, "IPv6 header", header.size(), wire::ipv6HeaderLength);
                return;
            }

            result.sourceAddress = IpAddress::fromIPv6 (header.pointer (8, 16));
            result.destinationAddress = IpAddress::fromIPv6 (header.pointer (24, 16));
            result.hasAddresses = true;

            text.append ("Source IP: ");
            appendSelfOrAddress (result.sourceAddress);
            text.append (" Destination: ");
            appendSelfOrAddress (result.destinationAddress);

            // The hop limit plays the part of IPv4's time-to-live.
            result.data.ttl = header.u8 (7);
            text.append (" Hop limit: ").appendInt (result.data.ttl).newLine();

            // The payload length counts everything after the fixed header, extension headers too,
            // so the transport payload comes out as for IPv4 with the chain as the header's options.
            ipTotalLength = wire::ipv6HeaderLength + header.u16 (4);

            uint8_t nextHeader = header.u8 (6);
            uint32_t offset = wire::ipv6HeaderLength;
            bool laterFragment = false;

            for (int count = 0; isExtensionHeader (nextHeader); ++count)
            {
                if (count == maximumExtensionHeaders)
                {
                    text.append (", more").newLine().append ("Protocol unknown").newLine();
                    return;
                }

                text.append (count == 0 ? "Extension headers: " : ", ").append (extensionHeaderName (nextHeader));

                // Every extension header is at least 8 bytes; all but the fragment header give
                // their length in 8-byte units after the first 8 in their second byte.
                uint32_t length = 8;
                if (nextHeader != wire::ipv6Fragment && header.has (offset + 2))
                    length = (header.u8 (offset + 1) + 1u) * 8u;

                if (! header.has (offset + length))
                {
                    text.newLine();
                    appendTruncated (text, "IPv6 extension header", header.size() - offset, length);
                    return;
                }

                if (nextHeader == wire::ipv6Fragment)
                {
                    const uint16_t offsetAndFlags = header.u16 (offset + 2);
                    const int fragmentOffset = offsetAndFlags & 0xfff8;
                    text.append (" (offset ").appendInt (fragmentOffset).append ((offsetAndFlags & 1) != 0 ? ", more follow)" : ", last)");
                    laterFragment = fragmentOffset != 0;
                }

                nextHeader = header.u8 (offset);
                offset += length;
                if (! isExtensionHeader (nextHeader))
                    text.newLine();
            }

            ipHeaderLength = (int) offset;
            const FrameBytes transport = header.from (offset);

            switch (nextHeader)
            {
                case wire::ipProtocolTCP:
                    result.countedProtocol = tcpProtocol;
                    laterFragment ? fragmentData (tcpProtocol, "(TCP)") : tcp (transport);
                    break;
                case wire::ipProtocolUDP:
                    result.countedProtocol = udpProtocol;
                    laterFragment ? fragmentData (udpProtocol, "(UDP)") : udp (transport);
                    break;
                case wire::ipProtocolICMPv6:
                    if (laterFragment)
                    {
                        result.countedProtocol = icmpProtocol;
                        fragmentData (icmpProtocol, "(ICMPv6)");
                    }
                    else
                    {
                        result.countedProtocol = isNeighborMessage (transport) ? arpProtocol : icmpProtocol;
                        icmpv6 (transport);
                    }
                    break;
                default:
                    text.append ("Protocol unknown").newLine();
                    break;
            }
        }

        // A fragment after the first carries the middle of its datagram: no transport header to
        // read, but it is traffic of its protocol and sounds as such.
        void fragmentData (int protocol, const char* tag) noexcept
        {
            result.data.protocol = protocol;
            result.data.payloadLength = ipTotalLength - ipHeaderLength;
            text.append (tag).append (" Fragment data (").appendInt (result.data.payloadLength).append (" bytes), no transport header").newLine();
            result.routed = true;
        }

        void icmpv6 (const FrameBytes& header) noexcept
        {
            const bool neighbor = isNeighborMessage (header);
            if (! openEightByteHeader (neighbor ? arpProtocol : icmpProtocol, "(ICMPv6)", "Invalid ICMPv6 header length ", header))
                return;

            const uint8_t type = header.u8 (0);
            text.append (icmpv6TypeText (type)).newLine();
            text.append ("Code: ").appendInt (header.u8 (1)).newLine();

            if (! neighbor)
            {
                result.data.payloadLength = ipTotalLength - ipHeaderLength - wire::icmpHeaderLength;
                result.routed = true;
                return;
            }

            result.data.ttl = -1;
            result.data.payloadLength = -1;
            if (! header.has (wire::neighborMessageLength))
            {
                appendTruncated (text, "neighbor message", header.size(), wire::neighborMessageLength);
                return;
            }

            const auto target = IpAddress::fromIPv6 (header.pointer (8, 16));
            if (type == wire::icmpv6NeighborSolicitation)
            {
                result.data.arpOperation = 1;  // a request
                text.append ("Who is ");
                appendAddress (text, target);
                text.append ("? Tell ");
                appendAddress (text, result.sourceAddress);
                text.newLine();
            }
            else
            {
                result.data.arpOperation = 2;  // a reply
                appendAddress (text, target);
                HardwareAddress targetHardware {};
                if (findTargetLinkAddress (header, targetHardware))
                {
                    text.append (" is at ");
                    appendHardwareAddress (text, targetHardware);
                }
                else
                {
                    text.append (" is here");
                }
                text.newLine();
            }
            result.routed = true;
        }

        // The target link-layer address option (type 2) of an advertisement, if it came.
        static bool findTargetLinkAddress (const FrameBytes& message, HardwareAddress& address) noexcept
        {
            for (uint32_t at = wire::neighborMessageLength; message.has (at + 2);)
            {
                const uint32_t length = message.u8 (at + 1) * 8u;
                if (length == 0)
                    return false;  // a zero length would never end; the option list is broken
                if (message.u8 (at) == 2 && length >= 8 && message.has (at + 8))
                {
                    address = hardwareAddressAt (message, at + 2);
                    return true;
                }
                at += length;
            }
            return false;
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
}  // namespace

FrameDecoder::FrameDecoder (const DecoderContext& decoderContext)
    : context (decoderContext)
{
}

void FrameDecoder::decode (int64_t packetNumber, const uint8_t* frame, uint32_t capturedLength,
                           PacketText& text, DecodeResult& result) const
{
    text.appendInt (packetNumber).append (". ");

    const FrameBytes bytes (frame, capturedLength, &result.readsPastEnd);
    if (! bytes.has (wire::ethernetHeaderLength))
    {
        appendTruncated (text, "Ethernet header", bytes.size(), wire::ethernetHeaderLength);
        return;
    }

    Decoding decoding { context, text, result };
    const LinkHeader link = readLinkHeader (bytes);
    decoding.ethernet (bytes, link);
    const FrameBytes packet = bytes.from (link.payloadOffset);

    switch (link.etherType)
    {
        case wire::etherTypeIPv4:
            result.postText = true;
            decoding.ipv4 (packet);
            break;

        case wire::etherTypeIPv6:
            result.postText = true;
            decoding.ipv6 (packet);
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
