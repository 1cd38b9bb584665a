#include "render/PacedAudioRenderer.h"

#include "audio/Audio.h"
#include "render/WavFileOutput.h"

#include <chrono>

PacedAudioRenderer::PacedAudioRenderer (Audio& engineToDrive, WavFileOutput* outputToUse)
    : juce::Thread ("AudioRender"),
      engine (engineToDrive),
      output (outputToUse)
{
}

PacedAudioRenderer::~PacedAudioRenderer()
{
    stop();
}

void PacedAudioRenderer::start()
{
    // As a starting device would, before the first callback; the traffic keeps its own rhythm
    // inside the blocks, as it does with a device.
    engine.prepareOffline (sampleRate);
    engine.placePacketsByArrivalTime (true);
    startThread();
}

void PacedAudioRenderer::stop()
{
    signalThreadShouldExit();
    notify();
    stopThread (10000);
}

void PacedAudioRenderer::run()
{
    using Clock = std::chrono::steady_clock;
    const auto blockDuration = std::chrono::duration<double> (blockSize / sampleRate);
    const auto startTime = Clock::now();
    const juce::AudioIODeviceCallbackContext context {};
    juce::int64 blocks = 0;

    while (! threadShouldExit())
    {
        // A block is due once the wall clock has reached its start. Behind the clock (a busy
        // machine), blocks follow one another at once until the sound has caught up.
        const auto due = startTime + std::chrono::duration_cast<Clock::duration> (blockDuration * (double) blocks);
        const auto now = Clock::now();
        if (now < due)
        {
            const auto untilDue = std::chrono::duration_cast<std::chrono::milliseconds> (due - now).count();
            wait (juce::jmax (1, (int) untilDue));
            continue;
        }

        engine.audioDeviceIOCallbackWithContext (nullptr, 0, block.getArrayOfWritePointers(),
                                                 block.getNumChannels(), blockSize, context);
        if (output != nullptr)
            output->write (block.getArrayOfReadPointers(), blockSize);

        ++blocks;
        samplesRendered += blockSize;
    }
}
