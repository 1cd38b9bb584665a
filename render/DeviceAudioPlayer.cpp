/*
 * Wraps an AudioDeviceManager whose callbacks forward device start, device stop and each audio
 * block to the engine. After the engine fills a block, the callback copies it to the WAV output
 * when one is set. open must find a device before start; start registers this object as a
 * callback, and stop removes it and then clears the output. The destructor stops before closing
 * the device, so no callback is left registered while it is torn down.
 */
#include "render/DeviceAudioPlayer.h"

#include "audio/Audio.h"
#include "render/WavFileOutput.h"

DeviceAudioPlayer::~DeviceAudioPlayer()
{
    stop();
    deviceManager.closeAudioDevice();
}

bool DeviceAudioPlayer::open (juce::String& error)
{
    juce::AudioDeviceManager::AudioDeviceSetup preferred;
    preferred.sampleRate = preferredSampleRate;
    preferred.outputChannels.setRange (0, 2, true);
    preferred.useDefaultOutputChannels = true;
    preferred.useDefaultInputChannels = false;

    // No inputs and two outputs. The returned text is an error message, used here only to explain
    // a missing device.
    const auto failure = deviceManager.initialise (0, 2, nullptr, true, {}, &preferred);

    // Opening may report nothing and still leave no device.
    if (deviceManager.getCurrentAudioDevice() == nullptr)
    {
        error = "no audio output device to play on" + (failure.isNotEmpty() ? ": " + failure : juce::String());
        return false;
    }

    // A device that opened at another rate is asked once to switch. If it cannot, it keeps its own
    // rate, which getSampleRate then reports.
    if (getSampleRate() != preferredSampleRate)
    {
        auto setup = deviceManager.getAudioDeviceSetup();
        setup.sampleRate = preferredSampleRate;
        deviceManager.setAudioDeviceSetup (setup, true);
    }

    // The device may be gone after the rate change, and then false returns without a reason in
    // error.
    return deviceManager.getCurrentAudioDevice() != nullptr;
}

double DeviceAudioPlayer::getSampleRate() const
{
    auto* device = deviceManager.getCurrentAudioDevice();
    return device != nullptr ? device->getCurrentSampleRate() : 0.0;
}

juce::String DeviceAudioPlayer::getDeviceName() const
{
    auto* device = deviceManager.getCurrentAudioDevice();
    return device != nullptr ? device->getName() : juce::String();
}

void DeviceAudioPlayer::start (Audio& engineToPlay, WavFileOutput* outputToUse)
{
    // The engine is set before the callback is added, so audioDeviceAboutToStart and every block
    // find it.
    engine = &engineToPlay;
    output = outputToUse;
    deviceManager.addAudioCallback (this);
    started = true;
}

void DeviceAudioPlayer::stop()
{
    if (! started)
        return;

    // Once removed, no callback runs or will start, so the output may go.
    deviceManager.removeAudioCallback (this);
    output = nullptr;
    started = false;
}

void DeviceAudioPlayer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    engine->audioDeviceAboutToStart (device);
}

void DeviceAudioPlayer::audioDeviceStopped()
{
    engine->audioDeviceStopped();
}

void DeviceAudioPlayer::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                          float* const* outputChannelData, int numOutputChannels,
                                                          int numSamples,
                                                          const juce::AudioIODeviceCallbackContext& context)
{
    engine->audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData,
                                              numOutputChannels, numSamples, context);

    // Atomic because stop clears it on the message thread while this runs on the audio thread.
    auto* wav = output.load();
    if (wav == nullptr)
        return;

    // The WAV is stereo whatever the device has; a one-channel device's sound goes to both.
    if (numOutputChannels >= 2)
    {
        wav->write (outputChannelData, numSamples);
    }
    else if (numOutputChannels == 1)
    {
        // A mono device's one buffer is passed as both left and right.
        const float* const mono[] = { outputChannelData[0], outputChannelData[0] };
        wav->write (mono, numSamples);
    }
}
