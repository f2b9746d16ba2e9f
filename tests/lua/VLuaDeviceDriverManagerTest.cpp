/*
 * Registers small Lua drivers with a manager under IP addresses and checks what can be seen from
 * outside: the processor found by address or ID, its console text, its thread and the listener
 * calls. Registration starts a script on the processor's own thread, so a test waits for that
 * thread before it compares console text. Tests keep a processor pointer across its removal, to
 * read its state after the manager has dropped it. The online test mode and debug logging flags
 * are static and shared by all managers; the last test works on the single shared instance instead
 * of a fixture's manager.
 */
#include "lua/VLuaDeviceDriverManager.h"

#include "lua/VLuaDeviceDriverProcessor.h"
#include "lua/VLuaTestSupport.h"
#include "protocols/VDSPGenericParameterID.h"

#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
// Defines the function the start calls, with an empty body, so the start succeeds. A script
// without it, such as "x = 1", fails with a call of a nil value.
const char* const goodScript = "function LuaDriverInitialization (id, ip, p) end";

// The text a console opens with. It contains the ID, so an expected text also checks which ID was
// given: startOf (3) ends in "Lua Processor ID : 3" and a newline.
juce::String startOf (int processorID)
{
    return juce::String (VLuaDeviceDriverProcessor::bannerText) + " Lua Processor ID : " + juce::String (processorID)
           + "\n";
}

/** A manager of the test's own; the process-wide flags are put back afterwards. */
class VLuaDeviceDriverManagerTest : public ::testing::Test
{
protected:
    // GoogleTest runs this even when a failed ASSERT has cut the test short, so a flag set there
    // cannot reach the next test.
    void TearDown() override
    {
        VLuaDeviceDriverManager::VsetOnlineTestMode (false);
        VLuaDeviceDriverManager::VsetLuaDebugLogging (false);
    }

    /** Registers a driver and waits for its start, which runs on the processor's own
        thread. */
    bool registerScript (const juce::String& ip, const juce::String& script, juce::String* error = nullptr)
    {
        juce::String text;
        const bool ok = manager.VregisterProcessor (ip, VmakeLuaDriver (script), nullptr, text);
        if (error != nullptr)
            *error = text;
        // Only a successful registration is sure to have a processor to wait for; after a refusal
        // the lookup may give null. EXPECT is used because ASSERT returns without a value and does
        // not compile in a function that returns bool.
        if (ok)
            EXPECT_TRUE (manager.VgetProcessor (ip)->VwaitForOwnThread (10000));
        return ok;
    }

    // GoogleTest builds a new fixture for each test, so IDs start at 1 and the same addresses are
    // free again.
    VLuaDeviceDriverManager manager;
};
} // namespace

//==============================================================================
TEST_F (VLuaDeviceDriverManagerTest, RegistrationRunsTheScriptAndKeepsFailedStarts)
{
    struct Case { const char* ip; const char* script; juce::String after; };
    const Case cases[] = {
        { "10.0.0.1", goodScript, VLuaDeviceDriverProcessor::completeText },
        { "10.0.0.2", "x = 1", juce::String (VLuaDeviceDriverProcessor::initErrorText) + "attempt to call a nil value\n" },
    };
    int id = 1;
    for (const auto& c : cases)
    {
        ASSERT_TRUE (registerScript (c.ip, c.script)) << c.script;
        const auto processor = manager.VgetProcessor (c.ip);
        ASSERT_NE (processor, nullptr);
        EXPECT_EQ (processor->VgetProcessorID(), id);
        EXPECT_EQ (processor->VgetConsoleText(), startOf (id) + c.after) << c.script;
        EXPECT_EQ (manager.VgetProcessorByID (id), processor);
        ++id;
    }

    // A syntax error still registers; the console holds the load error and the message.
    ASSERT_TRUE (registerScript ("10.0.0.3", "function ("));
    const auto console = manager.VgetProcessor ("10.0.0.3")->VgetConsoleText();
    EXPECT_TRUE (console.startsWith (startOf (3) + VLuaDeviceDriverProcessor::loadErrorText)) << console;
    EXPECT_TRUE (console.endsWith ("\n"));
    // The 1 stands for the final newline, so a greater length means there is message text between
    // the prefix and the line end. The wording of Lua's syntax error is left open.
    EXPECT_GT (console.length(), (startOf (3) + VLuaDeviceDriverProcessor::loadErrorText).length() + 1);
    EXPECT_EQ (manager.VgetNumProcessors(), 3);
}

