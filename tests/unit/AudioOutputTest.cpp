// The engine's output stage: pitch, master gain, channel layouts, slow devices and load.

#include "AudioTestSupport.h"

using namespace audiotest;

TEST (EngineOutput, AQueuedPacketSoundsItsScaleNote)
{
    OfflineEngine engine (77);
    const int note = NoteChooser (77).noteMap (100, udpProtocol);
    ASSERT_TRUE (NoteChooser (77).getScale().contains (note)) << "warm-up notes are unshifted";

    engine.setWaveform (udpProtocol, sineVoice);
    engine.post (ipPacket (udpProtocol, 255, 100));
    const auto out = engine.render (blocksFor (0.3));

    const auto sounding = slice (out[0], 0.1, 0.3);
    EXPECT_NEAR (zeroCrossingFrequency (sounding), noteHz (note), 0.003 * noteHz (note));
    EXPECT_GT (rms (sounding), 0.05);
}

// Volume 0 fades the output out; once the gain reads exactly 0 the channels are cleared.
TEST (EngineOutput, MasterGainFadesAndClearsAtExactlyZero)
{
    OfflineEngine engine (3);
    engine.post (tcpConnectionPacket (ConnectionEvent::opened, 1, 255));  // holds a note
    const double before = rms (slice (engine.render (blocksFor (1.0))[0], 0.8, 1.0));
    ASSERT_GT (before, 0.0);

    // Two smoothing steps per block (one per channel): 0.98^80 is about a fifth after 40 blocks.
    engine.post (ParameterChange::floatTarget (SoundParameters::masterGainId, 0.0f));
    const double faded = rms (slice (engine.render (40)[0], 0.4, 0.42));
    EXPECT_NEAR (faded / before, 0.2, 0.05);

    int blocks = 0;
    while (engine.audio.parameters.masterGain.current != 0.0f && blocks++ < 10000)
        engine.render (1);
    ASSERT_EQ (engine.audio.parameters.masterGain.current, 0.0f);
    EXPECT_NE (engine.activeVoices (sineVoice), 0) << "the note still sounds inside";

    const auto silent = engine.render (4);
    for (const auto& channel : silent)
        EXPECT_EQ (peak (channel), 0.0f);

    engine.post (ParameterChange::floatTarget (SoundParameters::masterGainId, 1.0f));
    EXPECT_GT (rms (engine.render (blocksFor (0.3))[0]), 0.0);
}

// The engine renders into whatever channels the device has: one channel gets the reverb in
// mono, none is survived, channels past the second carry the dry voices.
TEST (EngineOutput, AnyNumberOfChannels)
{
    for (const int numChannels : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE (numChannels);
        OfflineEngine engine (9);
        engine.post (ipPacket (udpProtocol, 255, 100));
        const auto out = engine.render (blocksFor (0.2), numChannels);

        for (const auto& channel : out)
        {
            EXPECT_GT (rms (channel), 0.01);
            EXPECT_LT (peak (channel), 2.0f);
        }
    }

    // The mono channel is the mean of what a stereo device would get on its two channels.
    OfflineEngine stereo (9), mono (9);
    stereo.post (ipPacket (udpProtocol, 255, 100));
    mono.post (ipPacket (udpProtocol, 255, 100));
    const auto both = stereo.render (blocksFor (0.1));
    const auto one = mono.render (blocksFor (0.1), 1);
    for (size_t i = 0; i < one[0].size(); i += 101)
        ASSERT_NEAR (one[0][i], 0.5f * (both[0][i] + both[1][i]), 1e-6f);
}

// Below 40 kHz the 20 kHz cutoff would lie above half the sample rate; the voices must stay
// stable and in tune there.
TEST (EngineOutput, SlowDevicesStayStableAndInTune)
{
    for (const double rate : { 22050.0, 32000.0 })
    {
        SCOPED_TRACE (rate);
        Audio audio (false, 77);
        audio.prepareOffline (rate);
        audio.postParameterChange (ParameterChange::command (ParameterChange::stopAllNotes));
        audio.postParameterChange (ParameterChange::intTarget (SoundParameters::protocolChannelId + udpProtocol, sineVoice));
        audio.postPacketData (DataToBeMapped::forPacket (udpProtocol, ipPacket (udpProtocol, 255, 100)));

        std::vector<float> left, right;
        std::vector<float> block0 (256), block1 (256);
        float* channels[] = { block0.data(), block1.data() };
        for (int b = 0; b < (int) (0.3 * rate) / 256; ++b)
        {
            audio.audioDeviceIOCallbackWithContext (nullptr, 0, channels, 2, 256, {});
            left.insert (left.end(), block0.begin(), block0.end());
        }

        for (const float s : left)
            ASSERT_TRUE (std::isfinite (s) && std::abs (s) < 2.0f);

        const int note = NoteChooser (77).noteMap (100, udpProtocol);
        const std::vector<float> sounding (left.begin() + (long) (0.1 * rate), left.end());
        EXPECT_NEAR (zeroCrossingFrequency (sounding, rate), noteHz (note), 0.005 * noteHz (note));
    }
    Audio (false, 1).prepareOffline (sampleRate);  // leave STK at the tests' rate
}

// Sustained heavy traffic of every kind: the output never holds a NaN or an infinity, nor
// goes past the limiter's ceiling.
TEST (EngineOutput, SustainedHeavyTrafficStaysFinite)
{
    OfflineEngine engine (2024);
    juce::Random random (99);
    float loudest = 0.0f;
    int connection = 0;

    for (int block = 0; block < blocksFor (10.0); ++block)
    {
        for (int i = 0; i < 200; ++i)
        {
            const int protocol = random.nextInt (numProtocols);
            auto packet = protocol == arpProtocol ? arpPacket (1 + random.nextInt (4))
                                                  : ipPacket (protocol, random.nextInt (256), random.nextInt (1500));
            if (protocol == tcpProtocol && random.nextInt (10) == 0)
                packet = tcpConnectionPacket (static_cast<ConnectionEvent> (random.nextInt (3)), connection++ % 50, 255);
            engine.audio.postPacketData (DataToBeMapped::forPacket (protocol, packet));
        }

        if (block % 19 == 0)
        {
            for (int type = DataToBeMapped::totalRate; type <= DataToBeMapped::icmpRate; ++type)
                engine.postRate (type, 2000.0f);
            engine.audio.postPacketData (DataToBeMapped::forPairCount (500));
        }
        if (block % 94 == 0)
            engine.audio.timerCallback (Audio::vibratoRefreshTimerId);

        const auto out = engine.render (1);
        for (const auto& channel : out)
        {
            for (const float s : channel)
                ASSERT_TRUE (std::isfinite (s)) << "block " << block;
            loudest = std::max (loudest, peak (channel));
        }
    }

    EXPECT_GT (loudest, 0.1f);
    EXPECT_LE (loudest, OutputLimiter::ceiling);
    RecordProperty ("peakLevel", juce::String (loudest, 3).toStdString());
    std::printf ("peak level under sustained heavy traffic: %.3f (%.1f dBFS)\n", loudest,
                 20.0 * std::log10 ((double) loudest));
}
