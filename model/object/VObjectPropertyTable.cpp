/*
 * Routes each property call to the entry of its number and notes when a row got a second value.
 * VsetPropertyValue, VmergeChoices and VclearEntry drop a number outside 0..211, while VgetEntry
 * clamps it, so 300 reads entry 211.
 */
#include "model/object/VObjectPropertyTable.h"

VObjectPropertyTable::VObjectPropertyTable()
{
    // One allocation for all entries; the vector keeps its size afterwards, so entry pointers stay
    // valid.
    entries.reserve (numProperties);
    for (int n = 0; n < numProperties; ++n)
        entries.emplace_back (n);
}

VObjectPropertyEntry* VObjectPropertyTable::ventryFor (int number)
{
    jassert (number >= 0 && number < numProperties);
    return number >= 0 && number < numProperties ? &entries[(size_t) number] : nullptr;
}

void VObjectPropertyTable::VsetPropertyValue (int number, bool readOnly, const juce::var& value)
{
    if (auto* entry = ventryFor (number))
    {
        entry->VaddValue (readOnly, value);
        // A second value for the same number sets the flag, and only VclearAll resets it.
        if (entry->VisMultiple())
            severalObjects = true;
    }
}

void VObjectPropertyTable::VmergeChoices (int number, const juce::StringArray& texts, const juce::Array<int32_t>& values)
{
    if (auto* entry = ventryFor (number))
        entry->VmergeChoices (texts, values);
}

void VObjectPropertyTable::VclearEntry (int number)
{
    if (auto* entry = ventryFor (number))
        entry->VclearEntry();
}

void VObjectPropertyTable::VclearAll()
{
    for (auto& entry : entries)
        entry.VclearEntry();
    severalObjects = false;
}

const VObjectPropertyEntry& VObjectPropertyTable::VgetEntry (int number) const
{
    return entries[(size_t) juce::jlimit (0, numProperties - 1, number)];
}

VObjectPropertyEntry& VObjectPropertyTable::VgetEntry (int number)
{
    return entries[(size_t) juce::jlimit (0, numProperties - 1, number)];
}
