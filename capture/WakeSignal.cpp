#include "capture/WakeSignal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <thread>

WakeSignal::WakeSignal() : eventFd (eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeSignal::~WakeSignal()
{
    if (eventFd >= 0)
        close (eventFd);
}

void WakeSignal::notify() noexcept
{
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = write (eventFd, &one, sizeof (one));
}

void WakeSignal::clear() noexcept
{
    uint64_t count = 0;
    [[maybe_unused]] const auto got = read (eventFd, &count, sizeof (count));
}

WakeSignal::Outcome WakeSignal::waitUntil (int inputFd, Clock::time_point deadline) noexcept
{
    pollfd fds[2] = { { eventFd, POLLIN, 0 }, { inputFd, POLLIN, 0 } };
    nfds_t count = inputFd >= 0 ? 2 : 1;

    for (;;)
    {
        const auto remaining = std::chrono::duration_cast<std::chrono::nanoseconds> (deadline - Clock::now());
        if (remaining.count() <= 0)
            return Outcome::timedOut;

        const timespec limit { static_cast<time_t> (remaining.count() / 1000000000),
                               static_cast<long> (remaining.count() % 1000000000) };
        const int ready = ppoll (fds, count, &limit, nullptr);

        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
        {
            // A descriptor went bad: keep the wait honest (no busy loop), first without the
            // input, then by sleeping in short steps if even the wake-up descriptor fails.
            if (count == 2)
                count = 1;
            else
                std::this_thread::sleep_for (std::min<Clock::duration> (remaining, std::chrono::milliseconds (20)));
            continue;
        }
        if (ready == 0)
            continue;  // re-check the clock: ppoll may return a little early

        if ((fds[0].revents & POLLIN) != 0)
        {
            clear();
            return Outcome::woken;
        }
        if (count == 2 && fds[1].revents != 0)
            return Outcome::inputReady;  // data, or end of input / an error the next read reports
    }
}
