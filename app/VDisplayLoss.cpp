// Compiled alone: the X11 headers define macros (None, Bool, Status) that clash with
// other sources of the folder.
#include "app/VDisplayLoss.h"

#include "core/VLog.h"
#include "core/VProcessEndBound.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace
{
XIOErrorHandler earlierHandler = nullptr;
bool displayLossInstalled = false;
struct DisplayLossCalls
{
    std::function<void()> write;
    std::function<void()> stop;
};
// Made once and never destroyed: the handler may run while the process ends.
DisplayLossCalls& displayLossCalls()
{
    static auto* const calls = new DisplayLossCalls();
    return *calls;
}

std::atomic<bool> displayLossHandling { false };
std::atomic<std::thread::id> displayLossThread {};

int displayLost (::Display*)
{
    if (displayLossHandling.exchange (true))
    {
        // The same thread again: the call spoke to the display, and what it was doing
        // cannot be finished. Another thread waits for the first to end the process.
        if (displayLossThread.load() == std::this_thread::get_id())
            ::_exit (1);
        for (;;)
            ::pause();
    }
    displayLossThread = std::this_thread::get_id();
    VUtility::VlogMessage (1, VDisplayLoss::lostLine);
    auto& calls = displayLossCalls();
    if (calls.write)
        calls.write();
    VProcessEndBound::VendProcessAfter (VDisplayLoss::stopBoundMs, VDisplayLoss::stopCutLine);
    if (calls.stop)
        calls.stop();
    std::fflush (nullptr);
    ::_exit (0);
}
} // namespace

namespace VDisplayLoss
{
void Vinstall (std::function<void()> writeWhatWouldBeLost, std::function<void()> stopThreads)
{
    // The toolkit opens the display, and puts its handlers in place, on first use.
    juce::Desktop::getInstance().getDisplays();
    // The stop's bound is the process's one watchdog, made before any loss can arm it.
    VProcessEndBound::Vprepare();
    displayLossCalls() = { std::move (writeWhatWouldBeLost), std::move (stopThreads) };
    if (displayLossInstalled)
        return;
    earlierHandler = XSetIOErrorHandler (displayLost);
    displayLossInstalled = true;
}

void Vuninstall()
{
    if (! displayLossInstalled)
        return;
    XSetIOErrorHandler (earlierHandler);
    earlierHandler = nullptr;
    displayLossInstalled = false;
    displayLossCalls() = {};
}

bool VisInstalled()
{
    return displayLossInstalled;
}
} // namespace VDisplayLoss
