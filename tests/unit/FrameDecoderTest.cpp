/*
 * Tests the frame decoder end to end. Each case builds a raw Ethernet frame with the FrameBuilder
 * helpers and decodes it with a FrameDecoder over a DecoderContext that the fixture owns. It then
 * compares the exact text lines and the DecodeResult fields. The fixture fills the context with
 * two local IPv4 addresses, one IPv6 address, two hardware addresses and small TCP and UDP
 * port-name tables, so matching addresses print as SELF and listed ports gain upper-cased service
 * names. Groups of rows cover IPv4, ARP and RARP, ICMP types, VLAN tags, IPv6 with extension
 * headers and neighbour discovery, payload hex dumps, and frames cut short, whose text reports how
 * many of the needed bytes were captured.
 */
#include <gtest/gtest.h>

#include "parser/FrameDecoder.h"
#include "support/FrameBuilder.h"

using namespace frames;

namespace
{
    // selfMac and otherSelfMac are both listed as local hardware addresses in the fixture, so
    // selfMac prints as SELF; routerMac and peerMac are not listed and print in dashed hex, as the
    // expected Ethernet lines show.
    const HardwareAddress selfMac { 0x02, 0, 0, 0, 0, 0x02 };
    const HardwareAddress otherSelfMac { 0x02, 0, 0, 0, 0, 0x09 };
    const HardwareAddress routerMac { 0x02, 0, 0, 0, 0, 0x01 };
    const HardwareAddress peerMac { 0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f };
    // broadcastMac prints as BROADCAST. ipv6MulticastMac gets no name and prints as plain hex, as
    // in the unknown EtherType and IPv6 multicast rows.
    const HardwareAddress broadcastMac { 0xff, 0xff, 0xff, 0xff, 0xff, 0xff };
    const HardwareAddress ipv6MulticastMac { 0x33, 0x33, 0, 0, 0, 0x01 };

    // selfIp and otherSelfIp are the fixture's local IPv4 addresses and both print as SELF;
    // routerIp and remoteIp print dotted, as in selfToRouter and remoteToSelf.
    constexpr uint32_t selfIp = ipv4 (10, 0, 0, 2);
    constexpr uint32_t otherSelfIp = ipv4 (192, 168, 7, 1);
    constexpr uint32_t routerIp = ipv4 (10, 0, 0, 1);
    constexpr uint32_t remoteIp = ipv4 (203, 0, 113, 9);

    // TCP flag bits as placed in the segment's flags byte. Rows combine them with |, and
    // AddressesAndTcpFactsForTheParser checks that result.tcpFlags gives back the same
    // combination, e.g. syn | ack = 0x12.
    constexpr uint8_t syn = 0x02, ack = 0x10, psh = 0x08;

    // fd00 (n) builds the address printed as fd00::n. selfIp6 is the only local IPv6 address, so
    // it alone prints as SELF on the IPv6 address line. Inside neighbour-discovery lines it still
    // prints as fd00::2.
    const IPv6Address selfIp6 = fd00 (2);
    const IPv6Address routerIp6 = fd00 (1);

    // Frames are decoded as the 17th of their session.
    const std::string ipFromSelf = "17. Ethernet header source: SELF destination: 02-00-00-00-00-01 (IP)\r\n";
    // Same Ethernet line for the opposite direction: peerMac prints in hex and selfMac, now the
    // destination, becomes SELF.
    const std::string ipFromPeer = "17. Ethernet header source: 0a-1b-2c-3d-4e-5f destination: SELF (IP)\r\n";
    // The IPv4 address line ends with the header's TTL. 64 and 128 are the TTLs given to
    // tcpFromSelf and tcpFromRemote below.
    const std::string selfToRouter = "Source IP: SELF Destination: 10.0.0.1 TTL: 64\r\n";
    const std::string remoteToSelf = "Source IP: 203.0.113.9 Destination: SELF TTL: 128\r\n";

    // ethernet takes destination, source, EtherType and payload in that order. ipFromSelf confirms
    // this: routerMac is printed as the destination and selfMac as the SELF source.
    Bytes ipFrame (const IPv4Header& header, const Bytes& transport)
    {
        return ethernet (routerMac, selfMac, 0x0800, ipv4Packet (header, transport));
    }

    // Reverses the direction of ipFrame: the frame comes from peerMac and is addressed to selfMac,
    // which matches ipFromPeer.
    Bytes ipFrameFromPeer (const IPv4Header& header, const Bytes& transport)
    {
        return ethernet (selfMac, peerMac, 0x0800, ipv4Packet (header, transport));
    }

    // IPv4Header fields are source, destination, protocol number and TTL. Rows below add a header
    // length in 32-bit words and then a total length. For example, 7 words is 28 bytes with 8
    // option bytes, and total length 1000 leaves 1000 - 20 - 20 = 960 payload bytes.
    const IPv4Header tcpFromSelf { selfIp, routerIp, 6, 64 };
    const IPv4Header udpFromSelf { selfIp, routerIp, 17, 64 };
    const IPv4Header icmpFromSelf { selfIp, routerIp, 1, 64 };
    const IPv4Header tcpFromRemote { remoteIp, selfIp, 6, 128 };

    Bytes arpFrame (uint16_t etherType, const HardwareAddress& destination, const ArpFields& fields)
    {
        return ethernet (destination, selfMac, etherType, arpPacket (fields));
    }

    // counted is -1 when nothing is counted; otherwise the rows use 0 for ARP and neighbour
    // discovery, 1 for TCP, 2 for UDP and 3 for ICMP and ICMPv6. routed goes false once a header
    // is invalid or cut short. posted goes false only when the EtherType, after any VLAN tags, is
    // not decoded, or the Ethernet header itself is short.
    struct Expected
    {
        std::string text;
        int counted;  // counted protocol, -1 none
        bool routed;
        bool posted;
        PacketData record;  // protocol, ttl, payloadLength, arpOperation
    };

    struct Row
    {
        const char* name;
        Bytes frame;
        Expected expected;
    };

    // Builds the record a row expects. arpOperation defaults to 0, so IP rows need only three
    // numbers. ARP rows pass -1 for TTL and payload length because the decoder fills neither for
    // address-resolution frames.
    PacketData record (int protocol, int ttl, int payloadLength, int arpOperation = 0)
    {
        PacketData data;
        data.protocol = protocol;
        data.ttl = ttl;
        data.payloadLength = payloadLength;
        data.arpOperation = arpOperation;
        return data;
    }

    // noRecord is a default PacketData. It is expected whenever decoding stops before a usable IP
    // or ARP header, so the decoder must leave the record untouched. arpRecord is the ARP record
    // with operation 0, which rows expect when the ARP fields are not Ethernet over IPv4 or are
    // cut short.
    const PacketData noRecord {};
    const PacketData arpRecord = record (0, -1, -1, 0);
}  // namespace

