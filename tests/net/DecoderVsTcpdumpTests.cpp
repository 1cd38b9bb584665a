// A real capture, made with tcpdump on a veth into a namespace of the test's own (ping both
// ways, TCP exchanges of several sizes, UDP datagrams, a closed UDP port, ARP and a little
// IPv6), decoded frame by frame and held against what `tcpdump -t -e -nn -v -r` prints for
// the same frames: hardware and IPv4 addresses, ports, TTL, lengths, TCP flags, ARP and ICMP
// kinds.

#include <gtest/gtest.h>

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
    std::vector<std::string> frames;
    FILE* pipe = popen (("tcpdump -t -e -nn -v -r '" + path + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return frames;
    char line[8192];
    while (std::fgets (line, sizeof (line), pipe) != nullptr)
    {
        std::string text (line);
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

std::string dashed (std::string colonHardwareAddress)
{
    std::replace (colonHardwareAddress.begin(), colonHardwareAddress.end(), ':', '-');
    return colonHardwareAddress;
}

// tcpdump's flag letters as the TCP flag bits the tracker reads: FIN, SYN, RST, PSH, ACK.
uint8_t tcpFlagBits (const std::string& letters)
{
    uint8_t bits = 0;
    for (char c : letters)
        bits |= c == 'F' ? 0x01 : c == 'S' ? 0x02 : c == 'R' ? 0x04 : c == 'P' ? 0x08 : c == '.' ? 0x10 : 0;
    return bits;
}

std::string readFile (const std::string& path)
{
    std::ifstream file (path);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// What the traffic produced, so the test knows each kind really was compared.
struct Seen
{
    std::set<int> tcpPayloads, udpPayloads, icmpTypes, arpOperations;
    int ipv6Frames = 0;
};

class DecoderVsTcpdump : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QUORBEL_SKIP_WITHOUT_TEST_NETWORK();
        network = std::make_unique<TestNetwork>();
        directory = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("decoder-vs-tcpdump", "", false);
        ASSERT_TRUE (directory.createDirectory());
    }

    void TearDown() override
    {
        network.reset();
        directory.deleteRecursively();
    }

    std::string path (const char* name) const { return directory.getChildFile (name).getFullPathName().toStdString(); }

    // tcpdump inside the namespace on the peer's end of the veth, until stopped.
    pid_t startTcpdump()
    {
        const pid_t pid = network->spawn ("exec tcpdump -Z root -i " + network->peerDevice() + " -s 0 -U -w '"
                                          + path ("capture.pcap") + "' 2>'" + path ("tcpdump.log") + "'");
        for (int i = 0; i < 200 && readFile (path ("tcpdump.log")).find ("listening on") == std::string::npos; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        return pid;
    }

    void makeTraffic()
    {
        ASSERT_TRUE (network->arping (1));
        ASSERT_TRUE (network->ping (2));
        ASSERT_TRUE (network->pingFromPeer (1));

        for (size_t size : { 1u, 100u, 499u, 500u, 3000u })
            ASSERT_EQ (network->tcpExchange (18000, std::string (size, 'q')).size(), size);

        network->startUdpSink (9999);
        for (size_t size : { 0u, 16u, 17u, 499u, 500u, 1400u })
            ASSERT_TRUE (network->sendUdp (9999, std::string (size, 'u')));
        ASSERT_TRUE (network->sendUdp (9998, "nobody listens"));  // port unreachable

        // A little IPv6: the peer's end announces itself once it may.
        network->run ("echo 0 > /proc/sys/net/ipv6/conf/" + network->peerDevice() + "/disable_ipv6");
        std::this_thread::sleep_for (std::chrono::milliseconds (1500));
        network->run ("echo 1 > /proc/sys/net/ipv6/conf/" + network->peerDevice() + "/disable_ipv6");
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
    }

    std::unique_ptr<TestNetwork> network;
    juce::File directory;
};

TEST_F (DecoderVsTcpdump, EveryFrameAgreesWithTcpdump)
{
    const pid_t tcpdump = startTcpdump();
    makeTraffic();
    network->stop (tcpdump);

    const auto frames = readCapture (path ("capture.pcap"));
    const auto printed = tcpdumpFrames (path ("capture.pcap"));
    ASSERT_GT (frames.size(), 30u) << readFile (path ("tcpdump.log"));
    ASSERT_EQ (frames.size(), printed.size());

    // The host's end is "this machine": its addresses print as SELF.
    const std::string hostMac = readFile ("/sys/class/net/" + network->hostDevice() + "/address").substr (0, 17);
    const uint32_t hostIp = parseIPv4 (network->hostAddress());

    PortNameTable udpNames, tcpNames;
    PortNameFiles::load (juce::File (QUORBEL_SOURCE_DIR).getChildFile ("resources"), udpNames, tcpNames);
    DecoderContext context;
    context.localAddresses = { hostIp };
    std::array<uint8_t, 6> hostHardware {};
    for (size_t i = 0; i < 6; ++i)
        hostHardware[i] = (uint8_t) std::stoi (hostMac.substr (i * 3, 2), nullptr, 16);
    context.localHardwareAddresses = { hostHardware };
    context.tcpPorts = &tcpNames;
    context.udpPorts = &udpNames;
    const FrameDecoder decoder (context);

    const auto selfOr = [&] (const std::string& address) { return parseIPv4 (address) == hostIp ? std::string ("SELF") : address; };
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
        SCOPED_TRACE ("frame " + std::to_string (i + 1) + ": " + dump);

        PacketText packetText;
        DecodeResult result;
        decoder.decode ((int) i + 1, frames[i].bytes.data(), (uint32_t) frames[i].bytes.size(), packetText, result);
        const std::string text (packetText.data(), (size_t) packetText.size());

        // Ethernet: addresses, and the tag by EtherType.
        const std::string etherType = match (dump, R"(ethertype [^(]*\(0x([0-9a-f]{4})\))");
        const std::string tag = etherType == "0800" ? " (IP)" : etherType == "0806" ? " (ARP)" : " (UNKNOWN)";
        EXPECT_EQ (text.substr (0, text.find ("\r\n") + 2),
                   std::to_string (i + 1) + ". Ethernet header source: " + ethernetName (match (dump, "^(\\S{17}) > "), false)
                       + " destination: " + ethernetName (match (dump, "^\\S{17} > (\\S{17}),"), true) + tag + "\r\n");

        if (etherType == "86dd")
        {
            EXPECT_EQ (result.countedProtocol, -1);
            EXPECT_FALSE (result.postText);
            ++seen.ipv6Frames;
            continue;
        }

        if (etherType == "0806")
        {
            const std::string request = match (dump, R"(Request who-has (\S+)(?: \([^)]*\))? tell (\S+),)", 0);
            if (! request.empty())
            {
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
            EXPECT_TRUE (result.routed);
            EXPECT_EQ (result.data.ttl, -1);
            seen.arpOperations.insert (result.data.arpOperation);
            continue;
        }

        ASSERT_EQ (etherType, "0800");
        const std::string source = match (dump, R"(\) (\d+\.\d+\.\d+\.\d+)(?:\.\d+)? > )");
        const std::string destination = match (dump, R"(\) \d+\.\d+\.\d+\.\d+(?:\.\d+)? > (\d+\.\d+\.\d+\.\d+))");
        const int ttl = std::stoi (match (dump, R"(ttl (\d+))"));
        const int protocol = std::stoi (match (dump, R"(proto \w+ \((\d+)\))"));
        const int totalLength = std::stoi (match (dump, R"(proto \w+ \(\d+\), length (\d+)\))"));

        ASSERT_TRUE (result.hasAddresses);
        EXPECT_EQ (result.sourceAddress, parseIPv4 (source));
        EXPECT_EQ (result.destinationAddress, parseIPv4 (destination));
        EXPECT_EQ (result.data.ttl, ttl);
        EXPECT_NE (text.find ("Source IP: " + selfOr (source) + " Destination: " + selfOr (destination)
                              + " TTL: " + std::to_string (ttl) + "\r\n"), std::string::npos);
        EXPECT_TRUE (result.routed);

        if (protocol == 6)
        {
            const int payload = std::stoi (match (dump, R"(Flags \[[^\]]*\].*?, length (\d+))"));
            EXPECT_EQ (result.sourcePort, std::stoi (match (dump, R"(\) \d+\.\d+\.\d+\.\d+\.(\d+) > )")));
            EXPECT_EQ (result.destinationPort, std::stoi (match (dump, R"( > \d+\.\d+\.\d+\.\d+\.(\d+): Flags)")));
            EXPECT_EQ (result.tcpFlags & 0x1f, tcpFlagBits (match (dump, R"(Flags \[([^\]]*)\])")));
            EXPECT_EQ (result.data.payloadLength, payload);
            EXPECT_NE (text.find (payload == 0 ? std::string ("No payload\r\n")
                                               : "Payload (" + std::to_string (payload) + " bytes)\r\n"), std::string::npos);
            seen.tcpPayloads.insert (payload);
        }
        else if (protocol == 17)
        {
            const int payload = std::stoi (match (dump, R"(UDP, length (\d+))"));
            EXPECT_EQ (result.destinationAddress, parseIPv4 (destination));
            EXPECT_EQ (result.data.protocol, 2);
            EXPECT_EQ (result.data.payloadLength, payload);
            EXPECT_NE (text.find (" destination: " + match (dump, R"( > \d+\.\d+\.\d+\.\d+\.(\d+): )")), std::string::npos);
            seen.udpPayloads.insert (payload);
        }
        else
        {
            ASSERT_EQ (protocol, 1);
            EXPECT_EQ (result.data.payloadLength, totalLength - 20 - 8);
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
    EXPECT_EQ (seen.tcpPayloads.count (0), 1u);
    for (int size : { 0, 16, 17, 499, 500, 1400 })
        EXPECT_EQ (seen.udpPayloads.count (size), 1u) << "no UDP datagram of " << size << " bytes";
    EXPECT_EQ (seen.icmpTypes, (std::set<int> { 0, 3, 8 }));
    EXPECT_EQ (seen.arpOperations, (std::set<int> { 1, 2 }));
    EXPECT_GT (seen.ipv6Frames, 0);
}
} // namespace
