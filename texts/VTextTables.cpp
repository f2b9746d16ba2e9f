/*
 * Turns a caption, message or tooltip number into text in the language chosen for that table. The
 * public getters pass their table, row count and language to lookUp(), which reports missing
 * texts, reads the entry through cell() and falls back to English. The three languages, the
 * overlay and the missing-text handler are separate atomics that each look-up reads afresh, so a
 * change affects later look-ups but not strings already returned.
 */
#include "texts/VTextTables.h"

#include "texts/VMissingTextHandler.h"

#include <atomic>

namespace VTextTableData
{
// Flat arrays with seven strings in a row for each number; the counts are numbers, not strings.
// Without extern these const objects would be private to this source file and not link to their
// definitions.
extern const char* const captions[];
extern const int captionsCount;
extern const char* const messages[];
extern const int messagesCount;
extern const char* const tooltips[];
extern const int tooltipsCount;
} // namespace VTextTableData

namespace
{
std::atomic<int> captionLanguage { 0 };
std::atomic<int> messageLanguage { 0 };
std::atomic<int> tooltipLanguage { 0 };
std::atomic<VUtility::MissingTextHandler> missingTextHandler { nullptr };
std::atomic<VUtility::TextOverlay> textOverlay { nullptr };

int clampLanguage (int language)
{
    return language >= 0 && language < VUtility::numLanguages ? language : 0;
}

juce::String cell (const char* const* table, int count, int number, int language, const char* tableName)
{
    if (number < 0 || number >= count || language < 0 || language >= VUtility::numLanguages)
        return {};
    // English skips the overlay, so the fallback in lookUp() gives the stored text. The pointer is
    // loaded once, so it cannot become null between the test and the call.
    if (language != 0)
        if (auto overlay = textOverlay.load())
        {
            auto text = overlay (tableName, number, language);
            if (text.isNotEmpty())
                return text;
        }
    // Caption 183 in German (3) is element 183 * 7 + 3 = 1284.
    return juce::String::fromUTF8 (table[number * VUtility::numLanguages + language]);
}

// Looks at stored entries only, so a row that just the overlay fills still counts as missing. The
// number must already be in range, and no entry may be a null pointer.
bool hasTextInAnyLanguage (const char* const* table, int count, int number)
{
    for (int language = 0; language < VUtility::numLanguages; ++language)
        if (*table[number * VUtility::numLanguages + language] != 0)
            return true;
    juce::ignoreUnused (count);
    return false;
}

juce::String lookUp (const char* const* table, int count, int number, int language, const char* unknown, const char* tableName)
{
    // The range tests come first because hasTextInAnyLanguage() indexes the table unchecked. After
    // the report, a number out of range gives the unknown text, but a row blank in all languages
    // goes on and gives what cell() finds, possibly an empty string.
    if (number < 0 || number >= count || ! hasTextInAnyLanguage (table, count, number))
        if (auto handler = missingTextHandler.load())
            handler (tableName, number);
    if (number < 0 || number >= count)
        return unknown;
    auto text = cell (table, count, number, language, tableName);
    if (text.isEmpty())
        text = cell (table, count, number, 0, tableName);
    return text;
}
} // namespace

namespace VUtility
{
juce::String VgetCaptionText (int number)
{
    return lookUp (VTextTableData::captions, VTextTableData::captionsCount, number, captionLanguage, "*** Unknown ***", "caption");
}

juce::String VgetMessageText (int number)
{
    return lookUp (VTextTableData::messages, VTextTableData::messagesCount, number, messageLanguage, "*** Unknown Message ***", "message");
}

juce::String VgetTooltipText (int number)
{
    return lookUp (VTextTableData::tooltips, VTextTableData::tooltipsCount, number, tooltipLanguage, "*** Unknown Message ***", "tooltip");
}

juce::String VgetEnglishCaptionText (int number)
{
    return lookUp (VTextTableData::captions, VTextTableData::captionsCount, number, 0, "*** Unknown ***", "caption");
}

juce::String VgetEnglishMessageText (int number)
{
    return lookUp (VTextTableData::messages, VTextTableData::messagesCount, number, 0, "*** Unknown Message ***", "message");
}

juce::String VgetEnglishTooltipText (int number)
{
    return lookUp (VTextTableData::tooltips, VTextTableData::tooltipsCount, number, 0, "*** Unknown Message ***", "tooltip");
}

bool VisCaptionText (const juce::String& text, int number)
{
    // The English look-up runs only if the first comparison fails, so a missing number can be
    // reported twice.
    return text == VgetCaptionText (number) || text == VgetEnglishCaptionText (number);
}

void VsetTextOverlay (TextOverlay overlay) { textOverlay = overlay; }

// These three bypass lookUp(): the missing-text handler is not called, but an installed overlay
// still answers first for languages other than English.
juce::String VgetCaptionTextDirect (int number, int language) { return cell (VTextTableData::captions, VTextTableData::captionsCount, number, language, "caption"); }
juce::String VgetMessageTextDirect (int number, int language) { return cell (VTextTableData::messages, VTextTableData::messagesCount, number, language, "message"); }
juce::String VgetTooltipTextDirect (int number, int language) { return cell (VTextTableData::tooltips, VTextTableData::tooltipsCount, number, language, "tooltip"); }

void VsetCaptionLanguage (int language) { captionLanguage = clampLanguage (language); }
void VsetMessageLanguage (int language) { messageLanguage = clampLanguage (language); }
void VsetTooltipLanguage (int language) { tooltipLanguage = clampLanguage (language); }
int VgetCaptionLanguage() { return captionLanguage; }
int VgetMessageLanguage() { return messageLanguage; }
int VgetTooltipLanguage() { return tooltipLanguage; }

void VsetMissingTextHandler (MissingTextHandler handler) { missingTextHandler = handler; }

void VsetTextLanguage (int language)
{
    // Each setter turns a bad language into 0 by itself. The three stores are separate, so another
    // thread can briefly see mixed languages.
    VsetCaptionLanguage (language);
    VsetMessageLanguage (language);
    VsetTooltipLanguage (language);
}
} // namespace VUtility