// Holds the DecoderContext and the port tables it points to, so the tables live exactly as long as
// the context that refers to them.
class FrameDecoderTest : public ::testing::Test
{
protected:
    // Local addresses are given as lists, and the rows show that a match against any entry prints
    // SELF. Each build call pairs a port list with a parallel name list. The names are stored
    // lower-case and printed upper-case, e.g. 53 with "domain" prints "(DOMAIN)".
    FrameDecoderTest()
    {
        context.localAddresses = { otherSelfIp, selfIp };
        context.localIPv6Addresses = { selfIp6 };
        context.localHardwareAddresses = { otherSelfMac, selfMac };
        tcpPorts.build ({ 22, 80 }, { "ssh", "http" });
        udpPorts.build ({ 53, 69 }, { "domain", "tftp" });
        context.tcpPorts = &tcpPorts;
        context.udpPorts = &udpPorts;
    }

    // A fresh FrameDecoder is made over context on every call, so a test that edits context before
    // decoding, as NoTablesMeansBarePortNumbers does, sees its change. packetText is mutable so
    // this const helper can reuse it, and it is cleared first so no earlier frame's text leaks
    // into the result. number defaults to 17, which gives the "17. " prefix of the shared expected
    // lines.
    std::string decode (const Bytes& frame, DecodeResult& result, int64_t number = 17) const
    {
        FrameDecoder decoder (context);
        packetText.clear();
        decoder.decode (number, frame.data(), (uint32_t) frame.size(), packetText, result);
        return std::string (packetText.data(), (size_t) packetText.size());
    }

    // Checks every field of each row under SCOPED_TRACE, so a failure names its row. The last
    // check requires that no row sets a connection flag or id: the decoder's rows never open,
    // close or mark traffic on a connection.
    void expectRows (const std::vector<Row>& rows) const
    {
        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.name);
            DecodeResult result;
            EXPECT_EQ (decode (row.frame, result), row.expected.text);
            EXPECT_EQ (result.countedProtocol, row.expected.counted);
            EXPECT_EQ (result.routed, row.expected.routed);
            EXPECT_EQ (result.postText, row.expected.posted);
            EXPECT_EQ (result.data.protocol, row.expected.record.protocol);
            EXPECT_EQ (result.data.ttl, row.expected.record.ttl);
            EXPECT_EQ (result.data.payloadLength, row.expected.record.payloadLength);
            EXPECT_EQ (result.data.arpOperation, row.expected.record.arpOperation);
            EXPECT_FALSE (result.data.connectionOpened || result.data.connectionClosed
                          || result.data.connectionTraffic || result.data.connectionId != 0);
        }
    }

    // The tables must stay at fixed addresses while context holds pointers to them, so they are
    // fixture members rather than locals of the constructor.
    PortNameTable tcpPorts, udpPorts;
    DecoderContext context;
    mutable PacketText packetText;
};

// IPv4 rows. Each row's record repeats its counted protocol and carries the header's TTL and the
// transport payload length.
TEST_F (FrameDecoderTest, IPv4LineFormats)
{
    // 500 bytes is one past the dump limit, so these rows print only the size line and no hex
    // lines. TCP's size line has no colon, while UDP's ends with one.
    const Bytes fiveHundred = sequence (500);

    // Ports are named only from their own protocol's table: 22 and 80 stay bare over UDP, and 53
    // and 69 stay bare over TCP. In the options row, header length 7 means 28 bytes, so 8 option
    // bytes are stepped over before the ICMP header. ICMP payload length counts the data bytes
    // passed to icmpMessage: 56 for the echo request and 0 for the Time Exceeded message.
    expectRows ({
        { "TCP SYN from this machine to a named port",
          ipFrame (tcpFromSelf, tcpSegment (51234, 22, syn)),
          { ipFromSelf + selfToRouter + "(TCP) Source port: 51234 destination: 22 (SSH)\r\nNo payload\r\n",
            1, true, true, record (1, 64, 0) } },
        { "TCP from a remote host to this machine's hardware and IPv4 address",
          ipFrameFromPeer (tcpFromRemote, tcpSegment (80, 40000, ack | psh, fiveHundred)),
          { ipFromPeer + remoteToSelf + "(TCP) Source port: 80 (HTTP) destination: 40000\r\nPayload (500 bytes)\r\n",
            1, true, true, record (1, 128, 500) } },
        { "second local address is SELF too",
          ipFrame ({ otherSelfIp, routerIp, 6, 64 }, tcpSegment (1, 2, ack)),
          { ipFromSelf + "Source IP: SELF Destination: 10.0.0.1 TTL: 64\r\n(TCP) Source port: 1 destination: 2\r\nNo payload\r\n",
            1, true, true, record (1, 64, 0) } },
        { "UDP broadcast with a lower-case service name",
          ethernet (broadcastMac, selfMac, 0x0800,
                    ipv4Packet ({ selfIp, 0xffffffff, 17, 64 }, udpDatagram (5353, 53, fiveHundred))),
          { "17. Ethernet header source: SELF destination: BROADCAST (IP)\r\n"
            "Source IP: SELF Destination: BROADCAST TTL: 64\r\n"
            "(UDP) Source port: 5353 destination: 53 (DOMAIN)\r\nPayload (500 bytes):\r\n",
            2, true, true, record (2, 64, 500) } },
        { "UDP without payload",
          ipFrame (udpFromSelf, udpDatagram (69, 12345)),
          { ipFromSelf + selfToRouter + "(UDP) Source port: 69 (TFTP) destination: 12345\r\nNo payload\r\n",
            2, true, true, record (2, 64, 0) } },
        { "UDP ports named only in the TCP table",
          ipFrame (udpFromSelf, udpDatagram (22, 80, fiveHundred)),
          { ipFromSelf + selfToRouter + "(UDP) Source port: 22 destination: 80\r\nPayload (500 bytes):\r\n",
            2, true, true, record (2, 64, 500) } },
        { "TCP ports named only in the UDP table",
          ipFrame (tcpFromSelf, tcpSegment (53, 69, ack)),
          { ipFromSelf + selfToRouter + "(TCP) Source port: 53 destination: 69\r\nNo payload\r\n",
            1, true, true, record (1, 64, 0) } },
        { "ICMP echo request",
          ipFrame (icmpFromSelf, icmpMessage (8, 0, sequence (56))),
          { ipFromSelf + selfToRouter + "(ICMP) Type: Echo Request\r\nCode: 0\r\n", 3, true, true, record (3, 64, 56) } },
        { "IP options are skipped",
          ipFrame ({ selfIp, routerIp, 1, 1, 7 }, icmpMessage (11, 1)),
          { ipFromSelf + "Source IP: SELF Destination: 10.0.0.1 TTL: 1\r\n(ICMP) Type: Time Exceeded\r\nCode: 1\r\n",
            3, true, true, record (3, 1, 0) } },
    });
}

