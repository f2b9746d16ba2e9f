#include "core/VLog.h"

#include "core/VSystemSettings.h"

#include <cstdio>

namespace
{
juce::CriticalSection& logLock()
{
    static juce::CriticalSection lock;
    return lock;
}

bool firstLineWritten = false;
juce::int64 logFileLimit = VUtility::maxLogFileBytes;
} // namespace

namespace VUtility
{
const char* VgetLogLevelName (int level)
{
    static const char* const names[] = { "NONE   ", "ERROR  ", "WARNING", "INFO   ", "DEBUG  ", "TUNING " };
    return level >= 0 && level <= 5 ? names[level] : "UNKNOWN";
}

juce::String VformatLogLine (const juce::Time& time, int level, const juce::String& text)
{
    char stamp[64];
    std::snprintf (stamp, sizeof (stamp), "%4d-%02d-%02d %02d:%02d:%02d.%03d",
                   time.getYear(), time.getMonth() + 1, time.getDayOfMonth(),
                   time.getHours(), time.getMinutes(), time.getSeconds(), time.getMilliseconds());
    return juce::String (stamp) + " *" + VgetLogLevelName (level) + "* " + text + "\r\n";
}

juce::File VgetLogFile()
{
    return VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("MarwenSystem.log");
}

juce::File VgetPreviousLogFile()
{
    return VSystemSettings::get().VgetApplicationDataFolder().getChildFile ("MarwenSystem.log.1");
}

void VsetLogFileLimit (juce::int64 bytes)
{
    const juce::ScopedLock sl (logLock());
    logFileLimit = bytes > 0 ? bytes : maxLogFileBytes;
}

void VlogMessageString (int level, const juce::String& text)
{
    auto& settings = VSystemSettings::get();
    const int configured = settings.VgetLogLevel();
    if (! settings.VisLogToFile() || configured == 5 || level > configured)
        return;

    const auto line = VformatLogLine (juce::Time::getCurrentTime(), level, text);
    const juce::ScopedLock sl (logLock());
    auto file = VgetLogFile();
    if (! firstLineWritten)
    {
        firstLineWritten = true;
        file.deleteFile();
        VgetPreviousLogFile().deleteFile();
    }
    if (! file.getParentDirectory().isDirectory())
        return;
    const auto lineBytes = (juce::int64) line.getNumBytesAsUTF8();
    {
        juce::FileOutputStream out (file);
        if (! out.openedOk())
            return;
        // An empty file takes the line whatever its length, so that no line is lost.
        if (out.getPosition() == 0 || out.getPosition() + lineBytes <= logFileLimit)
        {
            out.write (line.toRawUTF8(), (size_t) lineBytes);
            return;
        }
    }
    // A long run (or a device that keeps failing) cannot fill the disk: the full file
    // moves aside, replacing the one before, and the line starts a new one.
    // Where the file cannot move aside (the name taken by a folder, no right to rename
    // in the folder), the older lines go instead, so that the limit still holds.
    const bool movedAside = std::rename (file.getFullPathName().toRawUTF8(),
                                         VgetPreviousLogFile().getFullPathName().toRawUTF8()) == 0;
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return;
    if (! movedAside)
    {
        out.setPosition (0);
        out.truncate();
    }
    out.write (line.toRawUTF8(), (size_t) lineBytes);
}

void VlogMessage (int level, const char* text)
{
    VlogMessageString (level, juce::String::fromUTF8 (text != nullptr ? text : ""));
}

void VresetLogForTests()
{
    const juce::ScopedLock sl (logLock());
    firstLineWritten = false;
    logFileLimit = maxLogFileBytes;
}
} // namespace VUtility
