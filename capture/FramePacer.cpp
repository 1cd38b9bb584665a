/*
 * Turns recorded frame stamps into wall-clock due times against a steady clock, anchoring on the
 * first frame and rescaling offsets by the speed.
 */
#include "capture/FramePacer.h"

#include <algorithm>

FramePacer::FramePacer (double playbackSpeed) noexcept : speed (playbackSpeed) {}

std::chrono::microseconds FramePacer::sinceEpoch (const timeval& stamp) noexcept
{
    return std::chrono::seconds (stamp.tv_sec) + std::chrono::microseconds (stamp.tv_usec);
}

FramePacer::Clock::time_point FramePacer::dueTime (const timeval& recorded, Clock::time_point now) noexcept
{
    // A speed of zero or less makes every frame due now and leaves the anchor untouched.
    if (speed <= 0.0)
        return now;

    const auto stamp = sinceEpoch (recorded);
    // The first frame, or one stamped before its predecessor, becomes the new anchor and is due at
    // once.
    if (! anchored || stamp < previousStamp)
    {
        anchored = true;
        recordedStart = stamp;
        wallStart = now;
    }
    previousStamp = stamp;

    // Capped far beyond any real recording, so that a lying time stamp or a tiny speed cannot
    // overflow the clock.
    constexpr double longestWaitSeconds = 1.0e8;
    // Stamps 10.0 s then 12.0 s at speed 2 put the second frame 1 s after the anchor's wall time.
    const std::chrono::duration<double> offset (std::min (std::chrono::duration<double> (stamp - recordedStart).count() / speed,
                                                          longestWaitSeconds));
    return wallStart + std::chrono::duration_cast<Clock::duration> (offset);
}
