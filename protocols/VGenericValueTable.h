#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <map>

/**
    A non-linear mapping between a device's raw values, the internal (control) values
    of the user interface and their display texts: the `VALUE_TABLE` of a generic
    protocol, named by a message's `LOOKUP_TABLE`.

    Display texts are also indexed by their number scaled by 10^k and cut toward zero
    (k = 0 up to the table's decimals, at most 4), so that a typed display value finds
    its internal value. Loaded once, then only read (any thread).
*/
class VGenericValueTable
{
public:
    static constexpr int maxDecimals = 4;

    VGenericValueTable() = default;

    /** Reads `TABLE_ID`, `NUM_DECIMAL` (above 4 kept as 4) and the `ENTRY` children;
        duplicate raw values are logged and keep their first entry. Always true. */
    bool VloadXML (const juce::XmlElement& element);
    /** The `VALUE_TABLE` element; false at the first failed write. */
    bool VwriteXML (juce::OutputStream& stream) const;

    //==============================================================================
    // Look-ups: each answers whether the key was found and leaves the output alone when not.
    bool VgetUIValue (int dspValue, int& uiValue) const;
    bool VgetDSPValue (int uiValue, int& dspValue) const;
    /** The display text of an internal value, through its raw value. */
    bool VgetDisplayText (int uiValue, juce::String& text) const;
    /** The display text stored for a raw value. */
    bool VgetDisplayTextOfRawValue (int dspValue, juce::String& text) const;
    /** The internal value of a display number: the maps from the table's decimals down
        to 0; none for negative decimals. */
    bool VgetUIValueForDisplayValue (double displayValue, int& uiValue) const;

    //==============================================================================
    int VgetTableID() const noexcept { return tableID; }
    void VsetTableID (int newID) noexcept { tableID = newID; }
    int VgetNumDecimals() const noexcept { return numDecimals; }
    int VgetNumEntries() const noexcept { return (int) rawToUI.size(); }

    /** The key of a display number in the k-decimal map: number x 10^k cut toward
        zero, clamped to 32 bits. Load and look-up share it so that they agree. */
    static int VgetScaledKey (double number, int decimals);

private:
    int tableID = -1;
    int numDecimals = 0;
    std::map<int, int> rawToUI;
    std::map<int, juce::String> rawToText;
    std::map<int, int> uiToRaw;
    std::map<int, double> uiToNumber;
    std::array<std::map<int, int>, maxDecimals + 1> numberToUI;

    JUCE_LEAK_DETECTOR (VGenericValueTable)
};
