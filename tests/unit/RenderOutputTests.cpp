// The headless renderer as a user runs it: the real quorbel-render program on the bundled demo
// capture (recorded from real veth traffic), on copies of it that were cut short or damaged,
// and on small captures made from its frames. What it writes is read back and checked.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "audio/NoteChooser.h"
#include "support/RenderHarness.h"

namespace
{
    using namespace render_test;

    const fs::path demoCapture = QUORBEL_SOURCE_DIR "/resources/demo/demo.pcap";
    const fs::path goldenText = QUORBEL_SOURCE_DIR "/tests/data/render/demo.txt";
    const fs::path cookedCapture = QUORBEL_SOURCE_DIR "/tests/data/capture/cooked.pcap";
    constexpr int demoFrames = 283;
    constexpr double demoSeconds = 18.83;  // first frame to last

    // The session summary's figures depend on how long the render took.
    std::string maskTimings (const std::string& text)
    {
        static const std::regex seconds ("(Captured [0-9]+ packets in )[^ \r\n]+( seconds\\.)");
        static const std::regex rate ("PPS = [^\r\n]*");
        return std::regex_replace (std::regex_replace (text, seconds, "$1<seconds>$2"), rate, "PPS = <rate>");
    }

    // Empty when the texts are equal, else the first line where they differ.
    std::string firstDifference (const std::string& actual, const std::string& expected)
    {
        std::istringstream a (actual), e (expected);
        std::string actualLine, expectedLine;
        for (int line = 1;; ++line)
        {
            const bool moreActual = (bool) std::getline (a, actualLine);
            const bool moreExpected = (bool) std::getline (e, expectedLine);
            if (! moreActual && ! moreExpected)
                return {};
            if (moreActual != moreExpected || actualLine != expectedLine)
                return "line " + std::to_string (line) + ": got \"" + (moreActual ? actualLine : "<end>")
                       + "\", expected \"" + (moreExpected ? expectedLine : "<end>") + "\"";
        }
    }

    std::set<int> pitchClasses (const juce::Array<int>& notes, int transpose = 0)
    {
        std::set<int> classes;
        for (const int note : notes)
            classes.insert ((note + transpose) % 12);
        return classes;
    }

    double shareIn (const std::vector<int>& classes, const std::set<int>& allowed)
    {
        const auto inside = std::count_if (classes.begin(), classes.end(), [&] (int c) { return allowed.count (c) > 0; });
        return classes.empty() ? 0.0 : (double) inside / (double) classes.size();
    }

    //==============================================================================
    TEST (RenderDemo, TextMatchesTheGoldenFileAndTheSoundKeepsToTheScale)
    {
        ScratchDirectory scratch;
        const auto outcome = render ({ "--seed", "1", "--speed", "2", "--wav", "demo.wav", "--text", "demo.txt",
                                       demoCapture.string() },
                                     scratch.path);
        ASSERT_EQ (outcome.exitStatus, 0) << outcome.err;
        EXPECT_EQ (outcome.err, "");

        const auto text = maskTimings (readFile (scratch / "demo.txt"));
        if (std::getenv ("QUORBEL_UPDATE_GOLDEN") != nullptr)
            writeFile (goldenText, text);
        EXPECT_EQ (firstDifference (text, readFile (goldenText)), "") << "the render's text differs from " << goldenText;

        // Every frame, in order, then the session reports close the text.
        const auto lastFrame = text.rfind ("\r\n" + std::to_string (demoFrames) + ". Ethernet header");
        const auto summary = text.find ("Captured " + std::to_string (demoFrames) + " packets in <seconds> seconds.\r\nPPS = <rate>\r\n");
        const auto sources = text.find ("Source IP addresses:\r\n");
        const auto destinations = text.find ("Destination IP addresses:\r\n");
        ASSERT_NE (lastFrame, std::string::npos);
        ASSERT_NE (summary, std::string::npos);
        EXPECT_LT (lastFrame, summary);
        EXPECT_LT (summary, sources);
        EXPECT_LT (sources, destinations);
        EXPECT_EQ (text.find ("Captured ", summary + 1), std::string::npos);
        EXPECT_EQ (text.find ("Ethernet header", summary), std::string::npos);

        // The sound of the whole session: the capture at twice its pace, then the wait for the
        // address books, 1.5 s on the capture's clock: 0.75 s.
        const auto sound = readWav (scratch / "demo.wav");
        ASSERT_EQ (sound.samples.getNumChannels(), 2);
        EXPECT_EQ (sound.sampleRate, 48000.0);
        EXPECT_TRUE (sound.floatingPoint);
        EXPECT_EQ (sound.bitsPerSample, 32);
        EXPECT_TRUE (wavHeaderIsFinal (scratch / "demo.wav"));
        const double seconds = sound.samples.getNumSamples() / sound.sampleRate;
        EXPECT_GT (seconds, demoSeconds / 2 + 0.7);
        EXPECT_LT (seconds, demoSeconds / 2 + 10.0);

        // The notes lie on the scale that seed 1 draws: nearly every loud stretch is dominated by
        // one of its pitch classes, far more than by those of the same scale moved to other keys.
        const NoteChooser chooser (1);
        const auto classes = dominantPitchClasses (sound.samples, sound.sampleRate);
        ASSERT_GT (classes.size(), 40u) << "too little sound";
        const double onScale = shareIn (classes, pitchClasses (chooser.getScale()));
        double elsewhere = 0.0;
        for (int transpose = 1; transpose < 12; ++transpose)
            elsewhere += shareIn (classes, pitchClasses (chooser.getScale(), transpose)) / 11.0;
        EXPECT_GE (onScale, 0.85) << "share of loud stretches on the scale";
        EXPECT_LE (elsewhere, 0.75) << "mean share on the scale in the other keys";
        EXPECT_GE (std::set<int> (classes.begin(), classes.end()).size(), 3u) << "the notes vary";
    }