// Failure rows. An unknown EtherType stops after the Ethernet line and is neither counted nor
// posted. Header length 4 words gives "16 bytes", which is rejected before any address or record
// field is filled. An unknown IP protocol keeps its TTL but records protocol 0. Transport errors
// keep the counted protocol and TTL but are not routed, e.g. cutting at 14 + 20 + 5 leaves 5 UDP
// bytes.
TEST_F (FrameDecoderTest, FailureRows)
{
    expectRows ({
        { "another EtherType is not decoded, counted or posted",
          ethernet (ipv6MulticastMac, peerMac, 0x88cc, sequence (60)),
          { "17. Ethernet header source: 0a-1b-2c-3d-4e-5f destination: 33-33-00-00-00-01 (UNKNOWN)\r\n",
            -1, false, false, noRecord } },
        { "IP header length below 20",
          ipFrame ({ selfIp, routerIp, 6, 64, 4 }, tcpSegment (1, 2, syn)),
          { ipFromSelf + "Invalid IP header length: 16 bytes\r\n", -1, false, true, noRecord } },
        { "IP protocol other than ICMP, TCP, UDP",
          ipFrame ({ selfIp, routerIp, 2, 1 }, sequence (8)),
          { ipFromSelf + "Source IP: SELF Destination: 10.0.0.1 TTL: 1\r\nProtocol unknown\r\n",
            -1, false, true, record (0, 1, 0) } },
        { "TCP header length below 20",
          ipFrame (tcpFromSelf, tcpSegment (1, 2, syn, {}, 4)),
          { ipFromSelf + selfToRouter + "(TCP)Invalid TCP header length: 16 bytes\r\n", 1, false, true, record (1, 64, 0) } },
        { "fewer than 8 UDP bytes captured",
          truncated (ipFrame (udpFromSelf, udpDatagram (1, 2)), 14 + 20 + 5),
          { ipFromSelf + selfToRouter + "(UDP)Invalid UDP header length 5 bytes\r\n", 2, false, true, record (2, 64, 0) } },
        { "no ICMP bytes captured",
          ipFrame (icmpFromSelf, {}),
          { ipFromSelf + selfToRouter + "(ICMP)Invalid ICMP header length 0 bytes\r\n", 3, false, true, record (3, 64, 0) } },
    });
}

// ARP and RARP rows. The ARP operation goes into the record for every row whose fields are
// Ethernet over IPv4, including operation 9, which prints no line of its own.
TEST_F (FrameDecoderTest, ArpAndRarpLines)
{
    // A request goes from selfMac to broadcastMac, so every request row shares this Ethernet line
    // and the type lines that follow it.
    const std::string arpRequestHead = "17. Ethernet header source: SELF destination: BROADCAST (ARP)\r\n"
                                       "Hardware type: Ethernet\r\nProtocol: IPv4\r\n";
    const std::string toPeer = "17. Ethernet header source: SELF destination: 0a-1b-2c-3d-4e-5f ";
    const std::string ethernetIPv4 = "Hardware type: Ethernet\r\nProtocol: IPv4\r\n";

    // A request becomes "Gratuitous" when the target IP equals the sender IP and the target
    // hardware address is broadcast; with a zero target hardware address, the same IPs print an
    // ordinary "Who is" line. A reply prints the sender's IP and hardware address. The RARP
    // request prints both hardware addresses, and the RARP reply prints the target IP and target
    // hardware address.
    expectRows ({
        { "request",
          arpFrame (0x0806, broadcastMac, { 1, 0x0800, 1, selfMac, selfIp, {}, routerIp }),
          { arpRequestHead + "Who is 10.0.0.1? Tell 10.0.0.2\r\n", 0, true, true, record (0, -1, -1, 1) } },
        { "gratuitous request",
          arpFrame (0x0806, broadcastMac, { 1, 0x0800, 1, selfMac, selfIp, broadcastMac, selfIp }),
          { arpRequestHead + "Gratuitous ARP for 10.0.0.2 (Request)\r\n", 0, true, true, record (0, -1, -1, 1) } },
        { "request for its own address with a zero target hardware address",
          arpFrame (0x0806, broadcastMac, { 1, 0x0800, 1, selfMac, selfIp, {}, selfIp }),
          { arpRequestHead + "Who is 10.0.0.2? Tell 10.0.0.2\r\n", 0, true, true, record (0, -1, -1, 1) } },
        { "reply",
          arpFrame (0x0806, peerMac, { 1, 0x0800, 2, selfMac, selfIp, peerMac, routerIp }),
          { toPeer + "(ARP)\r\n" + ethernetIPv4 + "10.0.0.2 is at 02-00-00-00-00-02\r\n", 0, true, true, record (0, -1, -1, 2) } },
        { "RARP request",
          arpFrame (0x8035, peerMac, { 1, 0x0800, 3, peerMac, 0, peerMac, 0 }),
          { toPeer + "(RARP)\r\n" + ethernetIPv4 + "Who is 0a-1b-2c-3d-4e-5f? Tell0a-1b-2c-3d-4e-5f\r\n",
            0, true, true, record (0, -1, -1, 3) } },
        { "RARP reply",
          arpFrame (0x8035, peerMac, { 1, 0x0800, 4, selfMac, selfIp, peerMac, ipv4 (10, 0, 0, 9) }),
          { toPeer + "(RARP)\r\n" + ethernetIPv4 + "10.0.0.9is at 0a-1b-2c-3d-4e-5f\r\n", 0, true, true, record (0, -1, -1, 4) } },
        { "operation without a line",
          arpFrame (0x0806, peerMac, { 1, 0x0800, 9, selfMac, selfIp, peerMac, routerIp }),
          { toPeer + "(ARP)\r\n" + ethernetIPv4, 0, true, true, record (0, -1, -1, 9) } },
        { "hardware type not Ethernet",
          arpFrame (0x0806, peerMac, { 6, 0x0800, 1, selfMac, selfIp, peerMac, routerIp }),
          { toPeer + "(ARP)\r\nHardware type: Unknown\r\nProtocol: IPv4\r\n", 0, true, true, arpRecord } },
        { "protocol type not IPv4",
          arpFrame (0x0806, peerMac, { 1, 0x86dd, 1, selfMac, selfIp, peerMac, routerIp }),
          { toPeer + "(ARP)\r\nHardware type: Ethernet\r\nProtocol: Unknown\r\n", 0, true, true, arpRecord } },
    });
}

// Every ICMP type outside the named list, here 13 and 255, prints "Other". The code byte is
// printed as given, here 7.
TEST_F (FrameDecoderTest, IcmpTypeTexts)
{
    const std::pair<uint8_t, const char*> types[] = {
        { 0, " Type: Echo Reply" },
        { 3, " Type: Destination Unreachable" },
        { 5, " Type: Redirect Message" },
        { 8, " Type: Echo Request" },
        { 9, " Type: Router Advertisement" },
        { 10, " Type: Router Solicitation" },
        { 11, " Type: Time Exceeded" },
        { 13, " Type: Other" },
        { 255, " Type: Other" },
    };

    // Each type is decoded in its own frame with a fresh result, so only the ICMP type line
    // differs from one expected text to the next.
    for (const auto& [type, typeText] : types)
    {
        DecodeResult result;
        EXPECT_EQ (decode (ipFrame (icmpFromSelf, icmpMessage (type, 7)), result),
                   ipFromSelf + selfToRouter + "(ICMP)" + typeText + "\r\nCode: 7\r\n");
    }
}

