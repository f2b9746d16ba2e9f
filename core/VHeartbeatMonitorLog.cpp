/*
 * Keeps a text log of device status that can be started and stopped while other threads report to
 * it. Start, stop and status calls share one file and one running flag; the file is used only
 * under the lock, while the flag can also be read without it.
 */
#include "core/VHeartbeatMonitorLog.h"

#include "core/VLog.h"
#include "core/VTimeUtil.h"

#include <atomic>

namespace
{
juce::CriticalSection& monitorLock()
{
    static juce::CriticalSection lock;
    return lock;
}

std::atomic<bool> running { false };
juce::File monitorFile;

void writeLine (const juce::String& text)
{
    if (monitorFile == juce::File())
        return;
    const auto line = VUtility::VgetTimestampString() + text + "\r\n";
    // The stream opens at the end of an existing file, so each line is appended.
    juce::FileOutputStream out (monitorFile);
    if (out.openedOk())
        out.write (line.toRawUTF8(), line.getNumBytesAsUTF8());
}
} // namespace

namespace VUtility
{
bool VstartHeartbeatMonitorLog (const juce::File& file)
{
    const juce::ScopedLock sl (monitorLock());
    running = false;
    monitorFile = juce::File();
    file.deleteFile();
    if (! file.create().wasOk())
    {
        VlogMessageString (1, "VUtility::VstartHeartbeatMonitorLog: Cannot create file " + file.getFullPathName());
        return false;
    }
    monitorFile = file;
    writeLine (" Starting heartbeat monitor");
    running = true;
    return true;
}

void VstopHeartbeatMonitorLog()
{
    const juce::ScopedLock sl (monitorLock());
    // The line must go out before the file is cleared, as writeLine does nothing without one.
    if (running)
        writeLine (" Stopping heartbeat monitor");
    running = false;
    monitorFile = juce::File();
}

bool VisHeartbeatMonitorRunning()
{
    return running.load();
}

void VlogDeviceHeartbeatStatus (int kind, const juce::String& deviceName, const juce::String& macText, const juce::String& ipText)
{
    if (! running)
        return;
    static const char* const words[] = { " ONLINE  ", " OFFLINE ", " MISSED  " };
    if (kind < 0 || kind > 2)
        return;
    const juce::ScopedLock sl (monitorLock());
    // Tested again because a stop may have come between the first test and taking the lock.
    if (running)
        writeLine (juce::String (words[kind]) + deviceName + "  " + macText + "  " + ipText);
}
} // namespace VUtility
