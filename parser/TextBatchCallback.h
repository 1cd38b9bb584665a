#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PacketParser;

// Tells the message thread that texts wait for the text view. The parser posts one of these
// for a whole batch of texts, not one per text. Does nothing if the parser is gone.
class TextBatchCallback final : public juce::CallbackMessage
{
public:
    explicit TextBatchCallback (juce::Component::SafePointer<PacketParser> parser);
    ~TextBatchCallback() override;

    void messageCallback() override;

private:
    juce::Component::SafePointer<PacketParser> parser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextBatchCallback)
};