TEST_F (VLuaDeviceDriverManagerTest, BadOrTakenAddressesAreRefusedWithTheirTexts)
{
    ASSERT_TRUE (registerScript ("10.0.0.1", goodScript));
    const auto existing = manager.VgetProcessor ("10.0.0.1");

    // Zero, malformed, taken, empty and out-of-range addresses (256 is above 255) share one
    // refusal text, which repeats the address as given.
    for (const juce::String ip : { "0.0.0.0", "abc", "10.0.0.1", "", "10.0.0.256" })
    {
        juce::String error;
        EXPECT_FALSE (registerScript (ip, goodScript, &error)) << ip;
        EXPECT_EQ (error, "Device Driver already registered for IP address : " + ip);
    }
    // A refused duplicate must neither replace nor stop the processor that already holds the
    // address.
    EXPECT_EQ (manager.VgetProcessor ("10.0.0.1"), existing);
    EXPECT_FALSE (existing->VisStopped());
    EXPECT_EQ (manager.VgetNumProcessors(), 1);

    for (const juce::String ip : { "10.0.0.9", "abc", "0.0.0.0" })
    {
        juce::String error;
        EXPECT_FALSE (manager.VunregisterProcessor (ip, error)) << ip;
        EXPECT_EQ (error, "Cannot find Lua processor for IP address : " + ip);
    }
    EXPECT_EQ (manager.VgetProcessor ("abc"), nullptr);
    EXPECT_EQ (manager.VgetProcessor ("0.0.0.0"), nullptr);
}

TEST_F (VLuaDeviceDriverManagerTest, FreedProcessorIDsAreGivenOutAgain)
{
    ASSERT_TRUE (registerScript ("10.0.0.1", goodScript));
    ASSERT_TRUE (registerScript ("10.0.0.2", goodScript));
    juce::String error;
    ASSERT_TRUE (manager.VunregisterProcessor ("10.0.0.1", error));
    EXPECT_EQ (manager.VgetProcessor ("10.0.0.1"), nullptr);
    EXPECT_EQ (manager.VgetProcessorByID (1), nullptr);

    // ID 2 is still in use, so the new driver takes the freed 1 and not 3.
    ASSERT_TRUE (registerScript ("10.0.0.3", goodScript));
    EXPECT_EQ (manager.VgetProcessor ("10.0.0.3")->VgetProcessorID(), 1);
    EXPECT_EQ (manager.VgetProcessor ("10.0.0.3")->VgetConsoleText(),
               startOf (1) + VLuaDeviceDriverProcessor::completeText);
}

TEST_F (VLuaDeviceDriverManagerTest, UnregisterAllStopsEveryProcessorAndClearsTheEchoFlag)
{
    VLuaDeviceDriverManager::VsetOnlineTestMode (true);
    // With nothing registered the call still succeeds and still clears the flag.
    EXPECT_TRUE (manager.VunregisterAllProcessors());
    EXPECT_FALSE (VLuaDeviceDriverManager::VisOnlineTestMode());

    ASSERT_TRUE (registerScript ("10.0.0.1", goodScript));
    ASSERT_TRUE (registerScript ("10.0.0.2", goodScript));
    const auto held = manager.VgetProcessor ("10.0.0.2");
    VLuaDeviceDriverManager::VsetOnlineTestMode (true);

    EXPECT_TRUE (manager.VunregisterAllProcessors());
    EXPECT_FALSE (VLuaDeviceDriverManager::VisOnlineTestMode());
    EXPECT_EQ (manager.VgetNumProcessors(), 0);
    EXPECT_EQ (manager.VgetProcessor ("10.0.0.1"), nullptr);
    EXPECT_TRUE (held->VisStopped());
    EXPECT_FALSE (held->isThreadRunning());

    // The address had ID 2 before; with every processor gone, numbering begins at 1 again.
    ASSERT_TRUE (registerScript ("10.0.0.2", goodScript));
    EXPECT_EQ (manager.VgetProcessor ("10.0.0.2")->VgetProcessorID(), 1);
}

