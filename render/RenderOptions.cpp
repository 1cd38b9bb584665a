/*
 * Reads the command line of quorbel-render into RenderOptions in one pass, left to right. Words
 * that do not start with "-", the word "-" itself, and every word after "--" are taken as the
 * capture file, and only one is allowed. Options take their value either after "=" or from the
 * next word. The first error found stops the parse, and the error is kept alongside the options
 * read so far. Unless help or version was asked for, checkConsistency then decides whether the
 * options are usable as a whole.
 */
#include "render/RenderOptions.h"

#include "audio/OscNoteOutput.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{
    // The whole text must be the number: "2x" or "" are refused rather than read as 2 or 0.
    template <typename Number, typename Convert>
    std::optional<Number> readNumber (const juce::String& text, Convert convert)
    {
        // Spaces around the number are allowed, but text that is empty after trimming is refused.
        const auto utf8 = text.trim().toStdString();
        if (utf8.empty())
            return std::nullopt;

        char* end = nullptr;
        // errno is reset because strtod and strtoll report overflow only through ERANGE. For
        // example, "1e999" or a 20-digit integer is refused, and "2x" is refused because end stops
        // at the x.
        errno = 0;
        const Number value = convert (utf8.c_str(), &end);
        if (errno != 0 || end != utf8.c_str() + utf8.size())
            return std::nullopt;
        return value;
    }

    std::optional<double> readDouble (const juce::String& text)
    {
        const auto value = readNumber<double> (text, [] (const char* from, char** end) { return std::strtod (from, end); });
        // strtod accepts "inf" and "nan", and the finiteness check turns them away.
        return value.has_value() && std::isfinite (*value) ? value : std::nullopt;
    }

    std::optional<juce::int64> readInteger (const juce::String& text)
    {
        // Base 10, so "010" reads as 10 and "0x10" stops at the x and is refused.
        return readNumber<juce::int64> (text, [] (const char* from, char** end) { return (juce::int64) std::strtoll (from, end, 10); });
    }

    bool takesValue (const juce::String& option)
    {
        // These options need a value; every other option is a flag and refuses "=value".
        static const juce::StringArray withValue { "--wav", "--text", "--speed", "--seed", "--device", "--filter", "--midi", "--osc" };
        return withValue.contains (option);
    }

    // The rules are tried in order and the first message that applies is returned; an empty string
    // means usable. speedGiven separates an explicit --speed from the default 1.0, so live capture
    // with the default still passes.
    juce::String checkConsistency (const RenderOptions& o, bool speedGiven)
    {
        if (o.input.isEmpty() && o.device.isEmpty())
            return "no capture file given (a file, - for standard input, or --device NAME)";
        if (o.input.isNotEmpty() && o.device.isNotEmpty())
            return "give either a capture file or --device, not both";
        if (o.isLive() && speedGiven)
            return "--speed applies to capture files, not to live capture";
        if (o.speed < 0.0)
            return "--speed must be 0 or more";
        // The engine's timers and the traffic statistics run in real time: sound rendered
        // faster than the clock would not be the capture's sound.
        if (o.speed == 0.0 && o.runsEngine())
            return "--speed 0 cannot render sound or notes: they are made in real time (use a speed above 0, or only --text)";
        if (o.wavFormat == RenderOptions::WavFormat::pcm24 && o.wavPath.isEmpty())
            return "--pcm24 needs --wav";
        if (o.wavPath.isNotEmpty() && o.wavPath == o.textPath)
            return "--wav and --text name the same file";
        if (o.midiPath.isNotEmpty() && (o.midiPath == o.wavPath || o.midiPath == o.textPath))
            return "--midi names the same file as --wav or --text";
        if (o.midiPath == "-")
            return "--midi needs a file, not standard output";
        // --text alone is enough; otherwise one of the engine's outputs must be asked for.
        if (! o.runsEngine() && o.textPath.isEmpty())
            return "nothing to render to: give --wav, --play, --midi, --osc or --text";
        return {};
    }
}

