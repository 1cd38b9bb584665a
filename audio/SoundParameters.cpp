/*
 * Builds the parameter table in two passes: every slot first gets inert values, then the named
 * parameters get their start values and smoothing weights, and the per-type pointer arrays are
 * bound to their slots. setTarget routes a queued change by its kind to the float or int array and
 * writes only the target, so the smoothed value glides there over later reads.
 */
#include <juce_core/juce_core.h>

#include "audio/SoundParameters.h"
#include "parser/ProtocolTable.h"

#include <cmath>

namespace
{
    FloatParameter makeFloat (int id, float initial, float targetWeight, float currentWeight) noexcept
    {
        return { id, initial, targetWeight, currentWeight };
    }
}

// The references bind to array slots before the body fills those slots; binding needs only each
// slot's address, and the body later assigns into the same slots.
SoundParameters::SoundParameters() noexcept
    : sampleRate (floatParameters[sampleRateId]),
      masterGain (floatParameters[masterGainId]),
      decay (floatParameters[decayId]),
      sustain (floatParameters[sustainId]),
      filterQ (floatParameters[filterQId]),
      reverbRoomSize (floatParameters[reverbRoomSizeId]),
      reverbWidth (floatParameters[reverbWidthId]),
      cutoff (intParameters[cutoffId - numFloatParameters])
{
    // Reserved ids keep their slots with inert values, so the numbering never shifts.
    for (int id = 0; id < numFloatParameters; ++id)
        floatParameters[(size_t) id] = makeFloat (id, 0.0f, 1.0f, 0.0f);
    for (int i = 0; i < numIntParameters; ++i)
        intParameters[(size_t) i] = IntParameter (numFloatParameters + i, 0, 0, 0, 1.0f, 0.0f);

    floatParameters[sampleRateId] = makeFloat (sampleRateId, 44100.0f, 1.0f, 0.0f);
    // Each read moves 2 % of the way to the target: from 1.0 towards 0.5, the first read gives
    // 0.98 * 1.0 + 0.02 * 0.5 = 0.99.
    floatParameters[masterGainId] = makeFloat (masterGainId, 1.0f, 0.02f, 0.98f);
    floatParameters[decayId] = makeFloat (decayId, 0.1f, 0.01f, 0.99f);
    floatParameters[sustainId] = makeFloat (sustainId, 1.0f, 0.01f, 0.99f);
    floatParameters[filterQId] = makeFloat (filterQId, 0.7f, 0.1f, 0.9f);
    floatParameters[reverbRoomSizeId] = makeFloat (reverbRoomSizeId, 0.0f, 0.05f, 0.95f);
    floatParameters[reverbWidthId] = makeFloat (reverbWidthId, 0.0f, 0.05f, 0.95f);

    // Bounds of 20-20000 Hz; the int step truncates: from 20000 towards 1000, one read gives (int)
    // (0.05 * 1000 + 0.95 * 20000) = 19050.
    intParameters[cutoffId - numFloatParameters] = IntParameter (cutoffId, 20000, 20, 20000, 0.05f, 0.95f);

    for (int t = 0; t < 4; ++t)
    {
        const auto i = (size_t) t;
        floatParameters[(size_t) (attackId + t)] = makeFloat (attackId + t, 0.1f, 0.01f, 0.99f);
        floatParameters[(size_t) (releaseId + t)] = makeFloat (releaseId + t, 0.5f, 0.01f, 0.99f);
        floatParameters[(size_t) (voiceGainId + t)] = makeFloat (voiceGainId + t, 1.0f, 0.01f, 0.99f);
        attack[i] = &floatParameters[(size_t) (attackId + t)];
        release[i] = &floatParameters[(size_t) (releaseId + t)];
        voiceGain[i] = &floatParameters[(size_t) (voiceGainId + t)];

        // Each protocol starts on its own waveform.
        const int channelId = protocolTable[i].waveformParameterId;
        // Waveform ids start at 25 and the int table at 23, so protocol 0 lands in int slot 2; the
        // bounds 0-3 match the four voice types.
        auto& channel = intParameters[(size_t) (channelId - numFloatParameters)];
        channel = IntParameter (channelId, protocolTable[i].defaultWaveform, 0, 3, 1.0f, 0.0f);
        protocolChannel[i] = &channel;
    }
}

// The protocols' waveform parameters sit in consecutive slots from protocolChannelId.
static_assert ([] {
    for (int p = 0; p < numProtocols; ++p)
        if (protocolTable[(size_t) p].waveformParameterId != SoundParameters::protocolChannelId + p)
            return false;
    return true;
}());

bool SoundParameters::setTarget (const ParameterChange& change) noexcept
{
    if (change.valueKind == ParameterChange::floatKind)
    {
        // A NaN or infinite target would enter current through the smoothing sum and stay there on
        // every later read, so it is refused here.
        if (! juce::isPositiveAndBelow (change.id, numFloatParameters) || ! std::isfinite (change.floatValue))
            return false;

        floatParameters[(size_t) change.id].target = change.floatValue;
        return true;
    }

    if (change.valueKind == ParameterChange::intKind)
    {
        // Int ids are offset: id 23 maps to slot 0, and id 29 or above, such as a command number,
        // falls outside the table.
        const int index = change.id - numFloatParameters;
        if (! juce::isPositiveAndBelow (index, numIntParameters))
            return false;

        // Stored unclamped; IntParameter::getNextValue clamps an out-of-range target on each read.
        intParameters[(size_t) index].target = change.intValue;
        return true;
    }

    // Commands (kind 3) and any other kind fall through to false.
    return false;
}