// Frames whose headers claim more than was captured: nothing is read past the captured
// bytes, and a frame too short for its headers is not routed.
TEST_F (FrameDecoderTest, TruncatedFrames)
{
    // sequence (40, 0x41) counts up from 0x41, so the payload dump below shows the letters A to T
    // before the cut.
    const Bytes tcpWithPayload = ipFrame (tcpFromSelf, tcpSegment (51234, 22, ack, sequence (40, 0x41)));
    const Bytes arpRequest = arpFrame (0x0806, broadcastMac, { 1, 0x0800, 1, selfMac, selfIp, {}, routerIp });
    const std::string arpHead = "17. Ethernet header source: SELF destination: BROADCAST (ARP)\r\n";

    // The sizes come from the headers: Ethernet needs 14 bytes and IPv4 needs 20, or 24 when the
    // header length is 6. A TCP data offset of 8 words needs 32 bytes and one of 15 needs 60. With
    // the payload cut at 14 + 20 + 20 + 20, 20 of its 40 bytes are dumped and a truncation line
    // follows, yet the frame stays routed. A total length of 100 over UDP claims 100 - 20 - 8 = 72
    // bytes. The 6 padding bytes lie outside the IP total length and are not payload. ARP of
    // another hardware type needs only its first 4 bytes.
    expectRows ({
        { "no bytes", {}, { "17. Truncated Ethernet header: 0 of 14 bytes captured\r\n", -1, false, false, noRecord } },
        { "13 bytes", sequence (13), { "17. Truncated Ethernet header: 13 of 14 bytes captured\r\n", -1, false, false, noRecord } },
        { "IPv4 EtherType without an IP byte", truncated (tcpWithPayload, 14), { ipFromSelf + "Truncated IP header: 0 of 20 bytes captured\r\n", -1, false, true, noRecord } },
        { "IP header cut short", truncated (tcpWithPayload, 14 + 19), { ipFromSelf + "Truncated IP header: 19 of 20 bytes captured\r\n", -1, false, true, noRecord } },
        { "IP options cut short", truncated (ipFrame ({ selfIp, routerIp, 6, 64, 6 }, tcpSegment (1, 2, ack)), 14 + 22), { ipFromSelf + "Truncated IP header: 22 of 24 bytes captured\r\n", -1, false, true, noRecord } },
        { "TCP header before its data offset", truncated (tcpWithPayload, 14 + 20 + 10), { ipFromSelf + selfToRouter + "(TCP) Truncated TCP header: 10 of 20 bytes captured\r\n", 1, false, true, record (1, 64, 0) } },
        { "TCP options cut short", truncated (ipFrame (tcpFromSelf, tcpSegment (1, 2, ack, {}, 8)), 14 + 20 + 24), { ipFromSelf + selfToRouter + "(TCP) Truncated TCP header: 24 of 32 bytes captured\r\n", 1, false, true, record (1, 64, 0) } },
        { "TCP header length past the end", truncated (ipFrame (tcpFromSelf, tcpSegment (1, 2, ack, {}, 15)), 14 + 20 + 20), { ipFromSelf + selfToRouter + "(TCP) Truncated TCP header: 20 of 60 bytes captured\r\n", 1, false, true, record (1, 64, 0) } },
        { "payload cut by the snapshot", truncated (tcpWithPayload, 14 + 20 + 20 + 20), { ipFromSelf + selfToRouter + "(TCP) Source port: 51234 destination: 22 (SSH)\r\nPayload (40 bytes)\r\n"
                                                                                                                      "00000    41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50    ABCDEFGHIJKLMNOP\r\n"
                                                                                                                      "00016    51 52 53 54                                         QRST\r\n"
                                                                                                                      "Truncated payload: 20 of 40 bytes captured\r\n",
                                                                                          1, true, true, record (1, 64, 40) } },
        { "total length claims a large payload", ipFrame ({ selfIp, routerIp, 6, 64, 5, 1000 }, tcpSegment (1, 2, ack)), { ipFromSelf + selfToRouter + "(TCP) Source port: 1 destination: 2\r\nPayload (960 bytes)\r\n", 1, true, true, record (1, 64, 960) } },
        { "total length smaller than the headers", ipFrame ({ selfIp, routerIp, 6, 64, 5, 30 }, tcpSegment (1, 2, ack)), { ipFromSelf + selfToRouter + "(TCP) Source port: 1 destination: 2\r\nPayload (-10 bytes)\r\n", 1, true, true, record (1, 64, -10) } },
        { "UDP payload claimed but not captured", ipFrame ({ selfIp, routerIp, 17, 64, 5, 100 }, udpDatagram (1, 2)), { ipFromSelf + selfToRouter + "(UDP) Source port: 1 destination: 2\r\nPayload (72 bytes):\r\n"
                                                                                                                                                    "Truncated payload: 0 of 72 bytes captured\r\n",
                                                                                                                        2, true, true, record (2, 64, 72) } },
        { "UDP after IP options, no UDP byte", truncated (ipFrame ({ selfIp, routerIp, 17, 64, 6 }, udpDatagram (1, 2)), 14 + 24), { ipFromSelf + selfToRouter + "(UDP)Invalid UDP header length 0 bytes\r\n", 2, false, true, record (2, 64, 0) } },
        { "Ethernet padding after a short datagram", ethernet (routerMac, selfMac, 0x0800, ipv4Packet (tcpFromSelf, tcpSegment (1, 2, ack)) + Bytes (6, 0xee)), { ipFromSelf + selfToRouter + "(TCP) Source port: 1 destination: 2\r\nNo payload\r\n", 1, true, true, record (1, 64, 0) } },
        { "ARP without its address fields", truncated (arpRequest, 14 + 20), { arpHead + "Hardware type: Ethernet\r\nProtocol: IPv4\r\nTruncated ARP packet: 20 of 28 bytes captured\r\n", 0, false, true, arpRecord } },
        { "ARP without its type fields", truncated (arpRequest, 14 + 3), { arpHead + "Truncated ARP packet: 3 of 28 bytes captured\r\n", 0, false, true, arpRecord } },
        { "short ARP of another hardware type needs only its type fields",
          truncated (arpFrame (0x0806, broadcastMac, { 6, 0x0800, 1, selfMac, selfIp, {}, routerIp }), 14 + 4),
          { arpHead + "Hardware type: Unknown\r\nProtocol: IPv4\r\n", 0, true, true, arpRecord } },
    });
}

