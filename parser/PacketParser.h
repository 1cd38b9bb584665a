#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

#include "capture/CaptureSink.h"
#include "parser/PacketRecords.h"

class Audio;
class PacketGraphicsComponent;
class TextComponent;

// Decodes every captured frame, keeps the traffic statistics and address books, and routes
// each decoded packet to the sound engine, the packet animation and the App page.
//
// Threads: parsePacket, didntGrab and sessionStats run on the capture thread; the timers,
// captureStarted/captureStopped, updateGraphics and the setters on the message thread.
// It is a Component only so that posted messages can hold a SafePointer to it.
class PacketParser : public juce::MultiTimer,
                     public juce::Component,
                     public CaptureSink
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void newPacket (int protocolIndex, int packetCount) = 0;
        virtual void updateLabels (PPSData data) = 0;
    };

    // Timer ids of the parser's own timers; connection time-outs use ids from 4 up.
    enum TimerId { pairTimer = -1, rateTimer = -2, addressReportTimer = -3 };

    PacketParser (Audio& audio, PacketGraphicsComponent& packetGraphics, TextComponent& textOutput);
    ~PacketParser() override;

    // CaptureSink
    void parsePacket (int packetNumber, pcap_pkthdr header, const unsigned char* frame) override;
    void didntGrab() override;
    void sessionStats (int packetCount, juce::RelativeTime elapsed) override;
    void captureStarted() override;
    void captureStopped() override;

    // A null listener is ignored; removeListener forgets the given one if it is current.
    void setListener (Listener* newListener);
    void removeListener (Listener* oldListener);

    void setSampleInterval (int milliseconds);
    int getSampleInterval() const noexcept { return sampleInterval.load(); }

    void routeData (int protocolIndex, PacketData data);
    void updateGraphics();
    void printIPs (bool sortFirst);

    void timerCallback (int timerId) override;

private:
    std::atomic<int> sampleInterval { 500 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PacketParser)
};
