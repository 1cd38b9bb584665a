/*
 * Builds the OSC and MIDI rows and turns each toggle into a call on the note-event sender. An
 * enable that fails puts its toggle back off without a notification and shows a warning alert, so
 * the toggle and the sender stay in agreement. While OSC is on, edits to the host or port re-run
 * the OSC choice. MIDI is disabled from the start when the sender gives a reason the port cannot
 * be made.
 */
#include "pages/OtherProgramsComponent.h"

#include "pages/Alerts.h"

OtherProgramsComponent::OtherProgramsComponent (Audio& audio)
    : sender (audio)
{
    addAndMakeVisible (oscToggle);
    oscToggle.setTooltip ("Send notes, rates, packets and sessions as OSC messages over UDP");
    oscToggle.onClick = [this] { oscChoiceChanged(); };

    hostEditor.setText (defaultOscHost, false);
    hostEditor.setTextToShowWhenEmpty ("OSC host", juce::Colours::grey);
    portEditor.setText (juce::String (defaultOscPort), false);
    // The editor only limits the port to five digits; the range check is left to parsePort, whose
    // negative result brings the error in oscChoiceChanged.
    portEditor.setInputRestrictions (5, "0123456789");
    for (auto* editor : { &hostEditor, &portEditor })
    {
        addAndMakeVisible (editor);
        // A new target applies at once while OSC is on.
        editor->onReturnKey = [this] { if (oscToggle.getToggleState()) oscChoiceChanged(); };
        // Leaving an editor applies the target just as Return does, so a target typed without
        // pressing Return still takes effect.
        editor->onFocusLost = editor->onReturnKey;
    }
    addAndMakeVisible (portLabel);
    portLabel.setJustificationType (juce::Justification::centredRight);

    addAndMakeVisible (midiToggle);
    addAndMakeVisible (midiStatus);
    midiStatus.setFont (juce::Font (13.0f, juce::Font::plain));
    midiStatus.setMinimumHorizontalScale (0.7f);
    // An empty reason means the port can be made. Otherwise the toggle is disabled, so clicks can
    // never reach midiChoiceChanged.
    const auto reason = NoteEventSender::midiPortUnavailableReason();
    if (reason.isNotEmpty())
    {
        midiToggle.setEnabled (false);
        midiStatus.setText ("unavailable: " + reason, juce::dontSendNotification);
    }
    else
    {
        midiStatus.setText ("virtual port \"" + juce::String (NoteEventSender::midiPortName) + "\", a channel per waveform",
                            juce::dontSendNotification);
    }
    midiToggle.onClick = [this] { midiChoiceChanged(); };
}

OtherProgramsComponent::~OtherProgramsComponent() = default;

void OtherProgramsComponent::oscChoiceChanged()
{
    if (! oscToggle.getToggleState())
    {
        sender.disableOsc();
        return;
    }

    juce::String error;
    const int port = OscNoteOutput::parsePort (portEditor.getText());
    if (port < 0)
        error = "The OSC port '" + portEditor.getText() + "' is not a number from 1 to 65535.";
    else if (! sender.enableOsc (hostEditor.getText(), port, error))
        error = error.substring (0, 1).toUpperCase() + error.substring (1) + ".";

    if (error.isNotEmpty())
    {
        // OSC is switched off and the toggle cleared without a notification, so onClick does not
        // run this method again.
        sender.disableOsc();
        oscToggle.setToggleState (false, juce::dontSendNotification);
        showError (error);
    }
}

void OtherProgramsComponent::midiChoiceChanged()
{
    if (! midiToggle.getToggleState())
    {
        sender.disableMidiPort();
        return;
    }

    juce::String error;
    if (! sender.enableMidiPort (error))
    {
        midiToggle.setToggleState (false, juce::dontSendNotification);
        showError ("MIDI out is unavailable: " + error + ".");
    }
}

void OtherProgramsComponent::showError (const juce::String& message)
{
    Alerts::showAlert (juce::MessageBoxIconType::WarningIcon, "Error", message);
}

void OtherProgramsComponent::resized()
{
    const int r = rowHeight;
    auto area = getLocalBounds();

    auto oscRow = area.removeFromTop (r);
    // Widths are fractions of the whole panel, not of what is left. At 800 px the toggle gets 200,
    // the port 120, its label 80 and the host the remaining 400.
    oscToggle.setBounds (oscRow.removeFromLeft (proportionOfWidth (0.25f)));
    portEditor.setBounds (oscRow.removeFromRight (proportionOfWidth (0.15f)));
    portLabel.setBounds (oscRow.removeFromRight (proportionOfWidth (0.1f)));
    hostEditor.setBounds (oscRow);

    auto midiRow = area.removeFromTop (r);
    midiToggle.setBounds (midiRow.removeFromLeft (proportionOfWidth (0.25f)));
    midiStatus.setBounds (midiRow);
}
