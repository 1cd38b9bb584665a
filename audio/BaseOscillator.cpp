#include "audio/BaseOscillator.h"

#include "audio/Audio.h"

namespace
{
    // STK's envelope refuses (and reports from the audio thread) times that are not positive
    // and negative levels; no writer sends such values, but the voice never passes them on.
    constexpr float shortestEnvelopeTime = 0.0001f;

    float positiveTime (float seconds) noexcept { return juce::jmax (shortestEnvelopeTime, seconds); }
}

BaseOscillator::BaseOscillator (Audio& engine, int type)
    : audio (engine), filter (engine), voiceType (type)
{
}

void BaseOscillator::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int)
{
    setSTKFreq ((float) juce::MidiMessage::getMidiNoteInHertz (midiNoteNumber, 440.0));
    level = velocity / 127.0f;
    envelope.keyOn();
}

void BaseOscillator::stopNote (float, bool)
{
    envelope.keyOff();
}

void BaseOscillator::vibratoOn (bool shouldBeOn)
{
    if (vibrato && ! shouldBeOn)
        setSTKFreq (baseFrequency);

    vibrato = shouldBeOn;
}

void BaseOscillator::setVibRateDepth (float rateHz, float depth)
{
    lfo.setFrequency (rateHz);
    lfoDepth = depth;
}

void BaseOscillator::updateParameters()
{
    auto& parameters = audio.parameters;
    const auto t = (size_t) voiceType;

    gain = parameters.voiceGain[t]->getNextValue();

    const float attack = parameters.attack[t]->getNextValue();
    const float decay = parameters.decay.getNextValue();
    const float sustain = parameters.sustain.getNextValue();
    const float release = parameters.release[t]->getNextValue();
    envelope.setAllTimes (positiveTime (attack), positiveTime (decay), juce::jmax (0.0f, sustain), positiveTime (release));

    // A voice of the waveform that plays TCP takes the vibrato of the newest held connection
    // note equal to its own note (an idle voice asks for note -1, which matches nothing).
    if (parameters.protocolChannel[tcpProtocol]->getNextValue() == voiceType)
    {
        const auto held = audio.getTCPNote (getCurrentlyPlayingNote());
        if (held.connectionId != -1)
        {
            if (held.vibratoRate == 0.0f)
            {
                vibratoOn (false);
            }
            else
            {
                vibratoOn (true);
                setVibRateDepth (held.vibratoRate, vibratoDepth);
            }
        }
    }

    filter.setCutoff ((float) parameters.cutoff.getNextValue());
}

void BaseOscillator::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    updateParameters();

    auto* const* channels = buffer.getArrayOfWritePointers();
    const int numChannels = buffer.getNumChannels();

    for (int k = startSample; k < startSample + numSamples; ++k)
    {
        const double envelopeValue = envelope.tick();
        const float s = renderWaveshape();
        const float y = filter.outputFiltered (s * level * (float) envelopeValue * gain);

        for (int channel = 0; channel < numChannels; ++channel)
            channels[channel][k] += y;

        // An idle voice renders this one sample per block (its filter's tail) and stops.
        if (envelopeValue == 0.0)
        {
            clearCurrentNote();
            resetSTKGen();
            break;
        }
    }
}
