#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

// Texts on their way to the text view, gathered so that one posted message carries many.
// Any thread adds; the message thread takes the whole batch. The lock is held only to add or
// take texts, never while a text is built or shown.
class TextBatch final
{
public:
    // No batch keeps more than this many texts; later ones are dropped until it is taken.
    explicit TextBatch (int maximumTexts);

    // True when the text started a new batch: the caller then posts the message that takes it.
    bool add (juce::String text);

    // Message thread: the texts since the last take, oldest first.
    juce::StringArray take();

private:
    const int maximumTexts;
    std::mutex lock;
    juce::StringArray texts;  // lock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextBatch)
};
