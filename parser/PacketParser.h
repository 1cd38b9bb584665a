#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <mutex>

#include "capture/CaptureSink.h"
#include "parser/AnimationSampler.h"
#include "parser/ConnectionTracker.h"
#include "parser/FrameDecoder.h"
#include "parser/PacketRecords.h"
#include "parser/PacketText.h"
#include "parser/PortNameFiles.h"
#include "parser/PortNameTable.h"
#include "parser/TextBatch.h"
#include "parser/TrafficStatistics.h"

class Audio;
class PacketGraphicsComponent;
class TextComponent;

// Decodes every captured frame and routes each decoded packet to the sound engine, the packet
// animation and the App page. The figures live in TrafficStatistics, the animation's choice of
// packets in AnimationSampler and the texts on their way to the text view in TextBatch; this
// class decodes, tracks connections, times the others and posts to the message thread. It is a
// Component only so that posted messages can hold a SafePointer to it.
//
// Threads: the capture thread never waits for the message thread; counts are atomics that the
// App page reads at display rate, and texts are gathered into batches, one message per batch.
//
//   who                 calls                                           under
//   capture thread      parsePacket                                     frameLock, then the parts' own
//                       didntGrab, framesDropped, sessionStats          the parts' own
//   message thread      captureStarted (the resets)                     frameLock, then the parts' own
//                       connection time-outs, setRandomSeed,            frameLock
//                       setConnectionTimeouts
//                       the other timers, updateGraphics,               the parts' own
//                       deliverTextBatch, printIPs, the other setters
//   any thread          getPacketCount, getFramesDropped, getEngineSkipped   atomics
//
//   state                                  owner               guarded by
//   decoder's text, connection tracker     PacketParser        frameLock
//   counts and losses                      TrafficStatistics   atomics
//   address books and pairs                TrafficStatistics   its book lock
//   rates                                  TrafficStatistics   message thread only
//   sampled packets                        AnimationSampler    atomic pause flags, slot spin locks
//   texts for the text view                TextBatch           its lock, held to add or take
//   listener, text tap, settings           PacketParser        atomics
class PacketParser final : public juce::MultiTimer,
                           public juce::Component,
                           public CaptureSink
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // Message thread, every rate tick.
        virtual void updateLabels (PPSData data) = 0;
    };

    // Sees every text the parser makes, whether or not the text view shows, and without the
    // view's throttling: the text of every ARP, RARP, IPv4 and IPv6 frame and every report. Called
    // on the capture thread (frame texts, reads without a frame, the session summary) and on
    // the message thread (the address books).
    class TextTap
    {
    public:
        virtual ~TextTap() = default;
        virtual void textProduced (const char* text, int numBytes) = 0;
    };

    // Timer ids of the parser's own timers; ids 0-3 end the sampling pause of that protocol.
    // One timer services every connection's time-out; it runs while connections are listed.
    enum TimerId
    {
        pairTimer = -1,
        rateTimer = -2,
        addressReportTimer = -3,
        connectionTimer = -4
    };

    static constexpr int defaultIdleTimeoutMs = ConnectionTracker::defaultIdleTimeoutMs;
    static constexpr int defaultClosingTimeoutMs = ConnectionTracker::defaultClosingTimeoutMs;

    // portNames name the ports in the packet text (see PortNameFiles).
    PacketParser (Audio& audio, PacketGraphicsComponent& packetGraphics, TextComponent& textOutput,
                  PortNameTables portNames);
    ~PacketParser() override;

    // CaptureSink
    void parsePacket (int64_t packetNumber, pcap_pkthdr header, const unsigned char* frame) override;
    void didntGrab() override;
    void framesDropped (juce::uint64 dropped) override;
    void sessionStats (int64_t packetCount, juce::RelativeTime elapsed) override;
    void captureStarted() override;
    void captureStopped() override;

    // Message thread. A null listener is ignored; removeListener forgets the given one if it
    // is current, and once it returns no call into that listener is running or will start.
    void setListener (Listener* newListener);
    void removeListener (Listener* oldListener);

    // Milliseconds; applies to sampling pauses that start afterwards.
    void setSampleInterval (int milliseconds);
    int getSampleInterval() const noexcept { return sampler.getInterval(); }

    // Lengths of the connection time-outs; the defaults are what the program uses, tests
    // shorten them. Applies to timers started afterwards.
    void setConnectionTimeouts (int idleMilliseconds, int closingMilliseconds);

    // Sends one decoded packet (or a connection's closing record) to the engine's queue, the
    // animation (sampled) and the listener. protocolIndex equals data.protocol.
    void routeData (int protocolIndex, PacketData data);

    // How long after a stop the address books are reported: 1.5 s by default, time for the
    // capture thread's last read. A file read faster than it was recorded shortens it.
    static constexpr int defaultAddressReportDelayMs = 1500;
    void setAddressReportDelay (int milliseconds) noexcept { addressReportDelayMs = milliseconds; }

    // Whether something drains the engine's packet queue (true unless told otherwise). A
    // render that makes no sound leaves the queue full, which loses nothing worth reporting.
    void setSoundPlayed (bool played) noexcept { soundPlayed.store (played, std::memory_order_relaxed); }

    // Set before capture starts, or null for none; the tap must outlive the capture.
    void setTextTap (TextTap* newTap) noexcept { textTap = newTap; }

    // Makes the random part of the connection ids repeatable.
    void setRandomSeed (juce::int64 seed);

    // Message thread: hands every waiting sampled record to the animation.
    void updateGraphics();

    // Any thread: frames of the protocol (0-3) counted since the session started.
    int64_t getPacketCount (int protocolIndex) const noexcept;
    // Any thread: this session's frames that the kernel or the interface dropped before the
    // capture read them, and packets the sound engine's full queue refused.
    juce::uint64 getFramesDropped() const noexcept { return statistics.getFramesDropped(); }
    juce::uint64 getEngineSkipped() const noexcept { return statistics.getEngineSkipped(); }

    // Message thread: hands the texts gathered since the last batch to the text view.
    void deliverTextBatch();

    // Message thread: posts the address books, sorted by count first if asked.
    void printIPs (bool sortFirst);

    void timerCallback (int timerId) override;

    TextComponent& getTextOutput() noexcept { return textOutput; }

