// A whole capture session through the real parser on a veth into a namespace of the test's
// own, checked against what tcpdump records of the same traffic on the same device.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
    // Starts a program on the host with its standard error in a file; returns its PID or -1.
    pid_t spawnHost (const std::vector<std::string>& args, const std::string& stderrPath)
    {
        std::vector<char*> argv;
        for (const auto& arg : args)
            argv.push_back (const_cast<char*> (arg.c_str()));
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addclosefrom_np (&actions, 3);  // no capture socket kept alive

        pid_t pid = -1;
        if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        return pid;
    }

    int waitForExit (pid_t pid)
    {
        int status = 0;
        while (waitpid (pid, &status, 0) < 0)
            if (errno != EINTR)
                return -1;
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    int runHost (const std::vector<std::string>& args)
    {
        const pid_t pid = spawnHost (args, "/dev/null");
        return pid < 0 ? -1 : waitForExit (pid);
    }

    std::string readFile (const std::string& path)
    {
        std::ifstream file (path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // tcpdump writing every frame of one device to a file, ended by its PID.
    class Recorder final
    {
    public:
        Recorder (const std::string& device, const juce::File& folder)
            : capturePath (folder.getChildFile ("tcpdump.pcap").getFullPathName().toStdString()),
              logPath (folder.getChildFile ("tcpdump.log").getFullPathName().toStdString())
        {
            pid = spawnHost ({ "tcpdump", "-n", "-U", "--immediate-mode", "-i", device, "-w", capturePath }, logPath);

            for (int i = 0; i < 100 && pid > 0; ++i)
            {
                if (readFile (logPath).find ("listening on") != std::string::npos)
                    return;
                juce::Thread::sleep (50);
            }
        }

        ~Recorder() { stop(); }

        bool isListening() const { return readFile (logPath).find ("listening on") != std::string::npos; }

        void stop()
        {
            if (pid <= 0)
                return;
            kill (pid, SIGINT);
            waitForExit (pid);
            pid = -1;
        }

        const std::string capturePath, logPath;

    private:
        pid_t pid = -1;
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

        const auto name = [&] (const uint8_t* address)
        {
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
    ASSERT_EQ (runHost ({ "ip", "neigh", "replace", network.peerAddress(), "lladdr",
                          hardwareAddressOf (network, network.peerDevice(), true),
                          "dev", network.hostDevice(), "nud", "permanent" }), 0);
    ASSERT_EQ (network.run ("ip neigh replace " + network.hostAddress() + " lladdr "
                            + hardwareAddressOf (network, network.hostDevice(), false)
                            + " dev " + network.peerDevice() + " nud permanent"), 0);

    // Built after the network exists, so that its host address counts as this machine's.
    auto rig = std::make_unique<ParserHarness>();
    PacketSniffer sniffer (rig->parser);
    NetworkInfo info;
    ASSERT_EQ (sniffer.initialise (network.hostDevice().c_str(), "", false, &info), PacketSniffer::success);

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("quorbel-parser-session", "", false);
    ASSERT_TRUE (folder.createDirectory());
    const juce::ScopeGuard removeFolder { [&folder] { folder.deleteRecursively(); } };
    Recorder recorder (network.hostDevice(), folder);
    ASSERT_TRUE (recorder.isListening()) << readFile (recorder.logPath);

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
