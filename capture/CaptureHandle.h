#pragma once

#include <juce_core/juce_core.h>
#include <pcap/pcap.h>

#include <memory>

#include "parser/TrafficRecords.h"

// One open libpcap capture with its filter installed, ready for the capture loop: a live device
// (immediate delivery, non-blocking reads), a capture file, or a capture stream (a pipe or
// terminal, e.g. standard input fed by another capturing program). Closes the capture when
// destroyed. Opened on the message thread, then read by the capture thread alone.
class CaptureHandle final
{
public:
    enum class Kind
    {
        device,
        file,
        stream
    };

    // The full frame of Ethernet without a trailer: what a live capture keeps, and the most of
    // a recorded frame that is handed on.
    static constexpr int snapshotLength = 1518;

    // The kernel's ring for a live device, which holds what arrives while the capture thread is
    // not reading (descheduled on a busy machine, or in a slow frame). libpcap's default of 2 MB
    // holds about 1,300 full-size frames: 13 ms at 100,000 frames/s. 32 MB holds about 20,000
    // full-size frames, a quarter of a second of a saturated gigabit link, and some 200,000
    // small ones, seconds of such a link; it is mapped once per open device, which a desktop
    // affords.
    static constexpr int captureBufferBytes = 32 * 1024 * 1024;

    struct Opened
    {
        int result = 0;                         // PacketSniffer::ResultCode
        std::unique_ptr<CaptureHandle> handle;  // set when result is 0
        juce::String error;                     // libpcap's or the system's reason otherwise
    };

    // Looks up the device's IPv4 network (filling info's address texts), opens it and installs
    // the filter. Result codes 2 to 6 as PacketSniffer documents them.
    static Opened openDevice (const char* device, const char* filter, bool promiscuous, NetworkInfo& info,
                              int bufferBytes = captureBufferBytes);
    // Opens a pcap or pcapng file, or standard input for "-", and installs the filter. 3: cannot
    // be opened or is no capture file, 4: not Ethernet, 5 and 6: the filter.
    static Opened openFile (const juce::String& path, const char* filter);

    // Opens the same file again from its start, with the same filter (a file only).
    Opened reopen() const;

    ~CaptureHandle();

    pcap_t* get() const noexcept { return pcap; }
    Kind getKind() const noexcept { return kind; }
    // The device name or file path it was opened with ("-" for standard input).
    const juce::String& getName() const noexcept { return name; }
    // The descriptor that becomes readable when a frame may be read; -1 for a file.
    int getSelectableFd() const noexcept { return selectableFd; }

    CaptureHandle (const CaptureHandle&) = delete;
    CaptureHandle& operator= (const CaptureHandle&) = delete;

private:
    CaptureHandle (pcap_t* pcap, Kind kind, int selectableFd, const juce::String& name);

    static Opened finishOpening (std::unique_ptr<CaptureHandle> handle, const char* filter, bpf_u_int32 mask);

    pcap_t* const pcap;
    const Kind kind;
    const int selectableFd;
    const juce::String name;
    juce::String filter;

    JUCE_LEAK_DETECTOR (CaptureHandle)
};
