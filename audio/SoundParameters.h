#pragma once

#include <juce_core/juce_core.h>

#include <array>

#include "audio/ParameterChange.h"
#include "audio/SmoothedParameter.h"
#include "parser/PacketRecords.h"

// The engine's table of smoothed sound parameters, reached by id (the queue's numbering, which
// stays fixed: reserved ids keep their slots) and by name. Arrays of four are indexed by voice
// type, protocolChannel by protocol index. Audio thread only, except sampleRate's target, which
// is set at device start while no callback runs.
class SoundParameters final
{
public:
    static constexpr int numFloatParameters = 23;
    static constexpr int numIntParameters = 6;
    static constexpr int numParameterIds = numFloatParameters + numIntParameters;

    enum Id : int
    {
        sampleRateId = 0,
        masterGainId = 1,
        attackId = 2,  // 2-5, by voice type
        decayId = 6,
        sustainId = 7,
        releaseId = 8,  // 8-11, by voice type
        filterQId = 16,
        voiceGainId = 17,  // 17-20, by voice type
        reverbRoomSizeId = 21,
        reverbWidthId = 22,
        cutoffId = 23,
        protocolChannelId = 25  // 25-28, by protocol index; the value is a voice type
    };

    SoundParameters() noexcept;

    // Sets the target named by a kind-0 (int) or kind-1 (float) change. Ids outside the table
    // of that kind, and float values that are not finite, are ignored; returns whether the
    // change was applied.
    bool setTarget (const ParameterChange& change) noexcept;

    std::array<FloatParameter, numFloatParameters> floatParameters;
    std::array<IntParameter, numIntParameters> intParameters;

    FloatParameter& sampleRate;
    FloatParameter& masterGain;
    std::array<FloatParameter*, 4> attack;
    FloatParameter& decay;
    FloatParameter& sustain;
    std::array<FloatParameter*, 4> release;
    FloatParameter& filterQ;
    std::array<FloatParameter*, 4> voiceGain;
    FloatParameter& reverbRoomSize;
    FloatParameter& reverbWidth;
    IntParameter& cutoff;
    std::array<IntParameter*, numProtocols> protocolChannel;

private:
    JUCE_DECLARE_NON_COPYABLE (SoundParameters)
};
