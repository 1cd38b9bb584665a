#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// What quorbel-render was asked to do, read from its command line. Plain values, checked for
// consistency by parse(); nothing here opens a file or a device.
struct RenderOptions
{
    enum class WavFormat
    {
        float32,
        pcm24
    };

    juce::String input;    // capture file, or "-" for standard input; empty with a device
    juce::String device;   // live capture device; empty with a file
    juce::String filter;   // capture filter expression; empty captures everything
    juce::String wavPath;  // empty: no WAV
    WavFormat wavFormat = WavFormat::float32;
    juce::String textPath;  // empty: no text; "-" is standard output
    juce::String midiPath;  // empty: no MIDI file
    juce::String oscHost;   // empty: no OSC
    int oscPort = 0;
    bool play = false;                // also sound on the default audio device
    double speed = 1.0;               // capture file pace: 1 as recorded, 0 as fast as possible
    std::optional<juce::int64> seed;  // fixes every random choice of the render
    bool showHelp = false;
    bool showVersion = false;

    bool isLive() const noexcept { return device.isNotEmpty(); }
    bool readsStandardInput() const noexcept { return input == "-"; }
    bool rendersSound() const noexcept { return wavPath.isNotEmpty() || play; }
    bool sendsNoteEvents() const noexcept { return midiPath.isNotEmpty() || oscHost.isNotEmpty(); }
    // The engine runs, in real time, for sound and for the note events it decides.
    bool runsEngine() const noexcept { return rendersSound() || sendsNoteEvents(); }

    // The outcome of reading a command line: the options, or why they cannot be used.
    struct Parsed;
    static Parsed parse (const juce::StringArray& arguments);

    static juce::String usage();
    static constexpr const char* programName = "quorbel-render";
    static constexpr const char* version = QUORBEL_VERSION;  // the project version, set by the build
};

struct RenderOptions::Parsed
{
    RenderOptions options;
    juce::String error;  // empty when the options are usable

    bool isValid() const noexcept { return error.isEmpty(); }
};
