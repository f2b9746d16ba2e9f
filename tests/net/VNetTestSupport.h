#pragma once

#include "net/VNetworkClock.h"
#include "net/VNetworkTrace.h"
#include "support/VTestEnvironment.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>
#include <vector>

/**
    Helpers of the network tests: a clock moved by hand, a recorder of captured
    messages, and a fixture that turns the log on so tests can read its lines.
*/

/** A clock that only moves when told to; a pause moves it forward at once. */
class VManualClock : public VNetworkClock
{
public:
    explicit VManualClock (juce::int64 start = 1000) : now (start) {}

    juce::int64 VgetMilliseconds() override    { return now.load(); }
    void Vsleep (int milliseconds) override    { sleptMs += milliseconds; now += milliseconds; }

    void Vadvance (int milliseconds)           { now += milliseconds; }
    int VgetSleptMs() const                    { return sleptMs.load(); }

private:
    std::atomic<juce::int64> now;
    std::atomic<int> sleptMs { 0 };
};

/**
    A clock whose idle waits pass at once, for counting a thread's wake-ups over a
    stretch of time without spending it. A wait (`VpollUntil`) that finds a
    descriptor ready returns at once; one that none ends moves the clock to its
    deadline when that lies within the stretch (up to `VgetStretchEnd`). A wait
    without a deadline, or with one beyond the stretch, is held: it waits for real on
    its descriptors (a stop, bytes) until `VextendStretch` brings its deadline within.
    Every wait is counted, and so is every one that was held.
*/
class VStretchClock : public VNetworkClock
{
public:
    explicit VStretchClock (juce::int64 start = 1000) : now (start), stretchEnd (start) {}

    juce::int64 VgetMilliseconds() override    { return now.load(); }
    void Vsleep (int milliseconds) override    { now += milliseconds; }
    int VpollUntil (pollfd* descriptors, int count, juce::int64 deadline) override;

    /** The stretch now reaches `milliseconds` further. */
    void VextendStretch (int milliseconds)     { stretchEnd += milliseconds; }
    juce::int64 VgetStretchEnd() const         { return stretchEnd.load(); }

    int VgetWaitCount() const                  { return waits.load(); }
    /** Waits that came to be held (the thread is asleep in the last of them, unless
        something ended it since). */
    int VgetHeldCount() const                  { return held.load(); }
    /** The deadline of the latest wait (`never` for none). */
    juce::int64 VgetLastDeadline() const       { return lastDeadline.load(); }

private:
    std::atomic<juce::int64> now, stretchEnd;
    std::atomic<int> waits { 0 }, held { 0 };
    std::atomic<juce::int64> lastDeadline { 0 };
};

/** A clock whose pauses last until the test ends them (`released`): a thread that
    pauses on it stays held, and is counted, so a test sees whether a pause holds a
    worker. Its time moves only by hand (`now`) and by the pauses that ended. */
class VHeldPauseClock : public VNetworkClock
{
public:
    juce::int64 VgetMilliseconds() override     { return now.load(); }
    void Vsleep (int milliseconds) override
    {
        ++pausing;
        released.wait (-1);
        --pausing;
        now += milliseconds;
    }

    std::atomic<juce::int64> now { 1000 };
    std::atomic<int> pausing { 0 };
    juce::WaitableEvent released { true };
};

/** Switches the capture on and records every entry while it lives. */
class VTraceRecorder : public VNetworkTrace::Observer
{
public:
    struct Entry
    {
        juce::String address;
        int port;
        int kind;
        juce::MemoryBlock bytes;
    };

    VTraceRecorder();
    ~VTraceRecorder() override;

    void VmessageRecorded (const juce::String& address, int port, int kind, const juce::MemoryBlock& bytes) override;

    std::vector<Entry> VgetEntries() const;
    int VcountKind (int kind) const;

private:
    mutable juce::CriticalSection lock;
    std::vector<Entry> entries;
};

/** A fresh data folder with the log written at every level up to debug. */
class VNetworkTest : public VTempDataFolder
{
protected:
    void SetUp() override;

    /** The whole log so far. */
    juce::String VreadLog() const;
    /** How often a text occurs in the log. */
    int VcountInLog (const juce::String& text) const;
};

/** Polls a condition (every 5 ms) until it holds or the bound passes: `timeoutMs`
    raised to the floor every wait of the test support shares (support/VWaitBound.h). */
bool VwaitUntil (const std::function<bool()>& condition, int timeoutMs = 20000);

/** Bytes of a text, for sending. */
inline juce::MemoryBlock VbytesOf (const std::string& text)
{
    return juce::MemoryBlock (text.data(), text.size());
}

/** A listening TCP socket on 127.0.0.1 whose queue of connections is full and never
    taken: a connect to it waits until its time-out, as one to a device that does not
    answer does. */
struct VUnansweringListener
{
    explicit VUnansweringListener (const char* address = "127.0.0.1");
    ~VUnansweringListener();
    int listener = -1, filler = -1, port = 0;
    bool ok = false;
};

/** A port of 127.0.0.1 that is bound but does not listen: connects to it are refused
    at once. */
struct VRefusingPort
{
    VRefusingPort();
    ~VRefusingPort();
    int fd = -1, port = 0;
    bool ok = false;
};

/** Listening TCP sockets on free ports of one loopback address whose connections are
    made (the system takes them into each queue) but never taken or answered, as a unit
    whose control service hung does. */
struct VSilentListeners
{
    VSilentListeners (int count, const char* address = "127.0.0.3");
    ~VSilentListeners();
    std::vector<int> fds, ports;
    bool ok = false;
};

/** Threads of this process whose name (as the system keeps it, 15 characters at
    most) begins with the text. */
int VcountThreadsNamed (const juce::String& prefix);
