#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

// Writes the rendered sound to a WAV file as it is made, off the audio path: the audio thread
// only copies each block into a lock-free buffer, and a background thread "WavWriter" writes
// it out. The header is brought up to date every second, so that even an interrupted render
// leaves a readable file; finish() writes the rest and finalises it.
class WavFileOutput final
{
public:
    enum class Format
    {
        float32,
        pcm24
    };

    static constexpr int numChannels = 2;
    static constexpr double bufferSeconds = 10.0;  // how far the disk may lag behind the sound

    // Creates (or replaces) the file. Returns null, with the reason in error, when it cannot.
    static std::unique_ptr<WavFileOutput> create (const juce::File& file, double sampleRate,
                                                  Format format, juce::String& error);

    ~WavFileOutput();

    // Audio thread: never waits and never allocates. Samples that find the buffer full (the
    // disk fell more than bufferSeconds behind) are lost and counted.
    void write (const float* const* channels, int numSamples) noexcept;

    // Writes out what is buffered, finalises the header and closes the file. False, with the
    // reason in error, when samples were lost or a write failed; the file is still finalised.
    bool finish (juce::String& error);

    // Any thread: a write failed or samples were lost, so the file cannot hold the whole sound.
    bool hasFailed() const noexcept { return writeFailed || samplesLost > 0; }

    double getSampleRate() const noexcept { return sampleRate; }

    WavFileOutput (const WavFileOutput&) = delete;
    WavFileOutput& operator= (const WavFileOutput&) = delete;

private:
    class FailureNoticingStream;

    WavFileOutput (juce::File file, double sampleRate);

    const juce::File file;
    const double sampleRate;
    std::atomic<bool> writeFailed { false };
    std::atomic<juce::int64> samplesLost { 0 };
    juce::TimeSliceThread writerThread { "WavWriter" };
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> writer;

    JUCE_LEAK_DETECTOR (WavFileOutput)
};
