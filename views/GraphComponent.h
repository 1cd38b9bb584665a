#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

#include "parser/PacketRecords.h"
#include "views/PacketGraphicsComponent.h"

// The App page's scrolling packets-per-second graph: one line per protocol, in the
// protocol colours. Every 10 ms, while a capture runs and the page shows, the latest rate
// of each protocol becomes a new point at the right; once the plot is full the lines
// scroll left by one pixel per tick. Points are stored as screen y coordinates.
// Message thread only.
class GraphComponent final : public juce::Component,
                             private juce::Timer,
                             public PacketGraphicsComponent::Listener
{
public:
    static constexpr float fullScaleRate = 150.0f;  // packets per second drawn at y = 0
    static constexpr int tickMs = 10;

    explicit GraphComponent (PacketGraphicsComponent& packetGraphics);
    ~GraphComponent() override;

    void newGraphData (PPSData data);
    void colourChanged (int protocolIndex, juce::Colour colour) override;
    void isSelected (bool shown);
    void isSnifferRunning (bool running);
    bool showsRunningCapture() const noexcept { return snifferRunning; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    friend struct GraphTestAccess;

    void timerCallback() override;
    void updateTimer();
    float baseline() const noexcept { return (float) (graphY + graphHeight); }
    float yForRate (float pps) const noexcept;

    PacketGraphicsComponent& packetGraphics;
    juce::Array<int> xPositions;
    std::array<juce::Array<float>, 4> history;
    std::array<float, 4> latestPps {};
    int graphX = 0;
    int graphY = 0;
    int graphWidth = 0;
    int graphHeight = 0;
    int xStep = 0;
    int numPoints = 0;
    std::array<juce::Colour, 4> colours;
    juce::Label ppsLabel;
    juce::Label timeLabel;
    std::array<juce::Label, 4> scaleLabels;
    bool selected = false;
    bool snifferRunning = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphComponent)
};
