#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

// One JUCE initialiser for the whole run: timers, posted messages and components work
// headless. Without a JUCEApplication JUCE would not install its X error handlers, so the
// factory is set to return nothing before the initialiser is created.
int main (int argc, char** argv)
{
    // With no DISPLAY, JUCE tries ":0.0": the run would join an X server that another job
    // happens to run there and exit when it goes away. A name Xlib cannot parse keeps the
    // run headless; a run that wants a display sets DISPLAY itself.
    if (const char* display = std::getenv ("DISPLAY"); display == nullptr || *display == '\0')
        setenv ("DISPLAY", "none", 1);

    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
