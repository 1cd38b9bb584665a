#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PacketParser;

// Tells the message thread that sampled packets wait for the animation. Does nothing if
// the parser is gone.
class UpdateGraphicsCallback final : public juce::CallbackMessage
{
public:
    explicit UpdateGraphicsCallback (juce::Component::SafePointer<PacketParser> parser);
    ~UpdateGraphicsCallback() override;

    void messageCallback() override;

private:
    juce::Component::SafePointer<PacketParser> parser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateGraphicsCallback)
};
