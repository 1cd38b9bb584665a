#include "render/RenderSession.h"

#include <cstdio>

#include <unistd.h>

#include <stk/Stk.h>

#include "app/ResourceDirectory.h"
#include "audio/Audio.h"
#include "audio/NoteEventSender.h"
#include "capture/CaptureErrorText.h"
#include "capture/PacketSniffer.h"
#include "parser/PacketParser.h"
#include "parser/PortNameFiles.h"
#include "render/DeviceAudioPlayer.h"
#include "render/PacedAudioRenderer.h"
#include "render/ProgressBar.h"
#include "render/TextFileOutput.h"
#include "render/WavFileOutput.h"
#include "views/PacketGraphicsComponent.h"
#include "views/TextComponent.h"

namespace
{
    constexpr int tickMilliseconds = 50;
    constexpr int ticksPerTextFlush = 4;

    // The window program's texts for a device or filter that cannot be used; a capture file
    // that cannot be read is named by the capture layer's own reason.
    juce::String describeOpeningFailure (int result, const NetworkInfo& info, bool live)
    {
        if (live || result == PacketSniffer::filterParseFailed || result == PacketSniffer::filterInstallFailed)
            return CaptureErrorText::forOpening (result, info);
        if (result == PacketSniffer::notEthernet)
            return info.deviceName + " is not a capture of Ethernet frames";
        return "cannot read the capture";
    }
}

std::atomic<int> RenderSession::stopRequests { 0 };

RenderSession::RenderSession (const RenderOptions& optionsToUse)
    : options (optionsToUse)
{
}

RenderSession::~RenderSession()
{
    stopTimer();
    // The capture thread ends before the parser and the outputs it writes to go away.
    progressBar.reset();
    devicePlayer.reset();
    pacedRenderer.reset();
    sniffer.reset();
    if (parser != nullptr)
        parser->setTextTap (nullptr);
}

void RenderSession::requestStop() noexcept
{
    ++stopRequests;
}

int RenderSession::run()
{
    if (! openTextOutput() || ! openSoundOutputs())
        return finishOutputs();

    buildProgram();
    if (! openNoteOutputs() || ! openSource())
        return finishOutputs();

    // The bar shares the terminal with nothing else: not with text written to it.
    const bool textOnTerminal = options.textPath == "-" && ::isatty (STDOUT_FILENO) == 1;
    if (! options.isLive() && ! options.readsStandardInput() && ! textOnTerminal)
        progressBar = std::make_unique<ProgressBar> (options.input);

    startSound();
    sniffer->onSourceFinished = [this] { sourceFinished(); };
    sniffer->setSnifferState (true);
    captureStarted = true;
    startTimer (tickMilliseconds);

    juce::MessageManager::getInstance()->runDispatchLoop();

    return finishOutputs();
}

bool RenderSession::openTextOutput()
{
    if (options.textPath.isEmpty())
        return true;

    juce::String error;
    noteIfNew (options.textPath);
    textOutput = TextFileOutput::open (options.textPath, error);
    if (textOutput == nullptr)
        reportFailure (error);
    return textOutput != nullptr;
}

void RenderSession::buildProgram()
{
    // Built as the application builds them: the engine first. The engine opens no device of
    // its own; this session drives it. Its generators are made for the rate they will run at,
    // so that none has to be told of a change of rate.
    stk::Stk::setSampleRate (sampleRate);
    engine = options.seed.has_value() ? std::make_unique<Audio> (false, *options.seed)
                                      : std::make_unique<Audio> (false);
    packetGraphics = std::make_unique<PacketGraphicsComponent>();
    textView = std::make_unique<TextComponent>();
    parser = std::make_unique<PacketParser> (*engine, *packetGraphics, *textView,
                                             PortNameFiles::load (findResourcesDirectory()));
    if (options.seed.has_value())
        parser->setRandomSeed (*options.seed);

    // The wait for the last read before the address report follows the file's clock: a
    // file played N times as fast waits 1/N as long, one read as fast as possible not at all.
    if (! options.isLive())
        parser->setAddressReportDelay (options.speed > 0.0 ? juce::roundToInt (PacketParser::defaultAddressReportDelayMs / options.speed)
                                                           : 0);
    parser->setTextTap (textOutput.get());
    parser->setSoundPlayed (options.rendersSound());
    sniffer = std::make_unique<PacketSniffer> (*parser);
}

bool RenderSession::openNoteOutputs()
{
    if (! options.sendsNoteEvents())
        return true;

    noteSender = std::make_unique<NoteEventSender> (*engine);
    juce::String error;

    if (options.oscHost.isNotEmpty() && ! noteSender->enableOsc (options.oscHost, options.oscPort, error))
    {
        reportFailure (error);
        return false;
    }

    if (options.midiPath.isNotEmpty())
    {
        noteIfNew (options.midiPath);
        auto recorder = MidiFileRecorder::create (juce::File::getCurrentWorkingDirectory().getChildFile (options.midiPath), error);
        if (recorder == nullptr)
        {
            reportFailure (error);
            return false;
        }
        noteSender->setMidiFile (std::move (recorder));
    }

    return true;
}

