#pragma once

#include <chrono>

// Lets one thread sleep until input arrives on a descriptor, a deadline passes, or another
// thread wakes it. The capture thread waits on it instead of blocking inside libpcap, so a stop
// or a new capture handle takes effect at once. notify() may be called from any thread.
class WakeSignal final
{
public:
    using Clock = std::chrono::steady_clock;
    enum class Outcome
    {
        inputReady,
        woken,
        timedOut
    };

    WakeSignal();
    ~WakeSignal();

    void notify() noexcept;
    // Forgets wake-ups that nobody waited for.
    void clear() noexcept;

    // Waits for input on inputFd (none when negative), a notify(), or the deadline.
    // A wake-up is consumed by the wait that reports it.
    Outcome waitUntil (int inputFd, Clock::time_point deadline) noexcept;

    WakeSignal (const WakeSignal&) = delete;
    WakeSignal& operator= (const WakeSignal&) = delete;

private:
    int eventFd;
};
