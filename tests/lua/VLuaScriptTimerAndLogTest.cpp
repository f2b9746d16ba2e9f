/*
 * Runs small Lua driver scripts in a device driver processor and checks their timer, sleep, user
 * interface and console functions. Most tests hand Lua code to VevaluateInDriver and compare the
 * text that comes back, where results stand after "= " and warnings stand in front of them. Others
 * call timerCallback or VuiUpdated directly, or use a second thread to hold the lock, stop the
 * driver or sit inside a listener. The echo and debug flags belong to the manager and not to a
 * processor, so the fixture switches them off after each test.
 */
#include "lua/VLuaDeviceDriverProcessor.h"

#include "lua/VLuaDeviceDriverManager.h"
#include "lua/VLuaTestSupport.h"
#include "net/VNetTestSupport.h"
#include "protocols/VDSPGenericParameterID.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
// Returns a processor whose script has already started, so a test can evaluate code at once. The
// extra script text is where a test defines its callbacks and globals.
std::unique_ptr<VLuaDeviceDriverProcessor> makeTimerTestProcessor (const juce::String& moreScript = {},
                                                                   VLuaSandbox::Limits limits = {})
{
    auto processor = std::make_unique<VLuaDeviceDriverProcessor> ("10.0.0.5", VmakeLuaDriver (VevaluatingDriverScript (moreScript)),
                                                                  nullptr, limits);
    processor->VstartDriverScript (3);
    return processor;
}

/** What a listener saw of one identifier handed to it. */
struct SeenIdentifier
{
    // Holds copies instead of the identifier pointer, so the tests can compare the details after
    // the listener call has returned.
    juce::String listener, ip, objectName, value;
    int protocolID = -1;
    int64_t key = 0;
    bool create = false;
};

// Recorders can share one list, which makes the order of calls across listeners visible. The list
// is held by reference and must outlive them. It is filled without a lock, so the calls must not
// overlap.
class IdentifierRecorder : public VLuaDeviceDriverListener
{
public:
    IdentifierRecorder (juce::String nameToUse, std::vector<SeenIdentifier>& seenList) : name (nameToUse), seen (seenList) {}

    void VLuaDeviceDriverDataUpdated (VDSPGenericParameterID* identifier, const juce::var& value, bool create) override
    {
        seen.push_back (describe (*identifier, value.toString(), create));
    }

    void VLuaDeviceDriverDataGetState (VDSPGenericParameterID* identifier, juce::var& value) override
    {
        // The value is recorded as it arrives, before this listener fills it in. A read carries no
        // create flag, hence false.
        seen.push_back (describe (*identifier, value.toString(), false));
        if (fills.isNotEmpty())
            value = fills;
    }

    void VLuaDeviceDriverConsoleUpdated (const juce::String&) override {}

    // Empty means the listener leaves the value of a read untouched.
    juce::String fills;

private:
    SeenIdentifier describe (VDSPGenericParameterID& identifier, const juce::String& value, bool create)
    {
        SeenIdentifier s;
        s.listener = name;
        s.ip = identifier.VgetIPAddressText();
        identifier.VgetKeyAttributeString (0, s.objectName);
        s.value = value;
        s.protocolID = identifier.VgetProtocolID();
        s.key = identifier.VgetParameterKey();
        s.create = create;
        return s;
    }

    juce::String name;
    std::vector<SeenIdentifier>& seen;
};

class VLuaScriptTimerAndLogTest : public VNetworkTest
{
protected:
    // Both flags are static and would otherwise carry over into the next test, also when this one
    // ended at a failed assertion.
    void TearDown() override
    {
        VLuaDeviceDriverManager::VsetOnlineTestMode (false);
        VLuaDeviceDriverManager::VsetLuaDebugLogging (false);
        VNetworkTest::TearDown();
    }
};
} // namespace