TEST_F (FrameDecoderTest, AddressesAndTcpFactsForTheParser)
{
    // The result also hands the parser the address pair, the ports and the TCP flags, read from
    // the same frame that produced the text.
    DecodeResult result;
    decode (ipFrame (tcpFromSelf, tcpSegment (51234, 22, syn | ack)), result);
    EXPECT_TRUE (result.hasAddresses);
    EXPECT_EQ (result.sourceAddress, selfIp);
    EXPECT_EQ (result.destinationAddress, routerIp);
    EXPECT_TRUE (result.isTcpSegment);
    EXPECT_EQ (result.sourcePort, 51234);
    EXPECT_EQ (result.destinationPort, 22);
    EXPECT_EQ (result.tcpFlags, syn | ack);

    DecodeResult badTcp;
    decode (ipFrame (tcpFromSelf, tcpSegment (1, 2, syn, {}, 4)), badTcp);
    EXPECT_TRUE (badTcp.hasAddresses);   // the pair is recorded before the transport layer
    EXPECT_FALSE (badTcp.isTcpSegment);  // but an unrouted segment is never tracked

    // Header length 4 words is rejected before the source and destination are read, so no address
    // pair is recorded.
    DecodeResult badIp;
    decode (ipFrame ({ selfIp, routerIp, 6, 64, 4 }, tcpSegment (1, 2, syn)), badIp);
    EXPECT_FALSE (badIp.hasAddresses);
}

// Only the TCP table is removed, and decode builds its decoder from the changed context. Ports 22
// and 80 then print as bare numbers where the fixture's table would name them.
TEST_F (FrameDecoderTest, NoTablesMeansBarePortNumbers)
{
    context.tcpPorts = nullptr;
    DecodeResult result;
    EXPECT_EQ (decode (ipFrame (tcpFromSelf, tcpSegment (22, 80, ack)), result),
               ipFromSelf + selfToRouter + "(TCP) Source port: 22 destination: 80\r\nNo payload\r\n");
}

// The number is an int64_t printed in full: 6000000000 needs more than 32 bits. It starts the text
// even when the frame is too short to decode.
TEST_F (FrameDecoderTest, PacketNumberStartsTheText)
{
    DecodeResult result;
    EXPECT_EQ (decode (sequence (2), result, 2147483647), "2147483647. Truncated Ethernet header: 2 of 14 bytes captured\r\n");
    EXPECT_EQ (decode (sequence (2), result, 6000000000), "6000000000. Truncated Ethernet header: 2 of 14 bytes captured\r\n");
}

// The dump: 16 bytes per line, offsets in five digits, an extra space after the eighth byte,
// characters from column 62, dumped only for payloads of 1 to 499 bytes.
class PayloadDumpTest : public FrameDecoderTest
{
protected:
    // The text's lines after the payload size line of a UDP datagram carrying payload.
    std::vector<std::string> dumpLines (const Bytes& payload)
    {
        // Wraps the payload in a UDP datagram because a UDP size line always ends with a colon,
        // which gives a fixed marker to search for.
        DecodeResult result;
        const std::string all = decode (ipFrame (udpFromSelf, udpDatagram (1, 2, payload)), result);
        const std::string sizeLine = "Payload (" + std::to_string (payload.size()) + " bytes):\r\n";
        const size_t start = all.find (sizeLine);
        EXPECT_NE (start, std::string::npos);

        // Splits the rest of the text on CRLF and drops the terminators, so each entry is one dump
        // line or the truncation line.
        std::vector<std::string> lines;
        for (size_t at = start + sizeLine.size(); at < all.size();)
        {
            const size_t end = all.find ("\r\n", at);
            EXPECT_NE (end, std::string::npos);
            lines.push_back (all.substr (at, end - at));
            at = end + 2;
        }
        return lines;
    }
};

// Sixteen bytes fill one line: a five-digit offset, four spaces, sixteen hex pairs with an extra
// space after the eighth, four spaces and then the characters. The CR and LF bytes show as dots.
TEST_F (PayloadDumpTest, SixteenBytesMakeOneLine)
{
    EXPECT_EQ (dumpLines (text ("Hello, world!!\r\n")),
               std::vector<std::string> { "00000    48 65 6c 6c 6f 2c 20 77  6f 72 6c 64 21 21 0d 0a    Hello, world!!.." });
}

// The 17th byte opens a line at offset 00016. After "8d " come 1 + 15 * 3 + 3 = 49 spaces: the
// extra middle space, fifteen empty three-character hex columns and the gap before the characters.
// Together with the nine-character prefix this puts the dot at index 61, the same column as on a
// full line. 0x7d and 0x7e print as characters; 0x7f up to 0x8d print as dots.
TEST_F (PayloadDumpTest, SeventeenBytesAddAOneByteLine)
{
    EXPECT_EQ (dumpLines (sequence (17, 0x7d)),
               (std::vector<std::string> {
                   "00000    7d 7e 7f 80 81 82 83 84  85 86 87 88 89 8a 8b 8c    }~..............",
                   "00016    8d " + std::string (1 + 15 * 3 + 3, ' ') + "." }));
}

// For every count from 1 to 16, the prefix of 9 characters, 16 three-character hex columns, the
// extra middle space and a 3-space gap take 9 + 48 + 1 + 3 = 61 characters, so the characters
// always begin at index 61. The eighth byte's trailing space is at index 32, the extra space at
// 33, and the ninth byte's hex starts at 34.
TEST_F (PayloadDumpTest, EveryLineLengthKeepsTheCharacterColumn)
{
    for (size_t count = 1; count <= 16; ++count)
    {
        SCOPED_TRACE (count);
        const Bytes payload = sequence (count, 0x30);
        const auto lines = dumpLines (payload);
        ASSERT_EQ (lines.size(), 1u);
        ASSERT_EQ (lines[0].size(), 61 + count);
        EXPECT_EQ (lines[0].substr (61), std::string (payload.begin(), payload.end()));
        EXPECT_EQ (lines[0].substr (0, 9), "00000    ");
        if (count > 8)  // two spaces between the eighth and ninth byte
        {
            EXPECT_EQ (lines[0].substr (32, 2), "  ");
            EXPECT_NE (lines[0][34], ' ');
        }
    }
}

// 499 bytes give 31 full lines (496 bytes) and a last line of 3 bytes. Full lines are 61 + 16 = 77
// characters, and offsets are decimal multiples of 16. The bytes wrap at 256, so bytes 496 to 498
// are f0, f1 and f2, followed by 1 + 13 * 3 + 3 spaces of padding.
TEST_F (PayloadDumpTest, FourHundredNinetyNineBytesAreDumped)
{
    const auto lines = dumpLines (sequence (499));
    ASSERT_EQ (lines.size(), 32u);
    for (size_t i = 0; i < 31; ++i)
    {
        char offset[8];
        std::snprintf (offset, sizeof (offset), "%05d", (int) i * 16);
        EXPECT_EQ (lines[i].substr (0, 5), offset);
        EXPECT_EQ (lines[i].size(), 77u);
    }
    EXPECT_EQ (lines[31], "00496    f0 f1 f2 " + std::string (1 + 13 * 3 + 3, ' ') + "...");
}

