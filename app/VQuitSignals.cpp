#include "app/VQuitSignals.h"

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
struct sigaction earlierActions[3];
std::function<void (int)> quitSignalCall;

extern "C" void quitSignalHandler (int signalNumber)
{
    // Only what is safe in a handler: an atomic store and a write to the pipe.
    const int savedErrno = errno;
    lastQuitSignal.store (signalNumber);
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
} // namespace

namespace VQuitSignals
{
bool Vinstall (std::function<void (int)> onSignal)
{
    if (VisInstalled())
        Vuninstall();
    if (::pipe2 (quitSignalPipe, O_NONBLOCK | O_CLOEXEC) != 0)
    {
        quitSignalPipe[0] = quitSignalPipe[1] = -1;
        return false;
    }
    quitSignalWriteEnd.store (quitSignalPipe[1]);
    quitSignalCall = std::move (onSignal);
    juce::LinuxEventLoop::registerFdCallback (quitSignalPipe[0], readQuitSignals);

    struct sigaction action {};
    action.sa_handler = quitSignalHandler;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size (quitSignals); ++i)
        if (::sigaction (quitSignals[i], &action, &earlierActions[i]) != 0)
        {
            for (size_t j = 0; j < i; ++j)
                ::sigaction (quitSignals[j], &earlierActions[j], nullptr);
            quitSignalWriteEnd.store (-1);
            juce::LinuxEventLoop::unregisterFdCallback (quitSignalPipe[0]);
            ::close (quitSignalPipe[0]);
            ::close (quitSignalPipe[1]);
            quitSignalPipe[0] = quitSignalPipe[1] = -1;
            quitSignalCall = nullptr;
            return false;
        }
    return true;
}

void Vuninstall()
{
    if (! VisInstalled())
        return;
    for (size_t i = 0; i < std::size (quitSignals); ++i)
        ::sigaction (quitSignals[i], &earlierActions[i], nullptr);
    quitSignalWriteEnd.store (-1);
    juce::LinuxEventLoop::unregisterFdCallback (quitSignalPipe[0]);
    ::close (quitSignalPipe[0]);
    ::close (quitSignalPipe[1]);
    quitSignalPipe[0] = quitSignalPipe[1] = -1;
    quitSignalCall = nullptr;
}

bool VisInstalled()
{
    return quitSignalPipe[0] >= 0;
}
} // namespace VQuitSignals
