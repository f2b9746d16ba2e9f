#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/**
    The thread of a service whose work arrives on other threads (servers, connections,
    requests): it only idles, in steps, until the service stops it.

    The stop flag is cleared when the loop is started, not when it begins to run, so a
    stop asked before the thread gets going is not lost. The loop touches nothing but
    this base, so the base ends and joins it on destruction.
*/
class VIdleServiceThread : public juce::Thread
{
public:
    ~VIdleServiceThread() override
    {
        vstopIdling();
        stopThread (10000);
    }

    /** The idle loop: waits in steps of the service's step until stopped. */
    void run() override
    {
        while (! stopRequested.load() && ! threadShouldExit())
            wait (stepMs);
    }

protected:
    VIdleServiceThread (const juce::String& threadName, int idleStepMs)
        : juce::Thread (threadName)
        , stepMs (idleStepMs)
    {
    }

    /** Clears the stop flag and starts the idle loop. */
    void vstartIdling()
    {
        stopRequested = false;
        startThread();
    }

    /** Ends the idle loop (within one step). */
    void vstopIdling()
    {
        stopRequested = true;
        notify();
    }

private:
    std::atomic<bool> stopRequested { false };
    const int stepMs;
};
