#include <benchmark/benchmark.h>

#include <memory>

#include "bench/ParserRig.h"
#include "tests/support/FrameBuilder.h"

// Per-frame cost of parsePacket with TCP connection tracking under three shapes of traffic:
// a few long connections, many short ones that open and close properly, and a port scan of
// half-open connections. Each runs 1,000,000 frames; the three should cost about the same.
// scripts/make-track-captures.sh writes the same three shapes as capture files.
namespace
{
    using Rig = ParserRig;

    constexpr int framesPerRun = 1000000;
    constexpr uint8_t pushFlag = 0x08;
    constexpr int framesPerShortConnection = 20;
    constexpr int clientPortsPerAddress = 60000;

    constexpr size_t sourceAddressAt = 14 + 12, destinationAddressAt = 14 + 16;
    constexpr size_t sourcePortAt = 14 + 20, destinationPortAt = 14 + 22, flagsAt = 14 + 20 + 13;

    const uint32_t server = frames::ipv4 (192, 168, 1, 10);
    const uint32_t firstClient = frames::ipv4 (10, 0, 0, 0);

    void put32 (frames::Bytes& frame, size_t at, uint32_t value)
    {
        for (size_t i = 0; i < 4; ++i)
            frame[at + i] = (uint8_t) (value >> (24 - 8 * i));
    }

    void put16 (frames::Bytes& frame, size_t at, int value)
    {
        frame[at] = (uint8_t) (value >> 8);
        frame[at + 1] = (uint8_t) value;
    }

    // Connection n's client: 60,000 ports per address, then the next address.
    struct Client
    {
        uint32_t address;
        int port;
    };
    Client client (int n) { return { firstClient + (uint32_t) (n / clientPortsPerAddress), 1024 + n % clientPortsPerAddress }; }

    // Writes one segment of the connection into a frame of the right size.
    void segment (frames::Bytes& frame, Client from, bool fromClient, uint8_t flags)
    {
        put32 (frame, sourceAddressAt, fromClient ? from.address : server);
        put32 (frame, destinationAddressAt, fromClient ? server : from.address);
        put16 (frame, sourcePortAt, fromClient ? from.port : 80);
        put16 (frame, destinationPortAt, fromClient ? 80 : from.port);
        frame[flagsAt] = flags;
    }

    struct Templates
    {
        frames::Bytes bare = frames::tcp (0, 0, 0, 0, 0);
        frames::Bytes data = frames::tcp (0, 0, 0, 0, 0, 64);
    };

    // Frame i of a connection that opens, carries 14 segments each way in turn, and closes.
    frames::Bytes& shortConnectionFrame (Templates& t, int i)
    {
        using namespace wire;
        const auto who = client (i / framesPerShortConnection);
        const int step = i % framesPerShortConnection;
        switch (step)
        {
            case 0: segment (t.bare, who, true, tcpSYN); return t.bare;
            case 1: segment (t.bare, who, false, tcpSYN | tcpACK); return t.bare;
            case 2: segment (t.bare, who, true, tcpACK); return t.bare;
            case 17: segment (t.bare, who, true, tcpFIN | tcpACK); return t.bare;
            case 18: segment (t.bare, who, false, tcpFIN | tcpACK); return t.bare;
            case 19: segment (t.bare, who, true, tcpACK); return t.bare;
            default: segment (t.data, who, step % 2 == 1, tcpACK | pushFlag); return t.data;
        }
    }

    template <typename NextFrame>
    void run (benchmark::State& state, NextFrame nextFrame)
    {
        auto rig = std::make_unique<Rig>();
        rig->parser.captureStarted();

        int number = 0;
        for (auto _ : state)
        {
            auto& frame = nextFrame (number);
            rig->parser.parsePacket (++number, frames::header (frame), frame.data());

            if ((number & 255) == 0)
                rig->drainEngineQueue();
        }

        state.SetItemsProcessed ((int64_t) state.iterations());
        rig->parser.captureStopped();
    }

    void TrackTenConnections (benchmark::State& state)
    {
        Templates t;
        int opened = 0;
        run (state, [&] (int i) -> frames::Bytes& {
            // The ten handshakes first, then data on each in turn.
            if (opened < 10 * 3)
            {
                ++opened;
                return shortConnectionFrame (t, (i / 3) * framesPerShortConnection + i % 3);
            }
            segment (t.data, client (i % 10), (i / 10) % 2 == 0, wire::tcpACK | pushFlag);
            return t.data;
        });
    }

    void TrackOpenedAndClosedConnections (benchmark::State& state)
    {
        Templates t;
        run (state, [&] (int i) -> frames::Bytes& { return shortConnectionFrame (t, i); });
        state.counters["connections"] = (double) state.iterations() / framesPerShortConnection;
    }

    void TrackSynScan (benchmark::State& state)
    {
        Templates t;
        run (state, [&] (int i) -> frames::Bytes& {
            segment (t.bare, client (i), true, wire::tcpSYN);
            return t.bare;
        });
    }
}

BENCHMARK (TrackTenConnections)->Iterations (framesPerRun)->Unit (benchmark::kNanosecond);
BENCHMARK (TrackOpenedAndClosedConnections)->Iterations (framesPerRun)->Unit (benchmark::kNanosecond);
BENCHMARK (TrackSynScan)->Iterations (framesPerRun)->Unit (benchmark::kNanosecond);
