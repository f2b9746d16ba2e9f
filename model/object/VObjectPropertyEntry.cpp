/*
 * Merges what several selected objects say about one property into a single row: values are
 * compared with the first, read-only marks add up and choice lists shrink to their common texts.
 * The entry must be cleared between selections, because each call builds on the flags left by the
 * one before.
 */
#include "model/object/VObjectPropertyEntry.h"

VObjectPropertyEntry::VObjectPropertyEntry (int propertyNumber) : number (propertyNumber)
{
    VclearEntry();
}

void VObjectPropertyEntry::VaddValue (bool readOnlyRow, const juce::var& newValue)
{
    const juce::var copy (newValue);
    if (readOnlyRow)
        readOnly = true;

    if (present)
    {
        // Once two values of the selection differ the row stays "not equal", even when
        // a later object matches the first again: the display must not show a mixed
        // selection as one value.
        multiple = true;
        equal = equal && value.equals (copy);
    }
    else
    {
        value = copy;
        present = true;
        equal = true;
    }
}

void VObjectPropertyEntry::VmergeChoices (const juce::StringArray& texts, const juce::Array<int32_t>& values)
{
    if (! choicesSet)
    {
        choicesSet = true;
        choiceTexts = texts;
        choiceValues = values;
        return;
    }

    juce::StringArray keptTexts;
    juce::Array<int32_t> keptValues;
    for (int i = 0; i < choiceTexts.size(); ++i)
    {
        if (texts.contains (choiceTexts[i], false))
        {
            keptTexts.add (choiceTexts[i]);
            // A text without a matching value gets 0, so both kept lists stay equally long.
            keptValues.add (i < choiceValues.size() ? choiceValues[i] : 0);
        }
    }
    choiceTexts = std::move (keptTexts);
    choiceValues = std::move (keptValues);
}

void VObjectPropertyEntry::VsetRange (int32_t low, int32_t high, int32_t step)
{
    rangeSet = true;
    rangeLow = low;
    rangeHigh = high;
    rangeStep = step;
}

void VObjectPropertyEntry::VclearEntry()
{
    present = multiple = readOnly = equal = choicesSet = false;
    choiceTexts.clear();
    choiceValues.clear();
    rangeSet = false;
    // Low above high marks an empty range until VsetRange fills it. The old value stays, but the
    // next first value replaces it.
    rangeLow = std::numeric_limits<int32_t>::max();
    rangeHigh = std::numeric_limits<int32_t>::min() + 1;
    rangeStep = 0;
}
