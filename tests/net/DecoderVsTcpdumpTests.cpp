// A real capture, made with tcpdump on a veth into a namespace of the test's own (ping both
// ways, TCP exchanges of several sizes, UDP datagrams, a closed UDP port, ARP and a little
// IPv6), decoded frame by frame and held against what `tcpdump -t -e -nn -v -r` prints for
// the same frames: hardware and IPv4 addresses, ports, TTL, lengths, TCP flags, ARP and ICMP
// kinds.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <pcap/pcap.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "parser/FrameDecoder.h"
#include "parser/PortNameFiles.h"
#include "support/CaptureFile.h"
#include "support/TestNetwork.h"

namespace
{
using capture_file::readCapture;

// tcpdump's text for each frame: the first line and its indented continuation lines joined.
std::vector<std::string> tcpdumpFrames (const std::string& path)
{
    // Runs tcpdump over a capture file and gathers its printed text, one string per frame, in the
    // order of the file, so that entry i pairs with the i-th frame read from the same file.
    std::vector<std::string> frames;
    // The path is single-quoted for the shell. -t drops timestamps, -e adds the link-level header,
    // -nn keeps addresses and ports numeric and -v adds IP details such as TTL and total length.
    // tcpdump's stderr is discarded.
    FILE* pipe = popen (("tcpdump -t -e -nn -v -r '" + path + "' 2>/dev/null").c_str(), "r");
    // When the pipe cannot be opened the list is empty, so the caller's frame-count comparison
    // fails rather than pairing frames with nothing.
    if (pipe == nullptr)
        return frames;
    char line[8192];
    while (std::fgets (line, sizeof (line), pipe) != nullptr)
    {
        std::string text (line);
        // Trailing line feeds and carriage returns are stripped so joined continuation lines carry
        // no line breaks.
        while (! text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const size_t indent = text.find_first_not_of (" \t");
        if (indent != 0 && indent != std::string::npos && ! frames.empty())
            frames.back() += " " + text.substr (indent);
        else
            frames.push_back (text);
    }
    pclose (pipe);
    return frames;
}

// Returns the given capture group of the first match, or an empty string when nothing matches.
// Group 0 yields the whole match, which callers use as a found or not-found test. The pattern is
// compiled on every call.
std::string match (const std::string& text, const char* pattern, int group = 1)
{
    std::smatch found;
    return std::regex_search (text, found, std::regex (pattern)) ? found[(size_t) group].str() : std::string();
}

uint32_t parseIPv4 (const std::string& dotted)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    std::sscanf (dotted.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// Turns tcpdump's "aa:bb:cc:dd:ee:ff" into "aa-bb-cc-dd-ee-ff", the form the decoder's text uses.
std::string dashed (std::string colonHardwareAddress)
{
    std::replace (colonHardwareAddress.begin(), colonHardwareAddress.end(), ':', '-');
    return colonHardwareAddress;
}

// tcpdump's flag letters as the TCP flag bits the tracker reads: FIN, SYN, RST, PSH, ACK.
uint8_t tcpFlagBits (const std::string& letters)
{
    // Any letter outside F, S, R, P and '.' adds no bit, which is why callers compare only the low
    // five flag bits. Example: "S." gives 0x02 | 0x10 = 0x12.
    uint8_t bits = 0;
    for (char c : letters)
        bits |= c == 'F' ? 0x01 : c == 'S' ? 0x02 : c == 'R' ? 0x04 : c == 'P' ? 0x08 : c == '.' ? 0x10 : 0;
    return bits;
}

// Gives the whole file as a string, or an empty string when it cannot be opened. The wait for
// tcpdump's "listening on" simply goes on polling in that case.
std::string readFile (const std::string& path)
{
    std::ifstream file (path);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// What the traffic produced, so the test knows each kind really was compared.
// The decoder's text and record of the i-th frame, numbered from 1 as the capture loop does.
std::pair<std::string, DecodeResult> decodeFrame (const FrameDecoder& decoder, size_t i,
                                                  const capture_file::CapturedFrame& frame)
{
    // The frame is numbered i + 1, and the decoder's packet text is copied out with its explicit
    // size.
    PacketText packetText;
    DecodeResult result;
    decoder.decode ((int) i + 1, frame.bytes.data(), (uint32_t) frame.bytes.size(), packetText, result);
    return { std::string (packetText.data(), (size_t) packetText.size()), result };
}

// Kept as sets, so the checks at the end can ask only whether a size or kind occurred at least
// once, not how many times.
struct Seen
{
    std::set<int> tcpPayloads, udpPayloads, icmpTypes, arpOperations;
    int ipv6Frames = 0;
};

// Each test gets a fresh network and a fresh temporary directory for the capture file and
// tcpdump's log. Both are torn down after the test.
class DecoderVsTcpdump : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QUORBEL_SKIP_WITHOUT_TEST_NETWORK();
        // networkOptions is read here, so a derived fixture must set it in its constructor, which
        // runs before SetUp.
        network = std::make_unique<TestNetwork> (networkOptions);
        // getNonexistentChildFile picks a name not yet in use, so the capture and log of one run
        // never mix with another's.
        directory = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("decoder-vs-tcpdump", "", false);
        ASSERT_TRUE (directory.createDirectory());
    }

    void TearDown() override
    {
        // The network is destroyed before its capture directory is removed.
        network.reset();
        directory.deleteRecursively();
    }

    // A file inside this test's directory. Every capture and log goes through it.
    std::string path (const char* name) const { return directory.getChildFile (name).getFullPathName().toStdString(); }

    // tcpdump inside the namespace on the peer's end of the veth, until stopped. Immediate mode:
    // frames still waiting in a kernel ring block when it is stopped would otherwise be lost;
    // 16 MB of buffer holds the burst of re-sent tagged frames.
    pid_t startTcpdump()
    {
        // exec replaces the shell with tcpdump, so the returned pid is tcpdump's own and stop
        // reaches it directly. -Z root keeps root as the file owner. -B takes KiB, so 16384 gives
        // the 16 MB. -s 0 keeps whole frames and -U writes each packet out as it arrives.
        const pid_t pid = network->spawn ("exec tcpdump -Z root --immediate-mode -B 16384 -i " + network->peerDevice() + " -s 0 -U -w '"
                                          + path ("capture.pcap") + "' 2>'" + path ("tcpdump.log") + "'");
        // tcpdump writes "listening on" to stderr once it is capturing. This polls the log every
        // 50 ms for at most 200 tries, which is 10 s, and then goes on regardless. Missing frames
        // show up later in the frame-count asserts.
        for (int i = 0; i < 200 && readFile (path ("tcpdump.log")).find ("listening on") == std::string::npos; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        return pid;
    }

    // A failed ASSERT here returns only from this helper. The calling test still stops tcpdump and
    // compares whatever was captured.
    void makeTraffic()
    {
        ASSERT_TRUE (network->arping (1));
        ASSERT_TRUE (network->ping (2));
        ASSERT_TRUE (network->pingFromPeer (1));

        // Each payload goes out on port 18000 and must come back at the same length. The sizes
        // reappear in the payload checks at the end of the test.
        for (size_t size : { 1u, 100u, 499u, 500u, 3000u })
            ASSERT_EQ (network->tcpExchange (18000, std::string (size, 'q')).size(), size);

        // Datagrams of each size, including an empty one, go to a listening port. They must all
        // appear in the capture with those exact lengths.
        network->startUdpSink (9999);
        for (size_t size : { 0u, 16u, 17u, 499u, 500u, 1400u })
            ASSERT_TRUE (network->sendUdp (9999, std::string (size, 'u')));
        // With no listener on 9998, the reply is an ICMP destination unreachable, which supplies
        // ICMP type 3 to the checks.
        ASSERT_TRUE (network->sendUdp (9998, "nobody listens"));  // port unreachable

        // A little IPv6: the peer's end announces itself once it may.
        network->run ("echo 0 > /proc/sys/net/ipv6/conf/" + network->peerDevice() + "/disable_ipv6");
        // IPv6 stays enabled on the peer for 1.5 s so the kernel can send its announcements. It is
        // then disabled again, and 300 ms gives the last frames time to reach tcpdump.
        std::this_thread::sleep_for (std::chrono::milliseconds (1500));
        network->run ("echo 1 > /proc/sys/net/ipv6/conf/" + network->peerDevice() + "/disable_ipv6");
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
    }

    // Defaults serve the IPv4 test. The IPv6 fixture turns on the ipv6 option before SetUp builds
    // the network.
    TestNetwork::Options networkOptions;
    std::unique_ptr<TestNetwork> network;
    juce::File directory;
};

TEST_F (DecoderVsTcpdump, EveryFrameAgreesWithTcpdump)
{
    // tcpdump must be listening before any traffic starts, and it is stopped before the file is
    // read.
    const pid_t tcpdump = startTcpdump();
    makeTraffic();
    network->stop (tcpdump);

    // The captured frames and tcpdump's text for them both come from the same file.
    const auto frames = readCapture (path ("capture.pcap"));
    const auto printed = tcpdumpFrames (path ("capture.pcap"));
    // Fewer than 31 frames means the capture went wrong, and tcpdump's log is printed. Equal
    // counts are required because frames and text are paired by index.
    ASSERT_GT (frames.size(), 30u) << readFile (path ("tcpdump.log"));
    ASSERT_EQ (frames.size(), printed.size());

    // The host's end is "this machine": its addresses print as SELF.
    const std::string hostMac = readFile ("/sys/class/net/" + network->hostDevice() + "/address").substr (0, 17);
    // Host order, the same packing parseIPv4 uses for every address compared below.
    const uint32_t hostIp = parseIPv4 (network->hostAddress());

    // Port name tables come from the source tree's resources directory and let the decoder name
    // known TCP and UDP ports.
    PortNameTable udpNames, tcpNames;
    PortNameFiles::load (juce::File (QUORBEL_SOURCE_DIR).getChildFile ("resources"), udpNames, tcpNames);
    DecoderContext context;
    // The host's IPv4 address and MAC address are marked as local, which makes the decoder print
    // them as SELF.
    context.localAddresses = { hostIp };
    std::array<uint8_t, 6> hostHardware {};
    // The sysfs address reads "aa:bb:cc:dd:ee:ff", so byte i is the two hex digits at offset i *
    // 3. For example, i = 2 reads characters 6 and 7.
    for (size_t i = 0; i < 6; ++i)
        hostHardware[i] = (uint8_t) std::stoi (hostMac.substr (i * 3, 2), nullptr, 16);
    context.localHardwareAddresses = { hostHardware };
    context.tcpPorts = &tcpNames;
    context.udpPorts = &udpNames;
    const FrameDecoder decoder (context);

    // Prints the host's own address as SELF, just as the decoder does with localAddresses set, and
    // any other address unchanged.
    const auto selfOr = [&] (const std::string& address) { return parseIPv4 (address) == hostIp ? std::string ("SELF") : address; };
    // Maps a MAC address to the decoder's wording. The host's address becomes SELF, all-ones
    // becomes BROADCAST only as a destination, and anything else is dashed.
    const auto ethernetName = [&] (const std::string& mac, bool destination)
    {
        if (mac == hostMac)
            return std::string ("SELF");
        if (destination && mac == "ff:ff:ff:ff:ff:ff")
            return std::string ("BROADCAST");
        return dashed (mac);
    };

    Seen seen;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const std::string& dump = printed[i];
        // Every failure inside this iteration reports the frame number and tcpdump's full line for
        // it.
        SCOPED_TRACE ("frame " + std::to_string (i + 1) + ": " + dump);

        // The decoder's text and record for the frame tcpdump printed as dump.
        const auto [text, result] = decodeFrame (decoder, i, frames[i]);

        // Ethernet: addresses, and the tag by EtherType.
        const std::string etherType = match (dump, R"(ethertype [^(]*\(0x([0-9a-f]{4})\))");
        // The decoder's tag is chosen from tcpdump's hex EtherType. 0800 gives IP, 0806 gives ARP,
        // 86dd gives IPv6, and anything else is expected as UNKNOWN.
        const std::string tag = etherType == "0800" ? " (IP)" : etherType == "0806" ? " (ARP)" : etherType == "86dd" ? " (IPv6)" : " (UNKNOWN)";
        // The decoder's first line, up to and including its "\r\n", must match exactly. An example
        // is "3. Ethernet header source: SELF destination: BROADCAST (ARP)\r\n".
        EXPECT_EQ (text.substr (0, text.find ("\r\n") + 2),
                   std::to_string (i + 1) + ". Ethernet header source: " + ethernetName (match (dump, "^(\\S{17}) > "), false)
                       + " destination: " + ethernetName (match (dump, "^\\S{17} > (\\S{17}),"), true) + tag + "\r\n");

        // IPv6 frames are only counted here and must set postText.
        if (etherType == "86dd")  // compared field by field in the IPv6 test below
        {
            EXPECT_TRUE (result.postText);
            ++seen.ipv6Frames;
            continue;
        }

        if (etherType == "0806")
        {
            // Group 0 gives the whole match. It is non-empty only for a request, so an ARP frame
            // without it is treated as a reply.
            const std::string request = match (dump, R"(Request who-has (\S+)(?: \([^)]*\))? tell (\S+),)", 0);
            if (! request.empty())
            {
                // The tell address stops at the digits and dots, leaving out the comma that
                // follows it in tcpdump's text.
                EXPECT_NE (text.find ("Who is " + match (dump, R"(who-has (\S+))") + "? Tell "
                                      + match (dump, R"(tell ([0-9.]+))") + "\r\n"), std::string::npos);
                EXPECT_EQ (result.data.arpOperation, 1);
            }
            else
            {
                EXPECT_NE (text.find (match (dump, R"(Reply (\S+) is-at)") + " is at "
                                      + dashed (match (dump, R"(is-at ([0-9a-f:]{17}))")) + "\r\n"), std::string::npos);
                EXPECT_EQ (result.data.arpOperation, 2);
            }
            // ARP frames count as routed, and the decoder reports -1 for their TTL because ARP has
            // none.
            EXPECT_TRUE (result.routed);
            EXPECT_EQ (result.data.ttl, -1);
            seen.arpOperations.insert (result.data.arpOperation);
            continue;
        }

        // Everything left must be IPv4. Anything else ends the test rather than being compared
        // against IPv4 fields.
        ASSERT_EQ (etherType, "0800");
        // The address follows the ")" that closes tcpdump's IP header details. Any ".port" suffix
        // is skipped. For example, "length 60) 10.0.0.1.34567 > 10.0.0.2.18000:" gives 10.0.0.1.
        const std::string source = match (dump, R"(\) (\d+\.\d+\.\d+\.\d+)(?:\.\d+)? > )");
        const std::string destination = match (dump, R"(\) \d+\.\d+\.\d+\.\d+(?:\.\d+)? > (\d+\.\d+\.\d+\.\d+))");
        const int ttl = std::stoi (match (dump, R"(ttl (\d+))"));
        // Taken from text such as "proto TCP (6), length 60)". The protocol number picks the
        // branch below.
        const int protocol = std::stoi (match (dump, R"(proto \w+ \((\d+)\))"));
        const int totalLength = std::stoi (match (dump, R"(proto \w+ \(\d+\), length (\d+)\))"));

        ASSERT_TRUE (result.hasAddresses);
        EXPECT_EQ (result.sourceAddress, parseIPv4 (source));
        EXPECT_EQ (result.destinationAddress, parseIPv4 (destination));
        EXPECT_EQ (result.data.ttl, ttl);
        EXPECT_NE (text.find ("Source IP: " + selfOr (source) + " Destination: " + selfOr (destination)
                              + " TTL: " + std::to_string (ttl) + "\r\n"), std::string::npos);
        EXPECT_TRUE (result.routed);

        // tcpdump's ", length N" after the flags is the TCP payload size, not the IP length.
        if (protocol == 6)
        {
            const int payload = std::stoi (match (dump, R"(Flags \[[^\]]*\].*?, length (\d+))"));
            EXPECT_EQ (result.sourcePort, std::stoi (match (dump, R"(\) \d+\.\d+\.\d+\.\d+\.(\d+) > )")));
            EXPECT_EQ (result.destinationPort, std::stoi (match (dump, R"( > \d+\.\d+\.\d+\.\d+\.(\d+): Flags)")));
            // Only FIN, SYN, RST, PSH and ACK are compared, which is the set tcpFlagBits produces.
            EXPECT_EQ (result.tcpFlags & 0x1f, tcpFlagBits (match (dump, R"(Flags \[([^\]]*)\])")));
            EXPECT_EQ (result.data.payloadLength, payload);
            // A zero-length segment must print "No payload", and any other size its byte count.
            EXPECT_NE (text.find (payload == 0 ? std::string ("No payload\r\n")
                                               : "Payload (" + std::to_string (payload) + " bytes)\r\n"), std::string::npos);
            seen.tcpPayloads.insert (payload);
        }
        else if (protocol == 17)
        {
            const int payload = std::stoi (match (dump, R"(UDP, length (\d+))"));
            EXPECT_EQ (result.destinationAddress, parseIPv4 (destination));
            // The decoder numbers UDP as 2 in data.protocol.
            EXPECT_EQ (result.data.protocol, 2);
            EXPECT_EQ (result.data.payloadLength, payload);
            // The destination port must appear in the decoder's text after " destination: ".
            EXPECT_NE (text.find (" destination: " + match (dump, R"( > \d+\.\d+\.\d+\.\d+\.(\d+): )")), std::string::npos);
            seen.udpPayloads.insert (payload);
        }
        else
        {
            // Besides TCP and UDP, only ICMP is expected.
            ASSERT_EQ (protocol, 1);
            // Total length minus a 20-byte IP header and an 8-byte ICMP header. Example: an
            // 84-byte echo gives 56.
            EXPECT_EQ (result.data.payloadLength, totalLength - 20 - 8);
            // The type comes from tcpdump's wording: 8 for echo request, 0 for echo reply and 3
            // for unreachable. Any other wording gives -1, which then cannot equal the expected
            // set {0, 3, 8} at the end.
            const int type = dump.find ("echo request") != std::string::npos ? 8
                           : dump.find ("echo reply") != std::string::npos   ? 0
                           : dump.find ("unreachable") != std::string::npos  ? 3 : -1;
            const char* typeText = type == 8 ? "(ICMP) Type: Echo Request\r\n"
                                 : type == 0 ? "(ICMP) Type: Echo Reply\r\n" : "(ICMP) Type: Destination Unreachable\r\n";
            EXPECT_NE (text.find (typeText), std::string::npos);
            seen.icmpTypes.insert (type);
        }
    }

    // The 3000 bytes may travel in one segment or in several: no exact size is asked of them.
    for (int size : { 1, 100, 499, 500 })
        EXPECT_EQ (seen.tcpPayloads.count (size), 1u) << "no TCP segment of " << size << " bytes";
    // At least one empty TCP segment, from the handshake, the acknowledgements or the close.
    EXPECT_EQ (seen.tcpPayloads.count (0), 1u);
    for (int size : { 0, 16, 17, 499, 500, 1400 })
        EXPECT_EQ (seen.udpPayloads.count (size), 1u) << "no UDP datagram of " << size << " bytes";
    // Exactly these kinds, compared as whole sets, so an unrecognised ICMP frame or a missing ARP
    // reply fails.
    EXPECT_EQ (seen.icmpTypes, (std::set<int> { 0, 3, 8 }));
    EXPECT_EQ (seen.arpOperations, (std::set<int> { 1, 2 }));
    EXPECT_GT (seen.ipv6Frames, 0);
}

// All regex matches of group 1, in order.
std::vector<std::string> matchAll (const std::string& text, const char* pattern)
{
    // Collects group 1 of every non-overlapping match, left to right. The result is empty when
    // nothing matches.
    std::vector<std::string> found;
    const std::regex expression (pattern);
    // sregex_iterator walks the matches in order until it equals the default-constructed end
    // iterator.
    for (auto it = std::sregex_iterator (text.begin(), text.end(), expression); it != std::sregex_iterator(); ++it)
        found.push_back ((*it)[1].str());
    return found;
}

// tcpdump's name of an ICMPv6 type, and the decoder's.
const std::pair<const char*, const char*> icmpv6Names[] = {
    { "echo request", "Echo Request" }, { "echo reply", "Echo Reply" },
    { "neighbor solicitation", "Neighbor Solicitation" }, { "neighbor advertisement", "Neighbor Advertisement" },
    { "router solicitation", "Router Solicitation" }, { "router advertisement", "Router Advertisement" },
    { "multicast listener report v2", "Multicast Listener Report v2" },
};

// The same comparison over real IPv6 traffic on the veth (ping, TCP, UDP, neighbour discovery
// and what the kernel announces on its own, such as multicast listener reports behind a
// hop-by-hop header), then over the same frames sent again inside VLAN tags (802.1Q, and QinQ
// by turns), as a trunk port carries them. The tags are put on here rather than by VLAN
// interfaces, which need the kernel's 802.1Q support that a test machine may lack.
class DecoderVsTcpdumpIPv6 : public DecoderVsTcpdump
{
protected:
    // Runs before SetUp, which reads networkOptions when it builds the network.
    DecoderVsTcpdumpIPv6() { networkOptions.ipv6 = true; }

    // This machine's IPv6 addresses on the host end, the link-local one included.
    std::vector<std::string> hostIPv6Addresses() const
    {
        // With -o, ip prints one line per address. The address is the text between "inet6 " and
        // the prefix slash.
        std::vector<std::string> addresses;
        FILE* pipe = popen (("ip -6 -o addr show dev " + network->hostDevice()).c_str(), "r");
        char line[512];
        // A pipe that failed to open yields an empty list, and then no IPv6 address prints as
        // SELF.
        while (pipe != nullptr && std::fgets (line, sizeof (line), pipe) != nullptr)
        {
            const std::string address = match (line, R"(inet6 ([0-9a-f:]+)/)");
            if (! address.empty())
                addresses.push_back (address);
        }
        if (pipe != nullptr)
            pclose (pipe);
        return addresses;
    }

    // tcpdump writes each frame as it reads it, which on a busy machine can lag the traffic:
    // waits (10 s at most) until the capture holds at least the given number of frames and
    // has not grown for half a second.
    void waitForCaptureToSettle (size_t atLeast) const
    {
        // Re-reads the whole capture every 50 ms. It stops once there are at least atLeast frames
        // and ten polls in a row have seen no change, or after 200 polls. Example: counts of 12,
        // 16, 16 and so on keep still at 0 until the count reaches 16, and any growth resets it.
        size_t frames = 0;
        int still = 0;
        for (int i = 0; i < 200 && (frames < atLeast || still < 10); ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            const size_t now = readCapture (path ("capture.pcap")).size();
            still = now == frames ? still + 1 : 0;
            frames = now;
        }
    }

    // Each frame again, inside one 802.1Q tag (id 213) or, by turns, a QinQ pair (10 around 20).
    static std::vector<std::vector<uint8_t>> tagged (const std::vector<capture_file::CapturedFrame>& frames)
    {
        // Each tag is inserted after the 12 bytes of destination and source MAC address, and the
        // frame's own EtherType follows the tags unchanged. A TCI with high byte 0 means priority
        // 0, and the id is the low byte.
        std::vector<std::vector<uint8_t>> result;
        for (size_t i = 0; i < frames.size(); ++i)
        {
            // Even-indexed frames get TPID 0x8100 and id 213. Odd-indexed frames get an outer
            // 0x88a8 tag with id 10 and then a 0x8100 tag with id 20.
            const std::vector<uint8_t> tags = i % 2 == 0 ? std::vector<uint8_t> { 0x81, 0x00, 0x00, 213 }
                                                         : std::vector<uint8_t> { 0x88, 0xa8, 0x00, 10, 0x81, 0x00, 0x00, 20 };
            std::vector<uint8_t> frame (frames[i].bytes.begin(), frames[i].bytes.begin() + 12);
            frame.insert (frame.end(), tags.begin(), tags.end());
            frame.insert (frame.end(), frames[i].bytes.begin() + 12, frames[i].bytes.end());
            result.push_back (std::move (frame));
        }
        return result;
    }
};

TEST_F (DecoderVsTcpdumpIPv6, EveryIPv6AndVlanFrameAgreesWithTcpdump)
{
    // The pid is reassigned when tcpdump is started again for the tagged pass.
    pid_t tcpdump = startTcpdump();
    network->startUdpSink (9996, true);
    ASSERT_TRUE (network->ping6 (2));
    for (size_t size : { 16u, 40u })
        ASSERT_TRUE (network->sendUdp (9996, std::string (size, 'u'), 1, network->peerAddress6()));
    for (size_t size : { 1u, 300u, 600u })
        ASSERT_EQ (network->tcpExchange (18006, std::string (size, 'q'), network->peerAddress6()).size(), size);
    ASSERT_TRUE (network->arping (1));
    // The run produces at least 16 frames, so the wait ends only once that many are on disk and
    // the count has settled.
    waitForCaptureToSettle (16);
    network->stop (tcpdump);

    // Not const, because the tagged pass is appended to these lists so that a single loop checks
    // both.
    auto frames = readCapture (path ("capture.pcap"));
    auto printed = tcpdumpFrames (path ("capture.pcap"));
    ASSERT_GT (frames.size(), 15u) << readFile (path ("tcpdump.log"));
    ASSERT_EQ (frames.size(), printed.size());

    // The same frames once more, tagged, through the same veth and the same tcpdump.
    const juce::File untagged = directory.getChildFile ("capture.pcap");
    // The first capture is moved aside so that startTcpdump writes a fresh capture.pcap. The old
    // log is deleted so the readiness wait sees the new tcpdump's "listening on" and not the
    // previous one's.
    ASSERT_TRUE (untagged.moveFileTo (directory.getChildFile ("untagged.pcap")));
    ASSERT_TRUE (directory.getChildFile ("tcpdump.log").deleteFile());
    tcpdump = startTcpdump();
    ASSERT_TRUE (network->sendFrames (tagged (frames)));
    // Waits until at least as many frames have arrived as were sent.
    waitForCaptureToSettle (frames.size());
    network->stop (tcpdump);
    const auto taggedFrames = readCapture (path ("capture.pcap"));
    const auto taggedPrinted = tcpdumpFrames (path ("capture.pcap"));
    // At least as many frames as were sent, since other traffic on the veth may be captured too.
    // Text and frames must still pair one to one.
    ASSERT_GE (taggedFrames.size(), frames.size()) << readFile (path ("tcpdump.log"));
    ASSERT_EQ (taggedFrames.size(), taggedPrinted.size());
    // The tagged frames follow the untagged ones, so their decoder numbers continue from the
    // untagged count plus one.
    frames.insert (frames.end(), taggedFrames.begin(), taggedFrames.end());
    printed.insert (printed.end(), taggedPrinted.begin(), taggedPrinted.end());

    const auto hostAddresses = hostIPv6Addresses();
    DecoderContext context;
    for (const auto& address : hostAddresses)
    {
        std::array<uint8_t, 16> bytes {};
        // Each address is converted to its 16 bytes, and a string inet_pton rejects ends the test.
        ASSERT_EQ (inet_pton (AF_INET6, address.c_str(), bytes.data()), 1);
        context.localIPv6Addresses.push_back (bytes);
    }
    const FrameDecoder decoder (context);
    // Matches tcpdump's address text against ip's text for the host's addresses.
    const auto selfOr = [&] (const std::string& address)
    {
        return std::find (hostAddresses.begin(), hostAddresses.end(), address) != hostAddresses.end() ? std::string ("SELF") : address;
    };

    std::set<std::string> icmpTypesSeen, vlansSeen;
    std::set<int> tcpPayloads, udpPayloads;

    for (size_t i = 0; i < frames.size(); ++i)
    {
        const std::string& dump = printed[i];
        SCOPED_TRACE ("frame " + std::to_string (i + 1) + ": " + dump);

        const auto [text, result] = decodeFrame (decoder, i, frames[i]);
        // The Ethernet line without its line break. The VLAN text and the tag are expected at its
        // end.
        const std::string ethernetLine = text.substr (0, text.find ("\r\n"));

        // VLAN ids in the Ethernet line, outermost first; the payload's EtherType after them.
        std::string vlanText;
        // The ids are joined outermost first, so QinQ gives " VLAN: 10/20" and a single tag gives
        // " VLAN: 213". Untagged frames leave this empty.
        for (const auto& id : matchAll (dump, R"(vlan (\d+), p \d+)"))
            vlanText += (vlanText.empty() ? " VLAN: " : "/") + id;
        const auto etherTypes = matchAll (dump, R"(ethertype [^(]*\(0x([0-9a-f]{4})\))");
        ASSERT_FALSE (etherTypes.empty());
        // With tags present tcpdump prints several EtherTypes, and the last one is the payload's.
        const std::string etherType = etherTypes.back();
        const std::string tag = etherType == "86dd" ? " (IPv6)" : etherType == "0800" ? " (IP)" : etherType == "0806" ? " (ARP)" : " (UNKNOWN)";
        const std::string destinationMac = match (dump, "^\\S{17} > (\\S{17}),");
        // No MAC address is expected as SELF here, since this context sets no local hardware
        // addresses.
        EXPECT_EQ (ethernetLine, std::to_string (i + 1) + ". Ethernet header source: " + dashed (match (dump, "^(\\S{17}) > "))
                                     + " destination: " + (destinationMac == "ff:ff:ff:ff:ff:ff" ? "BROADCAST" : dashed (destinationMac))
                                     + vlanText + tag);
        vlansSeen.insert (vlanText);

        // IPv4 and ARP frames here are only expected to set routed.
        if (etherType == "0800" || etherType == "0806")
        {
            EXPECT_TRUE (result.routed);  // IPv4 and ARP inside tags: compared in full by the test above
            continue;
        }
        ASSERT_EQ (etherType, "86dd");

        // Example: "payload length: 32) fe80::1.34567 > fe80::2.18006: Flags" gives fe80::1. The
        // [.0-9]* part skips any port suffix after the hex digits and colons.
        const std::string source = match (dump, R"(payload length: \d+\) ([0-9a-f:]+)[.0-9]* > )");
        // The lazy group stops before an optional ".port" and the ": " that follows, so the
        // destination excludes any port.
        const std::string destination = match (dump, R"(payload length: \d+\) \S+ > ([0-9a-f:]+?)(?:\.\d+)?: )");
        const int hopLimit = std::stoi (match (dump, R"(hlim (\d+))"));
        const int payloadLength = std::stoi (match (dump, R"(payload length: (\d+)\))"));

        ASSERT_TRUE (result.hasAddresses);
        EXPECT_NE (text.find ("\r\nSource IP: " + selfOr (source) + " Destination: " + selfOr (destination)
                              + " Hop limit: " + std::to_string (hopLimit) + "\r\n"), std::string::npos);
        EXPECT_TRUE (result.postText);
        EXPECT_TRUE (result.routed);

        // tcpdump marks a hop-by-hop header with "HBH ", and the decoder must list it among the
        // extension headers.
        const bool hopByHop = dump.find ("HBH ") != std::string::npos;
        if (hopByHop)
        {
            EXPECT_NE (text.find ("Extension headers: Hop-by-hop options\r\n"), std::string::npos);
        }
        // An 8-byte hop-by-hop header is subtracted from the IPv6 payload length. Example: a
        // payload length of 36 leaves 28 for ICMPv6.
        const int transportLength = payloadLength - (hopByHop ? 8 : 0);

        if (dump.find ("next-header TCP (6)") != std::string::npos)
        {
            const int payload = std::stoi (match (dump, R"(Flags \[[^\]]*\].*?, length (\d+))"));
            // The decoder counts TCP as 1, UDP as 2, ICMPv6 as 3 and neighbour discovery as 0.
            // Each branch checks its number.
            EXPECT_EQ (result.countedProtocol, 1);
            EXPECT_EQ (result.data.ttl, hopLimit);
            EXPECT_EQ (result.sourcePort, std::stoi (match (dump, R"(\) [0-9a-f:]+\.(\d+) > )")));
            EXPECT_EQ (result.destinationPort, std::stoi (match (dump, R"( > [0-9a-f:]+\.(\d+): Flags)")));
            EXPECT_EQ (result.tcpFlags & 0x1f, tcpFlagBits (match (dump, R"(Flags \[([^\]]*)\])")));
            EXPECT_EQ (result.data.payloadLength, payload);
            // TCP over IPv6 must also be marked as a segment.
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
            // The kind is the text between "ICMP6, " and the next comma. Example: "ICMP6, echo
            // request, id 5" gives "echo request". A kind missing from icmpv6Names ends the test.
            const std::string kind = match (dump, R"(ICMP6, ([a-z0-9 ]+?),)");
            const auto named = std::find_if (std::begin (icmpv6Names), std::end (icmpv6Names),
                                             [&] (const auto& names) { return kind == names.first; });
            ASSERT_NE (named, std::end (icmpv6Names)) << "an ICMPv6 kind the test does not know: " << kind;
            EXPECT_NE (text.find (std::string ("(ICMPv6) Type: ") + named->second + "\r\n"), std::string::npos);
            icmpTypesSeen.insert (kind);

            if (kind == "neighbor solicitation")
            {
                // A neighbour solicitation is printed in ARP style, "Who is target? Tell source",
                // and counted as an ARP request rather than as ICMPv6.
                EXPECT_NE (text.find ("Who is " + match (dump, R"(who has ([0-9a-f:]+))") + "? Tell " + source + "\r\n"), std::string::npos);
                EXPECT_EQ (result.countedProtocol, 0);
                EXPECT_EQ (result.data.arpOperation, 1);
            }
            else if (kind == "neighbor advertisement")
            {
                // The advertised target must open a line of the decoder's text, and the frame
                // counts as an ARP reply.
                EXPECT_NE (text.find ("\r\n" + match (dump, R"(tgt is ([0-9a-f:]+))") + " is "), std::string::npos);
                EXPECT_EQ (result.countedProtocol, 0);
                EXPECT_EQ (result.data.arpOperation, 2);
            }
            else
            {
                // Other ICMPv6 messages report the transport length minus the 8-byte ICMPv6 header
                // as their payload.
                EXPECT_EQ (result.countedProtocol, 3);
                EXPECT_EQ (result.data.ttl, hopLimit);
                EXPECT_EQ (result.data.payloadLength, transportLength - 8);
            }
        }
    }

    // These kinds are required. Others that the kernel happens to send are compared but not
    // required.
    for (const char* kind : { "echo request", "echo reply", "neighbor solicitation", "neighbor advertisement" })
        EXPECT_EQ (icmpTypesSeen.count (kind), 1u) << "no " << kind;
    // Tagged copies repeat the same sizes, which the sets absorb. A size of 0 comes from segments
    // that carry only flags.
    for (int size : { 0, 1, 300, 600 })
        EXPECT_EQ (tcpPayloads.count (size), 1u) << "no TCP segment of " << size << " bytes";
    // The whole set must match, so any other UDP size seen over IPv6 fails the test.
    EXPECT_EQ (udpPayloads, (std::set<int> { 16, 40 }));
    // All three tag forms, untagged, 802.1Q and QinQ, must each have appeared in at least one
    // frame.
    EXPECT_EQ (vlansSeen, (std::set<std::string> { "", " VLAN: 213", " VLAN: 10/20" }));
}
} // namespace
