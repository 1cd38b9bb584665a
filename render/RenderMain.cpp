// quorbel-render: sonifies a capture file, a capture stream or a live device without a window.

#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <cstdlib>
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
        struct sigaction action = {};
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

    // Nothing is shown, so nothing may depend on an X server: with DISPLAY unset JUCE would
    // fall back to a server at :0 if one happened to run, and Xlib ends the program when a
    // server it is connected to goes away. A local display that cannot exist keeps it off X.
    ::setenv ("DISPLAY", "unix:65535", 1);

    // Timers, posted messages and components, without an application object.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // Installed last, so that a stop request always finishes the render.
    installSignalHandlers();

    RenderSession session (parsed.options);
    return session.run();
}
