#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <vector>

#include "render/RenderOptions.h"

class Audio;
class DeviceAudioPlayer;
class NoteEventSender;
class PacedAudioRenderer;
class PacketGraphicsComponent;
class PacketParser;
class PacketSniffer;
class ProgressBar;
class TextComponent;
class TextFileOutput;
class WavFileOutput;

// One headless render: the program's capture, parser and engine, built as the window program
// builds them but with nothing shown, fed from a capture file, a capture stream or a device,
// with the sound going to a WAV file and/or the audio device and every text to a file.
//
// A session ends when the capture ends (the end of the file or stream, damage in it, or a
// stop request); like a stop in the window program this brings the session summary, then the
// address books 1.5 s later, after which the outputs are finalised.
//
// Threads: run() and everything it calls on the message thread (the thread that made the JUCE
// initialiser); the capture thread and the audio (render or device) thread run inside it.
class RenderSession final : private juce::Timer
{
public:
    enum ExitStatus
    {
        done = 0,
        failed = 1,
        unusable = 2
    };

    explicit RenderSession (const RenderOptions& options);
    ~RenderSession() override;

    // Runs the render to its end and returns the exit status; every failure has been reported
    // on standard error by then.
    int run();

    // Any thread, and safe in a signal handler: asks the render to stop capturing and finish.
    // A second request also skips the wait for the address books. Requests made before run()
    // count too; there is one render per process.
    static void requestStop() noexcept;

private:
    enum class Phase
    {
        capturing,
        awaitingReport,
        finished
    };

    bool openTextOutput();
    bool openSoundOutputs();
    void buildProgram();
    bool openNoteOutputs();
    bool openSource();
    void startSound();
    int finishOutputs();
    void noteIfNew (const juce::String& path);
    void reportFailure (const juce::String& message);

    void timerCallback() override;
    void sourceFinished();
    void stopCapture();
    void quit();

    static std::atomic<int> stopRequests;

    const RenderOptions options;
    int exitStatus = done;
    Phase phase = Phase::capturing;
    bool captureStarted = false;
    bool wholeCaptureRendered = false;     // the source ran out by itself, undamaged
    std::vector<juce::File> createdFiles;  // output files that did not exist before
    int ticks = 0;
    double sampleRate = 0.0;  // of the sound, once the outputs are open

    // In order of construction; released in reverse.
    std::unique_ptr<TextFileOutput> textOutput;
    std::unique_ptr<WavFileOutput> wavOutput;
    std::unique_ptr<Audio> engine;
    std::unique_ptr<NoteEventSender> noteSender;  // OSC and the MIDI file; before the engine goes
    std::unique_ptr<PacketGraphicsComponent> packetGraphics;
    std::unique_ptr<TextComponent> textView;
    std::unique_ptr<PacketParser> parser;
    std::unique_ptr<PacketSniffer> sniffer;
    std::unique_ptr<PacedAudioRenderer> pacedRenderer;
    std::unique_ptr<DeviceAudioPlayer> devicePlayer;
    std::unique_ptr<ProgressBar> progressBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderSession)
};
