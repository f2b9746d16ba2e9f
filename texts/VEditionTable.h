#pragma once

#include <juce_core/juce_core.h>

/**
    The edition table: per edition index (0..7; 7 in this build) the brand and
    title texts, the logo, the offered regions and languages, the edition token
    that a definition's `OEM` names, and the download and help locations. Editions
    1 to 6 are other brands' editions; this build fills only the maker's own (0)
    and the regional one (7). Read from any thread; the index is set once at start-up.
*/
struct VEditionTable
{
    static constexpr int numEditions = 8;
    static constexpr int numRegions = 8;
    static constexpr int numLanguages = 7;

    /** The rows of an edition's title table (`VUtility::VgetEditionText`). */
    enum TextRow
    {
        applicationTitle = 0,
        noticeLine,             // shown under the title in the about box; begins with two line breaks
        systemUpdateTitle,      // the device-management sub-menu of main-board updates
        secondLineRecoveryTitle,
        numTextRows
    };

    const char* brandName;
    const char* logoName;
    const char* texts[numTextRows];
    const char* token;                      // empty: the edition filter is off
    bool regionAllowed[numRegions];
    bool languageAllowed[numLanguages];
    const char* serverHost;                 // scheme and host of the download server
    const char* versionFilePath;
    const char* helpArchivePath[numLanguages];
    const char* helpFileName[numLanguages];             // first product line, below the data folder
    const char* secondLineHelpFileName[numLanguages];   // second product line

    /** The entry of an edition index (edition 0 for an index out of range). */
    static const VEditionTable& VgetEntry (int edition);
};

namespace VUtility
{
    /** The edition of this run (7 unless set otherwise). */
    int VgetEdition();
    void VsetEdition (int edition);

    /** The current edition's entry. */
    const VEditionTable& VgetEditionEntry();

    /** The brand word of the current edition. */
    juce::String VgetEditionName();
    juce::String VgetEditionLogoName();
    juce::String VgetEditionText (int row);
    juce::String VgetEditionToken();

    bool VisRegionAllowed (int region);
    bool VisLanguageAllowed (int language);

    /** "All", "Europe", "North_America", "South_America", "Africa", "Asia_Pacific",
        "Razoz", "Others"; empty beyond. */
    juce::String VgetRegionName (int region);
    /** "English", "Simplify Chinese", "Traditional Chinese", "German", "Italian",
        "French", "Spanish"; empty beyond. */
    juce::String VgetLanguageName (int language);

    juce::String VgetDownloadServer();
    juce::String VgetVersionFilePath();
    juce::String VgetHelpArchivePath (int language);
    juce::String VgetHelpFileName (int language, bool secondProductLine = false);

    inline constexpr const char* firmwareListPath = "/divizuve/Software/FirmwareVersion.xml";
    inline constexpr const char* designListPath = "/divizuve/Software/DSPTemplateList.xml";
    inline constexpr const char* luaDriverListPath = "/divizuve/Software/LuaOfficalDriver.xml";

    /** The display text of a sampling-rate index: "48KHz", "96KHz", "192KHz"; empty beyond. */
    juce::String VgetSamplingRateText (int index);

    /** The release notes of the application. */
    juce::String VgetReleaseNotes();
}