    //==============================================================================
    // A protocol sounds at most one note per gate interval (a quarter of its note length, 25 ms at
    // the least), and each protocol has its own gate. Frames a fraction of a millisecond apart
    // therefore sound as their protocol's first frame alone; with the same seed that is the same
    // note, so the renders match in loudness. Frames spaced wider than the gate do sound together.
    // The seed is one whose first UDP and first ICMP notes differ in pitch class: two notes of one
    // pitch would reinforce or cancel each other depending on the moment each began.
    TEST (RenderSound, NotesAreGatedPerProtocol)
    {
        ScratchDirectory scratch;
        const auto frames = readCapture (demoCapture);
        ASSERT_EQ (frames.size(), (size_t) demoFrames);

        const auto find = [&frames] (uint8_t ipProtocol) -> const CapturedFrame& {
            for (const auto& frame : frames)
                if (frame.bytes.size() > 34 && frame.bytes[12] == 0x08 && frame.bytes[13] == 0x00 && frame.bytes[23] == ipProtocol)
                    return frame;
            throw std::runtime_error ("no such frame in the demo capture");
        };
        const auto& udp = find (17);
        const auto& icmp = find (1);

        int seed = 1;
        for (;; ++seed)
        {
            NoteChooser chooser (seed);  // the first notes of a session are drawn in this order
            const int udpNote = chooser.noteMap (18, udpProtocol);
            const int icmpNote = chooser.noteMap (56, icmpProtocol);
            if ((udpNote - icmpNote) % 12 != 0)
                break;
        }

        // The end of a capture releases every note, as a stop does. A frame of a kind that neither
        // sounds nor counts (an unknown EtherType) ends each capture a second later, so that the
        // notes ring out alike.
        CapturedFrame quietEnd = udp;
        quietEnd.bytes.resize (60);
        std::fill (quietEnd.bytes.begin() + 12, quietEnd.bytes.end(), 0);
        quietEnd.bytes[12] = 0x88;
        quietEnd.bytes[13] = 0xb5;
        quietEnd.header.caplen = quietEnd.header.len = 60;

        // The frames in turn, the n-th at n * spacing.
        const auto makeCapture = [&scratch, &quietEnd] (const std::string& name, std::vector<CapturedFrame> sequence, int spacingMicroseconds) {
            long long at = 0;
            for (auto& frame : sequence)
            {
                frame.header.ts.tv_sec = (time_t) (1700000000 + at / 1000000);
                frame.header.ts.tv_usec = (suseconds_t) (at % 1000000);
                at += spacingMicroseconds;
            }
            sequence.push_back (quietEnd);
            sequence.back().header.ts.tv_sec = (time_t) (1700000001 + at / 1000000);
            sequence.back().header.ts.tv_usec = (suseconds_t) (at % 1000000);
            writeCapture (scratch / name, sequence);
            return name;
        };

        const std::vector<CapturedFrame> udpBurst (8, udp);
        std::vector<CapturedFrame> mixedBurst;
        for (int i = 0; i < 8; ++i)
        {
            mixedBurst.push_back (udp);
            mixedBurst.push_back (icmp);
        }

        const std::vector<std::pair<std::string, std::string>> captures {
            { "one", makeCapture ("one.pcap", { udp }, 0) },
            { "burst", makeCapture ("burst.pcap", udpBurst, 200) },
            { "spaced", makeCapture ("spaced.pcap", udpBurst, 120000) },
            { "pair", makeCapture ("pair.pcap", { udp, icmp }, 200) },
            { "mixedBurst", makeCapture ("mixed.pcap", mixedBurst, 100) },
        };

        // Rendered side by side: each takes real time.
        std::vector<std::unique_ptr<RenderRun>> runs;
        for (const auto& [name, file] : captures)
            runs.push_back (std::make_unique<RenderRun> (std::vector<std::string> { "--seed", std::to_string (seed), "--wav", name + ".wav", file }, scratch.path));

        std::map<std::string, double> loudness;
        for (size_t i = 0; i < captures.size(); ++i)
        {
            const auto& name = captures[i].first;
            const auto outcome = runs[i]->finish();
            ASSERT_EQ (outcome.exitStatus, 0) << name << ": " << outcome.err;
            const auto sound = readWav (scratch / (name + ".wav"));
            ASSERT_GT (sound.samples.getNumSamples(), 0) << name;
            loudness[name] = loudestStretch (sound.samples, sound.sampleRate, 0.05);
            ASSERT_GT (loudness[name], 0.01) << name << " is silent";
        }

        const auto relative = [&loudness] (const std::string& a, const std::string& b) { return decibels (loudness[a] / loudness[b]); };

        EXPECT_NEAR (relative ("burst", "one"), 0.0, 1.5) << "eight UDP frames within 1.4 ms sound as one";
        EXPECT_GT (relative ("spaced", "one"), 3.0) << "eight UDP frames 120 ms apart sound as several notes";
        EXPECT_GT (relative ("pair", "one"), 1.5) << "an ICMP frame right after a UDP frame has its own note";
        EXPECT_NEAR (relative ("mixedBurst", "pair"), 0.0, 1.5) << "a burst of both sounds one note of each";
    }

