// The engine's output limit and the timing of its notes inside a block, checked on the real
// callback offline and on the limiter alone.

#include "AudioTestSupport.h"

#include "audio/OutputLimiter.h"

#include <functional>

using namespace audiotest;

namespace
{
    constexpr float ceiling = OutputLimiter::ceiling;

    // Runs a limiter over stereo input a sample at a time; returns the output and the gain
    // after every sample.
    struct LimiterRun
    {
        Channels out;
        std::vector<float> gain;
    };

    LimiterRun limit (const Channels& in)
    {
        OutputLimiter limiter;
        limiter.prepare (sampleRate, 2);
        LimiterRun run { in, {} };
        for (size_t i = 0; i < in[0].size(); ++i)
        {
            float* channels[] = { run.out[0].data() + i, run.out[1].data() + i };
            limiter.process (channels, 2, 1);
            run.gain.push_back (limiter.getCurrentGain());
        }
        return run;
    }

    Channels sine (double seconds, double hz, const std::function<float (double)>& amplitude)
    {
        Channels out (2, std::vector<float> ((size_t) samplesFor (seconds)));
        for (size_t i = 0; i < out[0].size(); ++i)
        {
            const double t = (double) i / sampleRate;
            out[0][i] = amplitude (t) * (float) std::sin (2.0 * pi * hz * t);
            out[1][i] = 0.5f * out[0][i];
        }
        return out;
    }
}

// Below the ceiling the limiter is a pure delay; above it no sample passes the ceiling, and the
// gain moves in ramps no steeper than a millisecond down and a hundred up.
TEST (OutputLimiter, QuietPassesExactlyAndLoudStaysUnderTheCeilingWithSmoothGain)
{
    OutputLimiter probe;
    probe.prepare (sampleRate, 2);
    const auto latency = (size_t) probe.getLatencySamples();
    ASSERT_GE (latency, (size_t) samplesFor (0.001));

    const auto quiet = sine (0.5, 440.0, [] (double) { return 0.89f; });
    const auto passed = limit (quiet).out;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = latency; i < passed[c].size(); ++i)
            ASSERT_EQ (passed[c][i], quiet[c][i - latency]) << "sample " << i;

    // Quiet, a second ten times too loud, quiet again.
    const auto burst = sine (5.0, 440.0, [] (double t) { return t >= 0.5 && t < 1.5 ? 8.0f : 0.3f; });
    const auto run = limit (burst);
    for (const auto& channel : run.out)
        EXPECT_LE (peak (channel), ceiling);
    EXPECT_GT (peak (run.out[0]), 0.85f) << "the loud second is limited, not silenced";

    float steepestFall = 0.0f;
    for (size_t i = 1; i < run.gain.size(); ++i)
        steepestFall = std::max (steepestFall, run.gain[i - 1] - run.gain[i]);
    const float fullFall = 1.0f - ceiling / 8.0f;
    EXPECT_LE (steepestFall, fullFall / (float) samplesFor (0.001)) << "attack faster than 1 ms";

    const auto loudEnds = (size_t) samplesFor (1.5) + latency;
    EXPECT_LT (run.gain[loudEnds + (size_t) samplesFor (0.1)], 0.7f) << "release faster than 100 ms";
    EXPECT_EQ (run.gain.back(), 1.0f);
    for (size_t i = run.out[0].size() - 1000; i < run.out[0].size(); ++i)
        ASSERT_EQ (run.out[0][i], burst[0][i - latency]) << "quiet again after the release";

    // Whatever arrives, what leaves is finite.
    Channels broken (2, std::vector<float> (600, 0.5f));
    broken[0][100] = std::numeric_limits<float>::quiet_NaN();
    broken[1][200] = std::numeric_limits<float>::infinity();
    broken[0][300] = 1e30f;
    for (const auto& channel : limit (broken).out)
        for (const float s : channel)
            ASSERT_TRUE (std::isfinite (s) && std::abs (s) <= ceiling);
}

// Light traffic: what the callback puts out is the mix itself, sample for sample (after the
// limiter's look-ahead delay).
TEST (EngineOutputStage, AMixBelowTheCeilingPassesUnchanged)
{
    OfflineEngine limited (5), bare (5);
    bare.audio.bypassOutputLimiter (true);
    for (auto* engine : { &limited, &bare })
    {
        engine->post (ipPacket (udpProtocol, 255, 100));
        engine->post (tcpConnectionPacket (ConnectionEvent::opened, 1, 255));
    }

    const auto mix = bare.render (blocksFor (1.0));
    const auto out = limited.render (blocksFor (1.0));
    ASSERT_GT (peak (mix[0]), 0.05f);
    ASSERT_LT (peak (mix[0]), ceiling);

    const auto latency = (size_t) limited.audio.getOutputLatencySamples();
    for (size_t c = 0; c < 2; ++c)
    {
        for (size_t i = 0; i < latency; ++i)
            ASSERT_EQ (out[c][i], 0.0f);
        for (size_t i = latency; i < out[c].size(); ++i)
            ASSERT_EQ (out[c][i], mix[c][i - latency]) << "channel " << c << " sample " << i;
    }
}

