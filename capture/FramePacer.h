#pragma once

#include <sys/time.h>

#include <chrono>

// Replays recorded frames in time: maps each frame's recorded time stamp to the moment it is
// due, relative to the first frame, at a chosen speed (2 plays twice as fast; 0 means as fast as
// possible, every frame due at once). A frame stamped earlier than the frame before it restarts
// the timing from itself, so a capture whose clock stepped back never stalls. One pacer serves
// one session; the capture thread alone uses it.
class FramePacer final
{
public:
    using Clock = std::chrono::steady_clock;

    explicit FramePacer (double speed) noexcept;

    Clock::time_point dueTime (const timeval& recorded, Clock::time_point now) noexcept;

private:
    static std::chrono::microseconds sinceEpoch (const timeval& stamp) noexcept;

    double speed;
    bool anchored = false;
    std::chrono::microseconds recordedStart { 0 }, previousStamp { 0 };
    Clock::time_point wallStart;
};
