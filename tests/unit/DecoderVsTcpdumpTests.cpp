// Real captures, made with tcpdump on a veth between two namespaces of their own
// (scripts/make-decoder-fixtures.sh, which regenerates every file used here), decoded frame by
// frame and held against what `tcpdump -nn -e -v -r` printed for the same frames, committed
// beside them: hardware, IPv4 and IPv6 addresses, ports, TTL and hop limit, lengths, TCP flags,
// ARP, ICMP and ICMPv6 kinds, VLAN tags. The capturing end is "this machine": its addresses,
// listed in host.txt, print as SELF.

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "parser/FrameDecoder.h"
#include "parser/PortNameFiles.h"
#include "support/CaptureFile.h"

namespace
{
    const std::filesystem::path fixtures = std::filesystem::path (QUORBEL_SOURCE_DIR) / "tests" / "fixtures" / "decoder";

    // tcpdump's text for each frame of a fixture: the first line without its time, and its
    // indented continuation lines joined to it.
    std::vector<std::string> tcpdumpFrames (const char* name)
    {
        // Frames collect tcpdump's output one entry per captured frame, in capture order, so index
        // i lines up with the i-th frame of the matching .pcap. If the text file cannot be opened,
        // the loop reads nothing and the empty result fails the callers' size assertions.
        std::vector<std::string> frames;
        std::ifstream file (fixtures / (std::string (name) + ".txt"));
        std::string text;
        while (std::getline (file, text))
        {
            // Trailing carriage returns are stripped so a file saved with CRLF endings yields the
            // same text as one with plain newlines.
            while (! text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            // An indented line continues the frame above and is appended after one space. A line
            // starting at column 0 begins a new frame. Blank or all-whitespace lines give npos and
            // are skipped, as is any indented line that comes before the first frame.
            const size_t indent = text.find_first_not_of (" \t");
            // A new frame drops everything up to the first space, which is the timestamp. If a
            // line has no space, find gives npos and npos + 1 wraps to 0, so the whole line is
            // kept.
            if (indent != 0 && indent != std::string::npos && ! frames.empty())
                frames.back() += " " + text.substr (indent);
            else if (indent == 0)
                frames.push_back (text.substr (text.find (' ') + 1));
        }
        return frames;
    }

    std::vector<capture_file::CapturedFrame> fixtureFrames (const char* name)
    {
        // The capture shares its base name with the text file, so both come from the same tcpdump
        // run.
        return capture_file::readCapture (fixtures / (std::string (name) + ".pcap"));
    }

    // Returns the chosen group of the first match, or an empty string when the pattern does not
    // match. Callers that pass the result to std::stoi therefore fail with std::invalid_argument
    // when tcpdump's line lacks the field. The regex is compiled anew on each call.
    std::string match (const std::string& text, const char* pattern, int group = 1)
    {
        std::smatch found;
        return std::regex_search (text, found, std::regex (pattern)) ? found[(size_t) group].str() : std::string();
    }

    uint32_t parseIPv4 (const std::string& dotted)
    {
        unsigned a = 0, b = 0, c = 0, d = 0;
        // Octets that sscanf cannot read stay 0, so an empty string parses as 0.
        std::sscanf (dotted.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
        return (a << 24) | (b << 16) | (c << 8) | d;
    }

    // Takes its argument by value and rewrites the copy, turning tcpdump's colon form into the
    // dashed form the decoder prints, e.g. aa:bb:cc:dd:ee:ff becomes aa-bb-cc-dd-ee-ff.
    std::string dashed (std::string colonHardwareAddress)
    {
        std::replace (colonHardwareAddress.begin(), colonHardwareAddress.end(), ':', '-');
        return colonHardwareAddress;
    }

    // tcpdump's flag letters as the TCP flag bits the tracker reads: FIN, SYN, RST, PSH, ACK.
    uint8_t tcpFlagBits (const std::string& letters)
    {
        uint8_t bits = 0;
        // tcpdump writes ACK as '.', and other letters such as ECN marks map to 0 and are ignored.
        // For example "S." gives 0x12. Callers mask the decoder's flags with 0x1f so only these
        // five bits are compared.
        for (char c : letters)
            bits |= c == 'F' ? 0x01 : c == 'S' ? 0x02
                                  : c == 'R'   ? 0x04
                                  : c == 'P'   ? 0x08
                                  : c == '.'   ? 0x10
                                               : 0;
        return bits;
    }

    // The decoder's text and record of the i-th frame, numbered from 1 as the capture loop does.
    std::pair<std::string, DecodeResult> decodeFrame (const FrameDecoder& decoder, size_t i,
                                                      const capture_file::CapturedFrame& frame)
    {
        PacketText packetText;
        DecodeResult result;
        // The frame number passed is i + 1, the same number the expected Ethernet line starts
        // with.
        decoder.decode ((int) i + 1, frame.bytes.data(), (uint32_t) frame.bytes.size(), packetText, result);
        // Every frame must decode without the decoder counting any read beyond the captured bytes.
        EXPECT_EQ (result.readsPastEnd, 0u);
        return { std::string (packetText.data(), (size_t) packetText.size()), result };
    }

    // What the traffic produced, so the test knows each kind really was compared.
    struct Seen
    {
        // Filled as frames are checked and tested after the loop, so a capture that lacked some
        // kind of traffic fails instead of passing with nothing compared.
        std::set<int> tcpPayloads, udpPayloads, icmpTypes, arpOperations;
        int ipv6Frames = 0;
    };

    // The capturing end, as host.txt lists it: "hardware MAC", "ipv4 ADDRESS", "ipv6 ADDRESS" lines.
    struct ThisMachine
    {
        // Six two-digit hex pairs and five colons, 17 characters in all; SetUp asserts that length
        // before slicing it.
        std::string hardware;  // colon form, as tcpdump prints it
        std::string ipv4;
        std::vector<std::string> ipv6;
    };

    class DecoderVsTcpdump : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            std::ifstream file (fixtures / "host.txt");
            std::string kind, value;
            // Reads whitespace-separated kind/value pairs. Unknown kinds are ignored, a later
            // hardware or ipv4 line replaces an earlier one, and every ipv6 line is kept.
            while (file >> kind >> value)
            {
                if (kind == "hardware")
                    host.hardware = value;
                else if (kind == "ipv4")
                    host.ipv4 = value;
                else if (kind == "ipv6")
                    host.ipv6.push_back (value);
            }
            ASSERT_EQ (host.hardware.size(), 17u);
            ASSERT_FALSE (host.ipv4.empty());
            ASSERT_FALSE (host.ipv6.empty());

            // The context stores pointers to these tables, so they are fixture members that
            // outlive the decoder built from the context in each test.
            PortNameFiles::load (juce::File (QUORBEL_SOURCE_DIR).getChildFile ("resources"), udpNames, tcpNames);
            context.tcpPorts = &tcpNames;
            context.udpPorts = &udpNames;
            context.localAddresses = { parseIPv4 (host.ipv4) };
            std::array<uint8_t, 6> hardware {};
            for (size_t i = 0; i < 6; ++i)
                hardware[i] = (uint8_t) std::stoi (host.hardware.substr (i * 3, 2), nullptr, 16);
            context.localHardwareAddresses = { hardware };
            for (const auto& address : host.ipv6)
            {
                std::array<uint8_t, 16> bytes {};
                // inet_pton returns 1 only for a valid address and writes its 16 bytes in network
                // order. Any other result stops SetUp.
                ASSERT_EQ (inet_pton (AF_INET6, address.c_str(), bytes.data()), 1);
                context.localIPv6Addresses.push_back (bytes);
            }
        }

        // The decoder's name of a hardware address in the Ethernet line.
        std::string ethernetName (const std::string& mac, bool destination) const
        {
            // The host's hardware address becomes SELF whichever side it appears on. The match is
            // exact, so host.txt must use the same lowercase form tcpdump prints.
            if (mac == host.hardware)
                return "SELF";
            // BROADCAST is used only for the destination; an all-ones source would print dashed.
            if (destination && mac == "ff:ff:ff:ff:ff:ff")
                return "BROADCAST";
            return dashed (mac);
        }

        ThisMachine host;
        PortNameTable udpNames, tcpNames;
        // Filled by SetUp before any test builds a FrameDecoder from it.
        DecoderContext context;
    };