// All forty voices at full velocity, held, with traffic on top: far beyond full scale as a bare
// mix, never past the ceiling at the output.
TEST (EngineOutputStage, FortyVoicesAtFullVelocityStayUnderTheCeiling)
{
    OfflineEngine limited (8), bare (8);
    bare.audio.bypassOutputLimiter (true);
    for (auto* engine : { &limited, &bare })
    {
        auto& synth = engine->audio.getSynthesiser();
        for (int type = 0; type < numVoiceTypes; ++type)
            for (int n = 0; n < Audio::voicesPerWaveform; ++n)
                synth.noteOn (midiChannelForVoiceType (type), 40 + 2 * n + type, 127.0f);
        engine->postRate (DataToBeMapped::totalRate, 200.0f);
        engine->audio.postPacketData (DataToBeMapped::forPairCount (20));
    }

    float loudestMix = 0.0f, loudest = 0.0f;
    for (int second = 0; second < 4; ++second)
    {
        for (const auto& channel : bare.render (blocksFor (1.0)))
            loudestMix = std::max (loudestMix, peak (channel));

        for (const auto& channel : limited.render (blocksFor (1.0)))
        {
            for (const float s : channel)
                ASSERT_TRUE (std::isfinite (s));
            loudest = std::max (loudest, peak (channel));
        }
    }

    EXPECT_EQ (limited.activeVoices (sineVoice) + limited.activeVoices (sawVoice)
                   + limited.activeVoices (squareVoice) + limited.activeVoices (triangleVoice),
               40);
    EXPECT_GT (loudestMix, 2.0f * ceiling) << "the bare mix must need limiting";
    EXPECT_LE (loudest, ceiling);
    EXPECT_GT (loudest, 0.8f);
}

namespace
{
    // Traffic laid out in time, and the engine's output for it rendered in blocks of one size.
    struct TimedPacket
    {
        int64_t due;
        PacketData packet;
    };

    std::vector<float> renderTimed (const std::vector<TimedPacket>& traffic, int samplesPerBlock, double seconds)
    {
        OfflineEngine engine (12);
        engine.setWaveform (udpProtocol, sineVoice);
        for (const auto& timed : traffic)
            EXPECT_TRUE (engine.audio.postPacketDataAt (DataToBeMapped::forPacket (timed.packet.protocol, timed.packet), timed.due));

        const int blocks = (samplesFor (seconds) + samplesPerBlock - 1) / samplesPerBlock;
        auto left = engine.render (blocks, 2, samplesPerBlock)[0];
        left.resize ((size_t) samplesFor (seconds));
        return left;
    }

    // Where the sound of each burst starts: the first sample, from 50 ms before the burst's
    // packets, louder than four times what the 200 ms before held (the last burst's tail).
    std::vector<size_t> onsets (const std::vector<float>& samples, const std::vector<int64_t>& burstStarts)
    {
        std::vector<size_t> found;
        for (const auto start : burstStarts)
        {
            const auto searchFrom = (size_t) (start - samplesFor (0.05));
            const auto before = std::vector<float> (samples.begin() + (long) searchFrom - samplesFor (0.2), samples.begin() + (long) searchFrom);
            const float threshold = std::max (1e-3f, 4.0f * peak (before));
            size_t i = searchFrom;
            while (i < samples.size() && std::abs (samples[i]) <= threshold)
                ++i;
            found.push_back (i);
        }
        return found;
    }
}

// The same traffic in blocks of 64 and of 2048 frames: bursts start at the same sample, and
// the gate reopenings and note-offs inside each burst fall on the same samples too (the whole
// output agrees).
TEST (EngineNoteTiming, OnsetsDoNotDependOnTheBlockSize)
{
    // Bursts 1.5 s apart at uneven offsets; inside each, a packet every millisecond for 80 ms,
    // of which the gate lets one through every 50 ms; each note lasts 200 ms.
    std::vector<TimedPacket> traffic;
    std::vector<int64_t> burstStarts;
    for (int burst = 0; burst < 5; ++burst)
    {
        const int64_t start = samplesFor (0.3 + 1.5 * burst) + 317 * burst;
        burstStarts.push_back (start);
        for (int ms = 0; ms < 80; ++ms)
            traffic.push_back ({ start + samplesFor (0.001 * ms), ipPacket (udpProtocol, 255, 50 + 40 * burst + ms) });
    }

    const auto small = renderTimed (traffic, 64, 7.6);
    const auto large = renderTimed (traffic, 2048, 7.6);

    const auto smallOnsets = onsets (small, burstStarts), largeOnsets = onsets (large, burstStarts);
    for (size_t b = 0; b < burstStarts.size(); ++b)
    {
        EXPECT_LE (std::llabs ((long long) smallOnsets[b] - (long long) largeOnsets[b]), samplesFor (0.001)) << "burst " << b;
        // The sound is the reverb's: its shortest comb delays it by about 25 ms.
        EXPECT_GE ((int64_t) smallOnsets[b], burstStarts[b]) << "burst " << b;
        EXPECT_LE ((int64_t) smallOnsets[b], burstStarts[b] + samplesFor (0.05)) << "burst " << b;
    }

    // A note moved by one sample changes the output by far more than this.
    float largestDifference = 0.0f;
    for (size_t i = 0; i < small.size(); ++i)
        largestDifference = std::max (largestDifference, std::abs (small[i] - large[i]));
    EXPECT_LT (largestDifference, 1e-3f);
}
