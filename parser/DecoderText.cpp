/*
 * Writes the decoder's text pieces into a PacketText. Addresses are formatted through AddressText
 * into a stack buffer of its largest length. Truncation notes and port lines (with names from a
 * PortNameTable when one is given) are written directly. Payloads become hex-and-ASCII dumps of 16
 * bytes a line: appendPayload dumps only the captured bytes up to the stated length and reports
 * any shortfall through appendTruncated.
 */
#include "parser/DecoderText.h"

#include "parser/AddressText.h"

#include <algorithm>

void DecoderText::appendHardwareAddress (PacketText& text, const std::array<uint8_t, 6>& address) noexcept
{
    char out[AddressText::maximumLength];
    text.append (out, AddressText::formatHardware (address, out));
}

void DecoderText::appendAddress (PacketText& text, const IpAddress& address) noexcept
{
    char out[AddressText::maximumLength];
    text.append (out, AddressText::format (address, out));
}

void DecoderText::appendTruncated (PacketText& text, const char* what, uint32_t captured, uint32_t needed) noexcept
{
    text.append ("Truncated ").append (what).append (": ").appendInt (captured).append (" of ").appendInt (needed).append (" bytes captured").newLine();
}

namespace
{
    const char hexDigits[] = "0123456789abcdef";
    constexpr int dumpBytesPerLine = 16;

    // One dump line of 1 to 16 bytes at the given offset: the offset in five digits, the bytes in
    // hex with an extra space after the eighth, padding so the characters always start in column
    // 62, then the bytes as printable ASCII or '.'.
    void appendHexAsciiLine (PacketText& text, const uint8_t* bytes, int count, int offset) noexcept
    {
        // 80 chars is enough: a full line is 5 offset digits, 4 spaces, 49 hex columns, 3 spaces,
        // 16 characters and CR LF, 79 in all.
        char line[80];
        int n = 0;

        // The offset is printed with leading zeros and wraps past 99999: an offset of 32 prints as
        // 00032.
        for (int divisor = 10000; divisor > 0; divisor /= 10)
            line[n++] = (char) ('0' + offset / divisor % 10);
        for (int i = 0; i < 4; ++i)
            line[n++] = ' ';

        for (int i = 0; i < count; ++i)
        {
            line[n++] = hexDigits[bytes[i] >> 4];
            line[n++] = hexDigits[bytes[i] & 0x0f];
            line[n++] = ' ';
            if (i == 7)
                line[n++] = ' ';
        }

        // With fewer than eight bytes, the extra space after the eighth byte was never written, so
        // it is added here. For a count of 3, 9 hex columns plus this space plus 13 × 3 padding
        // give 49, as on a full line.
        if (count < 8)
            line[n++] = ' ';
        for (int i = count; i < dumpBytesPerLine; ++i)
        {
            line[n++] = ' ';
            line[n++] = ' ';
            line[n++] = ' ';
        }
        for (int i = 0; i < 3; ++i)
            line[n++] = ' ';

        for (int i = 0; i < count; ++i)
            line[n++] = (bytes[i] >= 0x20 && bytes[i] <= 0x7e) ? (char) bytes[i] : '.';

        line[n++] = '\r';
        line[n++] = '\n';
        text.append (line, n);
    }

    void appendPort (PacketText& text, uint16_t port, const PortNameTable* names) noexcept
    {
        text.appendInt (port);
        // A name is added in parentheses only when a table is given and it knows the port.
        if (names != nullptr)
            if (const std::string* name = names->find (port))
                text.append (" (").append (name->data(), (int) name->size()).append (")");
    }
}  // namespace

void DecoderText::appendDump (PacketText& text, const uint8_t* bytes, int count) noexcept
{
    int offset = 0;
    // The strict comparison leaves the last 1 to 16 bytes for the final call, so 32 bytes give two
    // full lines and a count of 0 writes nothing.
    while (count - offset > dumpBytesPerLine)
    {
        appendHexAsciiLine (text, bytes + offset, dumpBytesPerLine, offset);
        offset += dumpBytesPerLine;
    }
    if (count > offset)
        appendHexAsciiLine (text, bytes + offset, count - offset, offset);
}

void DecoderText::appendPayload (PacketText& text, const FrameBytes& payload, int payloadLength, bool withColon) noexcept
{
    if (payloadLength == 0)
    {
        text.append ("No payload").newLine();
        return;
    }

    text.append ("Payload (").appendInt (payloadLength).append (withColon ? " bytes):" : " bytes)").newLine();

    // Lengths above largestDumpedPayload get only the heading, with no dump.
    if (payloadLength < 1 || payloadLength > largestDumpedPayload)
        return;

    // Only bytes that were captured are dumped. A length of 100 with 60 captured dumps 60 bytes
    // and adds "Truncated payload: 60 of 100 bytes captured".
    const uint32_t captured = std::min (payload.size(), (uint32_t) payloadLength);
    if (captured > 0)
        appendDump (text, payload.pointer (0, captured), (int) captured);
    if (captured < (uint32_t) payloadLength)
        appendTruncated (text, "payload", captured, (uint32_t) payloadLength);
}

void DecoderText::appendPortLine (PacketText& text, uint16_t sourcePort, uint16_t destinationPort,
                                  const PortNameTable* names) noexcept
{
    text.append (" Source port: ");
    appendPort (text, sourcePort, names);
    text.append (" destination: ");
    appendPort (text, destinationPort, names);
    text.newLine();
}
