#pragma once

#include "core/VAppDataFolder.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"

#include <juce_core/juce_core.h>

/**
    Turns file logging on (level 4) in the test's fresh data folder and reads back
    the message texts written since, one entry per line without timestamp and level.
    Use inside a `VTempDataFolder` test.
*/
class VLogCapture
{
public:
    VLogCapture()
    {
        VAppDataFolder::VgetDataFolder().createDirectory();
        VSystemSettings::get().VsetLogToFile (true);
        VSystemSettings::get().VsetLogLevel (4);
        VUtility::VresetLogForTests();
        VUtility::VgetLogFile().deleteFile();
    }

    /** The texts logged so far, oldest first. */
    juce::StringArray VgetMessages() const
    {
        juce::StringArray lines, texts;
        lines.addLines (VUtility::VgetLogFile().loadFileAsString());
        for (const auto& line : lines)
            if (line.isNotEmpty())
                texts.add (line.fromFirstOccurrenceOf ("* ", false, false));
        return texts;
    }

    /** Forgets what was logged so far. */
    void Vclear() { VUtility::VgetLogFile().deleteFile(); }
};
