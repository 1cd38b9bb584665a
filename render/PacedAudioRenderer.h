#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

class Audio;
class WavFileOutput;

// Drives the engine's audio callback without an audio device: a thread "AudioRender" renders
// one block at a time, keeping the sound's clock on the wall clock (the traffic and the
// engine's statistics arrive in real time), and hands each block to the WAV output. The thread
// is the engine's audio thread: between blocks it only sleeps until the next one is due.
class PacedAudioRenderer final : private juce::Thread
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 480;  // 10 ms

    // output may be null: the sound is then made and dropped.
    PacedAudioRenderer (Audio& engine, WavFileOutput* output);
    ~PacedAudioRenderer() override;

    // Message thread. start() prepares the engine for the rate and begins; stop() waits for
    // the block being rendered.
    void start();
    void stop();

    // Blocks rendered so far; any thread.
    juce::int64 getSamplesRendered() const noexcept { return samplesRendered.load(); }

private:
    void run() override;

    Audio& engine;
    WavFileOutput* const output;
    juce::AudioBuffer<float> block { 2, blockSize };  // render thread
    std::atomic<juce::int64> samplesRendered { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PacedAudioRenderer)
};
