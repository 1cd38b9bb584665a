#include "views/GraphComponent.h"

#include <cmath>

namespace
{
    constexpr int plotLeft = 40;
    constexpr int plotTop = 10;
    constexpr int plotMargin = 50;  // taken from both the width and the height
    constexpr int labelSize = 40;
}

GraphComponent::GraphComponent (PacketGraphicsComponent& graphics)
    : packetGraphics (graphics)
{
    for (int i = 0; i < (int) colours.size(); ++i)
        colours[(size_t) i] = packetGraphics.getColourAtIndex (i);

    packetGraphics.setListener (this);

    ppsLabel.setText ("PPS", juce::dontSendNotification);
    timeLabel.setText ("Time", juce::dontSendNotification);

    for (auto* label : { &ppsLabel, &timeLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*label);
    }

    for (int k = 0; k < (int) scaleLabels.size(); ++k)
    {
        auto& label = scaleLabels[(size_t) k];
        label.setJustificationType (juce::Justification::centred);
        label.setText (juce::String (k * 50), juce::dontSendNotification);
        addAndMakeVisible (label);
    }
}

GraphComponent::~GraphComponent()
{
    // The colour table lives on after this page; it must not call into a deleted graph.
    packetGraphics.removeListener (this);
}

void GraphComponent::newGraphData (PPSData data)
{
    latestPps = { data.arp, data.tcp, data.udp, data.icmp };
}

void GraphComponent::colourChanged (int protocolIndex, juce::Colour colour)
{
    if (juce::isPositiveAndBelow (protocolIndex, (int) colours.size()))
        colours[(size_t) protocolIndex] = colour;
}

void GraphComponent::isSelected (bool shown)
{
    selected = shown;
    updateTimer();
}

void GraphComponent::isSnifferRunning (bool running)
{
    snifferRunning = running;

    if (running)
    {
        for (size_t i = 0; i < history.size(); ++i)
        {
            latestPps[i] = 0.0f;
            history[i].clear();
            history[i].add (baseline());
        }
    }

    updateTimer();
}

void GraphComponent::updateTimer()
{
    if (selected && snifferRunning)
        startTimer (tickMs);
    else
        stopTimer();
}

float GraphComponent::yForRate (float pps) const noexcept
{
    // Every rate at or above full scale sits at the component's top edge (y = 0), a little
    // above the plot's top; negative rates fall below the axis.
    const auto b = baseline();
    return std::trunc (b - juce::jmin (pps / fullScaleRate, 1.0f) * b);
}

void GraphComponent::timerCallback()
{
    for (size_t i = 0; i < history.size(); ++i)
    {
        auto& points = history[i];

        if (! points.isEmpty() && points.size() >= numPoints)
            points.remove (0);

        points.add (yForRate (latestPps[i]));
    }

    repaint();
}

void GraphComponent::paint (juce::Graphics& g)
{
    for (size_t i = 0; i < history.size(); ++i)
    {
        const auto& points = history[i];

        // Array::operator[] yields 0 for a missing entry, which is where such a point goes.
        juce::Path line;
        line.startNewSubPath ((float) xPositions[0], points[0]);

        for (int j = 1; j < points.size(); ++j)
            line.lineTo ((float) xPositions[j], points[j]);

        g.setColour (colours[i]);
        g.strokePath (line, juce::PathStrokeType (1.0f));
    }

    g.setColour (juce::Colours::black);
    g.fillRect (graphX, graphY + graphHeight, graphWidth, 1);
    g.fillRect (graphX, graphY, 1, graphHeight);
}

void GraphComponent::resized()
{
    graphX = plotLeft;
    graphY = plotTop;
    graphWidth = getWidth() - plotMargin;
    graphHeight = getHeight() - plotMargin;
    xStep = 1;
    numPoints = getWidth() - plotMargin;

    xPositions.clear();

    if (getWidth() > plotMargin)
        for (int i = 0; i < numPoints; ++i)
            xPositions.add (graphX + i * xStep);

    for (size_t i = 0; i < history.size(); ++i)
    {
        latestPps[i] = 0.0f;
        history[i].add (baseline());
    }

    repaint();

    const auto b = graphY + graphHeight;
    timeLabel.setBounds (0, b, getWidth(), labelSize);
    ppsLabel.setBounds (0, b, labelSize, labelSize);

    // Each scale mark is centred on its height: k thirds (0.33) of the plot above the axis.
    for (int k = 0; k < (int) scaleLabels.size(); ++k)
    {
        const auto y = (int) ((double) b - labelSize / 2 - k * 0.33 * (double) graphHeight);
        scaleLabels[(size_t) k].setBounds (0, y, labelSize, labelSize);
    }
}
