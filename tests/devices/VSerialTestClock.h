#pragma once

#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/boreline/VMarwenSerialExchange.h"
#include "net/VNetworkClock.h"

#include <chrono>
#include <thread>

/**
    Runs the serial procedures' 20 ms cycles in a fraction of the real time and every
    longer pause at once. Notes each pause with the status text and progress it
    found, and the status texts the run went through (each change once).
*/
class VSerialTestClock : public VNetworkClock
{
public:
    explicit VSerialTestClock (VBorelineDeviceProxy& p, std::chrono::microseconds perCycle = std::chrono::microseconds (250))
        : proxy (p), cycleRealTime (perCycle)
    {
    }

    juce::int64 VgetMilliseconds() override { return now.load(); }

    void Vsleep (int milliseconds) override
    {
        now += milliseconds;
        const auto status = proxy.VgetUSBStatusText();
        const juce::ScopedLock sl (lock);
        if (statusHistory.isEmpty() || statusHistory[statusHistory.size() - 1] != status)
            statusHistory.add (status);
        if (milliseconds <= VMarwenSerialExchange::cycleMs)
        {
            // A run that waits for the peer gets more real time per cycle, so
            // that the peer's answer comes well within the step's limit.
            const auto progress = proxy.VgetUSBProgress();
            quietCycles = (status == lastStatus && progress == lastProgress) ? quietCycles + 1 : 0;
            lastStatus = status;
            lastProgress = progress;
            const juce::ScopedUnlock su (lock);
            std::this_thread::sleep_for (quietCycles > 20 ? std::chrono::microseconds (2000) : cycleRealTime);
            return;
        }
        pauses.add (milliseconds);
        statusAtPause.add (status);
        progressAtPause.add (proxy.VgetUSBProgress());
    }

    void clear()
    {
        const juce::ScopedLock sl (lock);
        now = 0;
        pauses.clear();
        statusAtPause.clear();
        progressAtPause.clear();
        statusHistory.clear();
        quietCycles = 0;
    }

    VBorelineDeviceProxy& proxy;
    std::chrono::microseconds cycleRealTime;
    std::atomic<juce::int64> now { 0 };
    juce::CriticalSection lock;
    juce::Array<int> pauses;
    juce::StringArray statusAtPause;
    juce::Array<double> progressAtPause;
    juce::StringArray statusHistory;

private:
    juce::String lastStatus;
    double lastProgress = -1.0;
    int quietCycles = 0;
};
