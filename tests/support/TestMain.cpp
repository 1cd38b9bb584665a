#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// One JUCE initialiser for the whole run: timers, posted messages and components work
// headless. Without a JUCEApplication JUCE would not install its X error handlers, so the
// factory is set to return nothing before the initialiser is created.
int main (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
