#pragma once

#include <vector>

#include "audio/Audio.h"

// Empties the engine's parameter queue the way the audio thread does and returns what was
// queued, oldest first. For engines built without a device, whose callback never runs.
inline std::vector<ParameterChange> drainParameterQueue (Audio& audio)
{
    std::vector<ParameterChange> changes;
    const auto scope = audio.parameterFifo.read (audio.parameterFifo.getNumReady());
    scope.forEach ([&] (int index) { changes.push_back (audio.parameterBuffer[(size_t) index]); });
    return changes;
}