//==============================================================================
TEST_F (VLuaScriptTimerAndLogTest, TimerWarningsLeaveARunningTimerUnchanged)
{
    // Refused intervals still return true to the script. The warning on the console is the only
    // sign, and the timer keeps its 120 ms.
    auto processor = makeTimerTestProcessor();
    EXPECT_EQ (VevaluateInDriver (*processor, "return VStartTimer (P, 120)"), "= true\n");
    EXPECT_TRUE (processor->isTimerRunning());

    // The 50 is the smallest interval accepted, not the one asked for: 49 and 0 give the same
    // text.
    const juce::String shortText = juce::String (VLuaDeviceDriverProcessor::shortTimerText) + "50. Timer ignored!";
    struct Case { const char* interval; juce::String console; };
    const Case cases[] = {
        { "49", shortText + "= true\n" },
        { "0", shortText + "= true\n" },
        { "-1", juce::String ("*** Warning *** VStartTimer called with negative interval. Ignored!") + "= true\n" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (VevaluateInDriver (*processor, juce::String ("return VStartTimer (P, ") + c.interval + ")"), c.console)
            << c.interval;
        EXPECT_TRUE (processor->isTimerRunning());
        // The first getter is the JUCE timer's current interval, the second the one the script
        // asked for. They can differ while a busy tick is being retried, so both are checked.
        EXPECT_EQ (processor->getTimerInterval(), 120);
        EXPECT_EQ (processor->VgetTimerInterval(), 120);
    }

    // 50 is the lowest interval that is accepted. Lua evaluates the two calls from left to right,
    // so the timer is started and stopped within one entry, and the stored interval falls back to
    // 0.
    EXPECT_EQ (VevaluateInDriver (*processor, "return VStartTimer (P, 50), VStopTimer (P)"), "= true,true\n");
    EXPECT_FALSE (processor->isTimerRunning());
    EXPECT_EQ (processor->VgetTimerInterval(), 0);
}

TEST_F (VLuaScriptTimerAndLogTest, TimerTicksUntilTheCallbackStopsIt)
{
    // Raising an error is how the callback writes to the console, and level 0 keeps the script
    // position out of the text. The stop has to come before the error, which leaves the function.
    // Ticks 1 and 2 also show that a failing callback does not end the timer.
    auto processor = makeTimerTestProcessor (R"(
        ticks = 0
        function LuaTimerCallback()
            ticks = ticks + 1
            if ticks == 3 then VStopTimer (P) end
            error ("tick " .. ticks, 0)
        end
    )");
    EXPECT_EQ (VevaluateInDriver (*processor, "return VStartTimer (P, 50)"), "= true\n");
    // Removes the result line so that the final comparison sees tick output alone. No tick can be
    // lost here, since JUCE timers fire from the message loop, which is not running yet.
    processor->VclearConsoleText();

    EXPECT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return processor->VgetConsoleText().contains ("tick 3"); },
                                                         3000));
    // Leaves time for about four more 50 ms ticks, so a timer that ignored the stop would add
    // "tick 4".
    VTestEnvironment::VrunMessageLoop (200);
    EXPECT_EQ (processor->VgetConsoleText(), "tick 1\ntick 2\ntick 3\n");
    EXPECT_FALSE (processor->isTimerRunning());
}

TEST_F (VLuaScriptTimerAndLogTest, ATickThatMeetsABusyScriptRetriesSoonWithoutWaiting)
{
    auto processor = makeTimerTestProcessor ("function LuaTimerCallback() error ('tick', 0) end");
    EXPECT_EQ (VevaluateInDriver (*processor, "return VStartTimer (P, 200)"), "= true\n");
    processor->VclearConsoleText();

    juce::WaitableEvent held, release;
    std::thread script ([&]
                        {
                            // The lock must be held by another thread. A JUCE critical section is
                            // re-entrant, so a lock taken on the test's own thread would not keep
                            // the tick out.
                            const juce::ScopedLock sl (processor->VgetLock());
                            held.signal();
                            release.wait (5000);
                        });
    ASSERT_TRUE (held.wait (5000));

    // The lock stays held until the release event, so a tick that waited for it would stall here.
    // Instead it returns and shortens the timer to the retry interval, although the script asked
    // for 200 ms.
    processor->timerCallback();
    EXPECT_EQ (processor->getTimerInterval(), VLuaDeviceDriverProcessor::timerRetryMs);

    // Without an interval the busy tick stops the timer instead.
    processor->VStopTimer();
    // Starts the JUCE timer directly, past the script's interval, which VStopTimer has just
    // cleared. The timer is running, but the busy tick finds no interval to go back to.
    processor->startTimer (200);
    processor->timerCallback();
    EXPECT_FALSE (processor->isTimerRunning());

    // The lock holder has to be released before the join, and the lock has to be free before the
    // script can be evaluated again.
    release.signal();
    script.join();
    // Neither busy tick ran the callback, which would have written "tick".
    EXPECT_EQ (processor->VgetConsoleText(), "");

    // A free lock: the tick runs and the timer goes on with the script's interval.
    EXPECT_EQ (VevaluateInDriver (*processor, "return VStartTimer (P, 200)"), "= true\n");
    processor->VclearConsoleText();
    processor->timerCallback();
    EXPECT_EQ (processor->VgetConsoleText(), "tick\n");
    EXPECT_EQ (processor->getTimerInterval(), 200);
    processor->VStopTimer();
}