TEST_F (VLuaDeviceDriverManagerTest, AHeldProcessorOutlivesItsRemovalAndRunsNoMoreScript)
{
    // The callback reports its arguments by raising an error. Level 0 keeps Lua from putting the
    // script position in front, so the console holds exactly "Volume=12" and a newline.
    ASSERT_TRUE (registerScript ("10.0.0.1", R"(
        function LuaDriverInitialization() end
        function LuaUIUpdatedCallback (name, value) error (name .. "=" .. value, 0) end
    )"));
    auto held = manager.VgetProcessor ("10.0.0.1");
    ASSERT_NE (held, nullptr);
    EXPECT_TRUE (held->isThreadRunning());

    VDSPGenericParameterID volume;
    volume.VaddKeyAttributeString ("Volume");
    // Drops the start's output, so the comparison below sees the callback's text alone.
    held->VclearConsoleText();
    held->VuiUpdated (&volume, juce::var (12));
    EXPECT_TRUE (held->VwaitForOwnThread (10000));
    EXPECT_EQ (held->VgetConsoleText(), "Volume=12\n");

    juce::String error;
    ASSERT_TRUE (manager.VunregisterProcessor ("10.0.0.1", error));
    // A count of 1 means the test's own pointer is the last owner, so neither the manager nor a
    // leftover task still shares the processor.
    EXPECT_EQ (held.use_count(), 1) << "the manager lets go of a removed processor";
    EXPECT_TRUE (held->VisStopped());
    EXPECT_FALSE (held->isThreadRunning());

    held->VclearConsoleText();
    held->VuiUpdated (&volume, juce::var (13));
    EXPECT_EQ (held->VgetConsoleText(), "");
}

TEST_F (VLuaDeviceDriverManagerTest, RegistrationReturnsWhenTheInitialisationRunsOutOfTime)
{
    manager.VsetScriptLimits (VsteppingScriptLimits (200));
    // The second body catches errors: pcall swallows the one that ends the inner loop, and the
    // outer loop starts over. Registration must return all the same.
    const char* bodies[] = {
        "while true do end",
        "while true do pcall (function() while true do end end) end",
    };
    juce::String ip = "10.0.0.1";
    for (const char* body : bodies)
    {
        ASSERT_TRUE (registerScript (ip, juce::String ("function LuaDriverInitialization() ") + body + " end"));
        const auto console = manager.VgetProcessor (ip)->VgetConsoleText();
        EXPECT_TRUE (console.contains (VLuaDeviceDriverProcessor::initErrorText)) << console;
        EXPECT_TRUE (console.contains ("time budget of 200 ms")) << console;
        // The first processor stays registered after its failed start, so its address would be
        // refused the second time.
        ip = "10.0.0.2";
    }
}

TEST_F (VLuaDeviceDriverManagerTest, ListenersAreCalledNewestFirstAndMayLeaveDuringTheCall)
{
    juce::StringArray order;
    VRecordingDriverListener first ("first", &order), second ("second", &order), third ("third", &order);
    manager.VaddListener (&first);
    manager.VaddListener (&second);
    manager.VaddListener (&second);
    manager.VaddListener (nullptr);
    manager.VaddListener (&third);
    // The listener removes itself while the manager is going through the list; second and first
    // must still get that same update.
    third.onConsole = [&] { manager.VremoveListener (&third); };

    // A processor's console reaches the manager's listeners, the start's last line
    // too: the start ran on the processor's own thread.
    ASSERT_TRUE (registerScript ("10.0.0.1", goodScript));
    // Three updates arrive: third, second, first, then second, first twice, as third left during
    // the first one. The repeated add of second brings no extra call, and the null listener is
    // ignored.
    EXPECT_EQ (order, juce::StringArray ({ "third", "second", "first", "second", "first", "second", "first" }));
    EXPECT_EQ (first.VgetLastConsole(), startOf (1) + VLuaDeviceDriverProcessor::completeText);

    order.clear();
    manager.VLuaDeviceDriverConsoleUpdated ("text");
    EXPECT_EQ (order, juce::StringArray ({ "second", "first" }));

    // Values pass through unchanged, and the last listener's answer stands.
    first.stateValue = "from first";
    // Newest first means second writes its value before first does, so "from first" is what
    // remains.
    second.stateValue = "from second";
    juce::var value;
    manager.VLuaDeviceDriverDataGetState (nullptr, value);
    EXPECT_EQ (value.toString(), "from first");
}

TEST_F (VLuaDeviceDriverManagerTest, ALoopingDriverNeverHoldsTheMessageThread)
{
    // The script's clock never moves: its loop ends only when the driver is stopped.
    VLuaSandbox::Limits endless;
    endless.clock = [] { return (juce::int64) 0; };
    manager.VsetScriptLimits (endless);

    // The window's own timer: its ticks are the message thread's progress.
    struct TickCounter : juce::Timer
    {
        void timerCallback() override   { ++ticks; }
        int ticks = 0;
    } window;

    VLuaDeviceDriverManager::VsetOnlineTestMode (true);
    juce::String error;
    // Registered directly, since the wait in registerScript could meet the endless timer loop. The
    // start keeps the ID in the global P, because the timer callback needs it for logging.
    ASSERT_TRUE (manager.VregisterProcessor ("10.0.0.7", VmakeLuaDriver (R"(
        function LuaDriverInitialization (id) P = id VStartTimer (id, 50) end
        function LuaTimerCallback() VConsoleLog (P, "looping\n") while true do end end
    )"), nullptr, error));
    const auto processor = manager.VgetProcessor ("10.0.0.7");
    ASSERT_NE (processor, nullptr);

    window.startTimer (20);
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return processor->VgetConsoleText().contains ("looping"); },
                                                         30000));
    // While the driver's loop runs, the message thread goes on serving its timers.
    const int ticksWhenLooping = window.ticks;
    // Ten more ticks at 20 ms take roughly 200 ms, and they cannot come if the driver blocks the
    // message thread.
    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return window.ticks >= ticksWhenLooping + 10; }, 30000));
    window.stopTimer();
    // Must be checked before the driver is removed: ticks prove nothing if the loop had already
    // ended, by itself or by a time budget.
    EXPECT_TRUE (processor->isThreadRunning()) << "the loop was still running while the ticks came";
    EXPECT_FALSE (processor->VgetConsoleText().contains ("budget")) << processor->VgetConsoleText();

    // Removal has to break into the running loop and wait for the thread's end, as the next check
    // finds it stopped.
    EXPECT_TRUE (manager.VunregisterProcessor ("10.0.0.7", error));
    EXPECT_FALSE (processor->isThreadRunning());
    EXPECT_TRUE (processor->VgetConsoleText().contains ("driver is stopping")) << processor->VgetConsoleText();
}

TEST (VLuaDeviceDriverManagerInstanceTest, InstanceIsMadeOnceAndDeletedWithItsProcessors)
{
    auto* manager = VLuaDeviceDriverManager::VgetInstance();
    ASSERT_NE (manager, nullptr);
    EXPECT_EQ (VLuaDeviceDriverManager::VgetInstance(), manager);

    juce::String error;
    ASSERT_TRUE (manager->VregisterProcessor ("10.0.0.1", VmakeLuaDriver (goodScript), nullptr, error));
    const auto held = manager->VgetProcessor ("10.0.0.1");
    VLuaDeviceDriverManager::VdeleteInstance();
    EXPECT_TRUE (held->VisStopped());
    VLuaDeviceDriverManager::VdeleteInstance(); // nothing left to delete

    // Asking again after the deletion makes a fresh instance without the old processors, which the
    // last call deletes so that later tests do not inherit it.
    EXPECT_EQ (VLuaDeviceDriverManager::VgetInstance()->VgetNumProcessors(), 0);
    VLuaDeviceDriverManager::VdeleteInstance();
}
