#pragma once

#include <vector>

#include "audio/Audio.h"

// Empty one of the engine's queues the way the audio thread does and return what was queued,
// oldest first. For engines built without a device, whose callback never runs.
template <typename Entry, size_t capacity>
std::vector<Entry> drainQueue (juce::AbstractFifo& fifo, const std::array<Entry, capacity>& buffer)
{
    std::vector<Entry> entries;
    const auto scope = fifo.read (fifo.getNumReady());
    scope.forEach ([&] (int index) { entries.push_back (buffer[(size_t) index]); });
    return entries;
}

inline std::vector<ParameterChange> drainParameterQueue (Audio& audio)
{
    return drainQueue (audio.parameterFifo, audio.parameterBuffer);
}

inline std::vector<DataToBeMapped> drainPacketQueue (Audio& audio)
{
    return drainQueue (audio.packetFifo, audio.packetBuffer);
}
