// A whole capture session through the real parser on a veth into a namespace of the test's
// own, checked against what tcpdump records of the same traffic on the same device.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "capture/PacketSniffer.h"
#include "support/ParserHarness.h"
#include "support/TestNetwork.h"

namespace
{
    // Runs a command on the host and waits for it; true when it succeeded.
    bool runHost (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        return process.start (command, 0) && process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
    }

    std::string readFile (const std::string& path)
    {
        std::ifstream file (path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // tcpdump writing every frame of one device to a file as it arrives.
    class Recorder final
    {
    public:
        Recorder (const std::string& device, const std::string& path) : capturePath (path)
        {
            tcpdump.start (juce::StringArray { "tcpdump", "-n", "-U", "--immediate-mode", "-i", device.c_str(),
                                               "-w", path.c_str() },
                           juce::ChildProcess::wantStdErr);

            // It says so on its standard error once it captures, or ends. Read byte by byte:
            // a larger read waits until that many bytes have come.
            char c = 0;
            while (! listening && tcpdump.readProcessOutput (&c, 1) == 1)
            {
                messages += juce::String::charToString ((juce::juce_wchar) (uint8_t) c);
                listening = messages.endsWith ("listening on");
            }
        }

        ~Recorder() { stop(); }

        bool isListening() const noexcept { return listening; }
        juce::String getMessages() const { return messages; }

        // Each frame is in the file as soon as tcpdump has it, so ending it loses nothing.
        void stop()
        {
            if (tcpdump.isRunning())
                tcpdump.kill();
            tcpdump.waitForProcessToFinish (5000);
        }

        const std::string capturePath;

    private:
        juce::ChildProcess tcpdump;
        juce::String messages;
        bool listening = false;
    };

    using Counts = std::map<std::string, int>;

    struct Expected
    {
        int frames = 0;
        Counts sources, destinations;
    };

    std::string dotted (const uint8_t* bytes)
    {
        return std::to_string (bytes[0]) + "." + std::to_string (bytes[1]) + "."
               + std::to_string (bytes[2]) + "." + std::to_string (bytes[3]);
    }

    // What the parser should report for the frames in a capture file, this machine's address
    // printed as SELF.
    Expected countRecorded (const std::string& path, const std::string& selfAddress)
    {
        Expected expected;
        char error[PCAP_ERRBUF_SIZE] {};
        pcap_t* pcap = pcap_open_offline (path.c_str(), error);
        if (pcap == nullptr)
            return expected;

        const auto name = [&] (const uint8_t* address) {
            const auto text = dotted (address);
            return text == selfAddress ? std::string ("SELF") : text;
        };

        pcap_pkthdr* header = nullptr;
        const u_char* frame = nullptr;
        while (pcap_next_ex (pcap, &header, &frame) == 1)
        {
            ++expected.frames;
            const bool ipv4 = header->caplen >= 34 && frame[12] == 0x08 && frame[13] == 0x00 && (frame[14] & 0x0f) >= 5;
            if (ipv4)
            {
                ++expected.sources[name (frame + 26)];
                ++expected.destinations[name (frame + 30)];
            }
        }

        pcap_close (pcap);
        return expected;
    }

    // Reads the address books out of the report; checks on the way that they are sorted.
    Counts readBook (const std::string& report, const std::string& heading, const std::string& nextHeading)
    {
        Counts book;
        const auto start = report.find (heading);
        const auto end = nextHeading.empty() ? std::string::npos : report.find (nextHeading, start);
        if (start == std::string::npos)
            return book;

        std::istringstream lines (report.substr (start + heading.size(), end - start - heading.size()));
        const std::regex entry (R"((\d+)\. (\S+) \((\d+)\))");
        std::string line;
        int expectedNumber = 1;
        int previousCount = std::numeric_limits<int>::max();
        while (std::getline (lines, line))
        {
            std::smatch match;
            if (! std::regex_match (line, match, entry))
                continue;
            const int count = std::stoi (match[3]);
            EXPECT_EQ (std::stoi (match[1]), expectedNumber++) << line;
            EXPECT_LE (count, previousCount) << "not sorted at " << line;
            previousCount = count;
            book[match[2]] = count;
        }
        return book;
    }

    std::string hardwareAddressOf (const TestNetwork& network, const std::string& device, bool inNamespace)
    {
        std::string address;
        const std::string path = "/sys/class/net/" + device + "/address";
        if (inNamespace)
            network.run ("cat " + path, address);
        else
            address = readFile (path);
        return address.substr (0, address.find ('\n'));
    }
}

TEST (ParserSession, ReportsTheSessionAndTheAddressBooksThatTcpdumpSees)
{
    QUORBEL_SKIP_WITHOUT_TEST_NETWORK();

    TestNetwork network;

    // Fixed neighbours: no ARP the test did not ask for can fall outside the capture's window.
    ASSERT_TRUE (runHost ({ "ip", "neigh", "replace", network.peerAddress().c_str(), "lladdr",
                            hardwareAddressOf (network, network.peerDevice(), true).c_str(),
                            "dev", network.hostDevice().c_str(), "nud", "permanent" }));
    ASSERT_EQ (network.run ("ip neigh replace " + network.hostAddress() + " lladdr "
                            + hardwareAddressOf (network, network.hostDevice(), false)
                            + " dev " + network.peerDevice() + " nud permanent"),
               0);

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("quorbel-parser-session", "", false);
    ASSERT_TRUE (folder.createDirectory());
    const juce::ScopeGuard removeFolder { [&folder] { folder.deleteRecursively(); } };

    // Started before the capture device is opened, so that it inherits no capture socket.
    Recorder recorder (network.hostDevice(), folder.getChildFile ("tcpdump.pcap").getFullPathName().toStdString());
    ASSERT_TRUE (recorder.isListening()) << recorder.getMessages();

    // Built after the network exists, so that its host address counts as this machine's.
    auto rig = std::make_unique<ParserHarness>();
    PacketSniffer sniffer (rig->parser);
    NetworkInfo info;
    ASSERT_EQ (sniffer.initialise (network.hostDevice().c_str(), "", false, &info), PacketSniffer::success);

    sniffer.setSnifferState (true);
    network.startUdpSink (7001);
    ASSERT_TRUE (network.ping (3, 0.2));
    ASSERT_TRUE (network.pingFromPeer (2, 0.2));
    ASSERT_EQ (network.tcpExchange (7000, "address books"), "address books");
    ASSERT_TRUE (network.sendUdp (7001, "udp payload", 4));
    ASSERT_TRUE (network.arping (2));
    rig->runMessageLoop (500);  // the last frames cross the wire

    sniffer.setSnifferState (false);
    EXPECT_TRUE (rig->parser.isTimerRunning (PacketParser::addressReportTimer));
    for (int i = 0; i < 100 && ! sniffer.waitForSessionEnd (0); ++i)
        rig->runMessageLoop (50);
    rig->runMessageLoop (300);  // tcpdump writes what it has read
    recorder.stop();

    // The address books follow 1.5 s after the stop.
    for (int i = 0; i < 100 && rig->parser.isTimerRunning (PacketParser::addressReportTimer); ++i)
        rig->runMessageLoop (50);
    const auto shown = rig->shownText();

    const auto expected = countRecorded (recorder.capturePath, network.hostAddress());
    ASSERT_GT (expected.frames, 20);
    ASSERT_FALSE (expected.sources.empty());

    const std::regex summary (R"(^Captured (\d+) packets in ([0-9.e+-]+) seconds\.\nPPS = ([0-9.e+-]+)\n)");
    std::smatch match;
    ASSERT_TRUE (std::regex_search (shown, match, summary)) << shown;
    EXPECT_EQ (std::stoi (match[1]), expected.frames) << shown;

    const auto booksAt = shown.find ("Source IP addresses:\n");
    ASSERT_NE (booksAt, std::string::npos) << shown;
    EXPECT_GT (booksAt, (size_t) match.length (0)) << "the books come after the summary";

    EXPECT_EQ (readBook (shown, "Source IP addresses:\n", "Destination IP addresses:\n"), expected.sources) << shown;
    EXPECT_EQ (readBook (shown, "Destination IP addresses:\n", ""), expected.destinations) << shown;
    EXPECT_NE (shown.find ("SELF"), std::string::npos);
}
