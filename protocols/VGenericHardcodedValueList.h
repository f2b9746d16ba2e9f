#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/**
    Fixed ("hard-coded") key-attribute values of a process or field proxy: for each
    entry the key-attribute slot it replaces (`PARAM_KEY_NUM`), the value bytes (their
    count is `VALUE_WIDTH`) and the field data type of the value (`FIELD_D_TYPE`).
    Written as one `HARDCODE_PARAM_ID` element per entry.
*/
class VGenericHardcodedValueList
{
public:
    struct Entry
    {
        int keyNumber = -1;
        juce::MemoryBlock value;
        int dataType = 1000;
    };

    /** How an element's `VALUE_WIDTH` is treated on reading. */
    enum class WidthRule
    {
        fromValue,   ///< the converted value's byte count replaces it
        clipsText    ///< text types keep the first `VALUE_WIDTH` bytes of the text
    };

    //==============================================================================
    /** Appends the `HARDCODE_PARAM_ID` children of the element; entries without a key
        number or without bytes are dropped. */
    void VloadXML (const juce::XmlElement& element, WidthRule rule);
    /** One `HARDCODE_PARAM_ID` element per entry; false at the first failed write. */
    bool VwriteXML (juce::OutputStream& stream) const;

    //==============================================================================
    /** Text types (30 to 32): the bytes as UTF-8; others: "%02x " per byte. */
    static juce::String VconvertValueToText (int dataType, const void* data, size_t size);
    /** Text types: the text's UTF-8 bytes; others: one byte per non-empty hex token. */
    static juce::MemoryBlock VconvertTextToValue (const juce::String& text, int dataType);
    static bool VisTextType (int dataType) noexcept { return dataType >= 30 && dataType <= 32; }

    //==============================================================================
    const std::vector<Entry>& VgetEntries() const noexcept { return entries; }
    int VgetNumEntries() const noexcept { return (int) entries.size(); }
    /** The entry for a key-attribute slot, or null. */
    const Entry* VfindEntry (int keyNumber) const;
    /** Creates or replaces the entry of the slot. */
    void VsetEntry (int keyNumber, juce::MemoryBlock value, int dataType);
    /** Removes the entry of the slot; whether there was one. */
    bool VremoveEntry (int keyNumber);
    /** Removes every entry whose slot is not below the count. */
    void VremoveEntriesFrom (int keyCount);
    void VclearValues() { entries.clear(); }

private:
    std::vector<Entry> entries;
};
