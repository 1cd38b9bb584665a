#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <cstdio>
#include <string_view>

#include "app/MainComponent.h"
#include "app/ResourceDirectory.h"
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
            content = new MainContentComponent (audio, sniffer, parser, packetGraphics, textOutput);
            setUsingNativeTitleBar (true);
            setContentOwned (content, true);
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
        }

        void closeButtonPressed() override
        {
            juce::JUCEApplication::getInstance()->systemRequestedQuit();
        }

        // A window manager can map the new window before its size hints settle and leave it at a
        // default size of its own (seen with openbox: 128 x 128). The content has one fixed size,
        // so a window that comes out otherwise is put back to it, a few times at most.
        void resized() override
        {
            juce::DocumentWindow::resized();
            const bool wrongSize = getWidth() != MainContentComponent::width
                                   || getHeight() != MainContentComponent::height;
            if (! wrongSize || ! isOnDesktop() || ! isVisible() || sizeRepairsLeft <= 0)
                return;
            --sizeRepairsLeft;
            juce::Component::SafePointer<MainWindow> safe (this);
            juce::MessageManager::callAsync ([safe] {
                if (safe != nullptr)
                    safe->centreWithSize (MainContentComponent::width, MainContentComponent::height);
            });
        }

        MainContentComponent& getContent() { return *content; }

    private:
        MainContentComponent* content = nullptr;  // owned by the window
        int sizeRepairsLeft = 5;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

    QuorbelApplication() = default;

    const juce::String getApplicationName() override { return "Quorbel"; }
    const juce::String getApplicationVersion() override { return QUORBEL_VERSION; }
    bool moreThanOneInstanceAllowed() override { return true; }

    // "quorbel FILE" (as a desktop's "Open with" starts it) plays FILE instead of a device.
    void initialise (const juce::String&) override
    {
        // Replaces the framework's SIGINT handling, which quits at once without stopping
        // capture, and the default SIGTERM action, which ends the process without a shutdown.
        struct sigaction action = {};
        action.sa_handler = noteQuitSignal;
        sigemptyset (&action.sa_mask);
        sigaction (SIGINT, &action, nullptr);
        sigaction (SIGTERM, &action, nullptr);
        signalWatch.startTimer (signalPollMs);

        mainWindow = std::make_unique<MainWindow> (getApplicationName(), audio, packetSniffer, packetParser,
                                                   packetGraphics, textOutput);

        const auto arguments = getCommandLineParameterArray();
        if (! arguments.isEmpty())
            mainWindow->getContent().openCaptureFile (captureFileArgument (arguments[0]));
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
    static constexpr int captureEndWaitMs = 3000;  // longer than one read time-out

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

    // A path, relative to the working directory or absolute, or a file:// URL.
    static juce::File captureFileArgument (const juce::String& argument)
    {
        if (argument.startsWithIgnoreCase ("file://"))
            return juce::URL (argument).getLocalFile();
        return juce::File::getCurrentWorkingDirectory().getChildFile (argument.unquoted());
    }

    void timerCallback() override
    {
        juce::JUCEApplicationBase::quit();
        stopTimer();
    }

    std::unique_ptr<MainWindow> mainWindow;
    Audio audio;
    PacketGraphicsComponent packetGraphics;
    TextComponent textOutput;
    PacketParser packetParser { audio, packetGraphics, textOutput, PortNameFiles::load (findResourcesDirectory()) };
    PacketSniffer packetSniffer { packetParser };
    SignalWatch signalWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorbelApplication)
};

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wmissing-prototypes")
JUCE_CREATE_APPLICATION_DEFINE (QuorbelApplication)
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// --version and --help are answered on the terminal before anything needs a display.
int main (int argc, char* argv[])
{
    if (argc == 2)
    {
        const std::string_view argument (argv[1]);
        if (argument == "--version")
        {
            std::printf ("%s\n", QUORBEL_VERSION);
            return 0;
        }
        if (argument == "--help")
        {
            std::printf ("quorbel %s\n"
                         "Listens to a network and turns its traffic into sound, animation and text.\n"
                         "\n"
                         "Usage: quorbel [FILE]\n"
                         "\n"
                         "  FILE       a pcap or pcapng capture to open as the source\n"
                         "  --help     show this text\n"
                         "  --version  show the version\n",
                         QUORBEL_VERSION);
            return 0;
        }
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
