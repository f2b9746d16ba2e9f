#pragma once

#include "model/params/VDSPParameterAddress.h"

#include <juce_core/juce_core.h>
#include <cstdint>
#include <memory>

/**
    One stored parameter value of a module: the value with its data type, the
    four-byte address inside the module and the 32-bit key computed from it, plus
    display fields that the preset tables of a schematic fill once when they list the
    value.

    The data type follows the value's kind: 0 integer (32 or 64 bit), 1 boolean,
    2 floating point, 3 text, 4 anything else (binary data). The key is the packed
    address (module type in the highest byte), so the address must not change while
    the value is stored under its key.

    Owned by the preset that stores it. A plain record without locking; message
    thread only.
*/
class VDSPValue
{
public:
    /** The integer 0 at address 0.0.0.0, data type 0, display fields empty. */
    VDSPValue() = default;
    /** The value at the address, its data type taken from the value's kind. */
    VDSPValue (const VDSPParameterAddress& address, const juce::var& value);

    /** A copy of data type, value and address; display fields and key are not copied. */
    std::unique_ptr<VDSPValue> VcreateCopy() const;

    //==============================================================================
    /** The key of an address: module type x 2^24 + channel x 2^16 + aux x 2^8 + parameter. */
    static uint32_t VmakeKey (const VDSPParameterAddress& address) noexcept    { return address.VgetPackedValue(); }
    static uint32_t VmakeKey (uint8_t moduleType, uint8_t channel, uint8_t aux, uint8_t parameter) noexcept
    {
        return ((uint32_t) moduleType << 24) | ((uint32_t) channel << 16) | ((uint32_t) aux << 8) | parameter;
    }
    /** The address a key stands for. */
    static VDSPParameterAddress VaddressOfKey (uint32_t key) noexcept;
    /** The data type of a value's kind (see the class comment). */
    static int32_t VdataTypeOf (const juce::var& value) noexcept;
    /** A key as eight lower-case hexadecimal digits, as log lines show it. */
    static juce::String VkeyText (uint32_t key);

    //==============================================================================
    uint32_t VgetKey() const noexcept                            { return address.VgetPackedValue(); }

    const VDSPParameterAddress& VgetAddress() const noexcept    { return address; }
    /** Only while the value is not stored under its key. */
    void VsetAddress (const VDSPParameterAddress& newAddress) noexcept  { address = newAddress; }

    const juce::var& VgetValue() const noexcept                 { return value; }
    /** Stores the value and takes its data type from the value's kind. */
    void VsetValue (const juce::var& newValue);
    int32_t VgetDataType() const noexcept                       { return dataType; }

    /** The value as an integer (0 for texts and binary data that hold no number). */
    int64_t VgetIntegerValue() const;

    //==============================================================================
    // Display fields of the preset tables

    bool VisListed() const noexcept                             { return listFields != nullptr; }
    /** Fills the display fields once; the record counts as listed from then on. */
    void VsetListFields (const juce::String& listText, const juce::String& moduleName, int32_t shownChannel,
                         int32_t shownAux, const juce::String& parameterName, const juce::String& valueText);
    const juce::String& VgetListText() const noexcept           { return vlistFields().listText; }
    const juce::String& VgetModuleName() const noexcept         { return vlistFields().moduleName; }
    int32_t VgetShownChannel() const noexcept                   { return vlistFields().shownChannel; }
    int32_t VgetShownAux() const noexcept                       { return vlistFields().shownAux; }
    const juce::String& VgetParameterName() const noexcept      { return vlistFields().parameterName; }
    const juce::String& VgetValueText() const noexcept          { return vlistFields().valueText; }

private:
    // The display texts are copies: the list text comes from whoever lists the
    // values and may not outlive the record. Made when a preset table first lists
    // the value: a loaded project holds hundreds of thousands of values that no
    // table ever shows.
    struct ListFields
    {
        juce::String listText, moduleName;
        int32_t shownChannel = 0, shownAux = 0;
        juce::String parameterName, valueText;
    };
    const ListFields& vlistFields() const noexcept;

    std::unique_ptr<ListFields> listFields;
    juce::var value { 0 };
    int32_t dataType = 0;
    VDSPParameterAddress address;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPValue)
};
