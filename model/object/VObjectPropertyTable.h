#pragma once

#include "model/object/VObjectPropertyEntry.h"

/**
    The properties of the selected objects as 212 numbered entries (0..211), filled
    by each selected object's `VfillObjectProperties` and merged over the selection
    so that the property display shows one row per property.

    The display owns one table, empties it with `VclearAll` before every refresh
    and sends edited rows back through `VupdateObjectProperty`. A property number
    means the same field in every class. Message thread only. Numbers outside
    0..211 are ignored (a caller fault, caught by an assertion in debug builds).
*/
class VObjectPropertyTable
{
public:
    static constexpr int numProperties = 212;

    VObjectPropertyTable();

    /** Adds one object's value for the property. The first value is kept; a later
        one sets the multiple flag and records whether it equals the first. A row
        marked read-only by any object stays read-only. */
    void VsetPropertyValue (int number, bool readOnly, const juce::var& value);

    void VmergeChoices (int number, const juce::StringArray& texts, const juce::Array<int32_t>& values);

    /** Removes a row that a base class added but that does not apply to the subclass. */
    void VclearEntry (int number);

    /** Empties every entry and clears the several-objects flag. */
    void VclearAll();

    /** True when any entry received a value from a second object since the last clearing. */
    bool VhasSeveralObjects() const noexcept            { return severalObjects; }

    /** The entry of a number 0..211. */
    const VObjectPropertyEntry& VgetEntry (int number) const;
    VObjectPropertyEntry& VgetEntry (int number);

private:
    VObjectPropertyEntry* ventryFor (int number);

    bool severalObjects = false;
    std::vector<VObjectPropertyEntry> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VObjectPropertyTable)
};
