// The renderer's command line: what each option sets, and the combinations it refuses.

#include <gtest/gtest.h>

#include "render/RenderOptions.h"

namespace
{
    // Splits a command line at spaces into the argument array that parse takes, so no argument
    // built this way can hold a space; an empty line gives an empty array, which the first refused
    // case relies on.
    juce::StringArray words (const char* line)
    {
        return juce::StringArray::fromTokens (line, " ", "\"");
    }

    // A single line sets every option for a file render, so any option that overwrote another
    // would show here; '--seed -7' is read as the seed's value rather than as an option, and
    // '--filter=icmp' exercises the NAME=VALUE form beside the separate-word form.
    TEST (RenderOptions, ReadsEveryOption)
    {
        const auto parsed = RenderOptions::parse (words ("--wav out.wav --pcm24 --play --text - --speed 2.5 --seed -7 --filter=icmp capture.pcap"));
        // ASSERT ends the test here, so the field checks below never read the options of a refused
        // parse; the parse error is printed with the failure.
        ASSERT_TRUE (parsed.isValid()) << parsed.error;

        const auto& o = parsed.options;
        EXPECT_EQ (o.input, "capture.pcap");
        EXPECT_EQ (o.wavPath, "out.wav");
        EXPECT_EQ (o.wavFormat, RenderOptions::WavFormat::pcm24);
        EXPECT_TRUE (o.play);
        EXPECT_EQ (o.textPath, "-");
        EXPECT_DOUBLE_EQ (o.speed, 2.5);
        ASSERT_TRUE (o.seed.has_value());
        EXPECT_EQ (*o.seed, -7);
        EXPECT_EQ (o.filter, "icmp");
        EXPECT_FALSE (o.isLive());
    }

    // No --wav, --text or --play is given, yet the MIDI file and OSC target alone count as
    // somewhere to render to; '--osc=synth.local:57120' is split at the colon into host and port.
    TEST (RenderOptions, NotesForOtherProgramsAreEnoughToRender)
    {
        const auto parsed = RenderOptions::parse (words ("--midi score.mid --osc=synth.local:57120 capture.pcap"));
        ASSERT_TRUE (parsed.isValid()) << parsed.error;
        EXPECT_EQ (parsed.options.midiPath, "score.mid");
        EXPECT_EQ (parsed.options.oscHost, "synth.local");
        EXPECT_EQ (parsed.options.oscPort, 57120);
        EXPECT_TRUE (parsed.options.runsEngine()) << "notes are decided by the engine, in real time";
        EXPECT_FALSE (parsed.options.rendersSound());
    }

    TEST (RenderOptions, DefaultsAndTheTwoKindsOfInput)
    {
        // A lone "-" as the capture names standard input; with no --speed, --pcm24 or --seed
        // given, the defaults are speed 1.0, 32-bit float WAV and no seed.
        const auto fromStandardInput = RenderOptions::parse (words ("--text out.txt -"));
        ASSERT_TRUE (fromStandardInput.isValid()) << fromStandardInput.error;
        EXPECT_TRUE (fromStandardInput.options.readsStandardInput());
        EXPECT_DOUBLE_EQ (fromStandardInput.options.speed, 1.0);
        EXPECT_EQ (fromStandardInput.options.wavFormat, RenderOptions::WavFormat::float32);
        EXPECT_FALSE (fromStandardInput.options.seed.has_value());

        // Built by hand instead of with words, because the filter 'tcp port 80' must reach parse
        // as one argument and words would split it at its spaces.
        const auto live = RenderOptions::parse (juce::StringArray { "--device", "eth0", "--filter", "tcp port 80", "--wav", "x.wav" });
        ASSERT_TRUE (live.isValid()) << live.error;
        EXPECT_TRUE (live.options.isLive());
        EXPECT_EQ (live.options.filter, "tcp port 80");

        // Text alone may go as fast as the machine can read.
        EXPECT_TRUE (RenderOptions::parse (words ("--speed 0 --text /dev/null big.pcap")).isValid());

        // A file that looks like an option, after "--".
        const auto dashed = RenderOptions::parse (words ("--text t.txt -- -odd-name.pcap"));
        // After "--", "-odd-name.pcap" is taken as the capture file rather than refused as an
        // unknown option.
        ASSERT_TRUE (dashed.isValid()) << dashed.error;
        EXPECT_EQ (dashed.options.input, "-odd-name.pcap");
    }

