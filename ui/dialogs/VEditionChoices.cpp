#include "ui/dialogs/VEditionChoices.h"

// Interim: the edition table of this build (edition 7), until the shared edition
// table provides the allow flags and names.
namespace
{
const char* const regionNames[] = { "All", "Europe", "North_America", "South_America",
                                    "Africa", "Asia_Pacific", "Razoz", "Others" };
const char* const languageNames[] = { "English", "Simplify Chinese", "Traditional Chinese",
                                      "German", "Italian", "French", "Spanish" };
} // namespace

bool VEditionChoices::VisRegionOffered (int regionIndex)       { return regionIndex == 6; }
bool VEditionChoices::VisLanguageOffered (int languageIndex)   { return languageIndex >= 0 && languageIndex <= 2; }

juce::String VEditionChoices::VgetRegionName (int regionIndex)
{
    return juce::isPositiveAndBelow (regionIndex, 8) ? juce::String (regionNames[regionIndex]) : juce::String();
}

juce::String VEditionChoices::VgetLanguageName (int languageIndex)
{
    return juce::isPositiveAndBelow (languageIndex, 7) ? juce::String (languageNames[languageIndex]) : juce::String();
}
