#pragma once

#include <juce_core/juce_core.h>

namespace VUtility
{
/** Starts a loader's thread when it is not running. A thread that found no job and
    is just returning (`ending`, read and written under `lock`) is waited for first and
    started again, so a job set at that moment is not left behind. The thread must
    hold no lock and call nobody once it has set `ending`. */
inline void VstartLoaderThread (juce::Thread& thread, const juce::CriticalSection& lock, bool& ending)
{
    bool wasEnding;
    {
        const juce::ScopedLock sl (lock);
        wasEnding = ending;
    }
    if (wasEnding)
        thread.waitForThreadToExit (-1);

    {
        const juce::ScopedLock sl (lock);
        ending = false;
    }
    thread.startThread();
}
} // namespace VUtility
