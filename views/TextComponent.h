#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <deque>

// The "Text Output" page: queues the strings the parser posts and moves one into a
// read-only editor every 150 ms while the page shows. A backlog is not worked off: when more
// than maxPending strings still wait after a tick, they are all dropped, and leaving the
// page drops whatever waits.
//
// New text always goes at the end, whatever the caret or selection: a selection survives it,
// and the view follows the end only while it is scrolled to the end. The editor keeps the
// latest maxCharacters at most (256 KiB: the editor lays out its whole text on every
// insertion, about 25 us of CPU per KiB, so an append stays near 6 ms; quorbel-bench's
// TextViewAppend measures it); past that whole texts leave from the top until
// trimmedCharacters remain, so a capture of hours keeps the editor small and fast and the
// costly removal from the top happens rarely.
// Threads: everything on the message thread except isActive, which the capture thread reads.
class TextComponent final : public juce::Component,
                            private juce::Timer
{
public:
    static constexpr int tickMilliseconds = 150;
    static constexpr int maxPending = 100;
    static constexpr int maxCharacters = 256 * 1024;
    static constexpr int trimmedCharacters = 192 * 1024;

    TextComponent();
    ~TextComponent() override;

    void addToQueue (juce::String text);
    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active.load (std::memory_order_relaxed); }
    void reset();

    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    friend class TextComponentTest;  // drive the tick directly
    friend struct TextViewBench;

    void timerCallback() override;
    void append (const juce::String& text);
    int dropOldestTexts();
    juce::Viewport* findViewport() const;

    juce::TextEditor textEditor;
    std::deque<int> shownLengths;  // characters of each text in the editor, oldest first
    int shownCharacters = 0;
    std::atomic<bool> active { false };
    juce::Array<juce::String> pendingText;  // message thread only, oldest first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextComponent)
};
