// Cost of the sound engine: one iteration renders one second of 48 kHz audio in blocks of
// 512 through the real callback. The "core%" counter is the CPU time per iteration as a
// percentage of that second: the share of one core the engine needs to keep up in real time.

#include <benchmark/benchmark.h>

#include <ctime>

#include "audio/Audio.h"
#include "audio/NoteEventSender.h"
#include "audio/VoiceType.h"

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int samplesPerSecond = 48000;

    struct OfflineOutput
    {
        std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
        float* channels[2] = { left.data(), right.data() };

        // beforeBlock (blockIndex) runs ahead of every block, on the rendering thread.
        template <typename BeforeBlock>
        void renderOneSecond (Audio& audio, BeforeBlock&& beforeBlock)
        {
            int blockIndex = 0;
            for (int done = 0; done < samplesPerSecond; done += blockSize)
            {
                beforeBlock (blockIndex++);
                const int n = std::min (blockSize, samplesPerSecond - done);
                audio.audioDeviceIOCallbackWithContext (nullptr, 0, channels, 2, n, {});
            }
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
        }

        void renderOneSecond (Audio& audio)
        {
            renderOneSecond (audio, [] (int) {});
        }
    };

    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + 1e-9 * (double) now.tv_nsec;
    }

    // Renders a second per iteration and reports the share of a core it took.
    template <typename BeforeBlock>
    void renderSeconds (benchmark::State& state, Audio& audio, OfflineOutput& output, BeforeBlock&& beforeBlock)
    {
        const double start = threadCpuSeconds();
        for (auto _ : state)
            output.renderOneSecond (audio, beforeBlock);
        const double cpuSeconds = threadCpuSeconds() - start;

        state.SetItemsProcessed (state.iterations() * samplesPerSecond);
        state.counters["core%"] = 100.0 * cpuSeconds / (double) state.iterations();
    }

    void renderSeconds (benchmark::State& state, Audio& audio, OfflineOutput& output)
    {
        renderSeconds (state, audio, output, [] (int) {});
    }

    // Holds perWaveform notes on each waveform, in a large, wide room.
    void holdNotesInALargeRoom (Audio& audio, int perWaveform)
    {
        auto& synth = audio.getSynthesiser();
        for (int type = 0; type < numVoiceTypes; ++type)
            for (int n = 0; n < perWaveform; ++n)
                synth.noteOn (midiChannelForVoiceType (type), 48 + 3 * n, 100.0f);

        audio.postPacketData (DataToBeMapped::forRate (DataToBeMapped::totalRate, 200.0f));
        audio.postPacketData (DataToBeMapped::forPairCount (20));
    }
}

// Forty idle voices (each renders one sample per block), the reverb and the output stage.
static void AudioIdle (benchmark::State& state)
{
    Audio audio (false, 1);
    audio.prepareOffline (sampleRate);
    OfflineOutput output;

    renderSeconds (state, audio, output);
}
BENCHMARK (AudioIdle)->Unit (benchmark::kMillisecond);

// All forty voices sounding (ten of each waveform, held), with the reverb in a large, wide
// room.
static void AudioFull (benchmark::State& state)
{
    Audio audio (false, 1);
    audio.prepareOffline (sampleRate);
    OfflineOutput output;

    holdNotesInALargeRoom (audio, Audio::voicesPerWaveform);
    output.renderOneSecond (audio);

    auto& synth = audio.getSynthesiser();
    int activeVoices = 0;
    for (int i = 0; i < synth.getNumVoices(); ++i)
        activeVoices += synth.getVoice (i)->isVoiceActive() ? 1 : 0;

    renderSeconds (state, audio, output);
    state.counters["voices"] = activeVoices;
}
BENCHMARK (AudioFull)->Unit (benchmark::kMillisecond);

// Half the voices held as in AudioFull, the other half free for heavy traffic: a hundred
// packets of every protocol per block, each due at its own sample, as a busy capture delivers
// them; notes start and end inside the blocks.
static void AudioFullTraffic (benchmark::State& state)
{
    Audio audio (false, 1);
    audio.prepareOffline (sampleRate);
    OfflineOutput output;

    holdNotesInALargeRoom (audio, Audio::voicesPerWaveform / 2);

    constexpr int packetsPerBlock = 100;
    int serial = 0;
    const double start = threadCpuSeconds();
    for (auto _ : state)
    {
        for (int done = 0; done < samplesPerSecond; done += blockSize)
        {
            const int64_t blockStart = audio.getSampleClock();
            for (int i = 0; i < packetsPerBlock; ++i, ++serial)
            {
                PacketData packet;
                packet.protocol = serial % numProtocols;
                packet.ttl = 64;
                packet.payloadLength = (serial * 37) % 1400;
                packet.arpOperation = 1 + serial % 2;
                audio.postPacketDataAt (DataToBeMapped::forPacket (packet.protocol, packet),
                                        blockStart + i * blockSize / packetsPerBlock);
            }
            const int n = std::min (blockSize, samplesPerSecond - done);
            audio.audioDeviceIOCallbackWithContext (nullptr, 0, output.channels, 2, n, {});
        }
        benchmark::DoNotOptimize (output.left.data());
    }
    const double cpuSeconds = threadCpuSeconds() - start;

    state.SetItemsProcessed (state.iterations() * samplesPerSecond);
    state.counters["core%"] = 100.0 * cpuSeconds / (double) state.iterations();
}
BENCHMARK (AudioFullTraffic)->Unit (benchmark::kMillisecond);

// AudioFull with the note-event stream on: OSC to a loopback socket and a MIDI file recording,
// drained by the sender thread, while every block brings a packet of each protocol, each due
// at its own sample (notes, gated, and packet events), and every 200 ms the rates. The figure is the audio thread's own
// share of a core; the sender runs on its own thread.
static void AudioFullWithNoteEvents (benchmark::State& state)
{
    Audio audio (false, 1);
    audio.prepareOffline (sampleRate);
    OfflineOutput output;
    holdNotesInALargeRoom (audio, Audio::voicesPerWaveform);

    juce::DatagramSocket receiver;
    receiver.bindToPort (0, "127.0.0.1");
    const auto midiFile = juce::File::createTempFile (".mid");
    NoteEventSender sender (audio);
    juce::String error;
    if (! sender.enableOsc ("127.0.0.1", receiver.getBoundPort(), error))
        state.SkipWithError (error.toRawUTF8());
    sender.setMidiFile (MidiFileRecorder::create (midiFile, error));

    const auto postTraffic = [&audio] (int blockIndex) {
        for (int protocol = 0; protocol < numProtocols; ++protocol)
        {
            PacketData packet;
            packet.protocol = protocol;
            packet.ttl = 64;
            packet.payloadLength = 100 + 7 * blockIndex;
            audio.postPacketDataAt (DataToBeMapped::forPacket (protocol, packet),
                                    audio.getSampleClock() + protocol * blockSize / numProtocols);
        }
        if (blockIndex % 19 == 0)
            for (int type = DataToBeMapped::totalRate; type <= DataToBeMapped::icmpRate; ++type)
                audio.postPacketData (DataToBeMapped::forRate (type, 200.0f));
    };

    output.renderOneSecond (audio, postTraffic);
    renderSeconds (state, audio, output, postTraffic);
    state.counters["dropped"] = (double) sender.getNumDroppedEvents();

    if (auto recorder = sender.takeMidiFile())
        recorder->finish (error);
    midiFile.deleteFile();
}
BENCHMARK (AudioFullWithNoteEvents)->Unit (benchmark::kMillisecond);
