/*
 * Keeps the constant data in which the editions of the application differ and answers questions
 * about the edition in force. An edition query loads one atomic index, gets the matching row
 * through VgetEntry() and returns one field of it. VsetEdition() changes the row that later
 * queries use, while strings already handed out stay as they were. A region, language, text row or
 * sampling-rate index out of range gives an empty text or false.
 */
#include "texts/VEditionTable.h"

#include "texts/VVersion.h"

#include <atomic>

namespace
{
// Has one x for each of the 7 languages. With fewer, the last array elements would silently become
// null pointers, so a new language needs another x.
#define PELORA_ALL_LANGUAGES(x) { x, x, x, x, x, x, x }
#define PELORA_NO_TEXT { "", "", "", "" }

// The position of a row is its edition index, and the values in a row follow the field order of
// VEditionTable. Empty braces in place of the region and language flags set them all to false, so
// editions 1 to 6 offer none. Row 7 allows only region 6 and languages 0 to 2.
const VEditionTable editions[VEditionTable::numEditions] = {
    // 0: the maker's own edition
    { "Marwen", "LogoWhiteOnBlack_png",
      { "Pelora Divizuve", "\n\nCopyright Marwen. All rights reserved.", "Marwen System (BIOS) Update", "Boreline / Tarn / Veltra" },
      "",
      { true, true, true, true, true, true, true, true },
      { true, true, true, true, true, true, true },
      "https://download.divizuve.example",
      "/divizuve/Software/PeloraDivizuveVersion.xml",
      PELORA_ALL_LANGUAGES ("/divizuve/PeloraDivizuveHelp/MarwenHelp.zip"),
      PELORA_ALL_LANGUAGES ("MarwenHelp/MarwenHelp.pdf"),
      PELORA_ALL_LANGUAGES ("MarwenHelp/MarwenHelp.pdf") },
    // 1 to 6: other brands' editions, not part of this build
    { "", "", PELORA_NO_TEXT, "", {}, {}, "", "", PELORA_ALL_LANGUAGES (""), PELORA_ALL_LANGUAGES (""), PELORA_ALL_LANGUAGES ("") },
    { "", "", PELORA_NO_TEXT, "", {}, {}, "", "", PELORA_ALL_LANGUAGES (""), PELORA_ALL_LANGUAGES (""), PELORA_ALL_LANGUAGES ("") },
    { "", "", PELORA_NO_TEXT, "", {}, {}, "", "", PELORA_ALL_LANGUAGES (""), PELORA_ALL_LANGUAGES (""), PELORA_ALL_LANGUAGES ("") },
    { "", "", PELORA_NO_TEXT, "", {}, {}, "", "", PELORA_ALL_LANGUAGES (""), PELORA_ALL_LANGUAGES (""), PELORA_ALL_LANGUAGES ("") },
    { "", "", PELORA_NO_TEXT, "", {}, {}, "", "", PELORA_ALL_LANGUAGES (""), PELORA_ALL_LANGUAGES (""), PELORA_ALL_LANGUAGES ("") },
    { "", "", PELORA_NO_TEXT, "", {}, {}, "", "", PELORA_ALL_LANGUAGES (""), PELORA_ALL_LANGUAGES (""), PELORA_ALL_LANGUAGES ("") },
    // 7: the regional edition of this build
    { "Marwen", "LogoWhiteOnBlack_png",
      { "Pelora Divizuve (Razoz)", "\n\nCopyright Marwen. All rights reserved.", "Marwen System (BIOS) Update", "Boreline / Tarn / Veltra" },
      "",
      { false, false, false, false, false, false, true, false },
      { true, true, true, false, false, false, false },
      "https://download.divizuve.example",
      "/divizuve/Software/PeloraDivizuveRazozVersion.xml",
      PELORA_ALL_LANGUAGES ("/divizuve/PeloraDivizuveHelp/MarwenHelp.zip"),
      PELORA_ALL_LANGUAGES ("MarwenHelp/MarwenHelp.pdf"),
      PELORA_ALL_LANGUAGES ("MarwenHelp/MarwenHelp.pdf") },
};

#undef PELORA_ALL_LANGUAGES
#undef PELORA_NO_TEXT

// Each query loads this separately, so several queries are sure to describe one edition only while
// nobody calls VsetEdition() between them.
std::atomic<int> currentEdition { VVersion::editionIndex };
} // namespace

const VEditionTable& VEditionTable::VgetEntry (int edition)
{
    // Guards direct callers, who do not pass through VsetEdition(): -1 and 8 both give row 0. The
    // row is static, so the reference outlives a change of edition.
    return editions[edition >= 0 && edition < numEditions ? edition : 0];
}

namespace VUtility
{
int VgetEdition()                           { return currentEdition.load(); }
// Stores the corrected index, so after VsetEdition (8) VgetEdition() returns 0, not 8.
void VsetEdition (int edition)              { currentEdition = edition >= 0 && edition < VEditionTable::numEditions ? edition : 0; }
const VEditionTable& VgetEditionEntry()     { return VEditionTable::VgetEntry (VgetEdition()); }
juce::String VgetEditionName()              { return VgetEditionEntry().brandName; }
juce::String VgetEditionLogoName()          { return VgetEditionEntry().logoName; }
juce::String VgetEditionToken()             { return VgetEditionEntry().token; }

juce::String VgetEditionText (int row)
{
    return row >= 0 && row < VEditionTable::numTextRows ? juce::String (VgetEditionEntry().texts[row]) : juce::String();
}

bool VisRegionAllowed (int region)
{
    return region >= 0 && region < VEditionTable::numRegions && VgetEditionEntry().regionAllowed[region];
}

bool VisLanguageAllowed (int language)
{
    return language >= 0 && language < VEditionTable::numLanguages && VgetEditionEntry().languageAllowed[language];
}

juce::String VgetRegionName (int region)
{
    // Must keep the order of the regionAllowed flags: name 6 belongs to flag 6.
    static const char* const names[] = { "All", "Europe", "North_America", "South_America", "Africa", "Asia_Pacific", "Razoz", "Others" };
    return region >= 0 && region < VEditionTable::numRegions ? names[region] : "";
}

juce::String VgetLanguageName (int language)
{
    static const char* const names[] = { "English", "Simplify Chinese", "Traditional Chinese", "German", "Italian", "French", "Spanish" };
    return language >= 0 && language < VEditionTable::numLanguages ? names[language] : "";
}

juce::String VgetDownloadServer()           { return VgetEditionEntry().serverHost; }
juce::String VgetVersionFilePath()          { return VgetEditionEntry().versionFilePath; }

juce::String VgetHelpArchivePath (int language)
{
    return language >= 0 && language < VEditionTable::numLanguages ? juce::String (VgetEditionEntry().helpArchivePath[language]) : juce::String();
}

juce::String VgetHelpFileName (int language, bool secondProductLine)
{
    if (language < 0 || language >= VEditionTable::numLanguages)
        return {};
    const auto& e = VgetEditionEntry();
    return secondProductLine ? e.secondLineHelpFileName[language] : e.helpFileName[language];
}

juce::String VgetSamplingRateText (int index)
{
    // The 3 in the test below is the length of this array; change both together.
    static const char* const texts[] = { "48KHz", "96KHz", "192KHz" };
    return index >= 0 && index < 3 ? texts[index] : "";
}

juce::String VgetReleaseNotes()
{
    return juce::String ("Pelora Divizuve ") + VVersion::applicationVersion + "\n\n"
         "- Settings, logs and downloaded lists are kept in the per-user configuration folder.\n"
         "- Firmware images and downloaded archives are checked before use.\n";
}
} // namespace VUtility