    //==============================================================================
    // A capture that ends in the middle of a frame, or holds a frame header that lies about its
    // length: the frames before the damage are rendered, the session reports follow, the outputs
    // are finalised, and the damage is reported with a failing exit status.
    TEST (RenderDamage, WhatCameBeforeTheDamageIsKept)
    {
        const auto original = readFile (demoCapture);
        const auto offsets = pcapRecordOffsets (original);
        ASSERT_EQ (offsets.size(), (size_t) demoFrames);
        constexpr int intact = 100;
        const size_t damaged = offsets[intact];

        struct Case
        {
            const char* name;
            std::string bytes;
            const char* reason;
            const char* wavOption;
        };
        auto truncated = original.substr (0, damaged + 16 + 10);
        auto lying = original;
        lying[damaged + 8] = lying[damaged + 9] = lying[damaged + 10] = '\xff';  // captured length
        lying[damaged + 11] = '\x7f';

        const Case cases[] = {
            { "truncated", truncated, "truncated", "--pcm24" },
            { "lying length", lying, "capture length", "--wav" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            ScratchDirectory scratch;
            writeFile (scratch / "damaged.pcap", c.bytes);

            std::vector<std::string> arguments { "--speed", "8", "--wav", "out.wav", "--text", "out.txt", "damaged.pcap" };
            if (std::string (c.wavOption) == "--pcm24")
                arguments.insert (arguments.begin(), "--pcm24");
            const auto outcome = render (arguments, scratch.path);

            EXPECT_EQ (outcome.exitStatus, 1);
            EXPECT_NE (outcome.err.find ("the capture ended early: damaged.pcap: "), std::string::npos) << outcome.err;
            EXPECT_NE (outcome.err.find (c.reason), std::string::npos) << outcome.err;

            const auto text = readFile (scratch / "out.txt");
            EXPECT_NE (text.find ("\r\n" + std::to_string (intact) + ". Ethernet header"), std::string::npos);
            EXPECT_EQ (text.find ("\r\n" + std::to_string (intact + 1) + ". Ethernet header"), std::string::npos);
            const auto summary = text.find ("Captured " + std::to_string (intact) + " packets in ");
            ASSERT_NE (summary, std::string::npos);
            EXPECT_NE (text.find ("Destination IP addresses:\r\n", summary), std::string::npos);

            EXPECT_TRUE (wavHeaderIsFinal (scratch / "out.wav"));
            const auto sound = readWav (scratch / "out.wav");
            EXPECT_EQ (sound.bitsPerSample, std::string (c.wavOption) == "--pcm24" ? 24 : 32);
            // At least the wait for the address books: 1.5 s on the capture's clock at speed 8.
            EXPECT_GT (sound.samples.getNumSamples() / sound.sampleRate, 1.5 / 8);
            EXPECT_GT (loudestStretch (sound.samples, sound.sampleRate), 0.01) << "the frames before the damage sound";
        }
    }

    //==============================================================================
    // Inputs and options that cannot be used: a clear message, a failing exit status, and no
    // output files left behind.
    TEST (RenderErrors, UnusableInputsGetAClearMessage)
    {
        ScratchDirectory scratch;
        writeFile (scratch / "garbage.pcap", std::string (200, 'x'));
        fs::create_directories (scratch / "a-directory.pcap");

        struct Case
        {
            std::vector<std::string> arguments;
            int exitStatus;
            std::string message;
        };
        const Case cases[] = {
            { { "missing.pcap" }, 1, "cannot read the capture: missing.pcap: No such file or directory" },
            { { "a-directory.pcap" }, 1, "cannot read the capture: a-directory.pcap: " },
            { { "garbage.pcap" }, 1, "cannot read the capture: garbage.pcap: " },
            { { cookedCapture.string() }, 1, "is not Ethernet" },
            { { "--filter", "tcp port", demoCapture.string() }, 1, "Couldn't parse filter tcp port: " },
            { { "--speed", "0", demoCapture.string() }, 2, "--speed 0 cannot render sound" },
            { { "--volume", "11", demoCapture.string() }, 2, "unknown option --volume" },
            { { "--osc", "no-such-host.invalid:9000", demoCapture.string() }, 1, "cannot resolve OSC host 'no-such-host.invalid': " },
            { { "--osc", "127.0.0.1:70000", demoCapture.string() }, 2, "--osc needs HOST:PORT with a port from 1 to 65535" },
            { { "--midi", "no-such-dir/out.mid", demoCapture.string() }, 1, "cannot write the MIDI file " },
        };

        for (const auto& c : cases)
        {
            auto arguments = c.arguments;
            arguments.insert (arguments.begin(), { "--wav", "out.wav", "--text", "out.txt" });
            SCOPED_TRACE (arguments.back());

            const auto outcome = render (arguments, scratch.path);
            EXPECT_EQ (outcome.exitStatus, c.exitStatus);
            EXPECT_EQ (outcome.err.rfind ("quorbel-render: ", 0), 0u) << outcome.err;
            EXPECT_NE (outcome.err.find (c.message), std::string::npos) << outcome.err;
            EXPECT_FALSE (fs::exists (scratch / "out.wav"));
            EXPECT_FALSE (fs::exists (scratch / "out.txt"));
        }
    }
    TEST (RenderErrors, OutputFilesThatWereThereAreKept)
    {
        ScratchDirectory scratch;
        writeFile (scratch / "kept.wav", "not yet a sound");

        const auto outcome = render ({ "--text", "/dev/null", "--wav", "kept.wav", "missing.pcap" }, scratch.path);
        EXPECT_EQ (outcome.exitStatus, 1);
        EXPECT_TRUE (fs::is_character_file ("/dev/null"));
        EXPECT_TRUE (fs::exists (scratch / "kept.wav"));
    }

    // An output that cannot be written (here a full device) ends the render early with its reason.
    TEST (RenderErrors, AnOutputThatFailsEndsTheRender)
    {
        struct Case
        {
            const char* option;
            const char* message;
        };
        const Case cases[] = {
            { "--text", "quorbel-render: writing the text to /dev/full failed: No space left on device" },
            { "--wav", "quorbel-render: writing the sound to /dev/full failed" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.option);
            ScratchDirectory scratch;
            const auto started = std::chrono::steady_clock::now();
            const auto outcome = render ({ c.option, "/dev/full", demoCapture.string() }, scratch.path);
            const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

            EXPECT_EQ (outcome.exitStatus, 1);
            EXPECT_NE (outcome.err.find (c.message), std::string::npos) << outcome.err;
            EXPECT_LT (seconds, demoSeconds / 2) << "the render went on after its output failed";
        }
    }
}  // namespace
