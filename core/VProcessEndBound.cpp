#include "core/VProcessEndBound.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace
{
int wakePipe[2] = { -1, -1 };
// The pipe's write end as the arm sees it: -1 until the watchdog runs.
std::atomic<int> wakeWriteEnd { -1 };
std::atomic<bool> endArmed { false };
// When the process ends, in nanoseconds of the monotonic clock; 0 while unarmed.
std::atomic<int64_t> endAtNs { 0 };
std::atomic<const char*> endLine { nullptr };
static_assert (std::atomic<int64_t>::is_always_lock_free && std::atomic<const char*>::is_always_lock_free
                   && std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
               "the arm runs in signal handlers");

int64_t monotonicNowNs() noexcept
{
    timespec now {};
    ::clock_gettime (CLOCK_MONOTONIC, &now);
    return (int64_t) now.tv_sec * 1000000000 + now.tv_nsec;
}

void watch()
{
    // Signals go to the process's other threads: this one only waits.
    sigset_t all;
    sigfillset (&all);
    ::pthread_sigmask (SIG_BLOCK, &all, nullptr);

    char byte = 0;
    for (;;)
    {
        const auto got = ::read (wakePipe[0], &byte, 1);
        if (got == 1)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        return; // the pipe failed: nothing can arm this watchdog any more
    }

    const int64_t endAt = endAtNs.load();
    timespec until {};
    until.tv_sec = (time_t) (endAt / 1000000000);
    until.tv_nsec = (long) (endAt % 1000000000);
    while (::clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR)
    {
    }
    if (const char* line = endLine.load())
    {
        [[maybe_unused]] const auto written = ::write (STDERR_FILENO, line, std::strlen (line));
    }
    ::_exit (0);
}

bool makeWatchdog()
{
    if (::pipe2 (wakePipe, O_CLOEXEC) != 0)
        return false;
    // An arm never blocks: one byte, written once, into an empty pipe.
    ::fcntl (wakePipe[1], F_SETFL, ::fcntl (wakePipe[1], F_GETFL) | O_NONBLOCK);
    try
    {
        std::thread (watch).detach();
    }
    catch (const std::system_error&)
    {
        ::close (wakePipe[0]);
        ::close (wakePipe[1]);
        wakePipe[0] = wakePipe[1] = -1;
        return false;
    }
    wakeWriteEnd.store (wakePipe[1]);
    return true;
}
} // namespace

namespace VProcessEndBound
{
bool Vprepare()
{
    static std::once_flag made;
    static bool madeWell = false;
    std::call_once (made, [] { madeWell = makeWatchdog(); });
    return madeWell;
}

bool VendProcessAfter (int ms, const char* line) noexcept
{
    const int writeEnd = wakeWriteEnd.load();
    if (writeEnd < 0 || endArmed.exchange (true))
        return false;
    const int savedErrno = errno;
    endLine.store (line);
    endAtNs.store (monotonicNowNs() + (int64_t) (ms > 0 ? ms : 0) * 1000000);
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (writeEnd, &byte, 1);
    errno = savedErrno;
    return true;
}

int VgetRemainingMs() noexcept
{
    const int64_t endAt = endAtNs.load();
    if (endAt == 0)
        return -1;
    const int64_t left = endAt - monotonicNowNs();
    return left > 0 ? (int) ((left + 999999) / 1000000) : 0;
}
} // namespace VProcessEndBound
