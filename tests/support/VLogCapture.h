#pragma once

#include "core/VAppDataFolder.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"

#include <juce_core/juce_core.h>

/**
    Turns on logging to file (error level and above) into the test's fresh data
    folder and reads the lines back. Use inside a `VTempDataFolder` test.
*/
class VLogCapture
{
public:
    VLogCapture()
    {
        VAppDataFolder::VgetDataFolder().createDirectory();
        VSystemSettings::get().VsetLogToFile (true);
        VSystemSettings::get().VsetLogLevel (1);
        VUtility::VresetLogForTests();
    }

    /** The text of every line written so far (without timestamp and level). */
    juce::StringArray lines() const
    {
        juce::StringArray result;
        juce::StringArray raw;
        raw.addLines (VUtility::VgetLogFile().loadFileAsString());
        for (const auto& line : raw)
            if (line.isNotEmpty())
                result.add (line.fromFirstOccurrenceOf ("* ", false, false));
        return result;
    }

    /** How many lines contain the text. */
    int count (const juce::String& text) const
    {
        int n = 0;
        for (const auto& line : lines())
            if (line.contains (text))
                ++n;
        return n;
    }

    /** Forgets the lines written so far. */
    void clear() const { VUtility::VgetLogFile().deleteFile(); }
};