// At 500 bytes the UDP text has no lines after its size line, and the TCP text ends with its
// 21-character size line. At 499 bytes, dump lines follow the TCP size line directly.
TEST_F (PayloadDumpTest, FiveHundredBytesPrintOnlyTheirSize)
{
    EXPECT_TRUE (dumpLines (sequence (500)).empty());

    DecodeResult result;
    const std::string tcpText = decode (ipFrame (tcpFromSelf, tcpSegment (1, 2, ack, sequence (500))), result);
    EXPECT_EQ (tcpText.substr (tcpText.size() - 21), "Payload (500 bytes)\r\n");

    const std::string tcp499 = decode (ipFrame (tcpFromSelf, tcpSegment (1, 2, ack, sequence (499))), result);
    EXPECT_NE (tcp499.find ("Payload (499 bytes)\r\n00000    00 01 02"), std::string::npos);
}

//==============================================================================
// VLAN tags are stepped over to the payload's EtherType; their ids join the Ethernet line.
TEST_F (FrameDecoderTest, VlanTaggedFrames)
{
    // The tag types 0x8100, 0x88a8 and 0x9100 are all stepped over. Only the low 12 bits form the
    // id, so 0xe000 | 4094 prints 4094, and several ids are joined with slashes. A tag cut short
    // leaves the EtherType UNKNOWN and the frame unposted. Cutting at 14 + 4 keeps the whole tag
    // and its inner EtherType, so IP decoding starts with 0 bytes captured. With five tags only
    // four ids are printed and the frame is not posted.
    const Bytes tcpSyn = ipv4Packet (tcpFromSelf, tcpSegment (51234, 22, syn));
    const std::string synLines = selfToRouter + "(TCP) Source port: 51234 destination: 22 (SSH)\r\nNo payload\r\n";
    const std::string fromSelf = "17. Ethernet header source: SELF destination: 02-00-00-00-00-01";
    const Bytes arpRequest = arpPacket ({ 1, 0x0800, 1, selfMac, selfIp, {}, routerIp });

    expectRows ({
        { "802.1Q tag around IPv4",
          vlanTagged (routerMac, selfMac, { { 0x8100, 100 } }, 0x0800, tcpSyn),
          { fromSelf + " VLAN: 100 (IP)\r\n" + synLines, 1, true, true, record (1, 64, 0) } },
        { "priority bits are not part of the id",
          vlanTagged (routerMac, selfMac, { { 0x8100, 0xe000 | 4094 } }, 0x0800, tcpSyn),
          { fromSelf + " VLAN: 4094 (IP)\r\n" + synLines, 1, true, true, record (1, 64, 0) } },
        { "QinQ: service tag, then customer tag, around ARP",
          vlanTagged (broadcastMac, selfMac, { { 0x88a8, 10 }, { 0x8100, 100 } }, 0x0806, arpRequest),
          { "17. Ethernet header source: SELF destination: BROADCAST VLAN: 10/100 (ARP)\r\n"
            "Hardware type: Ethernet\r\nProtocol: IPv4\r\nWho is 10.0.0.1? Tell 10.0.0.2\r\n",
            0, true, true, record (0, -1, -1, 1) } },
        { "old QinQ tag type",
          vlanTagged (routerMac, selfMac, { { 0x9100, 7 }, { 0x8100, 8 } }, 0x0800, tcpSyn),
          { fromSelf + " VLAN: 7/8 (IP)\r\n" + synLines, 1, true, true, record (1, 64, 0) } },
        { "tag around an unknown EtherType",
          vlanTagged (routerMac, selfMac, { { 0x8100, 5 } }, 0x88cc, sequence (30)),
          { fromSelf + " VLAN: 5 (UNKNOWN)\r\n", -1, false, false, noRecord } },
        { "tag cut short",
          truncated (vlanTagged (routerMac, selfMac, { { 0x8100, 5 } }, 0x0800, tcpSyn), 14 + 2),
          { fromSelf + " (UNKNOWN)\r\nTruncated VLAN tag: 2 of 4 bytes captured\r\n", -1, false, false, noRecord } },
        { "second tag cut short",
          truncated (vlanTagged (routerMac, selfMac, { { 0x88a8, 10 }, { 0x8100, 100 } }, 0x0800, tcpSyn), 14 + 4 + 3),
          { fromSelf + " VLAN: 10 (UNKNOWN)\r\nTruncated VLAN tag: 3 of 4 bytes captured\r\n", -1, false, false, noRecord } },
        { "tagged frame ends after the EtherType",
          truncated (vlanTagged (routerMac, selfMac, { { 0x8100, 100 } }, 0x0800, tcpSyn), 14 + 4),
          { fromSelf + " VLAN: 100 (IP)\r\nTruncated IP header: 0 of 20 bytes captured\r\n", -1, false, true, noRecord } },
        { "more tags than followed",
          vlanTagged (routerMac, selfMac, { { 0x8100, 1 }, { 0x8100, 2 }, { 0x8100, 3 }, { 0x8100, 4 }, { 0x8100, 5 } }, 0x0800, tcpSyn),
          { fromSelf + " VLAN: 1/2/3/4 (UNKNOWN)\r\n", -1, false, false, noRecord } },
    });
}

namespace
{
    // Unlike the IPv4 lines, the IPv6 address line ends with "Hop limit", and selfIp6 prints as
    // SELF.
    const std::string ip6FromSelf = "17. Ethernet header source: SELF destination: 02-00-00-00-00-01 (IPv6)\r\n";
    const std::string self6ToRouter = "Source IP: SELF Destination: fd00::1 Hop limit: 64\r\n";

    // Wraps an IPv6 packet, with its extension headers and transport bytes already in after, in a
    // frame from selfMac to routerMac with EtherType 0x86dd.
    Bytes ip6Frame (const IPv6Header& header, const Bytes& after)
    {
        return ethernet (routerMac, selfMac, 0x86dd, ipv6Packet (header, after));
    }

    // IPv6Header fields are source, destination, next header and hop limit; some rows add a
    // payload length. For example, payload length 10 over a 20-byte TCP header gives 10 - 20 = -10
    // payload bytes, and 28 over UDP gives 28 - 8 = 20.
    IPv6Header fromSelf6 (uint8_t nextHeader) { return { selfIp6, routerIp6, nextHeader, 64 }; }
}  // namespace