    TEST_F (DecoderVsTcpdump, EveryFrameAgreesWithTcpdump)
    {
        const auto frames = fixtureFrames ("ipv4");
        const auto printed = tcpdumpFrames ("ipv4");
        // Equal counts are needed because frames and tcpdump entries are paired by index; the
        // lower bound guards against a truncated capture.
        ASSERT_GT (frames.size(), 30u);
        ASSERT_EQ (frames.size(), printed.size());

        const FrameDecoder decoder (context);
        // Only the host's single IPv4 address prints as SELF in the IP line.
        const auto selfOr = [&] (const std::string& address) { return address == host.ipv4 ? std::string ("SELF") : address; };

        Seen seen;
        for (size_t i = 0; i < frames.size(); ++i)
        {
            const std::string& dump = printed[i];
            SCOPED_TRACE ("frame " + std::to_string (i + 1) + ": " + dump);

            const auto [text, result] = decodeFrame (decoder, i, frames[i]);

            // Ethernet: addresses, and the tag by EtherType.
            const std::string etherType = match (dump, R"(ethertype [^(]*\(0x([0-9a-f]{4})\))");
            const std::string tag = etherType == "0800" ? " (IP)" : etherType == "0806" ? " (ARP)"
                                                                : etherType == "86dd"   ? " (IPv6)"
                                                                                        : " (UNKNOWN)";
            // Compares the decoder's first line including its CRLF. If the decoder emitted no
            // CRLF, find gives npos and npos + 2 wraps to 1, so only one character is compared and
            // the check fails.
            EXPECT_EQ (text.substr (0, text.find ("\r\n") + 2),
                       std::to_string (i + 1) + ". Ethernet header source: " + ethernetName (match (dump, "^(\\S{17}) > "), false)
                           + " destination: " + ethernetName (match (dump, "^\\S{17} > (\\S{17}),"), true) + tag + "\r\n");

            if (etherType == "86dd")  // compared field by field in the IPv6 test below
            {
                EXPECT_TRUE (result.postText);
                ++seen.ipv6Frames;
                continue;
            }

            if (etherType == "0806")
            {
                // Group 0 is used only to tell a request from a reply; the optional parenthesis
                // skips what tcpdump may print after the asked-for address.
                const std::string request = match (dump, R"(Request who-has (\S+)(?: \([^)]*\))? tell (\S+),)", 0);
                if (! request.empty())
                {
                    EXPECT_NE (text.find ("Who is " + match (dump, R"(who-has (\S+))") + "? Tell "
                                          + match (dump, R"(tell ([0-9.]+))") + "\r\n"),
                               std::string::npos);
                    EXPECT_EQ (result.data.arpOperation, 1);
                }
                else
                {
                    EXPECT_NE (text.find (match (dump, R"(Reply (\S+) is-at)") + " is at "
                                          + dashed (match (dump, R"(is-at ([0-9a-f:]{17}))")) + "\r\n"),
                               std::string::npos);
                    EXPECT_EQ (result.data.arpOperation, 2);
                }
                EXPECT_TRUE (result.routed);
                // ARP frames carry no IP header, and the decoder is expected to report a TTL of -1
                // for them.
                EXPECT_EQ (result.data.ttl, -1);
                seen.arpOperations.insert (result.data.arpOperation);
                continue;
            }

            ASSERT_EQ (etherType, "0800");
            // The ") " ends tcpdump's parenthesised IP header summary; the optional ".digits"
            // group drops a port, so only the dotted address is captured.
            const std::string source = match (dump, R"(\) (\d+\.\d+\.\d+\.\d+)(?:\.\d+)? > )");
            const std::string destination = match (dump, R"(\) \d+\.\d+\.\d+\.\d+(?:\.\d+)? > (\d+\.\d+\.\d+\.\d+))");
            const int ttl = std::stoi (match (dump, R"(ttl (\d+))"));
            const int protocol = std::stoi (match (dump, R"(proto \w+ \((\d+)\))"));
            // This is the IPv4 total length from the header summary, not a transport length; the
            // ICMP branch derives the payload from it.
            const int totalLength = std::stoi (match (dump, R"(proto \w+ \(\d+\), length (\d+)\))"));

            ASSERT_TRUE (result.hasAddresses);
            EXPECT_EQ (result.sourceAddress, parseIPv4 (source));
            EXPECT_EQ (result.destinationAddress, parseIPv4 (destination));
            EXPECT_EQ (result.data.ttl, ttl);
            EXPECT_NE (text.find ("Source IP: " + selfOr (source) + " Destination: " + selfOr (destination)
                                  + " TTL: " + std::to_string (ttl) + "\r\n"),
                       std::string::npos);
            EXPECT_TRUE (result.routed);

            if (protocol == 6)
            {
                // The lazy ".*?" takes the first "length N" after the flags, which is tcpdump's
                // TCP payload length, not the IP length earlier on the line.
                const int payload = std::stoi (match (dump, R"(Flags \[[^\]]*\].*?, length (\d+))"));
                EXPECT_EQ (result.sourcePort, std::stoi (match (dump, R"(\) \d+\.\d+\.\d+\.\d+\.(\d+) > )")));
                EXPECT_EQ (result.destinationPort, std::stoi (match (dump, R"( > \d+\.\d+\.\d+\.\d+\.(\d+): Flags)")));
                EXPECT_EQ (result.tcpFlags & 0x1f, tcpFlagBits (match (dump, R"(Flags \[([^\]]*)\])")));
                EXPECT_EQ (result.data.payloadLength, payload);
                EXPECT_NE (text.find (payload == 0 ? std::string ("No payload\r\n")
                                                   : "Payload (" + std::to_string (payload) + " bytes)\r\n"),
                           std::string::npos);
                seen.tcpPayloads.insert (payload);
            }
            else if (protocol == 17)
            {
                const int payload = std::stoi (match (dump, R"(UDP, length (\d+))"));
                EXPECT_EQ (result.destinationAddress, parseIPv4 (destination));
                // The test requires this value for every UDP datagram.
                EXPECT_EQ (result.data.protocol, 2);
                EXPECT_EQ (result.data.payloadLength, payload);
                EXPECT_NE (text.find (" destination: " + match (dump, R"( > \d+\.\d+\.\d+\.\d+\.(\d+): )")), std::string::npos);
                seen.udpPayloads.insert (payload);
            }
            else
            {
                ASSERT_EQ (protocol, 1);
                // Subtracts a 20-byte IPv4 header and the 8-byte ICMP header, so a total length of
                // 84 gives a payload of 56. Frames with IP options would not fit this.
                EXPECT_EQ (result.data.payloadLength, totalLength - 20 - 8);
                // Any other ICMP kind becomes -1, falls through to the Destination Unreachable
                // text below and fails the find, and the -1 then also breaks the exact set check
                // after the loop.
                const int type = dump.find ("echo request") != std::string::npos  ? 8
                                 : dump.find ("echo reply") != std::string::npos  ? 0
                                 : dump.find ("unreachable") != std::string::npos ? 3
                                                                                  : -1;
                const char* typeText = type == 8   ? "(ICMP) Type: Echo Request\r\n"
                                       : type == 0 ? "(ICMP) Type: Echo Reply\r\n"
                                                   : "(ICMP) Type: Destination Unreachable\r\n";
                EXPECT_NE (text.find (typeText), std::string::npos);
                seen.icmpTypes.insert (type);
            }
        }

        // The 3000 bytes may travel in one segment or in several: no exact size is asked of them.
        for (int size : { 1, 100, 499, 500 })
            EXPECT_EQ (seen.tcpPayloads.count (size), 1u) << "no TCP segment of " << size << " bytes";
        // At least one TCP segment must carry no payload, so the "No payload" line was checked.
        EXPECT_EQ (seen.tcpPayloads.count (0), 1u);
        for (int size : { 0, 16, 17, 499, 500, 1400 })
            EXPECT_EQ (seen.udpPayloads.count (size), 1u) << "no UDP datagram of " << size << " bytes";
        // Set equality, so any ICMP type outside echo request, echo reply and unreachable fails
        // here.
        EXPECT_EQ (seen.icmpTypes, (std::set<int> { 0, 3, 8 }));
        EXPECT_EQ (seen.arpOperations, (std::set<int> { 1, 2 }));
        EXPECT_GT (seen.ipv6Frames, 0);
    }

