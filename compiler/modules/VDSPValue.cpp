/*
 * Builds, copies and converts single parameter records. The constructor and later changes both go
 * through `VsetValue`, so value and data type change together. The key is worked out from the
 * address on request. Display fields sit in a block of their own that `VsetListFields` allocates
 * on first use.
 */
#include "compiler/modules/VDSPValue.h"

VDSPValue::VDSPValue (const VDSPParameterAddress& valueAddress, const juce::var& newValue) : address (valueAddress)
{
    VsetValue (newValue);
}

std::unique_ptr<VDSPValue> VDSPValue::VcreateCopy() const
{
    auto copy = std::make_unique<VDSPValue> (address, value);
    copy->dataType = dataType;
    return copy;
}

VDSPParameterAddress VDSPValue::VaddressOfKey (uint32_t key) noexcept
{
    VDSPParameterAddress result;
    result.VsetFromPackedValue (key);
    return result;
}

int32_t VDSPValue::VdataTypeOf (const juce::var& value) noexcept
{
    if (value.isInt() || value.isInt64())
        return 0;
    if (value.isBool())
        return 1;
    if (value.isDouble())
        return 2;
    if (value.isString())
        return 3;
    return 4;
}

juce::String VDSPValue::VkeyText (uint32_t key)
{
    // The key is unsigned before it widens to 64 bits, so a set top bit adds no sign digits. Key
    // 0x01020003 gives "1020003", padded to "01020003".
    return juce::String::toHexString ((juce::int64) key).paddedLeft ('0', 8);
}

void VDSPValue::VsetValue (const juce::var& newValue)
{
    value = newValue;
    dataType = VdataTypeOf (newValue);
}

int64_t VDSPValue::VgetIntegerValue() const
{
    // Text gives the number it begins with, while a floating-point value loses its fraction below:
    // 2.7 becomes 2.
    if (value.isString())
        return value.toString().getLargeIntValue();
    if (value.isBinaryData() || value.isVoid() || value.isUndefined())
        return 0;
    return (juce::int64) value;
}

void VDSPValue::VsetListFields (const juce::String& newListText, const juce::String& newModuleName,
                                int32_t newShownChannel, int32_t newShownAux, const juce::String& newParameterName,
                                const juce::String& newValueText)
{
    if (listFields == nullptr)
        listFields = std::make_unique<ListFields>();
    listFields->listText = newListText;
    listFields->moduleName = newModuleName;
    listFields->shownChannel = newShownChannel;
    listFields->shownAux = newShownAux;
    listFields->parameterName = newParameterName;
    listFields->valueText = newValueText;
}

const VDSPValue::ListFields& VDSPValue::vlistFields() const noexcept
{
    // One shared empty record lets the getters return references for unlisted values without
    // allocating.
    static const ListFields unlisted;
    return listFields != nullptr ? *listFields : unlisted;
}
