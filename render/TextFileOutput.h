#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <vector>

#include "parser/PacketParser.h"

// Writes every text the parser produces (each packet's text, the session summary, the address
// books) to a file or to standard output, byte for byte, nothing dropped. Texts arrive on the
// capture thread and on the message thread; one lock keeps each text whole. Output is gathered
// in a large buffer and written when it fills or when flush() is called, which the owner does
// a few times a second, so that a live render shows its text promptly without a system call
// per packet.
class TextFileOutput final : public PacketParser::TextTap
{
public:
    static constexpr size_t bufferBytes = 1 << 20;

    // "-" is standard output. Returns null, with the reason in error, when the file cannot be
    // created.
    static std::unique_ptr<TextFileOutput> open (const juce::String& path, juce::String& error);

    ~TextFileOutput() override;

    // Any thread. After a write failure further text is discarded (see close).
    void textProduced (const char* text, int numBytes) override;

    void flush();

    // Writes out what is buffered and closes the file. False, with the reason in error, when
    // any write failed (a full disk, a reader that went away).
    bool close (juce::String& error);

    // Any thread: a write has failed, so the rest of the text is lost.
    bool hasFailed() const;

    TextFileOutput (const TextFileOutput&) = delete;
    TextFileOutput& operator= (const TextFileOutput&) = delete;

private:
    TextFileOutput (int descriptor, juce::String name);

    void writeOut (const char* data, size_t numBytes);  // under lock
    void flushBuffer();                                 // under lock

    mutable std::mutex lock;
    int descriptor;  // lock; -1 once closed
    const juce::String name;
    std::vector<char> buffer;  // lock
    int failure = 0;           // lock: errno of the first failed write
};
