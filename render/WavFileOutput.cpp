/*
 * Writes stereo WAV sound through JUCE's threaded writer. create() opens and empties the file and
 * wraps the stream so that any failed write or seek sets writeFailed. It then builds the WAV
 * writer on top and hands it to a ThreadedWriter whose FIFO holds bufferSeconds of sound, drained
 * by writerThread. write() pushes blocks from the audio thread and counts samples the FIFO had no
 * room for. finish() destroys the threaded writer, which finalises the header, stops the thread,
 * and reports write failures before lost samples.
 */
#include "render/WavFileOutput.h"

// The file stream under the WAV writer, noting any failed write or seek: the writer itself
// keeps such failures to itself.
class WavFileOutput::FailureNoticingStream final : public juce::OutputStream
{
public:
    FailureNoticingStream (std::unique_ptr<juce::FileOutputStream> streamToUse, std::atomic<bool>& failedFlag)
        : stream (std::move (streamToUse)), failed (failedFlag)
    {
    }

    void flush() override
    {
        stream->flush();
        // JUCE's flush returns nothing, so the stream status is checked afterwards to catch a
        // failed flush.
        check (stream->getStatus().wasOk());
    }

    bool setPosition (juce::int64 newPosition) override { return check (stream->setPosition (newPosition)); }
    juce::int64 getPosition() override { return stream->getPosition(); }
    bool write (const void* data, size_t numBytes) override { return check (stream->write (data, numBytes)); }

private:
    bool check (bool ok)
    {
        if (! ok)
            failed = true;
        return ok;
    }

    std::unique_ptr<juce::FileOutputStream> stream;
    std::atomic<bool>& failed;
};

std::unique_ptr<WavFileOutput> WavFileOutput::create (const juce::File& file, double sampleRate,
                                                      Format format, juce::String& error)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (stream->failedToOpen())
    {
        error = "cannot write the sound to " + file.getFullPathName() + ": " + stream->getStatus().getErrorMessage();
        return nullptr;
    }
    // FileOutputStream opens an existing file positioned at its end, so the file is rewound and
    // cut to zero length to replace it.
    stream->setPosition (0);
    stream->truncate();

    std::unique_ptr<WavFileOutput> output (new WavFileOutput (file, sampleRate));
    auto noticing = std::make_unique<FailureNoticingStream> (std::move (stream), output->writeFailed);

    // 32 bits is written as IEEE float, 24 as integers.
    const int bits = format == Format::pcm24 ? 24 : 32;
    // createWriterFor takes ownership of the stream only when it succeeds. On failure, noticing
    // still owns the stream and frees it when create returns.
    std::unique_ptr<juce::AudioFormatWriter> wavWriter (
        juce::WavAudioFormat().createWriterFor (noticing.get(), sampleRate, numChannels, bits, {}, 0));
    if (wavWriter == nullptr)
    {
        error = "cannot write a WAV file at " + juce::String (sampleRate) + " Hz";
        return nullptr;
    }
    noticing.release();  // now the writer's

    output->writerThread.startThread();
    output->writer = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (
        wavWriter.release(), output->writerThread, (int) (sampleRate * bufferSeconds));
    // The flush interval is given in samples, so one second's worth at the current rate makes the
    // header current about once per second of sound.
    output->writer->setFlushInterval ((int) sampleRate);
    return output;
}

WavFileOutput::WavFileOutput (juce::File fileToUse, double rate)
    : file (std::move (fileToUse)), sampleRate (rate)
{
}

WavFileOutput::~WavFileOutput()
{
    juce::String ignored;
    finish (ignored);
}

void WavFileOutput::write (const float* const* channels, int numSamples) noexcept
{
    // ThreadedWriter::write returns false when the FIFO cannot take the block. The whole block is
    // then counted as lost.
    if (writer != nullptr && ! writer->write (channels, numSamples))
        samplesLost += numSamples;
}

bool WavFileOutput::finish (juce::String& error)
{
    // After a first finish the writer is null, so a later call, such as the destructor's, returns
    // true at once.
    if (writer == nullptr)
        return true;

    // The threaded writer writes whatever it still holds when destroyed; the WAV writer under
    // it finalises the header when it goes.
    writer.reset();
    // Resetting the writer first lets the remaining FIFO contents be written on the thread before
    // it is stopped.
    writerThread.stopThread (5000);

    if (writeFailed)
    {
        error = "writing the sound to " + file.getFullPathName() + " failed (is the disk full?)";
        return false;
    }

    // A write failure is reported ahead of lost samples when both happened.
    if (const auto lost = samplesLost.load(); lost > 0)
    {
        error = "the disk could not keep up: " + juce::String (lost) + " samples are missing from "
                + file.getFullPathName();
        return false;
    }

    return true;
}