TEST_F (VLuaScriptTimerAndLogTest, SleepReturnsAtOnceForNothingAndNeverOutlastsTheBudget)
{
    VLuaSandbox::Limits limits;
    limits.budgetMs = 300;
    auto processor = makeTimerTestProcessor ({}, limits);

    // (A negative pause taken as a huge one would never return.)
    EXPECT_EQ (VevaluateInDriver (*processor, "return VSleep (P, 0), VSleep (P, -5)"), "= true,true\n");

    // Both pauses add up to 25 ms, well inside the 300 ms budget, so they run in full and return
    // true.
    EXPECT_EQ (VevaluateInDriver (*processor, "return VSleep (P, 5), VSleep (P, 20)"), "= true,true\n");

    // A sleep far beyond the budget (ten minutes) ends with the budget, and the entry with it.
    const auto console = VevaluateInDriver (*processor, "VSleep (P, 600000) while true do end");
    EXPECT_TRUE (console.contains ("time budget of 300 ms")) << console;

    // Stopping the driver ends a sleep: neither the ten-minute sleep nor the budget could.
    VLuaSandbox::Limits longBudget;
    // 20 minutes, twice the length of the sleep below, so the budget cannot be what ends it.
    longBudget.budgetMs = 1200000;
    auto sleeper = makeTimerTestProcessor ({}, longBudget);
    std::thread stopper ([&]
                         {
                             juce::Thread::sleep (100);
                             sleeper->VstopDriver();
                         });
    VDSPGenericParameterID eval;
    eval.VaddKeyAttributeString ("eval");
    // Blocks this thread until the script's entry ends. There is no expectation to check: the test
    // passes by getting past this call, which would otherwise take ten minutes.
    sleeper->VuiUpdated (&eval, juce::var ("return VSleep (P, 600000)"));
    stopper.join();
}

TEST_F (VLuaScriptTimerAndLogTest, UserInterfaceValuesNameTheDriverObjectForEveryListener)
{
    auto processor = makeTimerTestProcessor();
    std::vector<SeenIdentifier> seen;
    IdentifierRecorder first ("first", seen), second ("second", seen);
    processor->VaddListener (&first);
    processor->VaddListener (&second);

    // Covers a string, a number and a table. They reach the listeners as "12", "1" and an empty
    // string.
    EXPECT_EQ (VevaluateInDriver (*processor, "return VUIUpdateRequest (P, 'Volume', '12'), VUIUpdateRequest (P, 'Mute', 1), "
                                              "VUIUpdateRequest (P, 'Mode', {})"),
               "= true,true,true\n");

    VDSPGenericParameterID expected;
    expected.VaddKeyAttributeString ("Volume");
    // Computed from the object name alone. The recorded identifiers also carry an IP address, yet
    // their key must equal this one.
    const auto volumeKey = expected.VcomputeParameterKey();

    // Three requests to two listeners. The loop below indexes its arrays by i / 2, so more than
    // six entries would read past their end.
    ASSERT_EQ (seen.size(), 6u);
    const char* values[] = { "12", "1", "" };
    const char* names[] = { "Volume", "Mute", "Mode" };
    for (size_t i = 0; i < seen.size(); ++i)
    {
        const auto& s = seen[i];
        // The listener added last is called first. Entry 3, for example, is request 3 / 2 = 1,
        // "Mute", and listener 3 % 2 = 1, "first".
        EXPECT_EQ (s.listener, i % 2 == 0 ? "second" : "first") << i;
        EXPECT_EQ (s.ip, "10.0.0.5");
        EXPECT_EQ (s.objectName, names[i / 2]);
        EXPECT_EQ (s.value, values[i / 2]);
        EXPECT_EQ (s.protocolID, 4500001);
        EXPECT_TRUE (s.create);
    }
    EXPECT_EQ (seen[0].key, volumeKey);

    // Reading: nobody fills in the value, then the first listener does.
    seen.clear();
    EXPECT_EQ (VevaluateInDriver (*processor, "return VUIGetStatus (P, 'Volume')"), "= \"\"\n");
    // This listener is called last, so its value is what the script receives, as a string.
    first.fills = "-3.5";
    EXPECT_EQ (VevaluateInDriver (*processor, "return VUIGetStatus (P, 'Volume')"), "= \"-3.5\"\n");
    // Two reads with two listeners each. Entry 0 belongs to the first read.
    ASSERT_EQ (seen.size(), 4u);
    EXPECT_EQ (seen[0].listener, "second");
    EXPECT_EQ (seen[0].objectName, "Volume");
    EXPECT_EQ (seen[0].ip, "10.0.0.5");
    EXPECT_EQ (seen[0].protocolID, 0) << "a read names no protocol";
    EXPECT_EQ (seen[0].key, volumeKey);

    // The recorders are destroyed before the processor, which was declared earlier, so they must
    // be taken off its list first.
    processor->VremoveListener (&first);
    processor->VremoveListener (&second);
}

