// The four voices, driven directly: pitch, silenced triangle partials, velocity and release.

#include "AudioTestSupport.h"

#include "audio/SawOscillator.h"
#include "audio/SineOscillator.h"
#include "audio/SquareOscillator.h"
#include "audio/TriangleOscillator.h"

using namespace audiotest;

namespace
{
    struct VoiceBench
    {
        VoiceBench() { audio.prepareOffline (sampleRate); }

        template <typename Voice>
        Voice& make()
        {
            voice = std::make_unique<Voice> (audio);
            voice->setCurrentPlaybackSampleRate (sampleRate);
            return static_cast<Voice&> (*voice);
        }

        // Renders into a cleared mono buffer, block by block.
        std::vector<float> render (double seconds)
        {
            std::vector<float> out;
            juce::AudioBuffer<float> buffer (1, blockSize);
            for (int b = 0; b < blocksFor (seconds); ++b)
            {
                buffer.clear();
                voice->renderNextBlock (buffer, 0, blockSize);
                out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            }
            return out;
        }

        Audio audio { false, 1 };
        std::unique_ptr<BaseOscillator> voice;
    };
}

TEST (OscillatorVoices, EachWaveformSoundsItsNote)
{
    for (const int note : { 45, 57, 81 })
    {
        for (int type = 0; type < numVoiceTypes; ++type)
        {
            SCOPED_TRACE (testing::Message() << "voice type " << type << " note " << note);
            VoiceBench bench;
            switch (type)
            {
                case triangleVoice: bench.make<TriangleVoice>(); break;
                case sineVoice: bench.make<SineVoice>(); break;
                case sawVoice: bench.make<SawVoice>(); break;
                default: bench.make<SquareVoice>(); break;
            }
            EXPECT_EQ (bench.voice->getVoiceType(), type);

            bench.voice->startNote (note, 127.0f, nullptr, 8192);
            EXPECT_EQ (bench.voice->getLevel(), 1.0f);
            const auto out = slice (bench.render (0.4), 0.15, 0.4);
            EXPECT_EQ (strongestNote (out, note - 13, note + 13), note);
            EXPECT_GT (rms (out), 0.1);
            EXPECT_LT (peak (out), 1.5f);
        }
    }
}

// At 1760 Hz the 13th harmonic would be 22880 Hz: it and those above are silent, the 11th
// (19360 Hz) sounds.
TEST (OscillatorVoices, TrianglePartialsAt22100HzAndAboveAreSilenced)
{
    VoiceBench bench;
    auto& triangle = bench.make<TriangleVoice>();
    triangle.startNote (93, 127.0f, nullptr, 8192);

    for (int i = 0; i < TriangleVoice::numPartials; ++i)
        EXPECT_EQ (triangle.isPartialAudible (i), TriangleVoice::harmonics[(size_t) i] <= 11) << "harmonic " << i;

    const auto out = slice (bench.render (0.5), 0.2, 0.5);
    const double eleventh = powerAt (out, 11 * 1760.0);
    EXPECT_GT (eleventh, 0.0);
    for (const int harmonic : { 13, 15 })
        EXPECT_LT (powerAt (out, harmonic * 1760.0), 1e-3 * eleventh) << "harmonic " << harmonic;
}

// The voice ignores a request to stop at once: it always fades over the release time, then
// frees itself and adds nothing but its first sample to each later block.
TEST (OscillatorVoices, StopAlwaysFadesOverTheReleaseThenTheVoiceFallsSilent)
{
    VoiceBench bench;
    auto& sine = bench.make<SineVoice>();
    sine.startNote (69, 127.0f, nullptr, 8192);
    const double held = rms (slice (bench.render (0.3), 0.2, 0.3));

    sine.stopNote (0.0f, false);
    const double fading = rms (slice (bench.render (0.1), 0.05, 0.1));
    EXPECT_GT (fading, 0.6 * held);
    EXPECT_LT (fading, 0.95 * held);

    bench.render (0.5);
    const auto idle = bench.render (0.1);
    for (size_t i = 0; i < idle.size(); ++i)
    {
        if (i % blockSize != 0)
        {
            ASSERT_EQ (idle[i], 0.0f) << "sample " << i;
        }
    }
    EXPECT_LT (peak (idle), 1e-3f);
}

// Through the synthesiser: a velocity of 0 sounds silently but holds its voice.
TEST (OscillatorVoices, VelocityZeroHoldsASilentVoice)
{
    OfflineEngine engine;
    engine.audio.getSynthesiser().noteOn (midiChannelForVoiceType (squareVoice), 60, 0.0f);
    const auto out = engine.render (blocksFor (0.3));

    EXPECT_EQ (engine.activeVoices (squareVoice), 1);
    EXPECT_EQ (peak (out[0]), 0.0f);
}
