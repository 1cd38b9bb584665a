#include "audio/Audio.h"

// Placeholder engine: opens the device and keeps the queues; the synthesiser comes later.

Audio::Audio (bool openDefaultDevice)
{
    if (openDefaultDevice)
    {
        deviceManager.initialiseWithDefaultDevices (0, 2);
        deviceManager.addAudioCallback (this);
    }
}

Audio::~Audio()
{
    deviceManager.removeAudioCallback (this);
}

bool Audio::postParameterChange (const ParameterChange& change)
{
    int start1, size1, start2, size2;
    parameterFifo.prepareToWrite (1, start1, size1, start2, size2);
    if (size1 == 1)
        parameterBuffer[(size_t) start1] = change;
    else if (size2 == 1)
        parameterBuffer[(size_t) start2] = change;
    parameterFifo.finishedWrite (size1 + size2);
    return size1 + size2 == 1;
}

bool Audio::postPacketData (const DataToBeMapped& entry)
{
    const juce::SpinLock::ScopedLockType lock (packetWriterLock);
    int start1, size1, start2, size2;
    packetFifo.prepareToWrite (1, start1, size1, start2, size2);
    if (size1 == 1)
        packetBuffer[(size_t) start1] = entry;
    else if (size2 == 1)
        packetBuffer[(size_t) start2] = entry;
    packetFifo.finishedWrite (size1 + size2);
    return size1 + size2 == 1;
}

void Audio::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputChannelData,
                                              int numOutputChannels, int numSamples,
                                              const juce::AudioIODeviceCallbackContext&)
{
    parameterFifo.finishedRead (parameterFifo.getNumReady());
    packetFifo.finishedRead (packetFifo.getNumReady());
    for (int c = 0; c < numOutputChannels; ++c)
        if (outputChannelData[c] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[c], numSamples);
}

void Audio::audioDeviceAboutToStart (juce::AudioIODevice*) {}
void Audio::audioDeviceStopped() {}
void Audio::timerCallback (int) {}