TEST_F (FrameDecoderTest, IPv6LineFormats)
{
    // Setting source byte 1 to 0x0d makes the source fd0d::1234, which is not local, so it prints
    // in full. The destination is selfIp6 and prints as SELF.
    IPv6Header toSelf { fd00 (0x1234), selfIp6, 6, 255 };
    toSelf.source[1] = 0x0d;  // fd0d::1234

    // Next header 58 counts as 3 and prints "(ICMPv6)". The options chain 0 → 43 → 60 → 17 is
    // named in order before the UDP lines. A first fragment still carries its transport header. A
    // later fragment prints only its data size, counted under the fragment header's next header.
    // Next header 59 gives "Protocol unknown" and protocol 0 with the hop limit kept. The 600-byte
    // UDP payload is past the dump limit.
    expectRows ({
        { "TCP SYN from this machine to a named port",
          ip6Frame (fromSelf6 (6), tcpSegment (51234, 22, syn)),
          { ip6FromSelf + self6ToRouter + "(TCP) Source port: 51234 destination: 22 (SSH)\r\nNo payload\r\n",
            1, true, true, record (1, 64, 0) } },
        { "TCP with payload to this machine",
          ethernet (selfMac, peerMac, 0x86dd, ipv6Packet (toSelf, tcpSegment (80, 40000, ack | psh, text ("GET")))),
          { "17. Ethernet header source: 0a-1b-2c-3d-4e-5f destination: SELF (IPv6)\r\n"
            "Source IP: fd0d::1234 Destination: SELF Hop limit: 255\r\n"
            "(TCP) Source port: 80 (HTTP) destination: 40000\r\nPayload (3 bytes)\r\n"
            "00000    47 45 54 "
                + std::string (1 + 13 * 3 + 3, ' ') + "GET\r\n",
            1, true, true, record (1, 255, 3) } },
        { "UDP to a multicast group",
          ethernet (ipv6MulticastMac, selfMac, 0x86dd,
                    ipv6Packet ({ selfIp6, { 0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xfb }, 17, 255 },
                                udpDatagram (5353, 53, sequence (600)))),
          { "17. Ethernet header source: SELF destination: 33-33-00-00-00-01 (IPv6)\r\n"
            "Source IP: SELF Destination: ff02::fb Hop limit: 255\r\n"
            "(UDP) Source port: 5353 destination: 53 (DOMAIN)\r\nPayload (600 bytes):\r\n",
            2, true, true, record (2, 255, 600) } },
        { "ICMPv6 echo request counts and sounds as ICMP",
          ip6Frame (fromSelf6 (58), icmpMessage (128, 0, sequence (56))),
          { ip6FromSelf + self6ToRouter + "(ICMPv6) Type: Echo Request\r\nCode: 0\r\n", 3, true, true, record (3, 64, 56) } },
        { "router advertisement stays ICMP",
          ip6Frame (fromSelf6 (58), icmpMessage (134, 0, sequence (8))),
          { ip6FromSelf + self6ToRouter + "(ICMPv6) Type: Router Advertisement\r\nCode: 0\r\n", 3, true, true, record (3, 64, 8) } },
        { "extension header chain before UDP",
          ip6Frame (fromSelf6 (0), optionsHeader (43, 1) + optionsHeader (60) + optionsHeader (17) + udpDatagram (1, 69, sequence (4))),
          { ip6FromSelf + self6ToRouter + "Extension headers: Hop-by-hop options, Routing, Destination options\r\n"
                                          "(UDP) Source port: 1 destination: 69 (TFTP)\r\nPayload (4 bytes):\r\n"
                                          "00000    00 01 02 03 "
                + std::string (1 + 12 * 3 + 3, ' ') + "....\r\n",
            2, true, true, record (2, 64, 4) } },
        { "first fragment carries the transport header",
          ip6Frame (fromSelf6 (44), fragmentHeader (17, 0, true) + udpDatagram (53, 2000, Bytes (600, 'u'))),
          { ip6FromSelf + self6ToRouter + "Extension headers: Fragment (offset 0, more follow)\r\n"
                                          "(UDP) Source port: 53 (DOMAIN) destination: 2000\r\nPayload (600 bytes):\r\n",
            2, true, true, record (2, 64, 600) } },
        { "later fragment has no transport header",
          ip6Frame (fromSelf6 (44), fragmentHeader (6, 1448, false) + sequence (100)),
          { ip6FromSelf + self6ToRouter + "Extension headers: Fragment (offset 1448, last)\r\n"
                                          "(TCP) Fragment data (100 bytes), no transport header\r\n",
            1, true, true, record (1, 64, 100) } },
        { "later ICMPv6 fragment is ICMP, whatever its first byte",
          ip6Frame (fromSelf6 (44), fragmentHeader (58, 8, true) + Bytes (16, 135)),
          { ip6FromSelf + self6ToRouter + "Extension headers: Fragment (offset 8, more follow)\r\n"
                                          "(ICMPv6) Fragment data (16 bytes), no transport header\r\n",
            3, true, true, record (3, 64, 16) } },
        { "no next header",
          ip6Frame (fromSelf6 (59), {}),
          { ip6FromSelf + self6ToRouter + "Protocol unknown\r\n", -1, false, true, record (0, 64, 0) } },
        { "payload length smaller than the headers",
          ip6Frame ({ selfIp6, routerIp6, 6, 64, 10 }, tcpSegment (1, 2, ack)),
          { ip6FromSelf + self6ToRouter + "(TCP) Source port: 1 destination: 2\r\nPayload (-10 bytes)\r\n",
            1, true, true, record (1, 64, -10) } },
    });
}

// Neighbour solicitation and advertisement are IPv6's ARP: counted and sounded as ARP requests
// and replies, with ARP-like lines.
TEST_F (FrameDecoderTest, NeighborDiscoveryIsAddressResolution)
{
    // The source is the unspecified address, printed "::". The destination prints as
    // ff02::1:ff00:1, and the solicitation line then reads "Tell ::".
    const IPv6Header dad { {}, { 0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xff, 0, 0, 1 }, 58, 255 };
    const IPv6Header solicit { selfIp6, routerIp6, 58, 255 };
    const IPv6Header advertise { routerIp6, selfIp6, 58, 255 };
    const std::string solicitHead = ip6FromSelf + "Source IP: SELF Destination: fd00::1 Hop limit: 255\r\n"
                                                  "(ICMPv6) Type: Neighbor Solicitation\r\nCode: 0\r\n";
    const std::string advertiseHead = "17. Ethernet header source: 0a-1b-2c-3d-4e-5f destination: SELF (IPv6)\r\n"
                                      "Source IP: fd00::1 Destination: SELF Hop limit: 255\r\n"
                                      "(ICMPv6) Type: Neighbor Advertisement\r\nCode: 0\r\n";
    // Frames from peerMac to selfMac, so the advertisement rows print the peer as the Ethernet
    // source and SELF as the destination.
    const auto fromPeer = [] (const IPv6Header& h, const Bytes& after) { return ethernet (selfMac, peerMac, 0x86dd, ipv6Packet (h, after)); };

    // A solicitation carries option type 1 with the sender's hardware address, and an
    // advertisement carries option type 2 with the target's. Without a usable option the
    // advertisement prints "is here". An option of length zero stops the option walk. Cutting at
    // 24 + 5 leaves only 5 of the option's 8 bytes, so that option is ignored. A solicitation
    // missing part of its 24-byte message is not routed and records operation 0.
    expectRows ({
        { "solicitation",
          ip6Frame (solicit, neighborMessage (135, routerIp6, 1, selfMac)),
          { solicitHead + "Who is fd00::1? Tell fd00::2\r\n", 0, true, true, record (0, -1, -1, 1) } },
        { "duplicate address detection from the unspecified address",
          ip6Frame (dad, neighborMessage (135, selfIp6)),
          { ip6FromSelf + "Source IP: :: Destination: ff02::1:ff00:1 Hop limit: 255\r\n"
                          "(ICMPv6) Type: Neighbor Solicitation\r\nCode: 0\r\nWho is fd00::2? Tell ::\r\n",
            0, true, true, record (0, -1, -1, 1) } },
        { "advertisement with the target's hardware address",
          fromPeer (advertise, neighborMessage (136, routerIp6, 2, peerMac)),
          { advertiseHead + "fd00::1 is at 0a-1b-2c-3d-4e-5f\r\n", 0, true, true, record (0, -1, -1, 2) } },
        { "advertisement without the option",
          fromPeer (advertise, neighborMessage (136, routerIp6)),
          { advertiseHead + "fd00::1 is here\r\n", 0, true, true, record (0, -1, -1, 2) } },
        { "option with length zero ends the option walk",
          fromPeer (advertise, neighborMessage (136, routerIp6) + Bytes { 1, 0, 0, 0, 0, 0, 0, 0 }),
          { advertiseHead + "fd00::1 is here\r\n", 0, true, true, record (0, -1, -1, 2) } },
        { "option cut short",
          fromPeer (advertise, truncated (neighborMessage (136, routerIp6, 2, peerMac), 24 + 5)),
          { advertiseHead + "fd00::1 is here\r\n", 0, true, true, record (0, -1, -1, 2) } },
        { "solicitation without its whole target",
          truncated (ip6Frame (solicit, neighborMessage (135, routerIp6)), 14 + 40 + 20),
          { solicitHead + "Truncated neighbor message: 20 of 24 bytes captured\r\n", 0, false, true, record (0, -1, -1, 0) } },
    });
}

