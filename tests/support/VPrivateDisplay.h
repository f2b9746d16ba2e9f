#pragma once

#include <chrono>
#include <string>

/**
    A display of the test's own. The calling test runs again, alone, in a child
    process of this binary on an Xvfb server started for it. Tests that make their
    events in the X server (VScreenInput's window-system route) need one: the suite's
    processes share the harness's display, and any of them may open a window under
    the pointer or take the keyboard focus (which closes an open popup menu) at any
    moment.

        const auto run = VPrivateDisplay::VrunCurrentTest (std::chrono::seconds (120));
        if (run.outcome == VPrivateDisplay::Outcome::unavailable)
            VSKIP_UNLESS_CI (run.reason);
        if (run.outcome != VPrivateDisplay::Outcome::runHere)
            return;   // the child's result is already this test's
        ... the test itself ...

    The child's failures fail the test with the child's output; a child that skips
    makes the test skip with its reason.
*/
namespace VPrivateDisplay
{
    enum class Outcome
    {
        runHere,     ///< this is the child, on the private display: go on with the test
        ranInChild,  ///< the child ran (its failure, if any, is reported)
        skipped,     ///< the child skipped: `reason`
        unavailable  ///< no private display could be started: `reason`
    };

    struct Run
    {
        Outcome outcome = Outcome::unavailable;
        std::string reason;
    };

    Run VrunCurrentTest (std::chrono::milliseconds bound);
}
