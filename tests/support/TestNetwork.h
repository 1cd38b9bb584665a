#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A private test network: a fresh network namespace joined to the root namespace by a veth
// pair, with a /30 from 10.213.0.0/16 on both ends, both ends up and IPv6 off (so the link
// stays quiet until a test sends something). Asked for, it carries IPv6 too: a /64 of its own
// from fd0d:213::/32 on both ends. Traffic sent through its helpers crosses the host
// end, which is the device a capture test opens.
//
// Everything it starts is ended by PID and the namespace (with the veth) is deleted when it is
// destroyed. Creating one needs root; call QUORBEL_SKIP_WITHOUT_TEST_NETWORK() first so that a
// test without the privilege is skipped with the reason instead of failing.
//
// Several processes (other test executables, e2e scripts) may build networks at the same time:
// names carry the process id and a counter, and address blocks are chosen under a lock file
// shared with tests/e2e/lib/netns.sh.
class TestNetwork final
{
public:
    struct Options
    {
        bool hostAddress = true;  // false: the host end gets no IPv4 address
        bool ipv6 = false;        // IPv6 on, with the addresses below
    };

    TestNetwork();
    explicit TestNetwork (Options options);
    ~TestNetwork();

    TestNetwork (const TestNetwork&) = delete;
    TestNetwork& operator= (const TestNetwork&) = delete;

    // Empty when test networks can be built here, else why not (e.g. not running as root).
    static std::string unavailableReason();

    const std::string& hostDevice() const noexcept { return hostDev; }
    const std::string& peerDevice() const noexcept { return peerDev; }
    const std::string& namespaceName() const noexcept { return nsName; }
    // Dotted quads; hostAddress() is the address the host end would have even when it has none.
    const std::string& hostAddress() const noexcept { return hostIp; }
    const std::string& peerAddress() const noexcept { return peerIp; }
    // With the ipv6 option: the two ends' IPv6 addresses.
    const std::string& hostAddress6() const noexcept { return hostIp6; }
    const std::string& peerAddress6() const noexcept { return peerIp6; }

    // Runs a shell command inside the namespace and waits for it (killed after the time limit).
    // Returns its exit status, or -1 if it could not run or was killed.
    int run (const std::string& command, int timeoutSeconds = 30) const;
    // Same, collecting its standard output.
    int run (const std::string& command, std::string& output, int timeoutSeconds = 30) const;
    // Starts a shell command inside the namespace in its own process group and returns its PID;
    // the network ends it (and its children) when destroyed unless stop() did so earlier.
    pid_t spawn (const std::string& command);
    void stop (pid_t pid);

    // Traffic across the host end. Each returns true when the exchange worked.
    bool ping (int count = 1, double intervalSeconds = 0.2) const;          // host -> peer
    bool pingFromPeer (int count = 1, double intervalSeconds = 0.2) const;  // peer -> host
    bool arping (int count = 1) const;                                      // host asks for the peer
    bool ping6 (int count = 1) const;                                       // host -> peer, IPv6
    // Sends whole Ethernet frames out of the host end as they are (tags and all).
    bool sendFrames (const std::vector<std::vector<unsigned char>>& frames) const;
    // Starts an echo server in the namespace (once per port), connects from the host, sends the
    // payload, half-closes and returns what came back (empty on failure).
    // The peer address may be any of the peer's addresses, IPv4 or IPv6.
    std::string tcpExchange (int port, const std::string& payload);
    std::string tcpExchange (int port, const std::string& payload, const std::string& peerAddress);
    // Starts a UDP receiver in the namespace that discards what it gets. Without one the peer
    // answers each datagram with an ICMP port-unreachable message.
    void startUdpSink (int port, bool ipv6 = false);
    // Sends datagrams from the host to the peer (its IPv4 address, or the one given).
    bool sendUdp (int port, const std::string& payload, int count = 1) const;
    bool sendUdp (int port, const std::string& payload, int count, const std::string& peerAddress) const;

private:
    void create (const Options& options);
    void destroy();

    void addIPv6 (int block);

    std::string nsName, hostDev, peerDev, hostIp, peerIp;
    std::string hostIp6, peerIp6;
    std::vector<pid_t> started;
    std::vector<int> echoPorts, sinkPorts;
    bool created = false;
};

// Skips the current test with a clear reason when test networks cannot be built here.
#define QUORBEL_SKIP_WITHOUT_TEST_NETWORK()                                         \
    do                                                                              \
    {                                                                               \
        if (const auto reason = TestNetwork::unavailableReason(); ! reason.empty()) \
            GTEST_SKIP() << reason;                                                 \
    }                                                                               \
    while (false)
