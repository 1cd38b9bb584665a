#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>

#include "audio/ParameterChange.h"
#include "parser/PacketRecords.h"

// The sound engine: owns the output device, the synthesiser and reverb, the smoothed
// parameters and the two queues into the audio thread.
//
// Threads: postParameterChange is for the message thread only (single producer);
// postPacketData may be called from the capture thread and the message thread, which are
// serialised among themselves; the audio thread drains both queues without ever waiting.
class Audio : public juce::AudioIODeviceCallback,
              public juce::MultiTimer
{
public:
    static constexpr int queueCapacity = 1024;

    // openDefaultDevice false builds the engine without a device, for offline rendering
    // (the callback is then driven by the caller).
    explicit Audio (bool openDefaultDevice = true);
    ~Audio() override;

    // Queue writers: one entry at a time; a full queue drops the entry and returns false.
    bool postParameterChange (const ParameterChange& change);
    bool postPacketData (const DataToBeMapped& entry);

    // juce::AudioIODeviceCallback
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    // juce::MultiTimer: id -1 is the 1 s vibrato-rate refresh, started and stopped by the parser.
    void timerCallback (int timerId) override;

    // The queues. Writers go through postParameterChange / postPacketData.
    juce::AbstractFifo parameterFifo { queueCapacity };
    std::array<ParameterChange, queueCapacity> parameterBuffer {};
    juce::AbstractFifo packetFifo { queueCapacity };
    std::array<DataToBeMapped, queueCapacity> packetBuffer {};

    juce::AudioDeviceManager deviceManager;

private:
    juce::SpinLock packetWriterLock;  // serialises the packet queue's producers; never taken by the audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Audio)
};
