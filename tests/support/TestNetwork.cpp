/*
 * Builds a throwaway network for one test: a namespace joined to the host by a veth pair, with a
 * free 10.213.x.y/30 and optionally an IPv6 /64. It runs commands and helpers inside that
 * namespace, then removes everything. The constructor calls create, which holds a lock shared
 * across processes while it takes names from the PID and a per-process serial and picks an address
 * block; any failure runs destroy before rethrowing. Helpers started through spawn are recorded in
 * started, and destroy stops each one, kills what is left in the namespace and deletes it.
 */
#include "support/TestNetwork.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace
{
    // Shared with tests/e2e/lib/netns.sh so that C++ and shell tests never pick the same block.
    constexpr const char* lockPath = "/run/lock/quorbel-testnet.lock";
    constexpr int blockCount = 16384;  // /30 blocks in 10.213.0.0/16

    // Atomic, so networks built on several threads of one process still take distinct serials, and
    // so distinct names and starting blocks.
    std::atomic<int> networksMade { 0 };

    std::string blockAddress (int block, int offset)
    {
        // Each block holds four addresses: offset 1 is the host end and offset 2 the peer. Block
        // 300 with offset 1 gives 1201, which is 10.213.4.177.
        const int value = block * 4 + offset;
        return "10.213." + std::to_string (value / 256) + "." + std::to_string (value % 256);
    }

    // Starts argv in its own process group with no inherited descriptors beyond stdio (a child
    // must not keep a test's capture socket alive). Returns the PID or -1.
    pid_t spawnProcess (const std::vector<std::string>& args, int stdoutFd)
    {
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back (const_cast<char*> (arg.c_str()));
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        // Test output stays readable: the helpers report failures through their results.
        if (stdoutFd >= 0)
            posix_spawn_file_actions_adddup2 (&actions, stdoutFd, 1);
        else
            posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        // File actions run in order, so the pipe's write end is copied onto descriptor 1 before
        // every descriptor from 3 up is closed in the child.
        posix_spawn_file_actions_addclosefrom_np (&actions, 3);

        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        // Process group 0 means the child's own PID, so stop can later signal the whole group as
        // -pid.
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup (&attributes, 0);

        pid_t pid = -1;
        if (posix_spawnp (&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
            pid = -1;

        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
        return pid;
    }

    int waitForExit (pid_t pid)
    {
        int status = 0;
        // Retries when a signal interrupts the wait; a child that ends by a signal yields -1
        // rather than an exit code.
        while (waitpid (pid, &status, 0) < 0)
            if (errno != EINTR)
                return -1;
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    // Runs argv under a time limit, optionally collecting its standard output.
    int runProcess (std::vector<std::string> args, std::string* output, int timeoutSeconds)
    {
        // Every command runs under coreutils timeout, which sends TERM at the limit and KILL two
        // seconds later: runHost ({ "ip", "-V" }, 10) runs timeout -k 2 10 ip -V.
        args.insert (args.begin(), { "timeout", "-k", "2", std::to_string (timeoutSeconds) });

        int pipeFds[2] = { -1, -1 };
        // O_CLOEXEC keeps the read end out of the child; the copy made onto the child's descriptor
        // 1 does not carry the flag.
        if (output != nullptr && pipe2 (pipeFds, O_CLOEXEC) != 0)
            return -1;

        const pid_t pid = spawnProcess (args, pipeFds[1]);
        if (output != nullptr)
        {
            // The parent must drop its own write end, or read would never see end of file; the
            // loop ends once the child and anything holding its stdout have exited.
            close (pipeFds[1]);
            output->clear();
            char buffer[4096];
            for (;;)
            {
                const auto got = read (pipeFds[0], buffer, sizeof (buffer));
                if (got > 0)
                    output->append (buffer, static_cast<size_t> (got));
                else if (got == 0 || errno != EINTR)
                    break;
            }
            close (pipeFds[0]);
        }
        // If the spawn failed, the write end is already closed, so the read loop ends at once and
        // -1 is returned without waiting.
        return pid < 0 ? -1 : waitForExit (pid);
    }

    int runHost (const std::vector<std::string>& args, int timeoutSeconds = 30)
    {
        return runProcess (args, nullptr, timeoutSeconds);
    }

    void runHostOrThrow (const std::vector<std::string>& args)
    {
        if (runHost (args) != 0)
        {
            std::string joined;
            for (auto& arg : args)
                joined += arg + " ";
            throw std::runtime_error ("test network: command failed: " + joined);
        }
    }

    std::string formatSeconds (double seconds)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.3f", seconds);
        return text;
    }

    bool writeFile (const std::string& path, const std::string& text)
    {
        std::ofstream file (path);
        file << text;
        return static_cast<bool> (file);
    }

    // An IPv4 or IPv6 socket address, with its length.
    struct SocketAddress
    {
        sockaddr_storage storage {};
        socklen_t length = 0;
        int family = AF_INET;
        const sockaddr* get() const noexcept { return reinterpret_cast<const sockaddr*> (&storage); }
    };

    SocketAddress socketAddress (const std::string& address, int port)
    {
        SocketAddress result;
        // Any colon selects IPv6, as in fd0d:213:2a:1::2; anything else is parsed as IPv4. The
        // port goes into network byte order either way.
        if (address.find (':') != std::string::npos)
        {
            auto* v6 = reinterpret_cast<sockaddr_in6*> (&result.storage);
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons (static_cast<uint16_t> (port));
            inet_pton (AF_INET6, address.c_str(), &v6->sin6_addr);
            result.length = sizeof (sockaddr_in6);
            result.family = AF_INET6;
        }
        else
        {
            auto* v4 = reinterpret_cast<sockaddr_in*> (&result.storage);
            v4->sin_family = AF_INET;
            v4->sin_port = htons (static_cast<uint16_t> (port));
            inet_pton (AF_INET, address.c_str(), &v4->sin_addr);
            result.length = sizeof (sockaddr_in);
        }
        return result;
    }

    // Serialises network creation across processes with an exclusive flock on the shared file,
    // blocking until the holder closes it; if the file cannot be opened, no lock is taken.
    class FileLock final
    {
    public:
        FileLock() : fd (open (lockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666))
        {
            if (fd >= 0)
                flock (fd, LOCK_EX);
        }
        ~FileLock()
        {
            if (fd >= 0)
                close (fd);  // releases the lock
        }
        FileLock (const FileLock&) = delete;
        FileLock& operator= (const FileLock&) = delete;

    private:
        int fd;
    };
}  // namespace

TestNetwork::TestNetwork() : TestNetwork (Options {}) {}

TestNetwork::TestNetwork (Options options)
{
    // A constructor that throws leaves no object for the destructor, so destroy runs here; created
    // tells it whether a namespace exists yet.
    try
    {
        create (options);
    }
    catch (...)
    {
        destroy();
        throw;
    }
}

TestNetwork::~TestNetwork()
{
    destroy();
}

std::string TestNetwork::unavailableReason()
{
    if (geteuid() != 0)
        return "needs root: the test builds a network namespace and a veth pair";
    if (runHost ({ "ip", "-V" }, 10) != 0)
        return "needs iproute2 ('ip') to build the test network";
    return {};
}

void TestNetwork::create (const Options& options)
{
    const int pid = static_cast<int> (getpid());
    const int serial = networksMade++;
    const std::string suffix = std::to_string (pid) + "x" + std::to_string (serial);
    nsName = "qbnet-" + suffix;
    hostDev = "qbh" + suffix;
    peerDev = "qbp" + suffix;
    // Linux allows 15 bytes in an interface name: PID 12345 with serial 0 gives qbh12345x0, ten
    // bytes, and a seven-digit PID with a four-digit serial reaches the limit.
    if (hostDev.size() > 15)
        throw std::runtime_error ("test network: device name too long: " + hostDev);

    // Held until create returns, so the scan for a free block and the addressing that claims it
    // happen while no other process under the same lock is choosing.
    FileLock lock;

    // Left-overs of a dead process that had our PID.
    runHost ({ "ip", "netns", "del", nsName });
    runHost ({ "ip", "link", "del", hostDev });

    std::string inUse;
    runProcess ({ "ip", "-4", "-o", "addr", "show" }, &inUse, 10);
    int block = (pid * 31 + serial) % blockCount;
    for (int tries = 0; tries < blockCount; ++tries, block = (block + 1) % blockCount)
        if (inUse.find (" " + blockAddress (block, 1) + "/") == std::string::npos
            && inUse.find (" " + blockAddress (block, 2) + "/") == std::string::npos)
            break;
    hostIp = blockAddress (block, 1);
    peerIp = blockAddress (block, 2);

    runHostOrThrow ({ "ip", "netns", "add", nsName });
    // Set as soon as the namespace exists, so destroy after a later throw still deletes it.
    created = true;
    runHostOrThrow ({ "ip", "link", "add", hostDev, "type", "veth", "peer", "name", peerDev, "netns", nsName });

    // IPv6 off before the links come up: no router solicitations or neighbour discovery, so
    // the only frames on the link are the ones a test sends.
    if (! options.ipv6)
    {
        writeFile ("/proc/sys/net/ipv6/conf/" + hostDev + "/disable_ipv6", "1");
        // Run inside the namespace, where /proc/sys/net shows that namespace's devices; the host
        // end is written directly because this process is in the host namespace.
        run ("echo 1 > /proc/sys/net/ipv6/conf/" + peerDev + "/disable_ipv6");
    }

    if (options.hostAddress)
        runHostOrThrow ({ "ip", "addr", "add", hostIp + "/30", "dev", hostDev });
    if (run ("ip addr add " + peerIp + "/30 dev " + peerDev) != 0)
        throw std::runtime_error ("test network: cannot address " + peerDev);
    runHostOrThrow ({ "ip", "link", "set", hostDev, "up" });
    // Loopback starts down in a new namespace, so it is brought up together with the peer end.
    if (run ("ip link set lo up && ip link set " + peerDev + " up") != 0)
        throw std::runtime_error ("test network: cannot bring up " + peerDev);

    if (options.ipv6)
        addIPv6 (block);
}

void TestNetwork::addIPv6 (int block)
{
    // One /64 per block, apart from any the machine routes itself.
    char prefix[32];
    // The block number in hex forms the third group: block 42 gives fd0d:213:2a:1::1 and ::2 in
    // fd0d:213:2a:1::/64.
    std::snprintf (prefix, sizeof (prefix), "fd0d:213:%x:", block);
    hostIp6 = std::string (prefix) + "1::1";
    peerIp6 = std::string (prefix) + "1::2";

    // nodad: the addresses work at once instead of after duplicate address detection.
    runHostOrThrow ({ "ip", "-6", "addr", "add", hostIp6 + "/64", "dev", hostDev, "nodad" });
    if (run ("ip -6 addr add " + peerIp6 + "/64 dev " + peerDev + " nodad") != 0)
        throw std::runtime_error ("test network: cannot give " + peerDev + " an IPv6 address");
}


void TestNetwork::destroy()
{
    // stop erases each PID it is given, so this loop ends once every spawned helper has been
    // stopped.
    while (! started.empty())
        stop (started.back());

    if (! created)
        return;

    // Whatever still runs inside our own namespace came from this network (children of a
    // spawned command that left its process group); it would keep the namespace alive.
    std::string inside;
    // Up to 20 rounds, 100 ms apart, while the namespace still reports PIDs: the first ten rounds
    // send TERM and the rest send KILL.
    for (int round = 0; round < 20 && runProcess ({ "ip", "netns", "pids", nsName }, &inside, 10) == 0 && ! inside.empty(); ++round)
    {
        for (std::size_t at = 0; at < inside.size();)
        {
            std::size_t used = 0;
            // stoi skips leading whitespace and reports how many characters it used; the next
            // search jumps to the following digit, and npos ends the loop.
            const int pid = std::stoi (inside.substr (at), &used);
            kill (pid, round < 10 ? SIGTERM : SIGKILL);
            at = inside.find_first_of ("0123456789", at + used);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    runHost ({ "ip", "netns", "del", nsName });  // takes the veth pair with it
    created = false;
}

int TestNetwork::run (const std::string& command, int timeoutSeconds) const
{
    // The command goes to sh -c inside the namespace, so it may use pipes and &&; the other
    // overload also collects its stdout.
    return runProcess ({ "ip", "netns", "exec", nsName, "sh", "-c", command }, nullptr, timeoutSeconds);
}

int TestNetwork::run (const std::string& command, std::string& output, int timeoutSeconds) const
{
    return runProcess ({ "ip", "netns", "exec", nsName, "sh", "-c", command }, &output, timeoutSeconds);
}

pid_t TestNetwork::spawn (const std::string& command)
{
    // Not waited for here: the PID is kept in started so that stop or destroy can end it along
    // with its group.
    const pid_t pid = spawnProcess ({ "ip", "netns", "exec", nsName, "sh", "-c", command }, -1);
    if (pid < 0)
        throw std::runtime_error ("test network: cannot start " + command);
    started.push_back (pid);
    return pid;
}

void TestNetwork::stop (pid_t pid)
{
    const auto found = std::find (started.begin(), started.end(), pid);
    if (found == started.end())
        return;

    // The process leads its own group: the group signal reaches what it started too.
    kill (-pid, SIGTERM);
    // Polls every 10 ms, for up to three seconds, for the leader to exit after TERM, then kills
    // the group and reaps the leader.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    int status = 0;
    while (waitpid (pid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill (-pid, SIGKILL);
            waitpid (pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    kill (-pid, SIGKILL);  // children that ignored SIGTERM after their leader went
    started.erase (found);
}

bool TestNetwork::ping (int count, double intervalSeconds) const
{
    // -I sends the requests out of the host end to the peer's IPv4 address; success means ping
    // exited with status 0.
    return runHost ({ "ping", "-n", "-q", "-c", std::to_string (count), "-i", formatSeconds (intervalSeconds),
                      "-W", "2", "-I", hostDev, peerIp })
           == 0;
}

bool TestNetwork::pingFromPeer (int count, double intervalSeconds) const
{
    return run ("ping -n -q -c " + std::to_string (count) + " -i " + formatSeconds (intervalSeconds) + " -W 2 " + hostIp) == 0;
}

bool TestNetwork::arping (int count) const
{
    return runHost ({ "arping", "-q", "-c", std::to_string (count), "-w", std::to_string (count + 3), "-I", hostDev, peerIp })
           == 0;
}

bool TestNetwork::ping6 (int count) const
{
    return runHost ({ "ping", "-6", "-n", "-q", "-c", std::to_string (count), "-i", "0.2", "-W", "2", peerIp6 }) == 0;
}

bool TestNetwork::sendFrames (const std::vector<std::vector<unsigned char>>& frames) const
{
    // A raw packet socket with protocol 0 only sends: each frame must be a whole Ethernet frame,
    // header included, and goes out of the host end as given.
    const int fd = socket (AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_ll device {};
    device.sll_family = AF_PACKET;
    device.sll_ifindex = static_cast<int> (if_nametoindex (hostDev.c_str()));
    bool sent = device.sll_ifindex != 0
                && bind (fd, reinterpret_cast<const sockaddr*> (&device), sizeof (device)) == 0;
    for (const auto& frame : frames)
        sent = sent && send (fd, frame.data(), frame.size(), 0) == static_cast<ssize_t> (frame.size());
    close (fd);
    return sent;
}

namespace
{
    bool waitUntilListening (const TestNetwork& network, const std::string& ssOptions, int port)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            // -H drops ss's header, so grep -q . succeeds only when a matching socket is listed;
            // it tries every 50 ms for up to ten seconds.
            if (network.run ("ss -H " + ssOptions + " 'sport = :" + std::to_string (port) + "' | grep -q .", 5) == 0)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        return false;
    }
}  // namespace

std::string TestNetwork::tcpExchange (int port, const std::string& payload)
{
    return tcpExchange (port, payload, peerIp);
}

std::string TestNetwork::tcpExchange (int port, const std::string& payload, const std::string& peerAddress)
{
    const auto address = socketAddress (peerAddress, port);
    // A listener is started only for the first exchange on each port and is reused after that; the
    // port is recorded before the wait, so it is never spawned again.
    if (std::find (echoPorts.begin(), echoPorts.end(), port) == echoPorts.end())
    {
        // One family per port: an IPv6 listener would take IPv4 connections as mapped ones.
        spawn (std::string ("exec socat ") + (address.family == AF_INET6 ? "TCP6-LISTEN:" : "TCP-LISTEN:")
               + std::to_string (port) + ",reuseaddr,fork EXEC:cat");
        echoPorts.push_back (port);
        // Waiting here, not retrying the connection, keeps refused SYNs off the wire.
        if (! waitUntilListening (*this, "-ltn", port))
            return {};
    }

    const int fd = socket (address.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    timeval limit { 5, 0 };
    setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof (limit));
    setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof (limit));

    std::string reply;
    if (connect (fd, address.get(), address.length) == 0
        && send (fd, payload.data(), payload.size(), MSG_NOSIGNAL) == static_cast<ssize_t> (payload.size()))
    {
        // Closing the sending side gives cat end of file, so the echo finishes and the peer
        // closes, which ends the recv loop.
        shutdown (fd, SHUT_WR);
        char buffer[4096];
        for (;;)
        {
            const auto got = recv (fd, buffer, sizeof (buffer), 0);
            if (got <= 0)
                break;
            reply.append (buffer, static_cast<size_t> (got));
        }
    }
    close (fd);
    return reply;
}

void TestNetwork::startUdpSink (int port, bool ipv6)
{
    if (std::find (sinkPorts.begin(), sinkPorts.end(), port) != sinkPorts.end())
        return;
    spawn (std::string ("exec socat -u ") + (ipv6 ? "UDP6-RECV:" : "UDP-RECV:") + std::to_string (port) + " /dev/null");
    sinkPorts.push_back (port);
    if (! waitUntilListening (*this, "-lun", port))
        throw std::runtime_error ("test network: UDP receiver did not start");
}

bool TestNetwork::sendUdp (int port, const std::string& payload, int count) const
{
    return sendUdp (port, payload, count, peerIp);
}

bool TestNetwork::sendUdp (int port, const std::string& payload, int count, const std::string& peerAddress) const
{
    const auto address = socketAddress (peerAddress, port);
    const int fd = socket (address.family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool sent = true;
    for (int i = 0; i < count && sent; ++i)
        sent = sendto (fd, payload.data(), payload.size(), 0, address.get(), address.length)
               == static_cast<ssize_t> (payload.size());
    close (fd);
    return sent;
}
