/*
 * Tests build an OfflineEngine, post packets and parameter changes into its queues, render whole
 * blocks, then cut the output by seconds and measure its level or pitch. The posting helpers
 * assert that the queue accepted each entry, so a refused post fails the calling test rather than
 * passing unnoticed. Pitch can be measured two ways: zero crossings for a single clean tone, or
 * Goertzel power compared across MIDI notes.
 */
#pragma once

// Shared by the engine, voice and filter tests: an engine without a device driven block by
// block through its real callback, packet builders, and pitch and level measurements taken
// from rendered audio.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/Audio.h"
#include "audio/BaseOscillator.h"
#include "audio/VoiceType.h"

namespace audiotest
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double pi = 3.141592653589793;

    // MIDI note 69 is 440 Hz and each semitone multiplies the frequency by the twelfth root of
    // two, so note 81 gives 880 Hz.
    inline double noteHz (int midiNote) { return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0); }
    // Rounds to the nearest sample: 0.05 s is 2400 samples at 48 kHz.
    inline int samplesFor (double seconds) { return (int) std::lround (seconds * sampleRate); }
    // Rounds up to whole blocks: 3 s is 144000 samples, which is 281.25 blocks, so 282.
    inline int blocksFor (double seconds) { return (samplesFor (seconds) + blockSize - 1) / blockSize; }

    // Rendered channels, one vector each.
    using Channels = std::vector<std::vector<float>>;

    // An engine without a device, prepared for 48 kHz exactly as a starting device prepares it.
    struct OfflineEngine
    {
        explicit OfflineEngine (juce::int64 seed = 1) : audio (false, seed) { audio.prepareOffline (sampleRate); }

        // Renders numBlocks blocks through the audio callback and returns what came out.
        Channels render (int numBlocks, int numChannels = 2, int samplesPerBlock = blockSize)
        {
            Channels out ((size_t) numChannels);
            // The engine writes into these buffers through the pointers gathered next. The
            // pointers stay valid because the vectors are never resized.
            std::vector<std::vector<float>> block ((size_t) numChannels, std::vector<float> ((size_t) samplesPerBlock));
            std::vector<float*> pointers;
            for (auto& channel : block)
                pointers.push_back (channel.data());

            for (int b = 0; b < numBlocks; ++b)
            {
                for (auto& channel : block)
                    std::fill (channel.begin(), channel.end(), 123.0f);  // the engine must overwrite

                // The callback gets no input channels and an empty context. Every block reuses the
                // same output buffers, and their contents are appended to out after each call.
                audio.audioDeviceIOCallbackWithContext (nullptr, 0, pointers.data(), numChannels, samplesPerBlock, {});

                for (size_t c = 0; c < block.size(); ++c)
                    out[c].insert (out[c].end(), block[c].begin(), block[c].end());
            }
            return out;
        }

        void post (const PacketData& packet) { ASSERT_TRUE (audio.postPacketData (DataToBeMapped::forPacket (packet.protocol, packet))); }
        void post (const ParameterChange& change) { ASSERT_TRUE (audio.postParameterChange (change)); }
        void postRate (int dataType, float rate) { ASSERT_TRUE (audio.postPacketData (DataToBeMapped::forRate (dataType, rate))); }

        // Plays a protocol on another waveform, as the waveform boxes do.
        void setWaveform (int protocol, int voiceType)
        {
            // Notes still sounding are stopped first. Then the protocol's channel parameter, whose
            // id is protocolChannelId plus the protocol, is pointed at the new voice type.
            post (ParameterChange::command (ParameterChange::stopAllNotes));
            post (ParameterChange::intTarget (SoundParameters::protocolChannelId + protocol, voiceType));
        }

        // Voices of one waveform that are sounding (or releasing).
        int activeVoices (int voiceType)
        {
            int count = 0;
            auto& synth = audio.getSynthesiser();
            // The cast skips any voice that is not a BaseOscillator, so such voices are never
            // counted.
            for (int i = 0; i < synth.getNumVoices(); ++i)
                if (auto* voice = dynamic_cast<BaseOscillator*> (synth.getVoice (i)))
                    count += (voice->getVoiceType() == voiceType && voice->isVoiceActive()) ? 1 : 0;
            return count;
        }

        // Returns the first voice playing the note. Returns nullptr when no voice plays it, or
        // when that voice is not a BaseOscillator.
        BaseOscillator* voicePlaying (int note)
        {
            auto& synth = audio.getSynthesiser();
            for (int i = 0; i < synth.getNumVoices(); ++i)
                if (synth.getVoice (i)->getCurrentlyPlayingNote() == note)
                    return dynamic_cast<BaseOscillator*> (synth.getVoice (i));
            return nullptr;
        }

        Audio audio;
    };

    // Fields not set here keep PacketData's defaults.
    inline PacketData ipPacket (int protocol, int ttl, int payloadLength)
    {
        PacketData p;
        p.protocol = protocol;
        p.ttl = ttl;
        p.payloadLength = payloadLength;
        return p;
    }

    inline PacketData arpPacket (int operation)
    {
        PacketData p;
        p.protocol = arpProtocol;
        p.ttl = -1;
        p.payloadLength = -1;
        p.arpOperation = operation;
        return p;
    }

    enum class ConnectionEvent
    {
        opened,
        traffic,
        closed
    };

    inline PacketData tcpConnectionPacket (ConnectionEvent event, int connectionId, int ttl = 64)
    {
        auto p = ipPacket (tcpProtocol, ttl, 0);
        p.connectionId = connectionId;
        // Exactly one of the three connection flags is set, matching the event, and the payload is
        // empty.
        p.connectionOpened = event == ConnectionEvent::opened;
        p.connectionTraffic = event == ConnectionEvent::traffic;
        p.connectionClosed = event == ConnectionEvent::closed;
        return p;
    }

    inline std::vector<float> slice (const std::vector<float>& samples, double fromSeconds, double toSeconds)
    {
        const auto from = (size_t) samplesFor (fromSeconds);
        // The end is clamped to the samples available, so a window that reaches past the rendered
        // length comes back shorter.
        const auto to = std::min (samples.size(), (size_t) samplesFor (toSeconds));
        return { samples.begin() + (long) from, samples.begin() + (long) to };
    }

    inline double rms (const std::vector<float>& samples)
    {
        double sum = 0.0;
        for (const float s : samples)
            sum += (double) s * s;
        // An empty stretch gives 0 instead of dividing by zero.
        return samples.empty() ? 0.0 : std::sqrt (sum / (double) samples.size());
    }

    inline float peak (const std::vector<float>& samples)
    {
        float largest = 0.0f;
        for (const float s : samples)
            largest = std::max (largest, std::abs (s));
        return largest;
    }

    // Frequency from the mean spacing of upward zero crossings (interpolated between samples).
    inline double zeroCrossingFrequency (const std::vector<float>& samples, double rate = sampleRate)
    {
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (size_t i = 1; i < samples.size(); ++i)
        {
            if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
            {
                // The crossing point is interpolated linearly. With -0.2 followed by 0.6, it lies
                // a quarter of the way past sample i - 1.
                const double at = (double) (i - 1) + samples[i - 1] / (double) (samples[i - 1] - samples[i]);
                if (first < 0.0)
                    first = at;
                last = at;
                ++crossings;
            }
        }
        // Crossings minus one periods fill the span from the first crossing to the last. For
        // example, 11 crossings over 1000 samples at 48 kHz give 10 × 48000 / 1000 = 480 Hz. Fewer
        // than two crossings give 0.
        return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
    }

    // Power of one frequency in a stretch of samples (Goertzel, Hann window).
    inline double powerAt (const std::vector<float>& samples, double hz)
    {
        const double coefficient = 2.0 * std::cos (2.0 * pi * hz / sampleRate);
        const auto n = samples.size();
        double s1 = 0.0, s2 = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            // A Hann window, zero at both ends, weights each sample before it enters the Goertzel
            // recurrence.
            const double window = 0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (double) (n - 1));
            const double s0 = samples[i] * window + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // Dividing the squared magnitude by n squared keeps the result from growing with the
        // length of the stretch.
        return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / ((double) n * (double) n);
    }

    // The MIDI note whose frequency carries the most power, among notes lowest..highest.
    inline int strongestNote (const std::vector<float>& samples, int lowest = 24, int highest = 108)
    {
        int best = lowest;
        double bestPower = -1.0;
        for (int note = lowest; note <= highest; ++note)
        {
            // The strict comparison keeps the lower note when two notes tie.
            if (const double power = powerAt (samples, noteHz (note)); power > bestPower)
            {
                best = note;
                bestPower = power;
            }
        }
        return best;
    }
}
