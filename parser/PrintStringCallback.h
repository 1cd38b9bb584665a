#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PacketParser;

// Carries one text (a packet's text or a session report) from the capture or message thread
// to the text view. Delivered on the message thread; does nothing if the parser is gone.
class PrintStringCallback final : public juce::CallbackMessage
{
public:
    PrintStringCallback (juce::Component::SafePointer<PacketParser> parser, juce::String text);
    ~PrintStringCallback() override;

    void messageCallback() override;

private:
    juce::Component::SafePointer<PacketParser> parser;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrintStringCallback)
};
