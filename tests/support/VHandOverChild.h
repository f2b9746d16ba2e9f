#pragma once

#include "support/VChildProcess.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/**
    The current test run again in a child process of this binary, for what only a
    process's end can show (a signal, a lost display): the child is started on a thread
    of its own and tells the test when it is ready through a file named by an
    environment variable (`VhandOver`), with its process ID and the lines it gives. The
    test then acts on it and waits for its end as an event; one that does not end within
    the wait bound (`VWaitBound`) is killed, and the wait says so. Test thread only.
*/
class VHandOverChild
{
public:
    /** Starts the child: this test again, with `environment` and `variable`=the
        hand-over file added, run within `bound` (the whole group killed after it). */
    VHandOverChild (const char* variable, std::vector<std::string> environment, std::chrono::milliseconds bound);
    /** Kills a child still running and waits for its thread. */
    ~VHandOverChild();

    /** Waits until the child handed over or ended first; the lines it gave (empty
        when it never handed over). */
    juce::StringArray VwaitUntilReady();

    /** Sends `signalNumber` to the child that handed over; false when it did not. */
    bool Vsignal (int signalNumber);

    /** Waits for the child's end; true when it ended by itself. A child still running
        after the wait bound is killed. */
    bool VwaitForEnd();

    /** What the child gave: its status and outputs (after `VwaitForEnd`). */
    const VChildProcessResult& Vresult() const noexcept { return result; }

    /** In the child: the hand-over file named by `variable`, or none when this process
        is not the child. */
    static juce::File VgetHandOverFile (const char* variable);

    /** In the child: tells the test it is ready, with `lines`. */
    static bool VhandOver (const juce::File& handOver, const juce::StringArray& lines);

private:
    bool vhasEnded();

    juce::File folder;
    juce::File handOver;
    int childId = 0;
    VChildProcessResult result;
    std::mutex endLock;
    std::condition_variable endChanged;
    bool childEnded = false;
    std::thread child;
};
