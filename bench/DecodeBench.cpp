// Decoding throughput over a realistic frame mix: the frames of a real capture between two
// namespaces (TCP transfers of several sizes with their ACKs, UDP datagrams, ping, ARP,
// IPv6), loaded once before timing. Each iteration decodes every frame with its text, as
// the capture thread does; "showing" adds the copy into a juce::String that posting the
// text to the text view makes.

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>
#include <pcap/pcap.h>

#include "parser/ConnectionTracker.h"
#include "parser/FrameDecoder.h"
#include "parser/PortNameFiles.h"

namespace
{
struct FrameMix
{
    FrameMix()
    {
        const auto path = juce::File (QUORBEL_SOURCE_DIR).getChildFile ("tests/data/sample-traffic.pcap");
        char error[PCAP_ERRBUF_SIZE] {};
        if (pcap_t* capture = pcap_open_offline (path.getFullPathName().toRawUTF8(), error))
        {
            pcap_pkthdr* header = nullptr;
            const u_char* bytes = nullptr;
            while (pcap_next_ex (capture, &header, &bytes) == 1)
                frames.emplace_back (bytes, bytes + header->caplen);
            pcap_close (capture);
        }

        PortNameFiles::load (juce::File (QUORBEL_SOURCE_DIR).getChildFile ("resources"), udpPorts, tcpPorts);
        context.localAddresses = { 0x0a4d0001 };  // the capturing side of the sample
        context.localHardwareAddresses = { { 0x02, 0, 0, 0, 0, 0x01 } };
        context.tcpPorts = &tcpPorts;
        context.udpPorts = &udpPorts;
    }

    std::vector<std::vector<uint8_t>> frames;
    PortNameTable udpPorts, tcpPorts;
    DecoderContext context;
};

const FrameMix& frameMix()
{
    static const FrameMix mix;
    return mix;
}

template <typename AfterDecode>
void decodeMix (benchmark::State& state, AfterDecode&& afterDecode)
{
    const FrameMix& mix = frameMix();
    if (mix.frames.empty())
    {
        state.SkipWithError ("tests/data/sample-traffic.pcap not readable");
        return;
    }

    const FrameDecoder decoder (mix.context);
    PacketText text;
    int number = 0;

    for (auto _ : state)
    {
        for (const auto& frame : mix.frames)
        {
            text.clear();
            DecodeResult result;
            decoder.decode (++number, frame.data(), (uint32_t) frame.size(), text, result);
            afterDecode (text, result);
            benchmark::DoNotOptimize (result);
            benchmark::DoNotOptimize (text.data());
        }
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) mix.frames.size());
}

void DecodeTextHidden (benchmark::State& state)
{
    decodeMix (state, [] (const PacketText&, const DecodeResult&) {});
}

void DecodeTextShowing (benchmark::State& state)
{
    decodeMix (state, [] (const PacketText& text, const DecodeResult& result)
    {
        if (result.postText)
        {
            juce::String posted (juce::String::fromUTF8 (text.data(), text.size()));
            benchmark::DoNotOptimize (posted);
        }
    });
}

// Decoding plus the connection tracking that the capture thread does for TCP segments.
void DecodeAndTrackTextHidden (benchmark::State& state)
{
    ConnectionTracker tracker;
    juce::int64 nowMs = 0;
    decodeMix (state, [&tracker, &nowMs] (const PacketText&, const DecodeResult& result)
    {
        if (result.isTcpSegment)
            benchmark::DoNotOptimize (tracker.track (result.sourceAddress, result.destinationAddress,
                                                     result.sourcePort, result.destinationPort, result.tcpFlags,
                                                     ++nowMs));
    });
}
} // namespace

BENCHMARK (DecodeTextHidden);
BENCHMARK (DecodeTextShowing);
BENCHMARK (DecodeAndTrackTextHidden);
