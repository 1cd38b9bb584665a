#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

// The "Text Output" page: queues the strings the parser posts and moves one into a
// read-only editor every 150 ms while the page shows.
// Threads: everything on the message thread except isActive, which the capture thread reads.
class TextComponent : public juce::Component,
                      private juce::Timer
{
public:
    TextComponent();
    ~TextComponent() override;

    void addToQueue (juce::String text);
    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active.load (std::memory_order_relaxed); }
    void reset();

    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    void timerCallback() override;

    juce::TextEditor textEditor;
    std::atomic<bool> active { false };
    juce::Array<juce::String> pendingText;  // message thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextComponent)
};
