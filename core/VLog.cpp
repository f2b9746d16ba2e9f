#include "core/VLog.h"

#include "core/VLogRunSlot.h"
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

/** This run's slot among the instances logging in the data folder (under logLock). */
VLogRunSlot& runSlot()
{
    static VLogRunSlot slot;
    return slot;
}

/** The slot's file in the folder, or the first instance's name when no slot is held
    there yet (the name the run's first line will most likely take). */
juce::File logFileIn (const juce::File& folder)
{
    const auto& slot = runSlot();
    const int number = slot.VgetSlot() > 0 && slot.VgetFolder() == folder ? slot.VgetSlot() : 1;
    return folder.getChildFile (VLogRunSlot::VlogFileName (number));
}

juce::File previousLogFileIn (const juce::File& folder)
{
    return folder.getChildFile (logFileIn (folder).getFileName() + ".1");
}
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
    const auto folder = VSystemSettings::get().VgetApplicationDataFolder();
    const juce::ScopedLock sl (logLock());
    return logFileIn (folder);
}

juce::File VgetPreviousLogFile()
{
    const auto folder = VSystemSettings::get().VgetApplicationDataFolder();
    const juce::ScopedLock sl (logLock());
    return previousLogFileIn (folder);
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
    const auto folder = settings.VgetApplicationDataFolder();
    const juce::ScopedLock sl (logLock());
    // The run's first line in a folder takes this instance's slot there: another
    // instance running beside it keeps its own file, and its lines.
    if (! firstLineWritten || runSlot().VgetFolder() != folder)
    {
        if (! folder.isDirectory())
            return;
        firstLineWritten = true;
        if (runSlot().Vacquire (folder) == 0)
            return;
        logFileIn (folder).deleteFile();
        previousLogFileIn (folder).deleteFile();
    }
    if (runSlot().VgetSlot() == 0)
        return;
    auto file = logFileIn (folder);
    const auto previous = previousLogFileIn (folder);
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
                                         previous.getFullPathName().toRawUTF8()) == 0;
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
    runSlot().Vrelease();
}
} // namespace VUtility
