#pragma once

#include <juce_events/juce_events.h>

#include <sys/types.h>

// A one-line progress bar on standard error for a render of a capture file: how far into the
// file the capture has read, and the time taken. It finds the capture layer's open descriptor
// of the file by its identity and reads its position, so it costs the capture thread nothing.
// Message thread only.
class ProgressBar final : private juce::Timer
{
public:
    static constexpr int width = 40;

    // Shows nothing unless standard error is a terminal and path is a regular file.
    explicit ProgressBar (const juce::String& path);
    ~ProgressBar() override;

    bool isShown() const noexcept { return shown; }

    // Draws the bar at 100 % and ends its line.
    void finish();

    // The bar for a fraction 0..1 after a number of seconds, without a line break.
    static juce::String draw (double fraction, double seconds);

private:
    void timerCallback() override;
    int findDescriptor() const;
    bool isTheFile (int candidate) const;
    void redraw (double fraction);

    const bool shown;
    dev_t device = 0;
    ino_t inode = 0;
    juce::int64 fileSize = 0;
    int descriptor = -1;
    const juce::uint32 startTime;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressBar)
};
