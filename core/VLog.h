#pragma once

#include <juce_core/juce_core.h>

/**
    The application log "MarwenSystem.log" in the data folder.

    A line is written when logging to file is on, the configured level is not 5 (off)
    and the message level is not above the configured level. Levels: 0 none,
    1 error, 2 warning, 3 info, 4 debug, 5 tuning. The file is deleted and created
    anew at the first line of a run and opened and closed for every line. A file that
    a line would take past `maxLogFileBytes` becomes "MarwenSystem.log.1" (replacing
    the one before) and the line starts a new file, so a run's log never holds more
    than twice that on disk. Safe from any thread.

    Each running instance keeps a file of its own: the first line of a run takes the
    first free run lock of the folder (`VLogRunSlot`), so the first instance writes
    "MarwenSystem.log", a second one started while it runs "MarwenSystem-2.log" (moved
    aside as "MarwenSystem-2.log.1"), and so on; each file follows the rules above.
*/
namespace VUtility
{
    void VlogMessage (int level, const char* text);
    void VlogMessageString (int level, const juce::String& text);

    /** The seven-character level name of 0..5 ("ERROR  " for 1); "UNKNOWN" beyond. */
    const char* VgetLogLevelName (int level);

    /** The whole line for a message, timestamp to CR LF, as written to the file. */
    juce::String VformatLogLine (const juce::Time& time, int level, const juce::String& text);

    /** The log file of this run ("MarwenSystem.log" until the run's first line has
        taken its slot). */
    juce::File VgetLogFile();
    /** The file the log moved to when it last reached its limit. */
    juce::File VgetPreviousLogFile();

    /** The most bytes the log file grows to before it is moved aside. */
    inline constexpr juce::int64 maxLogFileBytes = 8 * 1024 * 1024;
    /** Sets that limit (tests; 0 puts `maxLogFileBytes` back). */
    void VsetLogFileLimit (juce::int64 bytes);

    /** Forgets that this run has written its first line (tests only). */
    void VresetLogForTests();
}
