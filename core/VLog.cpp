#include "core/VLog.h"

#include "core/VSystemSettings.h"

namespace
{
juce::CriticalSection& logLock()
{
    static juce::CriticalSection lock;
    return lock;
}

bool firstLineWritten = false;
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
    }
    if (! file.getParentDirectory().isDirectory())
        return;
    juce::FileOutputStream out (file);
    if (out.openedOk())
        out.write (line.toRawUTF8(), line.getNumBytesAsUTF8());
}

void VlogMessage (int level, const char* text)
{
    VlogMessageString (level, juce::String::fromUTF8 (text != nullptr ? text : ""));
}

void VresetLogForTests()
{
    const juce::ScopedLock sl (logLock());
    firstLineWritten = false;
}
} // namespace VUtility
