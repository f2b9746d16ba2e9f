/*
 * Translates between texts and integers through two maps, one from a text's hash to its value and
 * one from the value to its text. Loading fills both together, which keeps the pairs one to one;
 * the lookups read one map each, and writing walks the value map because only that one holds the
 * texts.
 */
#include "protocols/VGenericStringToValueTable.h"

#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "protocols/VProtocolXml.h"

bool VGenericStringToValueTable::VloadXML (const juce::XmlElement& element)
{
    tableID = VProtocolXml::VgetInt (element, "TABLE_ID", -1);

    for (auto* entry : element.getChildIterator())
    {
        if (! VProtocolXml::VhasTag (*entry, "ENTRY"))
            continue;

        const auto text = entry->getStringAttribute ("DSP_STR");
        const int value = VProtocolXml::VgetInt (*entry, "DSP_INT", 0);
        if (text.isEmpty())
            continue;

        const int hash = text.hashCode();
        // An entry is refused if either side is taken, so the first one wins: after "A" = 1, an
        // entry "B" = 1 is logged and skipped, leaving both maps in step.
        if (hashToValue.count (hash) != 0 || valueToText.count (value) != 0)
        {
            VUtility::VlogMessageString (1, "VGenericStringToValueTable::VloadXML: Duplicate table entry:" + text
                                                + " : " + juce::String (value));
            continue;
        }
        hashToValue[hash] = value;
        valueToText[value] = text;
    }
    return true;
}

bool VGenericStringToValueTable::VwriteXML (juce::OutputStream& stream) const
{
    if (! (VUtility::VwriteToStream (stream, "\n<STRING_TO_INT_TABLE")
           && VProtocolXml::VwriteInt (stream, "TABLE_ID", tableID)
           && VUtility::VwriteToStream (stream, ">")))
        return false;

    for (const auto& [value, text] : valueToText)
        if (! (VUtility::VwriteToStream (stream, "\n<ENTRY")
               && VProtocolXml::VwriteText (stream, "DSP_STR", text)
               && VProtocolXml::VwriteInt (stream, "DSP_INT", value)
               && VUtility::VwriteToStream (stream, "></ENTRY>")))
            return false;

    return VUtility::VwriteToStream (stream, "\n</STRING_TO_INT_TABLE>");
}

const juce::String& VGenericStringToValueTable::VgetStringForValue (int value) const
{
    // The result is a reference, so the fallback for an unknown value must outlive the call.
    static const juce::String empty;
    const auto found = valueToText.find (value);
    return found != valueToText.end() ? found->second : empty;
}

bool VGenericStringToValueTable::VgetValueForString (const juce::String& text, int& value) const
{
    const auto found = hashToValue.find (text.hashCode());
    // On a miss the caller's value stays untouched.
    if (found == hashToValue.end())
        return false;
    value = found->second;
    return true;
}
