#pragma once

#include <juce_core/juce_core.h>

/**
    The category keys (`CAT1`, `CAT2`) that the component palette knows: each key
    gives the caption number of its branch and the order number by which branches
    are sorted. Keys are compared exactly (case-sensitive) and the first row with a
    key wins. A key the table lacks is its own caption with order 900.

    Immutable; safe from any thread (the caption text is looked up in the current
    language when asked for).
*/
namespace VPaletteCategoryTable
{
    /** The order number of a key the table lacks. */
    inline constexpr int unknownOrder = 900;

    /** One row of the table. */
    struct Row
    {
        const char* key;
        int captionNumber;
        int order;
    };

    /** The row of a key, or null when the table lacks it. */
    const Row* VfindRow (const juce::String& key);

    /** The branch caption of a key (its caption in the current language, or the key
        itself when the table lacks it) and its order number. */
    juce::String VgetCaption (const juce::String& key);
    int VgetOrder (const juce::String& key);

    /** Every row, in table order. */
    juce::Array<Row> VgetRows();
}
