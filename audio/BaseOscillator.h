#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <stk/ADSR.h>
#include <stk/SineWave.h>

#include "audio/LowpassFilter.h"

class Audio;

// What the forty voices share: note start and stop, an STK ADSR envelope, a per-voice
// lowpass, the once-per-block reading of the engine's parameters, and the vibrato of held TCP
// connection notes. Each waveform supplies its generator. Audio thread only (the synthesiser
// is touched by no other thread while the device runs).
class BaseOscillator : public juce::SynthesiserVoice
{
public:
    static constexpr float defaultVibratoDepth = 0.3f;  // the pitch swings 30 % either way

    BaseOscillator (Audio& engine, int type);

    // Velocity runs 0-127 in this engine.
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;

    // Always fades out over the release time, even when asked to stop at once; the voice
    // frees itself when its envelope reaches zero.
    void stopNote (float velocity, bool allowTailOff) override;

    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}

    void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    // Reads the engine's parameters: one smoothing step of each, once per block.
    void updateParameters();

    virtual float renderWaveshape() = 0;     // next raw sample, after the vibrato step
    virtual void setSTKFreq (float hz) = 0;  // also remembered as the vibrato's base frequency
    virtual void resetSTKGen() = 0;          // generators and vibrato back to phase 0

    // Switching the vibrato off puts the generator back on the note's own frequency, rather
    // than leaving it wherever the last vibrato step had taken it.
    void vibratoOn (bool shouldBeOn);
    void setVibRateDepth (float rateHz, float depth);

    int getVoiceType() const noexcept { return voiceType; }
    float getLevel() const noexcept { return level; }
    bool isVibratoOn() const noexcept { return vibrato; }

protected:
    // One vibrato step: the frequency the generator should now run at.
    float vibratoFrequency()
    {
        const auto v = (float) lfo.tick();
        return baseFrequency + lfoDepth * baseFrequency * v;
    }

    stk::SineWave lfo;
    bool vibrato = false;
    float baseFrequency = 0.0f;
    float lfoDepth = 0.0f;

private:
    Audio& audio;
    stk::ADSR envelope;
    LowpassFilter filter;
    const int voiceType;
    float level = 0.0f;
    float gain = 0.0f;
    float vibratoDepth = defaultVibratoDepth;

    JUCE_LEAK_DETECTOR (BaseOscillator)
};

// A voice driven by one STK generator (sine, band-limited saw or square), playing only the
// sound of its own class.
template <typename Generator, typename Sound>
class SingleGeneratorVoice : public BaseOscillator
{
public:
    SingleGeneratorVoice (Audio& engine, int type) : BaseOscillator (engine, type) {}

    bool canPlaySound (juce::SynthesiserSound* sound) override { return dynamic_cast<Sound*> (sound) != nullptr; }

    void setSTKFreq (float hz) override
    {
        generator.setFrequency (hz);
        baseFrequency = hz;
    }

    void resetSTKGen() override
    {
        generator.reset();
        lfo.reset();
    }

    float renderWaveshape() override
    {
        if (vibrato)
            generator.setFrequency (vibratoFrequency());

        return (float) generator.tick();
    }

protected:
    Generator generator;
};
