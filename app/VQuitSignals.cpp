#include "app/VQuitSignals.h"

#include "core/VProcessEndBound.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr int quitSignals[] = { SIGTERM, SIGHUP, SIGINT };

int quitSignalPipe[2] = { -1, -1 };
// The handler's copy of the write end: atomic, so that a handler running while the
// pipe is taken down writes to -1 (and fails) rather than to a closed descriptor.
std::atomic<int> quitSignalWriteEnd { -1 };
std::atomic<int> lastQuitSignal { 0 };
std::atomic<int> quitEndBoundMs { 0 };
struct sigaction earlierActions[3];
std::function<void (int)> quitSignalCall;

extern "C" void quitSignalHandler (int signalNumber)
{
    // Only what is safe in a handler: atomics, the clock and writes to pipes.
    const int savedErrno = errno;
    lastQuitSignal.store (signalNumber);
    if (const int boundMs = quitEndBoundMs.load(); boundMs > 0)
        VProcessEndBound::VendProcessAfter (boundMs, VQuitSignals::endCutLine);
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (quitSignalWriteEnd.load(), &byte, 1);
    errno = savedErrno;
}

void readQuitSignals (int fd)
{
    char bytes[64];
    bool any = false;
    while (::read (fd, bytes, sizeof (bytes)) > 0)
        any = true;
    if (! any)
        return;
    const int signalNumber = lastQuitSignal.load();
    // A copy: the call may uninstall the handlers.
    auto call = quitSignalCall;
    if (call)
        call (signalNumber);
}

/** Puts back the earlier handlers of the first `handlers` signals and closes the pipe.
    An armed end stays armed. */
void takeDown (size_t handlers)
{
    for (size_t i = 0; i < handlers; ++i)
        ::sigaction (quitSignals[i], &earlierActions[i], nullptr);
    quitEndBoundMs.store (0);
    quitSignalWriteEnd.store (-1);
    juce::LinuxEventLoop::unregisterFdCallback (quitSignalPipe[0]);
    ::close (quitSignalPipe[0]);
    ::close (quitSignalPipe[1]);
    quitSignalPipe[0] = quitSignalPipe[1] = -1;
    quitSignalCall = nullptr;
}
} // namespace

namespace VQuitSignals
{
bool Vinstall (std::function<void (int)> onSignal, int boundMs)
{
    if (VisInstalled())
        Vuninstall();
    // The watchdog exists before any handler may arm it.
    if (boundMs > 0 && ! VProcessEndBound::Vprepare())
        return false;
    if (::pipe2 (quitSignalPipe, O_NONBLOCK | O_CLOEXEC) != 0)
    {
        quitSignalPipe[0] = quitSignalPipe[1] = -1;
        return false;
    }
    quitSignalWriteEnd.store (quitSignalPipe[1]);
    quitSignalCall = std::move (onSignal);
    juce::LinuxEventLoop::registerFdCallback (quitSignalPipe[0], readQuitSignals);

    quitEndBoundMs.store (boundMs > 0 ? boundMs : 0);
    struct sigaction action {};
    action.sa_handler = quitSignalHandler;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size (quitSignals); ++i)
        if (::sigaction (quitSignals[i], &action, &earlierActions[i]) != 0)
        {
            takeDown (i);
            return false;
        }
    return true;
}

void Vuninstall()
{
    if (VisInstalled())
        takeDown (std::size (quitSignals));
}

bool VisInstalled()
{
    return quitSignalPipe[0] >= 0;
}
} // namespace VQuitSignals
