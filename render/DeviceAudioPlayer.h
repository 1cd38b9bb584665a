#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

class Audio;
class WavFileOutput;

// Plays the engine through the default audio output device: the device's callback drives the
// engine, and each block it makes also goes to the WAV output when there is one. The device is
// asked for 48 kHz; one that cannot change its rate keeps its own. The device is opened before
// the engine is built, so that the engine can be built for the device's rate.
class DeviceAudioPlayer final : private juce::AudioIODeviceCallback
{
public:
    static constexpr double preferredSampleRate = 48000.0;

    DeviceAudioPlayer() = default;
    ~DeviceAudioPlayer() override;

    // Message thread. Opens the default output device (two channels). False, with the reason
    // in error, when there is none.
    bool open (juce::String& error);
    double getSampleRate() const;
    juce::String getDeviceName() const;

    // Message thread: the device drives the engine, and its blocks go to output (may be
    // null), from now on until stop().
    void start (Audio& engine, WavFileOutput* output);
    void stop();

private:
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    juce::AudioDeviceManager deviceManager;
    Audio* engine = nullptr;
    std::atomic<WavFileOutput*> output { nullptr };
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceAudioPlayer)
};
