#pragma once

#include <juce_core/juce_core.h>

/**
    The localised texts: captions (1000), messages (502) and tooltips (238), each in
    seven languages (0 English, 1 Simplified Chinese, 2 Traditional Chinese, 3 German,
    4 Italian, 5 French, 6 Spanish). Every table has its own current language. An
    empty entry falls back to English; a number beyond the table gives
    "*** Unknown ***" (caption) or "*** Unknown Message ***" (message, tooltip).
*/
namespace VUtility
{
    inline constexpr int numLanguages = 7;
    inline constexpr int numCaptions = 1000;
    inline constexpr int numMessages = 503;
    inline constexpr int numTooltips = 238;

    juce::String VgetCaptionText (int number);
    juce::String VgetMessageText (int number);
    juce::String VgetTooltipText (int number);

    /** The English entry, whatever the language: for every use that is not read by a
        person (a name written into a file or sent to a unit, a text compared with a
        file's, a key). */
    juce::String VgetEnglishCaptionText (int number);
    juce::String VgetEnglishMessageText (int number);
    juce::String VgetEnglishTooltipText (int number);

    /** True when `text` is the caption in the current language or in English: a choice
        shown to the user comes back in the language it was shown in, one from a file
        or a script in English. */
    bool VisCaptionText (const juce::String& text, int number);

    /** Stands in for stored entries of the languages other than English: `overlay`
        gives the text of a table ("caption", "message" or "tooltip"), number and
        language, or an empty string to keep what is stored. English is never
        overlaid. Null (the default) removes it. Lets a test run in a language
        whatever the tables hold yet. */
    using TextOverlay = juce::String (*) (const char* table, int number, int language);
    void VsetTextOverlay (TextOverlay overlay);

    /** The entry of one language exactly as stored, without the English fallback;
        empty when the number or language is out of range. */
    juce::String VgetCaptionTextDirect (int number, int language);
    juce::String VgetMessageTextDirect (int number, int language);
    juce::String VgetTooltipTextDirect (int number, int language);

    void VsetCaptionLanguage (int language);
    void VsetMessageLanguage (int language);
    void VsetTooltipLanguage (int language);
    int VgetCaptionLanguage();
    int VgetMessageLanguage();
    int VgetTooltipLanguage();

    /** The same setters under the names the shell and dialogs use. */
    inline void VsetCaptionTextLanguage (int language)   { VsetCaptionLanguage (language); }
    inline void VsetMessageTextLanguage (int language)   { VsetMessageLanguage (language); }
    inline void VsetTooltipTextLanguage (int language)   { VsetTooltipLanguage (language); }

    /** Sets the language of all three tables. */
    void VsetTextLanguage (int language);
}
