#include "render/TextFileOutput.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace
{
    // Large enough that writing a busy capture costs few system calls.
    constexpr size_t bufferBytes = 1 << 20;
}

std::unique_ptr<TextFileOutput> TextFileOutput::open (const juce::String& path, juce::String& error)
{
    // Standard output gets a stream of its own, buffered and closed like a file's.
    const bool toStandardOutput = path == "-";
    const int duplicate = toStandardOutput ? ::dup (STDOUT_FILENO) : -1;
    auto* file = toStandardOutput ? (duplicate >= 0 ? ::fdopen (duplicate, "wb") : nullptr)
                                  : std::fopen (path.toRawUTF8(), "wb");
    if (file == nullptr)
    {
        error = "cannot write the text to " + (toStandardOutput ? juce::String ("standard output") : path)
                  + ": " + juce::String (std::strerror (errno));
        if (duplicate >= 0)
            ::close (duplicate);
        return nullptr;
    }

    return std::unique_ptr<TextFileOutput> (new TextFileOutput (file, toStandardOutput ? "standard output" : path));
}

TextFileOutput::TextFileOutput (std::FILE* fileToUse, juce::String nameToUse)
    : file (fileToUse),
      name (std::move (nameToUse)),
      buffer (new char[bufferBytes])
{
    std::setvbuf (file, buffer.get(), _IOFBF, bufferBytes);
}

TextFileOutput::~TextFileOutput()
{
    juce::String ignored;
    close (ignored);
}

void TextFileOutput::textProduced (const char* text, int numBytes)
{
    if (numBytes <= 0)
        return;

    const std::lock_guard<std::mutex> guard (lock);
    if (file == nullptr || failure != 0)
        return;

    if (std::fwrite (text, 1, (size_t) numBytes, file) != (size_t) numBytes)
        noteFailure();
}

void TextFileOutput::flush()
{
    const std::lock_guard<std::mutex> guard (lock);
    if (file != nullptr && failure == 0 && std::fflush (file) != 0)
        noteFailure();
}

bool TextFileOutput::close (juce::String& error)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (file != nullptr)
    {
        if (failure == 0 && std::fflush (file) != 0)
            noteFailure();

        if (std::fclose (file) != 0 && failure == 0)
            failure = errno != 0 ? errno : EIO;

        file = nullptr;
    }

    if (failure == 0)
        return true;

    error = "writing the text to " + name + " failed: " + juce::String (std::strerror (failure));
    return false;
}

bool TextFileOutput::hasFailed() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return failure != 0;
}

void TextFileOutput::noteFailure()
{
    if (failure == 0)
        failure = errno != 0 ? errno : EIO;
}
