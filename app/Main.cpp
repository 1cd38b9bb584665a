#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <string_view>

#include "app/MainComponent.h"
#include "audio/Audio.h"
#include "capture/PacketSniffer.h"
#include "parser/PacketParser.h"
#include "views/PacketGraphicsComponent.h"
#include "views/TextComponent.h"

// The application object: owns the engine, the parser, the capture thread and the two views
// for the whole run (built in this order, destroyed in reverse after the window), opens the
// main window and runs the quit sequence. Message thread only.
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
            juce::MessageManager::callAsync ([safe]
            {
                if (safe != nullptr)
                    safe->centreWithSize (MainContentComponent::width, MainContentComponent::height);
            });
        }

        MainContentComponent& getContent() { return *content; }

    private:
        MainContentComponent* content = nullptr; // owned by the window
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
        mainWindow = std::make_unique<MainWindow> (getApplicationName(), audio, packetSniffer, packetParser,
                                                   packetGraphics, textOutput);

        const auto arguments = getCommandLineParameterArray();
        if (! arguments.isEmpty())
            mainWindow->getContent().openCaptureFile (captureFileArgument (arguments[0]));
    }

    void shutdown() override
    {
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
    PacketParser packetParser { audio, packetGraphics, textOutput };  // only stores the two references
    PacketSniffer packetSniffer { packetParser };
    PacketGraphicsComponent packetGraphics;
    TextComponent textOutput;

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
