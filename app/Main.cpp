#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>

#include "app/MainComponent.h"
#include "audio/Audio.h"
#include "capture/PacketSniffer.h"
#include "parser/PacketParser.h"
#include "views/PacketGraphicsComponent.h"
#include "views/TextComponent.h"

namespace
{
    // Set by SIGINT and SIGTERM, read by the message thread's watch: a handler may do no more.
    volatile std::sig_atomic_t quitSignalled = 0;

    extern "C" void noteQuitSignal (int) { quitSignalled = 1; }
}

// The application object: owns the engine, the two views, the parser and the capture thread
// for the whole run (built in this order, destroyed in reverse after the window, so the
// capture thread is stopped before anything it calls into goes), opens the main window and
// runs the quit sequence. Message thread only.
//
// Every way out (the window's close button, Ctrl+C, SIGTERM, the desktop asking) goes
// through systemRequestedQuit, which stops capture first; shutdown then waits for the capture
// thread to end before the window and the views it calls into are destroyed.
class QuorbelApplication final : public juce::JUCEApplication,
                                 private juce::Timer
{
public:
    // The single main window, 600 x 725 of content, centred and not resizable. Its close
    // button asks the application to quit rather than closing the window at once.
    class MainWindow final : public juce::DocumentWindow
    {
    public:
        MainWindow (const juce::String& name, Audio& audio, PacketSniffer& sniffer, PacketParser& parser,
                    PacketGraphicsComponent& packetGraphics, TextComponent& textOutput)
            : juce::DocumentWindow (name, juce::Colours::lightgrey, juce::DocumentWindow::allButtons, true)
        {
            // Building the content opens the capture device; its error alert shows before the window.
            auto* content = new MainContentComponent (audio, sniffer, parser, packetGraphics, textOutput);
            setUsingNativeTitleBar (true);
            setContentOwned (content, true);
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
        }

        void closeButtonPressed() override
        {
            juce::JUCEApplication::getInstance()->systemRequestedQuit();
        }

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

    QuorbelApplication() = default;

    const juce::String getApplicationName() override { return "Quorbel"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        // Replaces the framework's SIGINT handling, which quits at once without stopping
        // capture, and the default SIGTERM action, which ends the process without a shutdown.
        struct sigaction action {};
        action.sa_handler = noteQuitSignal;
        sigemptyset (&action.sa_mask);
        sigaction (SIGINT, &action, nullptr);
        sigaction (SIGTERM, &action, nullptr);
        signalWatch.startTimer (signalPollMs);

        mainWindow = std::make_unique<MainWindow> (getApplicationName(), audio, packetSniffer, packetParser,
                                                   packetGraphics, textOutput);
    }

    void shutdown() override
    {
        signalWatch.stopTimer();

        // The thread may still be in its last read, or waiting to reach the message thread,
        // which it gives up once asked to exit.
        packetSniffer.setSnifferState (false);
        packetSniffer.waitForThreadToExit (captureEndWaitMs);

        mainWindow = nullptr;
    }

    void anotherInstanceStarted (const juce::String&) override {}

    // Stops capture, then quits 500 ms after the last request, giving the capture thread time
    // to finish its last read before anything is torn down.
    void systemRequestedQuit() override
    {
        packetSniffer.setSnifferState (false);
        startTimer (quitDelayMs);
    }

private:
    static constexpr int quitDelayMs = 500;
    static constexpr int signalPollMs = 100;
    static constexpr int captureEndWaitMs = 3000;   // longer than one read time-out

    struct SignalWatch final : public juce::Timer
    {
        void timerCallback() override
        {
            if (quitSignalled == 0)
                return;
            quitSignalled = 0;
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        }
    };

    void timerCallback() override
    {
        juce::JUCEApplicationBase::quit();
        stopTimer();
    }

    std::unique_ptr<MainWindow> mainWindow;
    Audio audio;
    PacketGraphicsComponent packetGraphics;
    TextComponent textOutput;
    PacketParser packetParser { audio, packetGraphics, textOutput };
    PacketSniffer packetSniffer { packetParser };
    SignalWatch signalWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorbelApplication)
};

START_JUCE_APPLICATION (QuorbelApplication)
