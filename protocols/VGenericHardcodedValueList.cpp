/*
 * Keeps a list of fixed key-attribute values and converts each between raw bytes and its XML text.
 * The data type decides the form of the text: types 30 to 32 are plain UTF-8, others are
 * blank-separated hex bytes. Reading and writing go through the same pair of converters, so the
 * two must stay inverse to each other.
 */
#include "protocols/VGenericHardcodedValueList.h"

#include "core/VXmlEnvelope.h"
#include "core/VUTF8.h"
#include "model/definitions/VProtocolValueText.h"
#include "protocols/VProtocolXml.h"

#include <algorithm>

// Entries already in the list stay, so a reload needs VclearValues first. Duplicate key numbers
// are not merged here.
void VGenericHardcodedValueList::VloadXML (const juce::XmlElement& element, WidthRule rule)
{
    for (auto* child : element.getChildIterator())
    {
        if (! VProtocolXml::VhasTag (*child, "HARDCODE_PARAM_ID"))
            continue;

        Entry entry;
        entry.keyNumber = VProtocolXml::VgetInt (*child, "PARAM_KEY_NUM", -1);
        entry.dataType = VProtocolXml::VgetInt (*child, "FIELD_D_TYPE", 1000);
        const auto text = child->getStringAttribute ("HARDCODED_VALUE");
        entry.value = VconvertTextToValue (text, entry.dataType);

        // The width counts UTF-8 bytes, not characters: "ABCDEF" with a width of 4 keeps "ABCD". A
        // missing, zero or larger width leaves the text whole.
        if (rule == WidthRule::clipsText && VisTextType (entry.dataType))
        {
            const int width = VProtocolXml::VgetInt (*child, "VALUE_WIDTH", -1);
            if (width > 0 && (size_t) width < entry.value.getSize())
                entry.value.setSize ((size_t) width);
        }

        if (entry.keyNumber >= 0 && entry.value.getSize() > 0)
            entries.push_back (std::move (entry));
    }
}

bool VGenericHardcodedValueList::VwriteXML (juce::OutputStream& stream) const
{
    // The written width is the current byte count, so a value clipped on loading is saved with its
    // clipped length.
    for (const auto& entry : entries)
    {
        const auto text = VconvertValueToText (entry.dataType, entry.value.getData(), entry.value.getSize());
        if (! (VUtility::VwriteToStream (stream, "\n<HARDCODE_PARAM_ID")
               && VProtocolXml::VwriteInt (stream, "PARAM_KEY_NUM", entry.keyNumber)
               && VProtocolXml::VwriteInt (stream, "FIELD_D_TYPE", entry.dataType)
               && VProtocolXml::VwriteText (stream, "HARDCODED_VALUE", text)
               && VProtocolXml::VwriteInt (stream, "VALUE_WIDTH", (int) entry.value.getSize())
               && VUtility::VwriteToStream (stream, "></HARDCODE_PARAM_ID>")))
            return false;
    }
    return true;
}

juce::String VGenericHardcodedValueList::VconvertValueToText (int dataType, const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    if (VisTextType (dataType))
        return VUtility::VstringFromUTF8 (data, size);
    return VProtocolXml::VgetHexByteListText (juce::MemoryBlock (data, size));
}

juce::MemoryBlock VGenericHardcodedValueList::VconvertTextToValue (const juce::String& text, int dataType)
{
    if (text.isEmpty())
        return {};
    if (VisTextType (dataType))
    {
        // The size reported by JUCE includes the terminating zero, which must not become part of
        // the value.
        const auto utf8 = text.toUTF8();
        return juce::MemoryBlock (utf8.getAddress(), utf8.sizeInBytes() - 1);
    }
    // Values are written with a blank after every byte; reading skips empty pieces
    // so that a written value reads back with the same byte count.
    juce::StringArray pieces;
    pieces.addTokens (text, " \t\r\n", {});
    pieces.removeEmptyStrings();
    juce::MemoryBlock bytes;
    for (const auto& piece : pieces)
        bytes.append (VProtocolValueText::VparseHexTokens (piece).getData(), 1);
    return bytes;
}

// The pointer leads into the vector, so adding or removing entries can invalidate it. With
// duplicates the first one wins.
const VGenericHardcodedValueList::Entry* VGenericHardcodedValueList::VfindEntry (int keyNumber) const
{
    for (const auto& entry : entries)
        if (entry.keyNumber == keyNumber)
            return &entry;
    return nullptr;
}

void VGenericHardcodedValueList::VsetEntry (int keyNumber, juce::MemoryBlock value, int dataType)
{
    // An existing entry is changed in place and keeps its position, which is also its position in
    // the written XML.
    for (auto& entry : entries)
    {
        if (entry.keyNumber == keyNumber)
        {
            entry.value = std::move (value);
            entry.dataType = dataType;
            return;
        }
    }
    entries.push_back ({ keyNumber, std::move (value), dataType });
}

bool VGenericHardcodedValueList::VremoveEntry (int keyNumber)
{
    // Every entry with this number goes, so duplicates from a loaded file leave together; the size
    // comparison tells whether there were any.
    const auto before = entries.size();
    entries.erase (std::remove_if (entries.begin(), entries.end(),
                                   [keyNumber] (const Entry& e) { return e.keyNumber == keyNumber; }),
                   entries.end());
    return entries.size() != before;
}

void VGenericHardcodedValueList::VremoveEntriesFrom (int keyCount)
{
    entries.erase (std::remove_if (entries.begin(), entries.end(),
                                   [keyCount] (const Entry& e) { return e.keyNumber >= keyCount; }),
                   entries.end());
}
