#include "capture/FramePacer.h"

FramePacer::FramePacer (double playbackSpeed) noexcept : speed (playbackSpeed) {}

std::chrono::microseconds FramePacer::sinceEpoch (const timeval& stamp) noexcept
{
    return std::chrono::seconds (stamp.tv_sec) + std::chrono::microseconds (stamp.tv_usec);
}

FramePacer::Clock::time_point FramePacer::dueTime (const timeval& recorded, Clock::time_point now) noexcept
{
    if (speed <= 0.0)
        return now;

    const auto stamp = sinceEpoch (recorded);
    if (! anchored || stamp < previousStamp)
    {
        anchored = true;
        recordedStart = stamp;
        wallStart = now;
    }
    previousStamp = stamp;

    const std::chrono::duration<double, std::micro> offset ((stamp - recordedStart).count() / speed);
    return wallStart + std::chrono::duration_cast<Clock::duration> (offset);
}
