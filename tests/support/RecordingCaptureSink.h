#pragma once

#include <sys/time.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/CaptureSink.h"

// A CaptureSink that keeps everything it is handed, for tests of the capture layer: the frames
// with their numbers, bytes, arrival times and calling thread, the didntGrab times and the
// session events. Safe to read from the test while the capture thread writes.
class RecordingCaptureSink final : public CaptureSink
{
public:
    using Clock = std::chrono::steady_clock;

    struct Frame
    {
        int64_t number = 0;
        pcap_pkthdr header {};
        std::vector<uint8_t> bytes;
        Clock::time_point arrived;
        timeval arrivedWallClock {};
        std::thread::id thread;

        uint16_t etherType() const { return bytes.size() >= 14 ? static_cast<uint16_t> (bytes[12] << 8 | bytes[13]) : 0; }
        // IPv4 protocol number, or -1 for anything else.
        int ipProtocol() const { return etherType() == 0x0800 && bytes.size() >= 24 ? bytes[23] : -1; }
    };

    struct Stats
    {
        int64_t packetCount = 0;
        double seconds = 0.0;
        Clock::time_point arrived;
    };

    void parsePacket (int64_t packetNumber, pcap_pkthdr header, const unsigned char* frame) override
    {
        Frame record;
        record.number = packetNumber;
        record.header = header;
        record.bytes.assign (frame, frame + header.caplen);
        record.arrived = Clock::now();
        gettimeofday (&record.arrivedWallClock, nullptr);
        record.thread = std::this_thread::get_id();
        add ([&] { framesSeen.push_back (std::move (record)); });
    }

    void didntGrab() override
    {
        add ([&] { didntGrabTimes.push_back (Clock::now()); });
    }

    void sessionStats (int64_t packetCount, juce::RelativeTime elapsed) override
    {
        add ([&] { statsSeen.push_back ({ packetCount, elapsed.inSeconds(), Clock::now() }); });
    }

    void captureStarted() override
    {
        add ([&] { ++starts; });
    }
    void captureStopped() override
    {
        add ([&] { ++stops; });
    }

    // Waits until the condition holds for the recorded state (checked under the lock).
    bool waitFor (const std::function<bool (const RecordingCaptureSink&)>& condition, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, limit, [&] { return condition (*this); });
    }

    std::vector<Frame> frames() const { return read (framesSeen); }
    std::vector<Clock::time_point> didntGrabs() const { return read (didntGrabTimes); }
    std::vector<Stats> stats() const { return read (statsSeen); }
    int startCount() const { return read (starts); }
    int stopCount() const { return read (stops); }

    // For waitFor conditions, which run under the lock.
    const std::vector<Frame>& framesUnlocked() const { return framesSeen; }
    const std::vector<Stats>& statsUnlocked() const { return statsSeen; }
    std::size_t didntGrabCountUnlocked() const { return didntGrabTimes.size(); }
    int stopCountUnlocked() const { return stops; }

    void clear()
    {
        add ([&] {
            framesSeen.clear();
            didntGrabTimes.clear();
            statsSeen.clear();
            starts = stops = 0;
        });
    }

private:
    template <typename Change>
    void add (Change&& change)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            change();
        }
        changed.notify_all();
    }

    template <typename Value>
    Value read (const Value& value) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return value;
    }

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<Frame> framesSeen;
    std::vector<Clock::time_point> didntGrabTimes;
    std::vector<Stats> statsSeen;
    int starts = 0, stops = 0;
};
