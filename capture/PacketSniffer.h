#pragma once

#include <juce_events/juce_events.h>
#include <pcap/pcap.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "capture/CaptureSink.h"
#include "capture/WakeSignal.h"
#include "parser/TrafficRecords.h"

class CaptureHandle;
class DropCounter;

// Owns the capture: the device list, the open capture source with its filter (a live device or
// a capture file), and the "PacketCap" thread that reads one frame at a time and hands it to the
// sink on that thread, numbering the frames of each session from 1.
//
// Live frames are delivered as they arrive; a second without one gives one didntGrab. Frames
// from a file are replayed at their recorded pace times a speed factor; the end of the file, or
// damage in it, ends the session by itself (see onSourceFinished, waitForSessionEnd and
// getLastError), as a headless player needs, unless looping starts the file over:
//
//     sniffer.openFile ("capture.pcapng", "tcp or udp", &info);   // or initialise (device, ...)
//     sniffer.setPlaybackSpeed (0.0);
//     sniffer.onSourceFinished = [&] { ... };   // after the sink's captureStopped
//     sniffer.setSnifferState (true);
//     ... run the message loop until onSourceFinished, or waitForSessionEnd on another thread,
//     then getLastError() is empty for a clean end of the file, else says what went wrong.
//
// Threads. Message thread: construction, initialise, openFile, setPlaybackSpeed,
// setLooping, setSnifferState, onSourceFinished, destruction. Any thread: isSnifferInitialised,
// getAvailableDeviceTypes, waitForSessionEnd, getLastError. The capture thread runs run() and
// is the only user of the source it reads; a newly opened source reaches it through the
// hand-over slot below, so a source is never closed while the loop reads it.
class PacketSniffer final : public juce::Thread,
                            private juce::AsyncUpdater
{
public:
    enum ResultCode
    {
        success = 0,
        noDevices = 1,
        lookupFailed = 2,
        openFailed = 3,
        notEthernet = 4,
        filterParseFailed = 5,
        filterInstallFailed = 6
    };

    explicit PacketSniffer (CaptureSink& sink);
    ~PacketSniffer() override;

    juce::StringArray getAvailableDeviceTypes() const;

    // Opens a device for live capture. May be called while a session runs: the session goes
    // on with the new device, or ends if the opening failed; the source it replaces is closed.
    int initialise (const char* device, const char* filter, bool promiscuous, NetworkInfo* info);
    // Opens a pcap or pcapng capture file as the source instead, or standard input for "-".
    // Same result codes: 3 when it cannot be read as a capture, 4 when it is not Ethernet.
    // A file that fails leaves the source before it in place (a running session goes on).
    int openFile (const juce::String& path, const char* filter, NetworkInfo* info);

    // Pace of a capture file: 1 as recorded, 2 twice as fast, 0 as fast as possible; a
    // running session takes it from its next frame. Returns false (and keeps the pace) for a
    // negative or odd value.
    bool setPlaybackSpeed (double speed);

    // Whether a capture file starts over at its end instead of ending the session. A pass
    // that delivers no frame (all filtered out) ends it anyway.
    void setLooping (bool shouldLoop);

    // Size of the kernel's buffer for devices opened from now on (see
    // CaptureHandle::captureBufferBytes); tests make it tiny to force drops.
    void setCaptureBufferBytes (int bytes) noexcept { captureBufferBytes = bytes; }

    void setSnifferState (bool capturing);
    bool isSnifferInitialised() const;

    // Message thread, after the sink's captureStopped, when a session ended by itself: the
    // capture file ran out or could not be read further. Not called after a stop.
    std::function<void()> onSourceFinished;

    // Waits until no session runs; true if none does. Do not wait on the message thread while
    // a session runs: the sink may need the message thread to finish a frame.
    bool waitForSessionEnd (int timeoutMilliseconds) const;

    // Why the last opening failed, or why the last session ended early (a damaged capture
    // file); empty after a successful opening and during a session until it fails.
    juce::String getLastError() const;

    void run() override;

private:
    enum class SessionEnd
    {
        stopped,
        sourceDropped,
        sourceFinished,
        sourceFailed
    };

    // The newest opened source not yet taken by the capture thread. The message thread puts a
    // source (or null after a failed opening) here and bumps the generation; the capture thread
    // takes it when it sees a new generation, and returns its source at the end of a session
    // unless a newer one arrived meanwhile.
    struct HandOver
    {
        std::unique_ptr<CaptureHandle> source;
        juce::uint64 generation = 0;
    };

    int publish (int result, std::unique_ptr<CaptureHandle> source, juce::String error);
    std::unique_ptr<CaptureHandle> takeNewSource (juce::uint64& generation);
    void returnSource (std::unique_ptr<CaptureHandle> source, juce::uint64 generation, bool exhausted);
    SessionEnd captureFrames (std::unique_ptr<CaptureHandle>& source, juce::uint64& generation, DropCounter& drops);
    void setLastError (const juce::String& error);
    void handleAsyncUpdate() override;

    CaptureSink& packetParser;
    const juce::StringArray deviceNames;  // read once at construction

    juce::String deviceName, filterExpression;  // message thread: what the last opening was asked for

    mutable std::mutex handOverLock;  // held only to move a source in or out
    HandOver handOver;
    std::atomic<juce::uint64> publishedGeneration { 0 };
    std::atomic<bool> initialised { false };
    std::atomic<double> playbackSpeed { 1.0 };
    std::atomic<bool> looping { false };
    std::atomic<int> captureBufferBytes;

    WakeSignal wake;  // rouses the capture thread on stop and hand-over
    juce::WaitableEvent sessionEnded { true };

    mutable std::mutex errorLock;
    juce::String lastError;

    int64_t packetCount = 0;  // capture thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PacketSniffer)
};
