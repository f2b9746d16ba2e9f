#include "net/VListenerCalls.h"

#include "support/VTestEnvironment.h"

#include <atomic>
#include <gtest/gtest.h>
#include <functional>
#include <juce_events/juce_events.h>
#include <string>
#include <thread>

namespace
{
/** A listener that records its calls in a shared log and may run an action when called. */
struct Recorder
{
    Recorder (std::string n, std::string& l) : name (std::move (n)), log (l) {}
    void called()
    {
        log += name;
        if (action)
            action();
    }
    std::string name;
    std::string& log;
    std::function<void()> action;
};

template <typename ListenerArray>
void runPass (ListenerArray& listeners)
{
    VUtility::VcallListenersNewestFirst (listeners, [] (Recorder& r) { r.called(); });
}
} // namespace

TEST (VListenerCallsTest, ListenersChangingTheArrayDuringAPassAreEachCalledAtMostOnce)
{
    // A, B, C registered in that order; the pass goes C, B, A. One listener changes
    // the array while it is being called.
    struct Case
    {
        const char* what;
        char caller;
        std::function<void (juce::Array<Recorder*, juce::CriticalSection>&, Recorder*[3])> change;
        const char* expected;
    };
    const Case cases[] = {
        { "B removes A (registered before it)", 'B', [] (auto& array, Recorder* r[3]) { array.removeFirstMatchingValue (r[0]); }, "CB" },
        { "C removes A and B", 'C', [] (auto& array, Recorder* r[3]) { array.removeFirstMatchingValue (r[0]); array.removeFirstMatchingValue (r[1]); }, "C" },
        { "B removes itself", 'B', [] (auto& array, Recorder* r[3]) { array.removeFirstMatchingValue (r[1]); }, "CBA" },
        { "B removes C (already called)", 'B', [] (auto& array, Recorder* r[3]) { array.removeFirstMatchingValue (r[2]); }, "CBA" },
        { "A clears the array", 'A', [] (auto& array, Recorder*[3]) { array.clear(); }, "CBA" },
        { "C registers A a second time", 'C', [] (auto& array, Recorder* r[3]) { array.add (r[0]); }, "CBA" },
    };

    for (const auto& c : cases)
    {
        std::string log;
        Recorder a ("A", log), b ("B", log), c3 ("C", log);
        Recorder* all[3] = { &a, &b, &c3 };
        juce::Array<Recorder*, juce::CriticalSection> listeners;
        listeners.add (&a);
        listeners.add (&b);
        listeners.add (&c3);
        all[c.caller - 'A']->action = [&] { c.change (listeners, all); };

        runPass (listeners);
        EXPECT_EQ (log, c.expected) << c.what;
    }
}

TEST (VListenerCallsTest, UnlockedArraysAndNullEntriesWork)
{
    std::string log;
    Recorder a ("A", log), b ("B", log);
    juce::Array<Recorder*> listeners;
    listeners.add (&a);
    listeners.add (nullptr);
    listeners.add (&b);
    runPass (listeners);
    EXPECT_EQ (log, "BA");
}

namespace
{
/** Waits, without a time bound of its own, until `condition` holds. */
template <typename Condition>
void spinUntil (Condition&& condition)
{
    while (! condition())
        std::this_thread::yield();
}
} // namespace

TEST (VListenerCallsTest, AListenerRemovingItselfDuringItsOwnCallDoesNotWaitForThatCall)
{
    std::string log;
    Recorder a ("A", log), b ("B", log);
    juce::Array<Recorder*, juce::CriticalSection> listeners;
    listeners.add (&a);
    listeners.add (&b);
    b.action = [&]
    {
        VUtility::VremoveListener (listeners, &b);
        // Called again from within the call: a nested pass no longer finds it.
        runPass (listeners);
    };
    runPass (listeners);
    EXPECT_EQ (log, "BAA");
    EXPECT_FALSE (listeners.contains (&b));
}

// A service thread's call waits for the message-thread lock while the message thread
// removes the listener and waits for that call: the lock is given up, the call ends
// without running its part, and the removal returns.
TEST (VListenerCallsTest, RemovingOnTheMessageThreadEndsACallWaitingForTheMessageThread)
{
    ASSERT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
    std::string log;
    Recorder listener ("L", log);
    juce::Array<Recorder*, juce::CriticalSection> listeners;
    listeners.add (&listener);

    std::atomic<bool> entered { false }, ranUnderLock { false }, gained { true };
    listener.action = [&]
    {
        entered = true;
        gained = VUtility::VcallUnderMessageThreadLock ([&] { ranUnderLock = true; });
    };
    std::thread service ([&] { runPass (listeners); });
    spinUntil ([&] { return entered.load(); });

    VUtility::VremoveListener (listeners, &listener);
    service.join();
    EXPECT_FALSE (gained.load());
    EXPECT_FALSE (ranUnderLock.load());
    EXPECT_EQ (log, "L");

    // With no removal waiting, the lock is had again as soon as the message loop turns.
    std::thread later ([&] { gained = VUtility::VcallUnderMessageThreadLock ([&] { ranUnderLock = true; }); });
    ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([&] { return ranUnderLock.load(); }, 10000));
    later.join();
    EXPECT_TRUE (gained.load());
}
