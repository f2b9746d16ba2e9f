#pragma once

#include "core/VAppDataFolder.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"

#include <juce_core/juce_core.h>

/**
    Turns file logging on (level 4) in the test's fresh data folder and reads back
    the error lines (level 1) written since, as texts without timestamp and level.
    Use inside a `VTempDataFolder` test.
*/
class VModelLogCapture
{
public:
    VModelLogCapture()
    {
        VAppDataFolder::VgetDataFolder().createDirectory();
        VSystemSettings::get().VsetLogToFile (true);
        VSystemSettings::get().VsetLogLevel (4);
        VUtility::VresetLogForTests();
        VUtility::VgetLogFile().deleteFile();
    }

    ~VModelLogCapture() { VSystemSettings::get().VsetLogToFile (false); }

    /** The error texts logged so far, oldest first. */
    juce::StringArray VgetErrors() const
    {
        juce::StringArray lines, texts;
        lines.addLines (VUtility::VgetLogFile().loadFileAsString());
        for (const auto& line : lines)
            if (line.contains ("*ERROR  * "))
                texts.add (line.fromFirstOccurrenceOf ("*ERROR  * ", false, false));
        return texts;
    }

    /** Forgets what was logged so far. */
    void Vclear() { VUtility::VgetLogFile().deleteFile(); }
};
