#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "parser/TrafficRecords.h"

class Audio;
class PacketSniffer;

// The network panel of the Settings page: promiscuous mode, capture device and filter
// expression. It opens the capture device with the defaults when built, and again with the
// user's choices when "Apply" is pressed; "Apply" is enabled only while the choices differ
// from the ones last applied or remembered. Failures stop capture and show an "Error" alert.
// Message thread only.
class NetworkSettingsComponent final : public juce::Component,
                                       public juce::ComboBox::Listener,
                                       public juce::TextEditor::Listener,
                                       public juce::Button::Listener
{
public:
    enum PromiscuousId { promiscuousOff = 1, promiscuousOn = 2 };

    NetworkSettingsComponent (Audio& audio, PacketSniffer& sniffer);
    ~NetworkSettingsComponent() override;

    // Opens the capture device with the current choices; false after an error alert.
    bool initialiseSniffer();

    // Message thread: a failed initialisation stopped capture; the App page shows it stopped.
    std::function<void()> onCaptureStopped;
    // Takes the current choices as the reference for "Apply", leaving its state alone.
    void rememberCurrentSettings();

    // The alert text for a failed opening, worded with the device and filter it was asked for.
    static juce::String errorMessage (int resultCode, const NetworkInfo& info);

    void paint (juce::Graphics&) override {}
    void resized() override;

    void comboBoxChanged (juce::ComboBox* box) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void buttonClicked (juce::Button* button) override;

private:
    void detectChanges();

    bool settingsChanged = false;
    Audio& audio;
    PacketSniffer& sniffer;

    juce::ComboBox promiscuousBox;
    juce::Label promiscuousLabel;
    juce::ComboBox deviceBox;
    juce::Label deviceLabel;
    juce::TextEditor filterEditor;
    juce::Label filterLabel;
    juce::TextButton applyButton;
    int rowHeight = 24;

    int rememberedPromiscuousId = promiscuousOff;
    int rememberedDeviceId = 0;
    juce::String rememberedFilter;
    NetworkInfo networkInfo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NetworkSettingsComponent)
};
