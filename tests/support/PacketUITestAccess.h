/*
 * Reaches into a PacketUI for its start and stop buttons and each row's labels and waveform box,
 * and gathers all the label texts.
 */
#pragma once

#include "pages/PacketUI.h"

// The capture panel's controls, for component tests (one definition for every test file).
struct PacketUITestAccess
{
    static juce::ImageButton& startButton (PacketUI& p) { return p.startButton; }
    static juce::ImageButton& stopButton (PacketUI& p) { return p.stopButton; }
    static juce::Label& protocolLabel (PacketUI& p, int i) { return p.protocolLabels[(size_t) i]; }
    static juce::Label& countLabel (PacketUI& p, int i) { return p.countLabels[(size_t) i]; }
    static juce::Label& ppsLabel (PacketUI& p, int i) { return p.ppsLabels[(size_t) i]; }
    static juce::ComboBox& waveformBox (PacketUI& p, int i) { return p.waveformBoxes[(size_t) i]; }

    static juce::StringArray labelTexts (PacketUI& p)
    {
        juce::StringArray texts;
        // Four rows of three: row r's protocol, count and pps texts land at 3r, 3r+1 and 3r+2, so
        // row 2's count is at index 7.
        for (size_t i = 0; i < 4; ++i)
            texts.addArray ({ p.protocolLabels[i].getText(), p.countLabels[i].getText(), p.ppsLabels[i].getText() });
        return texts;
    }
};
