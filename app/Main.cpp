#include <juce_gui_basics/juce_gui_basics.h>

// Placeholder shell until the application object lands.
class QuorbelApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Quorbel"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    void initialise (const juce::String&) override {}
    void shutdown() override {}
};

START_JUCE_APPLICATION (QuorbelApplication)
