#pragma once

#include <juce_core/juce_core.h>

/**
    The application log "MarwenSystem.log" in the data folder.

    A line is written when logging to file is on, the configured level is not 5 (off)
    and the message level is not above the configured level. Levels: 0 none,
    1 error, 2 warning, 3 info, 4 debug, 5 tuning. The file is deleted and created
    anew at the first line of a run and opened and closed for every line. Safe from
    any thread.
*/
namespace VUtility
{
    void VlogMessage (int level, const char* text);
    void VlogMessageString (int level, const juce::String& text);

    /** The seven-character level name of 0..5 ("ERROR  " for 1); "UNKNOWN" beyond. */
    const char* VgetLogLevelName (int level);

    /** The whole line for a message, timestamp to CR LF, as written to the file. */
    juce::String VformatLogLine (const juce::Time& time, int level, const juce::String& text);

    /** The log file of this run. */
    juce::File VgetLogFile();

    /** Forgets that this run has written its first line (tests only). */
    void VresetLogForTests();
}
