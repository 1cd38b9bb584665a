#pragma once

// What must hold for every frame the decoder is given, whatever its bytes: checked by the
// fuzzer on every input and by the unit tests on the seed corpus and the kept crash inputs.

#include <cstring>

#include "parser/FrameDecoder.h"

namespace decoder_invariants
{
    // A context with local addresses and named ports, so that those paths are taken too.
    struct FuzzContext
    {
        FuzzContext()
        {
            tcp.build ({ 22, 80, 443, 8080 }, { "ssh", "http", "https", "http-alt" });
            udp.build ({ 53, 67, 123, 9999 }, { "domain", "bootps", "ntp", "" });
            context.localAddresses = { 0x0a4d0001, 0x7f000001 };  // 10.77.0.1, 127.0.0.1
            context.localHardwareAddresses = { { 0x02, 0, 0, 0, 0, 0x01 }, { 0, 0, 0, 0, 0, 0 } };
            context.tcpPorts = &tcp;
            context.udpPorts = &udp;
        }

        PortNameTable tcp, udp;
        DecoderContext context;
    };

    // Decodes one frame and returns what is wrong with the outcome, or nullptr when all is well.
    inline const char* check (const FrameDecoder& decoder, const uint8_t* frame, uint32_t length)
    {
        PacketText text;
        DecodeResult result;
        decoder.decode (1, frame, length, text, result);

        // Every read is checked before it is made: the reader's zero for a missing byte never
        // stands in for a field.
        if (result.readsPastEnd != 0)
            return "a read past the captured bytes";

        const int n = text.size();
        if (n < 5 || n >= PacketText::capacity)
            return "text empty or at its capacity";
        if (std::memcmp (text.data(), "1. ", 3) != 0 || text.data()[n - 2] != '\r' || text.data()[n - 1] != '\n')
            return "text does not start with the number or end with CR LF";
        if (std::memchr (text.data(), 0, (size_t) n) != nullptr)
            return "text holds a NUL byte";
        if (result.routed && (result.countedProtocol != result.data.protocol || ! result.postText))
            return "routed record not counted under its own protocol, or its text not posted";
        if (result.countedProtocol >= 0 && ! result.postText)
            return "counted frame whose text would not be posted";
        if (result.isTcpSegment && (! result.routed || result.data.protocol != 1))
            return "tracked segment that is not routed TCP";
        if (result.data.protocol == 0 && result.routed && (result.data.ttl != -1 || result.data.payloadLength != -1))
            return "ARP record without ttl and payload length -1";
        if (result.data.connectionOpened || result.data.connectionClosed || result.data.connectionTraffic
            || result.data.connectionId != 0)
            return "connection fields set by the decoder";
        return nullptr;
    }
}  // namespace decoder_invariants
