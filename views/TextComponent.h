#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

// The "Text Output" page: queues the strings the parser posts and moves one into a
// read-only editor every 150 ms while the page shows. A backlog is not worked off: when more
// than maxPending strings still wait after a tick, they are all dropped, and leaving the
// page drops whatever waits.
// Threads: everything on the message thread except isActive, which the capture thread reads.
class TextComponent final : public juce::Component,
                            private juce::Timer
{
public:
    static constexpr int tickMilliseconds = 150;
    static constexpr int maxPending = 100;

    TextComponent();
    ~TextComponent() override;

    void addToQueue (juce::String text);
    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active.load (std::memory_order_relaxed); }
    void reset();

    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    friend class TextComponentTest;  // drives the tick directly

    void timerCallback() override;

    juce::TextEditor textEditor;
    std::atomic<bool> active { false };
    juce::Array<juce::String> pendingText;  // message thread only, oldest first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextComponent)
};
