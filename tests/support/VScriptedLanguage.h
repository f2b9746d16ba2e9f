#pragma once

#include "texts/VTextTables.h"

/**
    Runs the text tables in a Chinese language for as long as it lives, with every
    entry of that language standing in as a text of its own ("简体 caption 12",
    "繁體 message 40"), whatever the tables hold yet: a text that reaches a file or a
    unit in place of its English entry shows at once. English stays as stored.
*/
struct VScriptedLanguage
{
    explicit VScriptedLanguage (int language)
    {
        VUtility::VsetTextOverlay (&entry);
        VUtility::VsetTextLanguage (language);
    }

    ~VScriptedLanguage()
    {
        VUtility::VsetTextLanguage (0);
        VUtility::VsetTextOverlay (nullptr);
    }

    static juce::String entry (const char* table, int number, int language)
    {
        const char* prefix = language == 1 ? "\xe7\xae\x80\xe4\xbd\x93 " : language == 2 ? "\xe7\xb9\x81\xe9\xab\x94 " : "";
        return juce::String::fromUTF8 (prefix) + table + " " + juce::String (number);
    }

    JUCE_DECLARE_NON_COPYABLE (VScriptedLanguage)
};