// Every IPv6 header boundary: nothing read past the captured bytes.
TEST_F (FrameDecoderTest, TruncatedIPv6Frames)
{
    // A hop-by-hop header of length 1 takes 16 bytes, then an 8-byte fragment header, then TCP.
    // The cut points below land inside each layer: 14 + 40 + 1, + 12, 16 + 7 and 24 + 19.
    const Bytes chained = ip6Frame (fromSelf6 (0), optionsHeader (44, 1) + fragmentHeader (6, 0, false) + tcpSegment (1, 2, ack));
    const std::string chainStart = ip6FromSelf + self6ToRouter + "Extension headers: Hop-by-hop options";

    expectRows ({
        { "IPv6 EtherType without an IPv6 byte", truncated (chained, 14), { ip6FromSelf + "Truncated IPv6 header: 0 of 40 bytes captured\r\n", -1, false, true, noRecord } },
        { "fixed header cut short", truncated (chained, 14 + 39), { ip6FromSelf + "Truncated IPv6 header: 39 of 40 bytes captured\r\n", -1, false, true, noRecord } },
        { "extension header before its length byte", truncated (chained, 14 + 40 + 1), { chainStart + "\r\nTruncated IPv6 extension header: 1 of 8 bytes captured\r\n", -1, false, true, record (0, 64, 0) } },
        { "extension header shorter than its length", truncated (chained, 14 + 40 + 12), { chainStart + "\r\nTruncated IPv6 extension header: 12 of 16 bytes captured\r\n", -1, false, true, record (0, 64, 0) } },
        { "fragment header cut short", truncated (chained, 14 + 40 + 16 + 7), { chainStart + ", Fragment\r\nTruncated IPv6 extension header: 7 of 8 bytes captured\r\n", -1, false, true, record (0, 64, 0) } },
        { "TCP header cut after the chain", truncated (chained, 14 + 40 + 24 + 19), { chainStart + ", Fragment (offset 0, last)\r\n(TCP) Truncated TCP header: 19 of 20 bytes captured\r\n", 1, false, true, record (1, 64, 0) } },
        { "ICMPv6 header cut short", truncated (ip6Frame (fromSelf6 (58), icmpMessage (128, 0)), 14 + 40 + 4), { ip6FromSelf + self6ToRouter + "(ICMPv6)Invalid ICMPv6 header length 4 bytes\r\n", 3, false, true, record (3, 64, 0) } },
        { "UDP header cut short", truncated (ip6Frame (fromSelf6 (17), udpDatagram (1, 2)), 14 + 40 + 7), { ip6FromSelf + self6ToRouter + "(UDP)Invalid UDP header length 7 bytes\r\n", 2, false, true, record (2, 64, 0) } },
        { "UDP payload claimed but not captured", ip6Frame ({ selfIp6, routerIp6, 17, 64, 28 }, udpDatagram (1, 2)), { ip6FromSelf + self6ToRouter + "(UDP) Source port: 1 destination: 2\r\nPayload (20 bytes):\r\n"
                                                                                                                                                     "Truncated payload: 0 of 20 bytes captured\r\n",
                                                                                                                       2, true, true, record (2, 64, 20) } },
    });
}

TEST_F (FrameDecoderTest, LongExtensionChainIsNotFollowed)
{
    // Nine Destination options headers follow a fixed header whose next header is also 60. The
    // expected text ends the chain with "more" followed by "Protocol unknown", so the decoder
    // stops before the UDP header, and the frame is neither counted nor routed.
    Bytes chain;
    for (int i = 0; i < 9; ++i)
        chain = chain + optionsHeader (60);
    chain = chain + udpDatagram (1, 2);

    DecodeResult result;
    const std::string text = decode (ip6Frame (fromSelf6 (60), chain), result);
    EXPECT_NE (text.find ("Destination options, more\r\nProtocol unknown\r\n"), std::string::npos) << text;
    EXPECT_EQ (result.countedProtocol, -1);
    EXPECT_FALSE (result.routed);
}

TEST_F (FrameDecoderTest, IPv6AddressesAndTcpFactsForTheParser)
{
    // IPv6 addresses reach the parser as IpAddress values built with fromIPv6 from the raw 16
    // bytes, and are compared with the same conversion.
    DecodeResult result;
    decode (ip6Frame (fromSelf6 (6), tcpSegment (51234, 22, syn)), result);
    EXPECT_TRUE (result.hasAddresses);
    EXPECT_EQ (result.sourceAddress, IpAddress::fromIPv6 (selfIp6.data()));
    EXPECT_EQ (result.destinationAddress, IpAddress::fromIPv6 (routerIp6.data()));
    EXPECT_TRUE (result.isTcpSegment);
    EXPECT_EQ (result.sourcePort, 51234);
    EXPECT_EQ (result.tcpFlags, syn);

    // The fragment at offset 1448 still records its address pair but carries no TCP header, so it
    // is not reported as a TCP segment.
    DecodeResult fragment;
    decode (ip6Frame (fromSelf6 (44), fragmentHeader (6, 1448, false) + tcpSegment (1, 2, syn)), fragment);
    EXPECT_TRUE (fragment.hasAddresses);
    EXPECT_FALSE (fragment.isTcpSegment);  // no ports to track it by
}
