#pragma once

#include <juce_core/juce_core.h>

/**
    The regions and languages that the running edition offers in the first-run
    questions, with their names.
*/
namespace VEditionChoices
{
    bool VisRegionOffered (int regionIndex);
    juce::String VgetRegionName (int regionIndex);
    bool VisLanguageOffered (int languageIndex);
    juce::String VgetLanguageName (int languageIndex);
}
