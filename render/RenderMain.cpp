// quorbel-render: sonifies a capture file, a capture stream or a live device without a window.

#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <cstdio>

#include "render/RenderOptions.h"
#include "render/RenderSession.h"

namespace
{
    void stopOnSignal (int)
    {
        RenderSession::requestStop();
    }

    void installSignalHandlers()
    {
        struct sigaction action {};
        action.sa_handler = stopOnSignal;
        sigemptyset (&action.sa_mask);
        sigaction (SIGINT, &action, nullptr);
        sigaction (SIGTERM, &action, nullptr);

        // A reader of the text that goes away is noticed as a failed write, not a crash.
        std::signal (SIGPIPE, SIG_IGN);
    }
}

int main (int argc, char** argv)
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = RenderOptions::parse (arguments);
    if (! parsed.isValid())
    {
        std::fprintf (stderr, "%s: %s\nTry '%s --help'.\n", RenderOptions::programName,
                      parsed.error.toRawUTF8(), RenderOptions::programName);
        return RenderSession::unusable;
    }

    if (parsed.options.showHelp)
    {
        std::fputs (RenderOptions::usage().toRawUTF8(), stdout);
        return RenderSession::done;
    }

    if (parsed.options.showVersion)
    {
        std::printf ("%s\n", RenderOptions::version);
        return RenderSession::done;
    }

    installSignalHandlers();

    // Timers, posted messages and components without a display. No application object:
    // the factory returns none, and JUCE still installs its X error handlers should a
    // display be around.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    RenderSession session (parsed.options);
    return session.run();
}
