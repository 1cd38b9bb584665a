#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "parser/TrafficRecords.h"

class Audio;
class PacketSniffer;

// The network panel of the Settings page: promiscuous mode, capture device and filter
// expression. It opens the capture device with the defaults when built, and again with the
// user's choices when "Apply" is pressed; "Apply" is enabled only while the choices differ
// from the ones last applied or remembered. Failures stop capture and show an "Error" alert.
//
// A capture file (pcap or pcapng, from "Capture file..." or openCaptureFile) can be the source
// instead: the device box then shows the file's name, "Apply" applies the filter to the file,
// and choosing a device in the box returns to live capture. The file plays at the chosen speed,
// once or looping. A file that cannot be read keeps the previous source. When no device can be
// opened at all at start-up (no capture rights), no device alert is shown: the window explains
// and offers the demo capture instead (isCaptureUnavailable). Message thread only.
class NetworkSettingsComponent final : public juce::Component,
                                       public juce::ComboBox::Listener,
                                       public juce::TextEditor::Listener,
                                       public juce::Button::Listener
{
public:
    enum PromiscuousId
    {
        promiscuousOff = 1,
        promiscuousOn = 2
    };

    NetworkSettingsComponent (Audio& audio, PacketSniffer& sniffer);
    ~NetworkSettingsComponent() override;

    // Opens the capture device with the current choices; false after an error alert.
    bool initialiseSniffer();

    // Message thread: a failed initialisation stopped capture; the App page shows it stopped.
    std::function<void()> onCaptureStopped;

    // Takes the current choices as the reference for "Apply", leaving its state alone.
    void rememberCurrentSettings();

    // Makes file the capture source with the current filter; false after an "Error" alert, the
    // source before it kept.
    bool openCaptureFile (const juce::File& file);
    // Lets the user choose a capture file (returns at once; the choice is opened later).
    void chooseCaptureFile();
    // The capture file that is the source, or none while a device is (or nothing is open).
    const juce::File& getCaptureFile() const noexcept { return captureFile; }
    // The capture session ended by itself: a damaged file is reported, and the file is opened
    // again so that the next start plays it from its beginning.
    void captureFileEnded();

    // True when no capture device could be opened at start-up; why, in the capture layer's words.
    bool isCaptureUnavailable() const noexcept { return captureUnavailable; }
    const juce::String& getUnavailableReason() const noexcept { return unavailableReason; }

    enum SpeedId
    {
        speed1x = 1,
        speed2x = 2,
        speed4x = 4,
        speed8x = 8
    };

    void paint (juce::Graphics&) override {}
    void resized() override;

    void comboBoxChanged (juce::ComboBox* box) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void buttonClicked (juce::Button* button) override;

private:
    void detectChanges();
    bool openDevice (bool atStartUp);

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
    juce::TextButton fileButton { "Capture file..." };
    juce::Label fileLabel;
    juce::ComboBox speedBox;
    juce::ToggleButton loopButton { "Loop" };
    std::unique_ptr<juce::FileChooser> fileChooser;
    int rowHeight = 24;

    juce::File captureFile;
    bool captureUnavailable = false;
    juce::String unavailableReason;

    int rememberedPromiscuousId = promiscuousOff;
    int rememberedDeviceId = 0;
    juce::String rememberedFilter;
    NetworkInfo networkInfo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NetworkSettingsComponent)
};