    // All regex matches of group 1, in order.
    std::vector<std::string> matchAll (const std::string& text, const char* pattern)
    {
        std::vector<std::string> found;
        const std::regex expression (pattern);
        // Every non-overlapping match, in order, keeping group 1 of each.
        for (auto it = std::sregex_iterator (text.begin(), text.end(), expression); it != std::sregex_iterator(); ++it)
            found.push_back ((*it)[1].str());
        return found;
    }

    // tcpdump's name of an ICMPv6 type, and the decoder's.
    const std::pair<const char*, const char*> icmpv6Names[] = {
        { "echo request", "Echo Request" },
        { "echo reply", "Echo Reply" },
        { "neighbor solicitation", "Neighbor Solicitation" },
        { "neighbor advertisement", "Neighbor Advertisement" },
        { "router solicitation", "Router Solicitation" },
        { "router advertisement", "Router Advertisement" },
        { "multicast listener report v2", "Multicast Listener Report v2" },
    };

    // The same comparison over real IPv6 traffic on the veth (ping, TCP, UDP, neighbour discovery
    // and what the kernel announces on its own, such as multicast listener reports behind a
    // hop-by-hop header), then over the frames of both captures sent through it again inside VLAN
    // tags (802.1Q, and QinQ by turns), as a trunk port carries them.
    TEST_F (DecoderVsTcpdump, EveryIPv6AndVlanFrameAgreesWithTcpdump)
    {
        // IPv6 frames come first and the tagged ones are appended, so frame numbers run on across
        // both. Tagged entry k is checked as frame (IPv6 count + k), and the decoder is given that
        // same number.
        auto frames = fixtureFrames ("ipv6");
        auto printed = tcpdumpFrames ("ipv6");
        ASSERT_GT (frames.size(), 15u);
        ASSERT_EQ (frames.size(), printed.size());

        const auto taggedFrames = fixtureFrames ("vlan");
        const auto taggedPrinted = tcpdumpFrames ("vlan");
        // The tagged capture replays both captures, so it holds at least as many frames as the
        // IPv6 one.
        ASSERT_GE (taggedFrames.size(), frames.size());
        ASSERT_EQ (taggedFrames.size(), taggedPrinted.size());
        frames.insert (frames.end(), taggedFrames.begin(), taggedFrames.end());
        printed.insert (printed.end(), taggedPrinted.begin(), taggedPrinted.end());

        const FrameDecoder decoder (context);
        // An address prints as SELF when it equals any listed host IPv6 address as text. host.txt
        // and tcpdump must therefore write it in the same compressed form.
        const auto selfOr = [&] (const std::string& address) {
            return std::find (host.ipv6.begin(), host.ipv6.end(), address) != host.ipv6.end() ? std::string ("SELF") : address;
        };

        std::set<std::string> icmpTypesSeen, vlansSeen;
        std::set<int> tcpPayloads, udpPayloads;

        for (size_t i = 0; i < frames.size(); ++i)
        {
            const std::string& dump = printed[i];
            SCOPED_TRACE ("frame " + std::to_string (i + 1) + ": " + dump);

            const auto [text, result] = decodeFrame (decoder, i, frames[i]);
            const std::string ethernetLine = text.substr (0, text.find ("\r\n"));

            // VLAN ids in the Ethernet line, outermost first; the payload's EtherType after them.
            std::string vlanText;
            // Tags are joined outermost first with '/': outer 10 and inner 20 give " VLAN: 10/20",
            // and an untagged frame gives an empty string.
            for (const auto& id : matchAll (dump, R"(vlan (\d+), p \d+)"))
                vlanText += (vlanText.empty() ? " VLAN: " : "/") + id;
            const auto etherTypes = matchAll (dump, R"(ethertype [^(]*\(0x([0-9a-f]{4})\))");
            ASSERT_FALSE (etherTypes.empty());
            // Each tag layer prints its own EtherType, so the last one found is the innermost
            // payload's and picks the decoder's tag.
            const std::string etherType = etherTypes.back();
            const std::string tag = etherType == "86dd" ? " (IPv6)" : etherType == "0800" ? " (IP)"
                                                                  : etherType == "0806"   ? " (ARP)"
                                                                                          : " (UNKNOWN)";
            const std::string destinationMac = match (dump, "^\\S{17} > (\\S{17}),");
            EXPECT_EQ (ethernetLine, std::to_string (i + 1) + ". Ethernet header source: " + ethernetName (match (dump, "^(\\S{17}) > "), false)
                                         + " destination: " + ethernetName (destinationMac, true) + vlanText + tag);
            vlansSeen.insert (vlanText);

            if (etherType == "0800" || etherType == "0806")
            {
                EXPECT_TRUE (result.routed);  // IPv4 and ARP inside tags: compared in full by the test above
                continue;
            }
            ASSERT_EQ (etherType, "86dd");

            // The address follows tcpdump's "payload length: N)" summary; the trailing [.0-9]*
            // swallows a ".port" suffix so only the hex and colon address is kept.
            const std::string source = match (dump, R"(payload length: \d+\) ([0-9a-f:]+)[.0-9]* > )");
            // The lazy match stops at the shortest address after which an optional ".port" and ":
            // " follow, so the port is not taken into the address.
            const std::string destination = match (dump, R"(payload length: \d+\) \S+ > ([0-9a-f:]+?)(?:\.\d+)?: )");
            const int hopLimit = std::stoi (match (dump, R"(hlim (\d+))"));
            const int payloadLength = std::stoi (match (dump, R"(payload length: (\d+)\))"));

            ASSERT_TRUE (result.hasAddresses);
            // The leading CRLF anchors the match to the start of a line.
            EXPECT_NE (text.find ("\r\nSource IP: " + selfOr (source) + " Destination: " + selfOr (destination)
                                  + " Hop limit: " + std::to_string (hopLimit) + "\r\n"),
                       std::string::npos);
            EXPECT_TRUE (result.postText);
            EXPECT_TRUE (result.routed);

            const bool hopByHop = dump.find ("HBH ") != std::string::npos;
            if (hopByHop)
            {
                EXPECT_NE (text.find ("Extension headers: Hop-by-hop options\r\n"), std::string::npos);
            }
            // Assumes the hop-by-hop header takes 8 bytes. A payload length of 36 with such a
            // header leaves 28 bytes for the transport header and data.
            const int transportLength = payloadLength - (hopByHop ? 8 : 0);

            if (dump.find ("next-header TCP (6)") != std::string::npos)
            {
                const int payload = std::stoi (match (dump, R"(Flags \[[^\]]*\].*?, length (\d+))"));
                EXPECT_EQ (result.countedProtocol, 1);
                // For IPv6 the decoder's ttl field carries the hop limit.
                EXPECT_EQ (result.data.ttl, hopLimit);
                EXPECT_EQ (result.sourcePort, std::stoi (match (dump, R"(\) [0-9a-f:]+\.(\d+) > )")));
                EXPECT_EQ (result.destinationPort, std::stoi (match (dump, R"( > [0-9a-f:]+\.(\d+): Flags)")));
                EXPECT_EQ (result.tcpFlags & 0x1f, tcpFlagBits (match (dump, R"(Flags \[([^\]]*)\])")));
                EXPECT_EQ (result.data.payloadLength, payload);
                EXPECT_TRUE (result.isTcpSegment);
                tcpPayloads.insert (payload);
            }
            else if (dump.find ("next-header UDP (17)") != std::string::npos)
            {
                const int payload = std::stoi (match (dump, R"(UDP, length (\d+))"));
                EXPECT_EQ (result.countedProtocol, 2);
                EXPECT_EQ (result.data.ttl, hopLimit);
                EXPECT_EQ (result.data.payloadLength, payload);
                EXPECT_NE (text.find (" destination: " + match (dump, R"( > [0-9a-f:]+\.(\d+): )")), std::string::npos);
                udpPayloads.insert (payload);
            }
            else
            {
                ASSERT_NE (dump.find ("ICMP6, "), std::string::npos);
                const std::string kind = match (dump, R"(ICMP6, ([a-z0-9 ]+?),)");
                const auto named = std::find_if (std::begin (icmpv6Names), std::end (icmpv6Names),
                                                 [&] (const auto& names) { return kind == names.first; });
                ASSERT_NE (named, std::end (icmpv6Names)) << "an ICMPv6 kind the test does not know: " << kind;
                EXPECT_NE (text.find (std::string ("(ICMPv6) Type: ") + named->second + "\r\n"), std::string::npos);
                icmpTypesSeen.insert (kind);

                if (kind == "neighbor solicitation")
                {
                    // The Tell part expects tcpdump's raw source address; selfOr is not applied
                    // here.
                    EXPECT_NE (text.find ("Who is " + match (dump, R"(who has ([0-9a-f:]+))") + "? Tell " + source + "\r\n"), std::string::npos);
                    // Neighbour discovery is counted under no protocol and is reported with ARP's
                    // request and reply operations, 1 and 2.
                    EXPECT_EQ (result.countedProtocol, 0);
                    EXPECT_EQ (result.data.arpOperation, 1);
                }
                else if (kind == "neighbor advertisement")
                {
                    // The decoder's advertisement line starts with the target address followed by
                    // " is ".
                    EXPECT_NE (text.find ("\r\n" + match (dump, R"(tgt is ([0-9a-f:]+))") + " is "), std::string::npos);
                    EXPECT_EQ (result.countedProtocol, 0);
                    EXPECT_EQ (result.data.arpOperation, 2);
                }
                else
                {
                    EXPECT_EQ (result.countedProtocol, 3);
                    EXPECT_EQ (result.data.ttl, hopLimit);
                    // The remaining ICMPv6 kinds count their payload as the transport length minus
                    // the 8-byte ICMPv6 header.
                    EXPECT_EQ (result.data.payloadLength, transportLength - 8);
                }
            }
        }

        for (const char* kind : { "echo request", "echo reply", "neighbor solicitation", "neighbor advertisement" })
            EXPECT_EQ (icmpTypesSeen.count (kind), 1u) << "no " << kind;
        for (int size : { 0, 1, 300, 600 })
            EXPECT_EQ (tcpPayloads.count (size), 1u) << "no TCP segment of " << size << " bytes";
        // Set equality, so a UDP datagram of any other size in the IPv6 or tagged captures fails
        // the test.
        EXPECT_EQ (udpPayloads, (std::set<int> { 16, 40 }));
        // Untagged frames add the empty string, and the two tagged forms are a single tag 100 and
        // the double tag 10 then 20; any other tagging fails.
        EXPECT_EQ (vlansSeen, (std::set<std::string> { "", " VLAN: 100", " VLAN: 10/20" }));
    }
}  // namespace
