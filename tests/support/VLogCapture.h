#pragma once

#include "core/VAppDataFolder.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"

#include <juce_core/juce_core.h>

/**
    Turns on logging to file (up to the given level, errors by default) into the
    test's fresh data folder, starting from an empty log, and reads the lines back;
    logging to file goes off again when the capture ends. Use inside a
    `VTempDataFolder` test.
*/
class VLogCapture
{
public:
    explicit VLogCapture (int level = 1)
    {
        VAppDataFolder::VgetDataFolder().createDirectory();
        VSystemSettings::get().VsetLogToFile (true);
        VSystemSettings::get().VsetLogLevel (level);
        VUtility::VresetLogForTests();
        VUtility::VgetLogFile().deleteFile();
    }

    ~VLogCapture() { VSystemSettings::get().VsetLogToFile (false); }

    /** The whole log file as written so far, timestamps and levels included. */
    juce::String text() const { return VUtility::VgetLogFile().loadFileAsString(); }

    /** The text of every line written so far (without timestamp and level). */
    juce::StringArray lines() const
    {
        juce::StringArray result;
        for (const auto& line : juce::StringArray::fromLines (text()))
            if (line.isNotEmpty())
                result.add (line.fromFirstOccurrenceOf ("* ", false, false));
        return result;
    }

    /** The texts of the error lines written so far, oldest first. */
    juce::StringArray errors() const
    {
        juce::StringArray result;
        for (const auto& line : juce::StringArray::fromLines (text()))
            if (line.contains (errorMark))
                result.add (line.fromFirstOccurrenceOf (errorMark, false, false));
        return result;
    }

    /** True when the text occurs anywhere in the log. */
    bool contains (const juce::String& s) const { return text().contains (s); }

    /** How many lines contain the text. */
    int count (const juce::String& s) const
    {
        int n = 0;
        for (const auto& line : lines())
            if (line.contains (s))
                ++n;
        return n;
    }

    bool hasErrorLine() const { return text().contains ("*ERROR  *"); }

    /** Forgets the lines written so far. */
    void clear() const { VUtility::VgetLogFile().deleteFile(); }

private:
    static constexpr const char* errorMark = "*ERROR  * ";
};
