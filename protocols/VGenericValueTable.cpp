/*
 * Loads a device's value table into one map per look-up direction, writes it back as XML and
 * answers look-ups between raw values, internal values, texts and typed numbers. Each entry feeds
 * all the maps in a single pass, but repeated keys are settled differently: some maps keep the
 * first entry, others the last. Loading adds to the maps without clearing them.
 */
#include "protocols/VGenericValueTable.h"

#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/definitions/VProtocolValueText.h"
#include "protocols/VProtocolXml.h"

#include <cmath>
#include <limits>

namespace
{
// Indexed by the number of decimals, so it needs maxDecimals + 1 elements; a higher maxDecimals
// needs a further power here.
constexpr double powersOfTen[] = { 1.0, 10.0, 100.0, 1000.0, 10000.0 };
}

// With one decimal 1.29 gives 12 and -1.29 gives -12. Binary rounding shows too: 0.29 with two
// decimals gives 28, as the product falls just below 29, so keys must come from here on both
// sides.
int VGenericValueTable::VgetScaledKey (double number, int decimals)
{
    const double scaled = std::trunc (number * powersOfTen[juce::jlimit (0, maxDecimals, decimals)]);
    // Tested first because comparisons with NaN are false, and NaN would otherwise reach the cast.
    if (std::isnan (scaled))
        return 0;
    // The limits are checked as doubles, since casting a double outside the int range is
    // undefined; infinities stop here or at the lower limit.
    if (scaled >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (scaled <= (double) std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return (int) scaled;
}

bool VGenericValueTable::VloadXML (const juce::XmlElement& element)
{
    tableID = VProtocolXml::VgetInt (element, "TABLE_ID", -1);
    // Only the upper end is limited. A negative count stays as read, and loading then fills just
    // the 0-decimal map.
    numDecimals = juce::jmin (maxDecimals, VProtocolXml::VgetInt (element, "NUM_DECIMAL", 0));

    for (auto* entry : element.getChildIterator())
    {
        if (! VProtocolXml::VhasTag (*entry, "ENTRY"))
            continue;

        const int raw = VProtocolXml::VgetInt (*entry, "DSP", 0);
        const int ui = VProtocolXml::VgetInt (*entry, "UI", 0);
        auto text = entry->getStringAttribute ("DS");
        if (text.isEmpty())
            text = juce::String (ui);

        if (rawToUI.count (raw) != 0)
        {
            VUtility::VlogMessageString (1, "VGenericValueTable::VloadXML: Duplicate table entry:" + juce::String (raw));
        }
        else
        {
            rawToUI[raw] = ui;
            rawToText[raw] = text;
        }

        // Assignment lets the last entry win: after raw 5 and raw 7 both give internal 10, 10
        // leads back to 7.
        uiToRaw[ui] = raw;
        const double number = VProtocolValueText::VparseDouble (text);
        uiToNumber[ui] = number;

        // emplace keeps the first entry of a key: 1.2 and 1.7 share key 1 at 0 decimals, and the
        // earlier one answers.
        numberToUI[0].emplace (VgetScaledKey (number, 0), ui);
        for (int k = 1; k <= numDecimals; ++k)
            numberToUI[(size_t) k].emplace (VgetScaledKey (number, k), ui);
    }
    return true;
}

bool VGenericValueTable::VwriteXML (juce::OutputStream& stream) const
{
    if (! (VUtility::VwriteToStream (stream, "\n<VALUE_TABLE")
           && VProtocolXml::VwriteInt (stream, "TABLE_ID", tableID)
           && (numDecimals < 1 || VProtocolXml::VwriteInt (stream, "NUM_DECIMAL", numDecimals))
           && VUtility::VwriteToStream (stream, ">")))
        return false;

    // Entries come out in ascending raw order, not in the order they were loaded.
    for (const auto& [raw, ui] : rawToUI)
    {
        const auto found = rawToText.find (raw);
        const auto text = found != rawToText.end() ? found->second : juce::String (ui);
        if (! (VUtility::VwriteToStream (stream, "\n<ENTRY")
               && VProtocolXml::VwriteInt (stream, "DSP", raw)
               && VProtocolXml::VwriteInt (stream, "UI", ui)
               && VProtocolXml::VwriteText (stream, "DS", text)
               && VUtility::VwriteToStream (stream, "></ENTRY>")))
            return false;
    }
    return VUtility::VwriteToStream (stream, "\n</VALUE_TABLE>");
}

bool VGenericValueTable::VgetUIValue (int dspValue, int& uiValue) const
{
    const auto found = rawToUI.find (dspValue);
    if (found == rawToUI.end())
        return false;
    uiValue = found->second;
    return true;
}

bool VGenericValueTable::VgetDSPValue (int uiValue, int& dspValue) const
{
    const auto found = uiToRaw.find (uiValue);
    if (found == uiToRaw.end())
        return false;
    dspValue = found->second;
    return true;
}

bool VGenericValueTable::VgetDisplayText (int uiValue, juce::String& text) const
{
    int raw = 0;
    return VgetDSPValue (uiValue, raw) && VgetDisplayTextOfRawValue (raw, text);
}

bool VGenericValueTable::VgetDisplayTextOfRawValue (int dspValue, juce::String& text) const
{
    const auto found = rawToText.find (dspValue);
    if (found == rawToText.end())
        return false;
    text = found->second;
    return true;
}

bool VGenericValueTable::VgetUIValueForDisplayValue (double displayValue, int& uiValue) const
{
    // The finest map is asked first: with two decimals, 1.25 is sought as 125, then 12, then 1, so
    // a coarser entry answers only when the finer keys are missing.
    for (int k = juce::jmin (numDecimals, maxDecimals); k >= 0; --k)
    {
        const auto& map = numberToUI[(size_t) k];
        const auto found = map.find (VgetScaledKey (displayValue, k));
        if (found != map.end())
        {
            uiValue = found->second;
            return true;
        }
    }
    return false;
}