bool RenderSession::openSource()
{
    NetworkInfo info;
    const auto filter = options.filter.toRawUTF8();
    int result = PacketSniffer::success;

    if (options.isLive())
    {
        result = sniffer->initialise (options.device.toRawUTF8(), filter, false, &info);
    }
    else
    {
        sniffer->setPlaybackSpeed (options.speed);
        result = sniffer->openFile (options.input, filter, &info);
    }

    if (result == PacketSniffer::success)
        return true;

    // libpcap's reason follows; for a file it names the file itself.
    const auto detail = sniffer->getLastError();
    auto message = describeOpeningFailure (result, info, options.isLive());
    if (! options.isLive() && result == PacketSniffer::notEthernet && detail.isNotEmpty())
        message = detail;
    else if (detail.isNotEmpty())
        message << ": " << detail;

    reportFailure (message);
    return false;
}

bool RenderSession::openSoundOutputs()
{
    juce::String error;
    sampleRate = PacedAudioRenderer::sampleRate;

    if (options.play)
    {
        devicePlayer = std::make_unique<DeviceAudioPlayer>();
        if (! devicePlayer->open (error))
        {
            reportFailure (error);
            return false;
        }
        sampleRate = devicePlayer->getSampleRate();
    }

    if (options.wavPath.isNotEmpty())
    {
        const auto format = options.wavFormat == RenderOptions::WavFormat::pcm24 ? WavFileOutput::Format::pcm24
                                                                                 : WavFileOutput::Format::float32;
        noteIfNew (options.wavPath);
        wavOutput = WavFileOutput::create (juce::File::getCurrentWorkingDirectory().getChildFile (options.wavPath),
                                           sampleRate, format, error);
        if (wavOutput == nullptr)
        {
            reportFailure (error);
            return false;
        }
    }

    return true;
}

void RenderSession::startSound()
{
    if (devicePlayer != nullptr)
    {
        devicePlayer->start (*engine, wavOutput.get());
    }
    else if (wavOutput != nullptr || noteSender != nullptr)
    {
        pacedRenderer = std::make_unique<PacedAudioRenderer> (*engine, wavOutput.get());
        pacedRenderer->start();
    }
}

//==============================================================================
void RenderSession::timerCallback()
{
    if (textOutput != nullptr && ++ticks % ticksPerTextFlush == 0)
        textOutput->flush();

    // An output that cannot be written any more (a full disk, a reader that left) ends the
    // render; its reason is reported when the outputs are finished.
    const bool outputFailed = (textOutput != nullptr && textOutput->hasFailed())
                              || (wavOutput != nullptr && wavOutput->hasFailed());
    if (outputFailed && phase == Phase::capturing)
        stopCapture();

    const int requests = stopRequests.load();
    if (requests > 0 && phase == Phase::capturing)
        stopCapture();

    if (phase != Phase::awaitingReport)
        return;

    // The report follows its delay after the stop, once the capture thread has delivered its last
    // frame and the session summary.
    const bool reportPrinted = ! parser->isTimerRunning (PacketParser::addressReportTimer);
    const bool captureEnded = sniffer->waitForSessionEnd (0);
    if ((reportPrinted && captureEnded) || requests > 1)
        quit();
}

void RenderSession::stopCapture()
{
    phase = Phase::awaitingReport;
    sniffer->setSnifferState (false);
}

void RenderSession::sourceFinished()
{
    // The sniffer has already told the parser that the session stopped.
    if (phase == Phase::capturing)
    {
        phase = Phase::awaitingReport;
        wholeCaptureRendered = sniffer->getLastError().isEmpty();
    }
}

void RenderSession::quit()
{
    phase = Phase::finished;
    stopTimer();
    juce::MessageManager::getInstance()->stopDispatchLoop();
}

//==============================================================================
int RenderSession::finishOutputs()
{
    if (progressBar != nullptr)
        progressBar->finish (phase == Phase::finished && wholeCaptureRendered);

    // No block is rendered after this, and no frame read: what was made is complete.
    if (devicePlayer != nullptr)
        devicePlayer->stop();
    if (pacedRenderer != nullptr)
        pacedRenderer->stop();
    if (phase == Phase::finished)
    {
        sniffer->waitForSessionEnd (3000);

        // Damage in a capture file ends its session early; what came before it stays.
        if (const auto damage = sniffer->getLastError(); damage.isNotEmpty())
            reportFailure ("the capture ended early: " + damage);
    }

    juce::String error;
    if (noteSender != nullptr)
    {
        noteSender->flush();
        if (const auto dropped = noteSender->getNumDroppedEvents(); dropped > 0)
            std::fprintf (stderr, "%s: %llu note events were dropped (the sender fell behind)\n",
                          RenderOptions::programName, (unsigned long long) dropped);
        auto midiFile = noteSender->takeMidiFile();
        if (midiFile != nullptr && ! midiFile->finish (error))
            reportFailure (error);
        noteSender.reset();
    }
    if (wavOutput != nullptr && ! wavOutput->finish (error))
        reportFailure (error);
    if (textOutput != nullptr && ! textOutput->close (error))
        reportFailure (error);

    // A render that never started leaves no empty files of its own making behind. Only files
    // it created go: never one that was there before, such as /dev/null.
    if (! captureStarted)
        for (const auto& created : createdFiles)
            if (created.existsAsFile())
                created.deleteFile();

    return exitStatus;
}

void RenderSession::noteIfNew (const juce::String& path)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    if (path != "-" && ! file.exists())
        createdFiles.push_back (file);
}

void RenderSession::reportFailure (const juce::String& message)
{
    if (progressBar != nullptr)
        progressBar->finish (false);

    std::fprintf (stderr, "%s: %s\n", RenderOptions::programName, message.toRawUTF8());
    std::fflush (stderr);
    exitStatus = failed;
}