private:
    void trackConnection (const DecodeResult& decoded, PacketData& data);
    void sendToEngineAndAnimation (int protocolIndex, const PacketData& data);
    void connectionTick();
    void keepConnectionTimerRunning();
    static juce::int64 steadyMilliseconds() noexcept;
    void addressPairTick();
    void rateTick();
    void endSamplingPause (int protocolIndex);
    void post (juce::String text);
    void tap (const juce::String& text);

    Audio& audio;
    PacketGraphicsComponent& packetGraphics;
    TextComponent& textOutput;

    // Made once here: copying it is thread-safe, creating a Component's first weak
    // reference is not.
    const juce::Component::SafePointer<PacketParser> selfReference;

    PortNameTable tcpPortNames, udpPortNames;  // read-only after construction
    DecoderContext decoderContext;             // read-only after construction
    FrameDecoder decoder { decoderContext };

    TrafficStatistics statistics { decoderContext };
    AnimationSampler sampler { packetGraphics };
    TextBatch textBatch;

    // Held by the capture thread for each frame (never while calling into the message thread),
    // and by the message thread while it resets, or times out or sets up connections.
    std::mutex frameLock;
    PacketText packetText;                   // frameLock
    ConnectionTracker connections;           // frameLock
    bool connectionTimerRunning = false;     // frameLock
    std::atomic<bool> textActive { false };  // the text view showed for the last frame

    std::atomic<int> connectionTickMs { 100 };
    std::atomic<int> addressReportDelayMs { defaultAddressReportDelayMs };
    std::atomic<bool> soundPlayed { true };

    std::atomic<Listener*> listener { nullptr };
    std::atomic<TextTap*> textTap { nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PacketParser)
};
