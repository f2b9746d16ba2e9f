#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

/**
    The application settings: process-wide values loaded from and saved to
    "Settings.xml" in the data folder (attributes of `SYSTEM_SETTINGS`), plus values
    that live for one run only.

    Owned by the process; `get()` sets every setting to its default on first use.
    Settings are read and written on the message thread; the log flags are atomic
    because every thread logs. Tests call `VresetForTests()` between cases.
*/
class VSystemSettings
{
public:
    /** The settings of this process, defaults applied on first use. */
    static VSystemSettings& get();

    /** Throws the settings away and starts again from the defaults (tests only). */
    static void VresetForTests();

    /** Sets every setting to its default once per run (a flag guards it). */
    void VinitializeDefaults();

    //==============================================================================
    // Log
    bool VisLogToFile() const noexcept                      { return logToFile.load(); }
    void VsetLogToFile (bool on) noexcept                   { logToFile = on; }
    /** The configured level of this run (1 at start; 5 turns logging off). */
    int VgetLogLevel() const noexcept                       { return logLevel.load(); }
    void VsetLogLevel (int level) noexcept                  { logLevel = level; }

    //==============================================================================
    // Saved settings
    int language = 0;
    int region = 0;

private:
    VSystemSettings() = default;

    bool initialized = false;
    std::atomic<bool> logToFile { false };
    std::atomic<int> logLevel { 1 };

    JUCE_DECLARE_NON_COPYABLE (VSystemSettings)
};
