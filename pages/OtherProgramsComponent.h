#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "audio/NoteEventSender.h"

class Audio;

// The Settings page's panel for other programs: OSC out (on/off, host, port) and MIDI out
// (on/off, the virtual port "Quorbel"). It owns the note-event sender, so the engine's note
// stream lasts as long as the window. A host or port that cannot be used, or a MIDI port that
// cannot be made, brings an "Error" alert and leaves that output off; where the machine has
// no MIDI system the MIDI choice is disabled and says why. The choices last for the run.
// Message thread only.
class OtherProgramsComponent final : public juce::Component
{
public:
    static constexpr const char* defaultOscHost = "127.0.0.1";
    static constexpr int defaultOscPort = 9000;

    explicit OtherProgramsComponent (Audio& audio);
    ~OtherProgramsComponent() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    NoteEventSender& getSender() noexcept { return sender; }

private:
    void oscChoiceChanged();
    void midiChoiceChanged();
    void showError (const juce::String& message);

    NoteEventSender sender;

    juce::ToggleButton oscToggle { "OSC out" };
    juce::TextEditor hostEditor;
    juce::Label portLabel { {}, "port" };
    juce::TextEditor portEditor;
    juce::ToggleButton midiToggle { "MIDI out" };
    juce::Label midiStatus;
    int rowHeight = 24;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OtherProgramsComponent)
};
