/*
 * Holds the rules that lead from a received message to a parameter's keys and value, and loads,
 * writes and edits them. Key slot n is spread over two stores: keyFields holds a field number or
 * -1, and the fixed value list may hold an entry under the same n. The setters change both
 * together, so a slot they set never has a field and a fixed value at once. VresizeKeyList decides
 * how many slots exist and has to run before the setters, which refuse slots beyond the count.
 */
#include "protocols/VGenericProcessProxy.h"

#include "core/VXmlEnvelope.h"
#include "core/VUTF8.h"
#include "model/definitions/VProtocolValueText.h"
#include "protocols/VProtocolXml.h"

bool VGenericProcessProxy::VloadXML (const juce::XmlElement& element)
{
    // A missing ID gives -1, which the cast turns into 255.
    id = (uint8_t) VProtocolXml::VgetInt (element, "ID", -1);

    const auto keyText = element.getStringAttribute ("KEY_FIELDS");
    if (keyText.isNotEmpty())
    {
        juce::StringArray pieces;
        pieces.addTokens (keyText, " \t\r\n", {});
        pieces.removeEmptyStrings();
        // Fields are appended and nothing is cleared first, so the object should be freshly made.
        for (const auto& piece : pieces)
            keyFields.add (VProtocolValueText::VparseInt32 (piece));
    }

    valueField = VProtocolXml::VgetInt (element, "VALUE_FIELD", -1);
    createProxyIfNeeded = VProtocolXml::VgetFlag (element, "CREATE_PROXY_IF_NEEDED");
    // JUCE's hex reader skips characters that are not hex digits, so "0x0F " reads as 15. Only the
    // low 8 bits are kept: 0x1FF becomes 0xFF.
    valueBitMask = (uint8_t) (element.getStringAttribute ("VALUE_BIT_MASK").getHexValue32() & 0xFF);
    valueBitShift = (uint8_t) VProtocolXml::VgetInt (element, "VALUE_BIT_SHIFT", 0);

    hardcoded.VloadXML (element, VGenericHardcodedValueList::WidthRule::fromValue);
    return true;
}

bool VGenericProcessProxy::VwriteXML (juce::OutputStream& stream) const
{
    juce::StringArray keys;
    for (auto field : keyFields)
        keys.add (juce::String (field));

    const auto maskText = "0x" + juce::String::toHexString ((int) valueBitMask).paddedLeft ('0', 2) + " ";

    // Attributes must come before the ">" and the fixed values after it. A zero mask or shift is
    // left out, because loading gives 0 for a missing one.
    return VUtility::VwriteToStream (stream, "\n<PROCESS_PROXY")
        && VProtocolXml::VwriteInt (stream, "ID", id)
        && VProtocolXml::VwriteAttribute (stream, "KEY_FIELDS", keys.joinIntoString (" "))
        && VProtocolXml::VwriteInt (stream, "VALUE_FIELD", valueField)
        && (valueBitMask == 0 || VProtocolXml::VwriteAttribute (stream, "VALUE_BIT_MASK", maskText))
        && (valueBitShift == 0 || VProtocolXml::VwriteInt (stream, "VALUE_BIT_SHIFT", valueBitShift))
        && VProtocolXml::VwriteFlag (stream, "CREATE_PROXY_IF_NEEDED", createProxyIfNeeded)
        && VUtility::VwriteToStream (stream, ">")
        && hardcoded.VwriteXML (stream)
        && VUtility::VwriteToStream (stream, "\n</PROCESS_PROXY>");
}

void VGenericProcessProxy::VcopyTo (VGenericProcessProxy* other) const
{
    if (other == nullptr || other == this)
        return;
    other->id = id;
    other->keyFields = keyFields;
    other->valueField = valueField;
    other->createProxyIfNeeded = createProxyIfNeeded;
    other->valueBitMask = valueBitMask;
    other->valueBitShift = valueBitShift;
    // Copied, then moved in: assigning the list in place would assign its values,
    // and JUCE's block assignment hands memcpy the null data of an empty value.
    other->hardcoded = VGenericHardcodedValueList (hardcoded);
}

bool VGenericProcessProxy::VsetKeyValue (int n, const juce::String& valueText, int dataType)
{
    if (n < 0 || n >= keyFields.size())
        return false;
    keyFields.set (n, -1);
    hardcoded.VsetEntry (n, VGenericHardcodedValueList::VconvertTextToValue (valueText, dataType), dataType);
    return true;
}

bool VGenericProcessProxy::VsetKeyField (int n, int fieldNumber)
{
    if (n < 0 || n >= keyFields.size())
        return false;
    keyFields.set (n, fieldNumber);
    // This also happens for field -1, so VclearKeyField leaves the slot with neither a field nor a
    // fixed value.
    hardcoded.VremoveEntry (n);
    return true;
}

bool VGenericProcessProxy::VgetKeyValueText (int n, juce::String& text, int& byteCount, int& dataType) const
{
    if (n < 0 || n >= keyFields.size() || keyFields[n] != -1)
        return false;
    const auto* entry = hardcoded.VfindEntry (n);
    if (entry == nullptr)
        return false;
    dataType = entry->dataType;
    byteCount = (int) entry->value.getSize();
    // Text is decoded whole and keeps its trailing blanks, while the text of other types is
    // trimmed at the end.
    if (VGenericHardcodedValueList::VisTextType (dataType))
        text = VUtility::VstringFromUTF8 (entry->value.getData(), entry->value.getSize());
    else
        text = VGenericHardcodedValueList::VconvertValueToText (dataType, entry->value.getData(), entry->value.getSize()).trimEnd();
    return true;
}

void VGenericProcessProxy::VresizeKeyList (int keyCount)
{
    if (keyCount <= 0)
        keyFields.clear();
    else
    {
        while (keyFields.size() < keyCount)
            keyFields.add (-1);
        // After growing, the count to remove is 0 and nothing happens; shrinking 5 slots to 3
        // removes two from index 3.
        keyFields.removeRange (keyCount, keyFields.size() - keyCount);
    }
    hardcoded.VremoveEntriesFrom (juce::jmax (0, keyCount));
}

int64_t VGenericProcessProxy::VapplyBitMask (int64_t value) const noexcept
{
    // Without a mask the shift is ignored as well. With mask 0xF0 and shift 4, the value 0xA7
    // becomes 0xA0 and then 0x0A; as the mask has 8 bits, higher bits of the value are lost.
    if (valueBitMask == 0)
        return value;
    return (value & valueBitMask) >> (valueBitShift % 32);
}
