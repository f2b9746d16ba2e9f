// The private display's start: how long it waits for the server's display number,
// the second server after one that exits, and what the failure says. The servers are
// scripted on a clock of the test's own, so a late report costs no real time.
#include "support/VPrivateDisplay.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace
{
using Kind = VPrivateDisplay::ReportPart::Kind;
using Clock = std::chrono::steady_clock;

/** One thing a scripted server does, that many seconds after its start. */
struct ServerStep
{
    int atSecond;
    Kind kind;
    std::string bytes;
};

struct ScriptedWorld
{
    Clock::time_point now {};
    int running = 0;
    int runningAtAStart = 0;
};

/** A server that reports (or ends) when its script says; silent after its last step. */
class ScriptedServer : public VPrivateDisplay::XServer
{
public:
    ScriptedServer (ScriptedWorld& w, std::vector<ServerStep> s) : world (w), steps (std::move (s)), start (w.now)
    {
        ++world.running;
    }

    ~ScriptedServer() override { --world.running; }

    VPrivateDisplay::ReportPart VreadReport (std::chrono::milliseconds wait) override
    {
        if (next < steps.size())
        {
            const auto at = start + std::chrono::seconds (steps[next].atSecond);
            if (world.now + wait >= at)
            {
                world.now = std::max (world.now, at);
                const auto& step = steps[next++];
                return { step.kind, step.bytes };
            }
        }
        world.now += wait;
        return { Kind::nothingYet, {} };
    }

private:
    ScriptedWorld& world;
    std::vector<ServerStep> steps;
    Clock::time_point start;
    size_t next = 0;
};
} // namespace

TEST (VPrivateDisplayTest, WaitsTheTestsBoundAndStartsASecondServerAfterOneThatExits)
{
    const ServerStep exits { 2, Kind::ended, {} };
    struct Case
    {
        const char* what;
        std::vector<std::vector<ServerStep>> servers;
        const char* display;   // empty: none came
        const char* failure;
        int serversStarted;
        int secondsWaited;     // -1: not checked
    };
    const Case cases[] = {
        { "a server that reports late, long past a fixed 20 s", { { { 25, Kind::bytes, "57\n" } } }, ":57", "", 1, 25 },
        { "a report in pieces", { { { 1, Kind::bytes, "5" }, { 3, Kind::bytes, "8\n" } } }, ":58", "", 1, 3 },
        { "a server that exits, then one that reports", { { exits }, { { 1, Kind::bytes, "59\n" } } }, ":59", "", 2, 3 },
        { "a server that exits with half a number", { { { 1, Kind::bytes, "6" }, exits }, { { 1, Kind::bytes, "60\n" } } }, ":60", "", 2, 3 },
        { "two servers that exit", { { exits }, { exits } }, "", "Xvfb exited without a display, twice", 2, 4 },
        { "a silent server", { {} }, "", "Xvfb reported no display within 180 s", 1, 180 },
        { "a report after the bound", { { { 181, Kind::bytes, "61\n" } } }, "", "Xvfb reported no display within 180 s", 1, 180 },
        { "a server that exits, then a silent one", { { exits }, {} }, "",
          "Xvfb exited without a display; a second Xvfb reported no display within 180 s", 2, 180 },
        { "a report that is no number", { { { 1, Kind::bytes, "x\n" } } }, "", "Xvfb reported \"x\" for its display", 1, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScriptedWorld world;
        const auto began = world.now;
        std::deque<std::vector<ServerStep>> scripts (c.servers.begin(), c.servers.end());
        auto display = VPrivateDisplay::VstartDisplay (
            std::chrono::seconds (180),
            [&]() -> VPrivateDisplay::ServerStart
            {
                world.runningAtAStart = std::max (world.runningAtAStart, world.running);
                if (scripts.empty())
                    return { nullptr, "no more servers in the script" };
                auto steps = scripts.front();
                scripts.pop_front();
                return { std::make_unique<ScriptedServer> (world, std::move (steps)), {} };
            },
            [&] { return world.now; });

        EXPECT_EQ (display.name, c.display);
        EXPECT_EQ (display.failure, c.failure);
        EXPECT_EQ (display.serversStarted, c.serversStarted);
        if (c.secondsWaited >= 0)
            EXPECT_EQ (std::chrono::duration_cast<std::chrono::seconds> (world.now - began).count(), c.secondsWaited);
        // A server that exited is gone before the next starts; the display keeps its own.
        EXPECT_EQ (world.runningAtAStart, 0);
        EXPECT_EQ (world.running, display.name.empty() ? 0 : 1);
        display = {};
        EXPECT_EQ (world.running, 0);
    }
}