TEST_F (VLuaScriptTimerAndLogTest, ConsoleLogFollowsTheEchoAndDebugFlags)
{
    auto processor = makeTimerTestProcessor();

    // With both flags off the text goes neither to the console nor to the log, but the script
    // still gets true.
    EXPECT_EQ (VevaluateInDriver (*processor, "return VConsoleLog (P, 'hello')"), "= true\n");
    EXPECT_EQ (VcountInLog ("Lua Log"), 0);

    // With the echo on, the text appears exactly as given. No line end is added, so "no end" runs
    // straight into the result.
    VLuaDeviceDriverManager::VsetOnlineTestMode (true);
    EXPECT_EQ (VevaluateInDriver (*processor, "return VConsoleLog (P, 'line\\n'), VConsoleLog (P, 'no end')"),
               "line\nno end= true,true\n");
    // Bytes that are not UTF-8 are replaced, not lost with the rest of the text.
    EXPECT_EQ (VevaluateInDriver (*processor, "return VConsoleLog (P, 'a\\255b')"),
               juce::String ("a") + juce::String::charToString ((juce::juce_wchar) 0xFFFD) + "b= true\n");
    VLuaDeviceDriverManager::VsetOnlineTestMode (false);

    VLuaDeviceDriverManager::VsetLuaDebugLogging (true);
    EXPECT_EQ (VevaluateInDriver (*processor, "return VConsoleLog (P, 'hello')"), "= true\n");
    const auto log = VreadLog();
    const auto line = log.fromFirstOccurrenceOf ("Lua Log : hello", true, false).upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (line.trimEnd() == "Lua Log : hello") << log;
    // Looks at the part of the same log line in front of the message, where the severity stands.
    EXPECT_TRUE (log.upToFirstOccurrenceOf ("Lua Log : hello", false, false).fromLastOccurrenceOf ("\n", false, false)
                     .contains ("ERROR"))
        << log;
}

TEST_F (VLuaScriptTimerAndLogTest, TheNewDriverTemplateWritesItsOwnLinesToTheConsole)
{
    // Must be set before the script starts, because the lines written during the start are
    // compared too.
    VLuaDeviceDriverManager::VsetOnlineTestMode (true);
    VLuaDeviceDriverProcessor processor ("10.0.0.5", VmakeLuaDriver (VLuaDeviceDriverDefinition::VgetTemplateScript()),
                                         nullptr);
    processor.VstartDriverScript (3);
    EXPECT_EQ (processor.VgetConsoleText(),
               juce::String (VLuaDeviceDriverProcessor::bannerText) + " Lua Processor ID : 3\n"
                   + "Starting Lua Script initialization for processor ID : 3 Device IP : 10.0.0.5\n"
                   + VLuaDeviceDriverProcessor::completeText);

    processor.VclearConsoleText();
    processor.timerCallback();
    VDSPGenericParameterID volume;
    volume.VaddKeyAttributeString ("Volume");
    processor.VuiUpdated (&volume, juce::var ("7"));
    EXPECT_EQ (processor.VgetConsoleText(), "LuaTimerCallback\nLuaUIUpdatedCallback objectName : Volume\n7\n");
}

TEST_F (VLuaScriptTimerAndLogTest, RemovingAListenerWaitsForACallToItInFlight)
{
    auto processor = makeTimerTestProcessor();
    juce::WaitableEvent entered, release;
    VRecordingDriverListener listener;
    // Keeps the writer thread inside the listener until the test releases it, which is the call in
    // flight.
    listener.onConsole = [&]
    {
        entered.signal();
        release.wait (10000);
    };
    processor->VaddListener (&listener);

    std::thread writer ([&] { processor->VlogToConsole ("from a network thread\n"); });
    ASSERT_TRUE (entered.wait (10000));
    std::atomic<bool> removed { false };
    std::thread remover ([&]
                         {
                             // The flag is set only once the removal has returned, so false means
                             // it is still waiting.
                             processor->VremoveListener (&listener);
                             removed = true;
                         });
    // The panel that removes itself is freed right after: the call must have ended.
    juce::Thread::sleep (100);
    EXPECT_FALSE (removed.load());
    // Has to precede the joins: the remover waits for the writer, and the writer waits for this
    // event.
    release.signal();
    remover.join();
    writer.join();
    EXPECT_TRUE (removed.load());
}