RenderOptions::Parsed RenderOptions::parse (const juce::StringArray& arguments)
{
    Parsed parsed;
    auto& o = parsed.options;
    bool speedGiven = false;
    // Once set by "--", even words beginning with "-" are capture files.
    bool optionsEnded = false;

    // Stores the message and hands back parsed, so isValid turns false while the options read so
    // far are kept.
    const auto fail = [&parsed] (const juce::String& message) -> Parsed& {
        parsed.error = message;
        return parsed;
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        // A copy, because the "--name=value" form cuts it down to the name below.
        auto argument = arguments[i];

        // "-" alone is standard input; anything else starting with "-" is an option.
        if (optionsEnded || argument == "-" || ! argument.startsWith ("-"))
        {
            // A second capture file is refused; for example, "a.pcap b.pcap" fails on b.pcap.
            if (o.input.isNotEmpty())
                return fail ("more than one capture file given: " + o.input + " and " + argument);
            o.input = argument;
            continue;
        }

        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }

        juce::String value;
        bool hasValue = false;
        // Only double-dash options split at "=", and at the first one, so "--filter=a=b" gives the
        // value "a=b"; "-h=x" stays whole and ends as an unknown option.
        if (argument.startsWith ("--") && argument.containsChar ('='))
        {
            value = argument.fromFirstOccurrenceOf ("=", false, false);
            argument = argument.upToFirstOccurrenceOf ("=", false, false);
            hasValue = true;
            if (! takesValue (argument))
                return fail (argument + " takes no value");
        }
        else if (takesValue (argument))
        {
            // The next word is taken whatever it looks like, so "--text -" means standard output.
            if (i + 1 >= arguments.size())
                return fail (argument + " needs a value");
            value = arguments[++i];
            hasValue = true;
        }

        // Only --filter may be empty, meaning no filter; "--wav=" or "--wav ''" fails here.
        if (hasValue && value.isEmpty() && argument != "--filter")
            return fail (argument + " needs a value");

        // -h is the only short option; every other single-dash word ends as unknown.
        if (argument == "--help" || argument == "-h")
            o.showHelp = true;
        else if (argument == "--version")
            o.showVersion = true;
        else if (argument == "--play")
            o.play = true;
        else if (argument == "--pcm24")
            o.wavFormat = WavFormat::pcm24;
        else if (argument == "--wav")
            o.wavPath = value;
        else if (argument == "--text")
            o.textPath = value;
        else if (argument == "--midi")
            o.midiPath = value;
        else if (argument == "--osc")
        {
            // HOST:PORT; the host is looked up when the render starts.
            const auto host = value.upToLastOccurrenceOf (":", false, false).trim();
            // The split is at the last colon, so "::1:9000" gives host "::1" and port 9000. The
            // colon, a non-empty host and a port parsePort did not mark as negative are all
            // required.
            const int port = OscNoteOutput::parsePort (value.fromLastOccurrenceOf (":", false, false));
            if (! value.containsChar (':') || host.isEmpty() || port < 0)
                return fail ("--osc needs HOST:PORT with a port from 1 to 65535, not '" + value + "'");
            o.oscHost = host;
            o.oscPort = port;
        }
        else if (argument == "--device")
            o.device = value;
        else if (argument == "--filter")
            o.filter = value;
        else if (argument == "--speed")
        {
            // Any finite number is accepted here, negatives included; checkConsistency rules on
            // the range.
            const auto speed = readDouble (value);
            if (! speed.has_value())
                return fail ("--speed needs a number, not '" + value + "'");
            o.speed = *speed;
            speedGiven = true;
        }
        else if (argument == "--seed")
        {
            const auto seed = readInteger (value);
            if (! seed.has_value())
                return fail ("--seed needs a whole number, not '" + value + "'");
            // Any 64-bit whole number is accepted as a seed, negatives and 0 included.
            o.seed = *seed;
        }
        else
        {
            return fail ("unknown option " + argument);
        }
    }

    // Help and version skip the consistency rules, so "--help" works without a capture file.
    if (o.showHelp || o.showVersion)
        return parsed;

    parsed.error = checkConsistency (o, speedGiven);
    return parsed;
}

juce::String RenderOptions::usage()
{
    // Adjacent string literals join into one, so each + inserts programName at the points where
    // the text names the program.
    return juce::String (programName) + " " + version + "\n"
                                                        "Turns a capture file, a capture stream or live traffic into sound and text, without a window.\n"
                                                        "\n"
                                                        "Usage: "
           + programName + " [options] FILE|-\n"
                           "       "
           + programName + " [options] --device NAME\n"
                           "\n"
                           "  FILE             a pcap or pcapng capture of Ethernet frames; - reads a capture stream\n"
                           "                   from standard input (e.g. tcpdump -U -w - | "
           + programName + " ... -)\n"
                           "  --wav OUT.wav    write the sound as it is rendered: stereo, 48 kHz, 32-bit float\n"
                           "  --pcm24          write the WAV as 24-bit PCM instead\n"
                           "  --play           also play the sound on the default audio device\n"
                           "  --text OUT.txt   write every packet's text and the session reports (- for standard output)\n"
                           "  --midi OUT.mid   write the notes as a Standard MIDI File in real time (one channel per\n"
                           "                   waveform: 1 triangle, 2 sine, 3 sawtooth, 4 square)\n"
                           "  --osc HOST:PORT  send notes, rates, packets and the session as OSC messages over UDP\n"
                           "  --speed N        pace of a capture file: 1 as recorded (default), 2 twice as fast,\n"
                           "                   0 as fast as possible (text only: sound is made in real time)\n"
                           "  --seed N         fix the scale, the notes chosen and the connection numbers, so that a\n"
                           "                   render can be repeated\n"
                           "  --device NAME    capture live from a network device; Ctrl+C stops and finishes the outputs\n"
                           "  --filter EXPR    capture filter expression (libpcap syntax), for a file or a device\n"
                           "  --help           show this text\n"
                           "  --version        show the version\n"
                           "\n"
                           "The end of the capture ends the session: its summary, then the address books 1.5 s later.\n"
                           "Exit status: 0 done, 1 the capture or an output failed, 2 unusable options.\n";
}
