// Decoding throughput over a realistic frame mix: the frames of a real capture between two
// namespaces (TCP transfers of several sizes with their ACKs, UDP datagrams, ping, ARP,
// IPv6), loaded once before timing. Each iteration decodes every frame with its text, as
// the capture thread does; "showing" adds the copy into a juce::String that posting the
// text to the text view makes. The "Mixed" ones add a dual-stack capture (neighbour
// discovery, ping -6, HTTP and UDP over IPv6) whose frames come once bare and once inside
// 802.1Q or QinQ tags, so about half the set is IPv6 and half of it tagged.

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
        explicit FrameMix (std::initializer_list<const char*> captures)
        {
            for (const char* name : captures)
            {
                const auto path = juce::File (QUORBEL_SOURCE_DIR).getChildFile (name);
                char error[PCAP_ERRBUF_SIZE] {};
                pcap_t* capture = pcap_open_offline (path.getFullPathName().toRawUTF8(), error);
                if (capture == nullptr)
                {
                    frames.clear();  // a mix without one of its parts would measure something else
                    return;
                }
                pcap_pkthdr* header = nullptr;
                const u_char* bytes = nullptr;
                while (pcap_next_ex (capture, &header, &bytes) == 1)
                    frames.emplace_back (bytes, bytes + header->caplen);
                pcap_close (capture);
            }

            PortNameFiles::load (juce::File (QUORBEL_SOURCE_DIR).getChildFile ("resources"), udpPorts, tcpPorts);
            context.localAddresses = { 0x0a4d0001 };                                                    // the capturing side of the sample
            context.localIPv6Addresses = { { 0xfd, 0x77, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 } };  // fd77::1
            context.localHardwareAddresses = { { 0x02, 0, 0, 0, 0, 0x01 } };
            context.tcpPorts = &tcpPorts;
            context.udpPorts = &udpPorts;
        }

        std::vector<std::vector<uint8_t>> frames;
        PortNameTable udpPorts, tcpPorts;
        DecoderContext context;
    };

    const FrameMix& ipv4Mix()
    {
        static const FrameMix mix { "tests/data/sample-traffic.pcap" };
        return mix;
    }

    const FrameMix& mixedMix()
    {
        static const FrameMix mix { "tests/data/sample-traffic.pcap", "tests/data/sample-traffic-ipv6-vlan.pcap" };
        return mix;
    }

    template <typename AfterDecode>
    void decodeMix (benchmark::State& state, const FrameMix& mix, AfterDecode&& afterDecode)
    {
        if (mix.frames.empty())
        {
            state.SkipWithError ("a capture of tests/data not readable");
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

    void postText (const PacketText& text, const DecodeResult& result)
    {
        if (result.postText)
        {
            juce::String posted (juce::String::fromUTF8 (text.data(), text.size()));
            benchmark::DoNotOptimize (posted);
        }
    }

    void DecodeTextHidden (benchmark::State& state)
    {
        decodeMix (state, ipv4Mix(), [] (const PacketText&, const DecodeResult&) {});
    }

    void DecodeTextShowing (benchmark::State& state)
    {
        decodeMix (state, ipv4Mix(), postText);
    }

    void DecodeMixedTextHidden (benchmark::State& state)
    {
        decodeMix (state, mixedMix(), [] (const PacketText&, const DecodeResult&) {});
    }

    void DecodeMixedTextShowing (benchmark::State& state)
    {
        decodeMix (state, mixedMix(), postText);
    }

    // Decoding plus the connection tracking that the capture thread does for TCP segments.
    void DecodeAndTrackTextHidden (benchmark::State& state)
    {
        ConnectionTracker tracker;
        juce::int64 nowMs = 0;
        decodeMix (state, mixedMix(), [&tracker, &nowMs] (const PacketText&, const DecodeResult& result) {
            if (result.isTcpSegment)
                benchmark::DoNotOptimize (tracker.track (result.sourceAddress, result.destinationAddress,
                                                         result.sourcePort, result.destinationPort, result.tcpFlags,
                                                         ++nowMs));
        });
    }
}  // namespace

BENCHMARK (DecodeTextHidden);
BENCHMARK (DecodeTextShowing);
BENCHMARK (DecodeMixedTextHidden);
BENCHMARK (DecodeMixedTextShowing);
BENCHMARK (DecodeAndTrackTextHidden);
