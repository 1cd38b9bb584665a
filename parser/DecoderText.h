#pragma once

// The pieces of packet text that several layers of the decoder print: addresses, the
// "Truncated ..." lines, port lines with service names and the payload with its hex and
// ASCII dump. Plain code that never allocates, for the capture thread.

#include <array>
#include <cstdint>

#include "parser/FrameBytes.h"
#include "parser/IpAddress.h"
#include "parser/PacketText.h"
#include "parser/PortNameTable.h"

namespace DecoderText
{
    constexpr int largestDumpedPayload = 499;

    void appendHardwareAddress (PacketText& text, const std::array<uint8_t, 6>& address) noexcept;
    void appendAddress (PacketText& text, const IpAddress& address) noexcept;

    // "Truncated <what>: <captured> of <needed> bytes captured"
    void appendTruncated (PacketText& text, const char* what, uint32_t captured, uint32_t needed) noexcept;

    // 16 bytes a line: offset in five digits, hex with an extra space after the eighth byte,
    // the characters from column 62.
    void appendDump (PacketText& text, const uint8_t* bytes, int count) noexcept;

    // The size line ("No payload", or "Payload (n bytes)" with a colon for UDP) and, for 1 to
    // 499 bytes, the dump of what was captured of it.
    void appendPayload (PacketText& text, const FrameBytes& payload, int payloadLength, bool withColon) noexcept;

    // " Source port: p (NAME) destination: q (NAME)" and the line end.
    void appendPortLine (PacketText& text, uint16_t sourcePort, uint16_t destinationPort,
                         const PortNameTable* names) noexcept;
}