    // Both lines name no capture and no output, which every other line refuses, so help and
    // version must be checked before those rules.
    TEST (RenderOptions, HelpAndVersionNeedNothingElse)
    {
        EXPECT_TRUE (RenderOptions::parse (words ("--help")).options.showHelp);
        EXPECT_TRUE (RenderOptions::parse (words ("--version")).isValid());
        EXPECT_TRUE (RenderOptions::usage().contains ("--wav OUT.wav"));
    }

    TEST (RenderOptions, RefusesWhatCannotBeUsed)
    {
        struct Case
        {
            const char* line;
            const char* why;
        };
        // Each line has a single flaw, and only a part of the message is pinned: most rows check a
        // short phrase, while 'localhost:0' pins the whole message including the echoed value.
        const Case cases[] = {
            { "", "no capture file" },
            { "--text t.txt", "no capture file" },
            { "--text t.txt a.pcap b.pcap", "more than one capture file" },
            { "--text t.txt --device eth0 a.pcap", "either a capture file or --device" },
            { "--wav w.wav --speed 0 a.pcap", "--speed 0 cannot render sound" },
            { "--play --speed 0 a.pcap", "--speed 0 cannot render sound" },
            { "--text t.txt --speed -1 a.pcap", "0 or more" },
            { "--text t.txt --speed fast a.pcap", "--speed needs a number" },
            { "--text t.txt --speed 2x a.pcap", "--speed needs a number" },
            { "--text t.txt --speed nan a.pcap", "--speed needs a number" },
            { "--text t.txt --seed 1.5 a.pcap", "--seed needs a whole number" },
            { "--text t.txt --seed 99999999999999999999 a.pcap", "--seed needs a whole number" },
            { "--text t.txt --device eth0 --speed 2", "--speed applies to capture files" },
            { "--text t.txt --pcm24 a.pcap", "--pcm24 needs --wav" },
            { "--wav same --text same a.pcap", "the same file" },
            { "a.pcap", "nothing to render to" },
            { "--text t.txt --loud a.pcap", "unknown option --loud" },
            { "--text t.txt -x a.pcap", "unknown option -x" },
            { "--text t.txt --play=yes a.pcap", "--play takes no value" },
            { "a.pcap --wav", "--wav needs a value" },
            { "--wav= a.pcap", "--wav needs a value" },
            { "--midi m.mid --speed 0 a.pcap", "--speed 0 cannot render sound or notes" },
            { "--midi same --wav same a.pcap", "--midi names the same file" },
            { "--midi - a.pcap", "--midi needs a file" },
            { "--osc localhost a.pcap", "--osc needs HOST:PORT" },
            { "--osc :9000 a.pcap", "--osc needs HOST:PORT" },
            { "--osc localhost:0 a.pcap", "--osc needs HOST:PORT with a port from 1 to 65535, not 'localhost:0'" },
            { "--osc localhost:65536 a.pcap", "--osc needs HOST:PORT" },
            { "--osc localhost:x a.pcap", "--osc needs HOST:PORT" },
        };

        // Each case must be refused and must also give its reason, so a line refused for some
        // other reason still fails its case.
        for (const auto& c : cases)
        {
            const auto parsed = RenderOptions::parse (words (c.line));
            EXPECT_FALSE (parsed.isValid()) << "accepted: " << c.line;
            // The expected text need only occur somewhere in the error, so messages may carry more
            // detail than the table pins.
            EXPECT_TRUE (parsed.error.contains (c.why)) << c.line << " -> " << parsed.error;
        }
    }
}  // namespace
