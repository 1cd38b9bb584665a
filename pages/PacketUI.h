#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

#include "parser/PacketParser.h"

class Audio;
class PacketSniffer;
class GraphComponent;

// The capture controls of the App page: start and stop, per-protocol packet counts and
// rates, the frames dropped before capture, and a waveform choice per protocol. It is the
// parser's listener for the rates, and reads the parser's counts once per display frame, so
// the capture thread never waits for this page. Message thread only.
class PacketUI final : public juce::Component,
                       public juce::Button::Listener,
                       public PacketParser::Listener,
                       public juce::ComboBox::Listener,
                       public juce::MultiTimer
{
public:
    // Timer 1 re-enables the start button after the stop lock-out; timer 2 brings the count
    // labels up to date, once per frame of a 60 Hz display.
    enum TimerId
    {
        startLockoutTimer = 1,
        countRefreshTimer = 2
    };
    static constexpr int startLockoutMs = 1500;
    static constexpr int countRefreshMs = 16;

    // The button images are read from resourcesDirectory.
    PacketUI (Audio& audio, PacketSniffer& sniffer, PacketParser& parser, GraphComponent& graph,
              const juce::File& resourcesDirectory);
    ~PacketUI() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    void buttonClicked (juce::Button* button) override;

    // What the start button does, for a start the program makes itself (the demo offer).
    void startCapture();
    // The session ended without this page's stop button (its capture file ran out, or a failed
    // Apply stopped it): the controls show it as a stop does.
    void captureEnded();
    void comboBoxChanged (juce::ComboBox* box) override;
    void timerCallback (int timerId) override;

    // PacketParser::Listener
    void updateLabels (PPSData data) override;

private:
    friend struct PacketUITestAccess;

    void refreshCounts();

    Audio& audio;
    PacketSniffer& sniffer;
    PacketParser& parser;
    GraphComponent& graph;

    std::array<juce::Label, 4> protocolLabels;
    std::array<juce::Label, 4> countLabels;
    std::array<juce::Label, 4> ppsLabels;
    juce::Label droppedLabel;  // shown while capturing once a frame was dropped
    bool capturing = false;
    juce::Image playImage;
    juce::Image stopImage;
    juce::ImageButton startButton;
    juce::ImageButton stopButton;
    std::array<juce::ComboBox, 4> waveformBoxes;
    int rowHeight = 24;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PacketUI)
};
