/*
 * Buffers parser text and writes it to a descriptor that is either a newly opened file or a
 * duplicate of standard output. open() makes the descriptor and the constructor reserves the
 * buffer. textProduced() appends under the lock, flush() and close() empty the buffer, and
 * writeOut() loops until every byte is written or a write fails. The first failure is kept in
 * failure; after it, text is dropped and close() reports it. The destructor calls close(), so a
 * later close() only reports.
 */
#include "render/TextFileOutput.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

std::unique_ptr<TextFileOutput> TextFileOutput::open (const juce::String& path, juce::String& error)
{
    // Standard output gets a descriptor of its own, closed like a file's.
    const bool toStandardOutput = path == "-";
    // Duplicating standard output means close() releases only this copy, leaving the process's own
    // standard output open.
    const int descriptor = toStandardOutput ? ::fcntl (STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)
                                            : ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const auto name = toStandardOutput ? juce::String ("standard output") : path;

    if (descriptor < 0)
    {
        error = "cannot write the text to " + name + ": " + juce::String (std::strerror (errno));
        return nullptr;
    }

    return std::unique_ptr<TextFileOutput> (new TextFileOutput (descriptor, name));
}

TextFileOutput::TextFileOutput (int descriptorToUse, juce::String nameToUse)
    : descriptor (descriptorToUse),
      name (std::move (nameToUse))
{
    buffer.reserve (bufferBytes);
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
    // Text that arrives after close() or after a failed write is discarded here.
    if (descriptor < 0 || failure != 0)
        return;

    const auto size = (size_t) numBytes;
    // With 900 KiB buffered and a 200 KiB text, 1100 KiB would overflow 1024 KiB, so the buffer is
    // written first and the text then buffered alone.
    if (buffer.size() + size > bufferBytes)
        flushBuffer();

    // A text larger than the whole buffer, such as 2 MiB, goes straight to the descriptor once the
    // buffer is empty, so order is kept.
    if (size > bufferBytes)
        writeOut (text, size);
    else
        buffer.insert (buffer.end(), text, text + size);
}

void TextFileOutput::flush()
{
    const std::lock_guard<std::mutex> guard (lock);
    if (descriptor >= 0)
        flushBuffer();
}

bool TextFileOutput::close (juce::String& error)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (descriptor >= 0)
    {
        flushBuffer();
        // A failure from close counts only when no write failed before it, so the error names the
        // first cause.
        if (::close (descriptor) != 0 && failure == 0)
            failure = errno;
        descriptor = -1;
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

void TextFileOutput::flushBuffer()
{
    writeOut (buffer.data(), buffer.size());
    buffer.clear();
}

void TextFileOutput::writeOut (const char* data, size_t numBytes)
{
    while (numBytes > 0 && failure == 0)
    {
        const auto written = ::write (descriptor, data, numBytes);
        // A write interrupted by a signal before writing anything is retried.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            // A write that returns zero bytes would loop forever, so it is taken as an I/O error.
            failure = written < 0 ? errno : EIO;
            return;
        }
        data += written;
        numBytes -= (size_t) written;
    }
}
