#pragma once

#include <chrono>
#include <functional>
#include <memory>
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
    makes the test skip with its reason. The bound is the test's: the server may take
    up to all of it to report its display (a loaded machine starts it slowly), and
    the child then has the whole bound again.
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

    //==============================================================================
    /** What one wait on a server's report of its display number gave. */
    struct ReportPart
    {
        enum class Kind
        {
            bytes,      ///< `bytes` came
            ended,      ///< the report ended (the server exited or closed it)
            nothingYet  ///< nothing came within the wait
        };

        Kind kind = Kind::nothingYet;
        std::string bytes;
    };

    /** A started X server as the display's start sees it: a report of its display
        number (digits and a newline) that comes when it accepts connections. The
        server ends with this object. */
    class XServer
    {
    public:
        virtual ~XServer() = default;

        /** Waits at most `wait` for more of the report. */
        virtual ReportPart VreadReport (std::chrono::milliseconds wait) = 0;
    };

    struct ServerStart
    {
        std::unique_ptr<XServer> server;  ///< null when it could not be started
        std::string failure;              ///< why, when it could not
    };

    /** Starts an Xvfb server on a display number it picks itself (`-displayfd`). */
    ServerStart VstartXvfb();

    using ServerStarter = std::function<ServerStart()>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Display
    {
        std::string name;                 ///< ":N", empty when no display came
        std::string failure;              ///< why no display came
        std::unique_ptr<XServer> server;  ///< the display's server, ended with this object
        int serversStarted = 0;
    };

    /** Starts a server and waits for its display number up to `bound` by `clock`. A
        server that exits without a number is replaced once by a new one, which waits
        in what is left of the bound; the failure says whether the servers exited
        ("Xvfb exited without a display") or stayed silent ("Xvfb reported no display
        within N s"). */
    Display VstartDisplay (std::chrono::milliseconds bound, const ServerStarter& start = VstartXvfb,
                           const Clock& clock = std::chrono::steady_clock::now);
}
