/*
 * Mutex-guarded list of texts, filled by add and emptied whole by take.
 */
#include "parser/TextBatch.h"

TextBatch::TextBatch (int maximumTextsToKeep)
    : maximumTexts (maximumTextsToKeep)
{
}

bool TextBatch::add (juce::String text)
{
    const std::lock_guard<std::mutex> scope (lock);
    if (texts.size() >= maximumTexts)
        return false;
    // For example, three adds after a take return true, false, false. A text refused at the limit
    // returns false too.
    const bool first = texts.isEmpty();
    texts.add (std::move (text));
    return first;
}

juce::StringArray TextBatch::take()
{
    juce::StringArray batch;
    {
        const std::lock_guard<std::mutex> scope (lock);
        batch.swapWith (texts);
    }
    return batch;
}
