#pragma once

#include <juce_core/juce_core.h>

#include <map>

/**
    A mapping between the texts a device sends or expects and the integers used
    inside the system: the `STRING_TO_INT_TABLE` of a generic protocol, named by a text
    field's `STRING_LOOKUP_TABLE`. Texts are keyed by their 32-bit string hash, so two
    texts with the same hash count as one. Loaded once, then only read (any thread).
*/
class VGenericStringToValueTable
{
public:
    VGenericStringToValueTable() = default;

    /** Reads `TABLE_ID` and the `ENTRY` children; empty texts are skipped, a repeated
        text or integer is logged and skipped. Always true. */
    bool VloadXML (const juce::XmlElement& element);
    /** The `STRING_TO_INT_TABLE` element; false at the first failed write. */
    bool VwriteXML (juce::OutputStream& stream) const;

    /** The text of the integer, or a shared empty text. */
    const juce::String& VgetStringForValue (int value) const;
    /** The integer of a text; false (value untouched) when the table has none. */
    bool VgetValueForString (const juce::String& text, int& value) const;

    int VgetTableID() const noexcept { return tableID; }
    void VsetTableID (int newID) noexcept { tableID = newID; }
    int VgetNumEntries() const noexcept { return (int) valueToText.size(); }

private:
    int tableID = -1;
    std::map<int, int> hashToValue;
    std::map<int, juce::String> valueToText;

    JUCE_LEAK_DETECTOR (VGenericStringToValueTable)
};
