#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>

/**
    Runs work that must end (a parse, a load) on its own thread and waits a generous
    time for it. A thread stuck in an endless loop cannot be stopped, so when the
    bound passes the test binary reports what hung and ends at once with a failure
    instead of hanging the suite. This guards against hangs; it measures no speed:
    the bound lies far beyond what the work takes even on a fully loaded machine.
*/
inline void VrunWithinTimeBound (const char* what, const std::function<void()>& work,
                                 std::chrono::seconds bound = std::chrono::seconds (600))
{
    auto finished = std::make_shared<std::promise<void>>();
    auto done = finished->get_future();
    std::thread worker ([work, finished] {
        work();
        finished->set_value();
    });

    if (done.wait_for (bound) != std::future_status::ready)
    {
        std::fprintf (stderr, "FAILURE: %s did not finish within %d s (endless loop)\n", what, (int) bound.count());
        std::fflush (stderr);
        std::_Exit (1);
    }
    worker.join();
}
