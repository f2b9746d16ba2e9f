#pragma once

#include <juce_core/juce_core.h>

/**
    The last version report the application keeps: what the version checker said
    about the newest software (its version, the URL of its install archive and the
    release note). The shell fills it when the checker reports; the new-software
    dialog reads it when it is filled. One process-wide report, safe from any thread.
*/
class VVersionReport
{
public:
    struct Values
    {
        juce::String softwareVersion;   // CONSOLE_SOFTWARE_VERSION
        juce::String softwareUrl;       // WIN_SOFTWARE_URL
        juce::String releaseNote;
    };

    static Values Vget();
    static void Vset (const Values& values);
    /** Forgets the report (tests). */
    static void Vclear();
};
