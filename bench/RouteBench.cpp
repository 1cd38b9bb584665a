#include <benchmark/benchmark.h>

#include <memory>

#include "bench/ParserRig.h"
#include "tests/support/FrameBuilder.h"

// Per-frame cost of parsePacket end to end (decoding with its text, counters, address
// books, pair set, connection tracking and routing into the engine's queue) when the
// session has seen a given number of distinct source addresses. The cost should not grow
// with that number.
namespace
{
    using Rig = ParserRig;

    constexpr size_t sourceAddressOffset = 14 + 12;

    // Everyday traffic: a TCP acknowledgement, a small UDP datagram, a TCP segment with data
    // and an echo request; each gets a source address from the session's pool.
    std::vector<frames::Bytes> trafficMix()
    {
        using namespace frames;
        const auto server = ipv4 (192, 168, 1, 10);
        return { tcp (0, server, 40000, 443, wire::tcpACK),
                 udp (0, server, 5353, 53, 32),
                 tcp (0, server, 40001, 80, wire::tcpACK, 200),
                 icmp (0, server, 8, 0, 56) };
    }

    void setSource (frames::Bytes& frame, uint32_t address)
    {
        frame[sourceAddressOffset] = (uint8_t) (address >> 24);
        frame[sourceAddressOffset + 1] = (uint8_t) (address >> 16);
        frame[sourceAddressOffset + 2] = (uint8_t) (address >> 8);
        frame[sourceAddressOffset + 3] = (uint8_t) address;
    }

    void RouteDistinctSources (benchmark::State& state)
    {
        const auto distinct = (uint32_t) state.range (0);
        const uint32_t firstSource = frames::ipv4 (10, 0, 0, 0);

        auto rig = std::make_unique<Rig>();
        auto mix = trafficMix();
        rig->parser.captureStarted();

        uint32_t next = 0;
        int number = 0;
        const auto feedOne = [&] {
            auto& frame = mix[(size_t) (number & 3)];
            setSource (frame, firstSource + next);
            next = (next + 1 == distinct) ? 0 : next + 1;
            rig->parser.parsePacket (++number, frames::header (frame), frame.data());

            if ((number & 255) == 0)
                rig->drainEngineQueue();
        };

        // Every address is known before timing starts: the books are at their full size.
        for (uint32_t i = 0; i < distinct; ++i)
            feedOne();

        for (auto _ : state)
            feedOne();

        state.SetItemsProcessed ((int64_t) state.iterations());
        state.counters["addresses"] = (double) distinct;
        rig->parser.captureStopped();
    }
}

BENCHMARK (RouteDistinctSources)->Arg (10)->Arg (10000)->Arg (1000000)->Unit (benchmark::kNanosecond);
