#pragma once

#include "model/params/VDSPParameterID.h"
#include "model/params/VDeviceGenericParameterID.h"

#include <memory>

class VGenericValueTable;

/**
    Names one value of a device driven through a user-defined generic protocol (or a
    Lua driver): the device's address, the protocol and the four messages that write
    and read the value, the raw value range, and the key attributes that select the
    value inside the messages (`KEY_ATTR`). The device's own attributes (`DEV_ATTR`)
    are the inherited attribute list. Stored as `GENERIC_CONTROL`.

    The 64-bit key is the MD5 hash code of the key-attribute bytes only: address,
    protocol and message IDs do not enter it. The key-attribute operations below act
    on the key attributes; the device attributes are reached through
    `VgetDeviceKeyAttributes`.

    Built and edited on the message thread, which computes the key after each change;
    worker threads only read the cached key. The value table is the protocol's, set
    by the owner; the identifier shares the ownership of the protocol definition that
    holds it, so a reload of the protocol library never leaves it dangling.
*/
class VDSPGenericParameterID : public VDSPParameterID,
                               public VDeviceGenericParameterID
{
public:
    VDSPGenericParameterID() = default;
    VDSPGenericParameterID (const VDSPGenericParameterID&) = delete;
    VDSPGenericParameterID& operator= (const VDSPGenericParameterID&) = delete;

    //==============================================================================
    /** Reads the attributes and the `KEY_ATTR` and `DEV_ATTR` children; the caches stay. */
    bool VloadDSPParamXMLAttribute (const juce::XmlElement& element) override;
    bool VwriteXML (juce::OutputStream& stream) override;
    bool VwriteDSPParamXMLAttribute (juce::OutputStream& stream) override;

    /** Same kind and the same key; missing keys are computed first, so two
        identifiers never match through their empty caches. Message thread. */
    bool VisSameParameter (VDSPParameterID* other) override;
    /** Same kind and the same `IP` text. */
    bool VisSameDevice (const VDSPParameterID* other) const override;
    /** Same kind, protocol, messages and raw range. */
    bool VisSameModuleParameter (const VDSPParameterID* other) const override;
    void VcopyFrom (const VDSPParameterID* other) override;

    uint64_t VgetDevicePhysicalID() const override { return devicePhysicalID; }
    uint16_t VgetDevicePermID() const override { return devicePermID; }
    /** The IPv4 address (first octet highest) in the low 32 bits becomes the IP text. */
    void VsetDeviceID (uint64_t address) override;
    void VsetDevicePermID (uint16_t permID) override { devicePermID = permID; }

    /** A generic-protocol or Lua-driver control by the protocol's number range; a
        protocol outside both leaves the family as it was. */
    std::unique_ptr<VDSPParameterID> VcreateEmptyOfFamily (int32_t& family) const override;
    void VtakeDeviceKeyAttributes (const VDeviceGenericParameterID& attributes) override;
    bool VholdsProtocol() const override { return true; }

    int64_t VgetParameterKey() override;
    int64_t VcomputeParameterKey() override;
    int32_t VgetParameterHash() override;
    int32_t VcomputeParameterHash() override;

    //==============================================================================
    // Key attributes (KEY_ATTR)
    VDeviceGenericParameterID& VgetKeyAttributes() noexcept { return keyAttributes; }
    const VDeviceGenericParameterID& VgetKeyAttributes() const noexcept { return keyAttributes; }
    VDeviceGenericParameterID& VgetDeviceKeyAttributes() noexcept { return *this; }
    const VDeviceGenericParameterID& VgetDeviceKeyAttributes() const noexcept { return *this; }

    /** Empties the key attributes and the device attributes; the caches stay. */
    void VclearKeyAttributes();
    int VgetKeyAttributeCount() const noexcept { return keyAttributes.VgetEntryCount(); }

    int VaddKeyAttributeBinary (const void* data, int size)  { return keyAttributes.VaddKeyAttributeBinary (data, size); }
    int VaddKeyAttributeUInt8 (uint8_t value) { return keyAttributes.VaddKeyAttributeUInt8 (value); }
    int VaddKeyAttributeUInt16 (uint16_t value) { return keyAttributes.VaddKeyAttributeUInt16 (value); }
    int VaddKeyAttributeUInt32 (uint32_t value) { return keyAttributes.VaddKeyAttributeUInt32 (value); }
    int VaddKeyAttributeUInt64 (uint64_t value) { return keyAttributes.VaddKeyAttributeUInt64 (value); }
    int VaddKeyAttributeInt8 (int8_t value) { return keyAttributes.VaddKeyAttributeInt8 (value); }
    int VaddKeyAttributeInt16 (int16_t value) { return keyAttributes.VaddKeyAttributeInt16 (value); }
    int VaddKeyAttributeInt32 (int32_t value) { return keyAttributes.VaddKeyAttributeInt32 (value); }
    int VaddKeyAttributeInt64 (int64_t value) { return keyAttributes.VaddKeyAttributeInt64 (value); }
    int VaddKeyAttributeDouble (double value) { return keyAttributes.VaddKeyAttributeDouble (value); }
    int VaddKeyAttributeBoolean (bool value) { return keyAttributes.VaddKeyAttributeBoolean (value); }
    int VaddKeyAttributeFloat (float value) { return keyAttributes.VaddKeyAttributeFloat (value); }
    int VaddKeyAttributeString (const juce::String& value) { return keyAttributes.VaddKeyAttributeString (value); }

    bool VgetKeyAttributeBinary (int index, const uint8_t*& data, int& size) const { return keyAttributes.VgetKeyAttributeBinary (index, data, size); }
    bool VgetKeyAttributeUInt8 (int index, uint8_t& value) const { return keyAttributes.VgetKeyAttributeUInt8 (index, value); }
    bool VgetKeyAttributeUInt16 (int index, uint16_t& value) const { return keyAttributes.VgetKeyAttributeUInt16 (index, value); }
    bool VgetKeyAttributeUInt32 (int index, uint32_t& value) const { return keyAttributes.VgetKeyAttributeUInt32 (index, value); }
    bool VgetKeyAttributeUInt64 (int index, uint64_t& value) const { return keyAttributes.VgetKeyAttributeUInt64 (index, value); }
    bool VgetKeyAttributeInt8 (int index, int8_t& value) const { return keyAttributes.VgetKeyAttributeInt8 (index, value); }
    bool VgetKeyAttributeInt16 (int index, int16_t& value) const { return keyAttributes.VgetKeyAttributeInt16 (index, value); }
    bool VgetKeyAttributeInt32 (int index, int32_t& value) const { return keyAttributes.VgetKeyAttributeInt32 (index, value); }
    bool VgetKeyAttributeInt64 (int index, int64_t& value) const { return keyAttributes.VgetKeyAttributeInt64 (index, value); }
    bool VgetKeyAttributeDouble (int index, double& value) const { return keyAttributes.VgetKeyAttributeDouble (index, value); }
    bool VgetKeyAttributeBoolean (int index, bool& value) const { return keyAttributes.VgetKeyAttributeBoolean (index, value); }
    bool VgetKeyAttributeFloat (int index, float& value) const { return keyAttributes.VgetKeyAttributeFloat (index, value); }
    bool VgetKeyAttributeString (int index, juce::String& value) const { return keyAttributes.VgetKeyAttributeString (index, value); }

    bool VsetKeyAttributeBinary (int index, const void* data, int size) { return keyAttributes.VsetKeyAttributeBinary (index, data, size); }
    bool VsetKeyAttributeUInt8 (int index, uint8_t value) { return keyAttributes.VsetKeyAttributeUInt8 (index, value); }
    bool VsetKeyAttributeUInt16 (int index, uint16_t value) { return keyAttributes.VsetKeyAttributeUInt16 (index, value); }
    bool VsetKeyAttributeUInt32 (int index, uint32_t value) { return keyAttributes.VsetKeyAttributeUInt32 (index, value); }
    bool VsetKeyAttributeUInt64 (int index, uint64_t value) { return keyAttributes.VsetKeyAttributeUInt64 (index, value); }
    bool VsetKeyAttributeInt8 (int index, int8_t value) { return keyAttributes.VsetKeyAttributeInt8 (index, value); }
    bool VsetKeyAttributeInt16 (int index, int16_t value) { return keyAttributes.VsetKeyAttributeInt16 (index, value); }
    bool VsetKeyAttributeInt32 (int index, int32_t value) { return keyAttributes.VsetKeyAttributeInt32 (index, value); }
    bool VsetKeyAttributeInt64 (int index, int64_t value) { return keyAttributes.VsetKeyAttributeInt64 (index, value); }
    bool VsetKeyAttributeDouble (int index, double value) { return keyAttributes.VsetKeyAttributeDouble (index, value); }
    bool VsetKeyAttributeBoolean (int index, bool value) { return keyAttributes.VsetKeyAttributeBoolean (index, value); }
    bool VsetKeyAttributeFloat (int index, float value) { return keyAttributes.VsetKeyAttributeFloat (index, value); }
    bool VsetKeyAttributeString (int index, const juce::String& value) { return keyAttributes.VsetKeyAttributeString (index, value); }

    //==============================================================================
    // Value conversions (range maximum and minimum are the control's range), as the
    // binding's value mapping (`VGenericValueMapping`) computes them: the value table
    // is asked first, results beyond the 32-bit range saturate.
    int VconvertDSPValueToControlValue (int rangeMax, int rangeMin, int dspValue) const;
    double VconvertDSPValueToControlDisplayValue (int rangeMax, int rangeMin, int dspValue) const;
    int VconvertControlValueToDSPValue (int rangeMax, int rangeMin, int controlValue) const;
    /** A displayed number that is NaN stands for the control range's low end. */
    int VconvertControlDisplayValueToDSPValue (int rangeMax, int rangeMin, double controlValue) const;
    /** A displayed number that is NaN gives the raw range's low end (`DSP_MIN`). */
    int VconvertDisplayValueToDSPValue (double displayValue) const;
    double VgetDSPValueAsDouble (int dspValue) const;
    juce::String VgetDSPValueText (int value) const;
    /** The text a control shows for a raw value: with a value table the table's display
        text of that raw value (empty when the table lacks it), otherwise the raw value
        mapped onto the control range, as a plain integer. */
    juce::String VgetControlValueText (int rangeMax, int rangeMin, int dspValue) const;

    //==============================================================================
    // Fields; setters used by editors report in `changed` whether the value changed.
    const juce::String& VgetIPAddressText() const noexcept { return ipText; }
    void VsetIPAddressText (const juce::String& text) { ipText = text; }
    bool VisPeriodicRead() const noexcept { return periodicRead; }
    void VsetPeriodicRead (bool read) noexcept { periodicRead = read; }
    int VgetProtocolID() const noexcept override { return protocolID; }
    int VgetWriteMsgID() const noexcept { return writeMsgID; }
    int VgetWriteReplyID() const noexcept { return writeReplyID; }
    int VgetReadMsgID() const noexcept { return readMsgID; }
    int VgetReadReplyID() const noexcept { return readReplyID; }
    int VgetDSPMax() const noexcept { return dspMax; }
    int VgetDSPMin() const noexcept { return dspMin; }
    int VgetDSPDecimal() const noexcept { return dspDecimal; }
    const juce::String& VgetDSPUnit() const noexcept { return dspUnit; }
    void VsetDSPUnit (const juce::String& unit) { dspUnit = unit; }
    int32_t VgetCachedParameterHash() const noexcept { return parameterHash; }

    bool VsetProtocolID (int value, bool& changed) override;
    bool VsetWriteMsgID (int value, bool& changed);
    bool VsetWriteReplyID (int value, bool& changed);
    bool VsetReadMsgID (int value, bool& changed);
    bool VsetReadReplyID (int value, bool& changed);
    bool VsetWriteReplyMessageID (int value, bool& changed) { return VsetWriteReplyID (value, changed); }
    bool VsetReadMessageID (int value, bool& changed) { return VsetReadMsgID (value, changed); }
    bool VsetReadReplyMessageID (int value, bool& changed) { return VsetReadReplyID (value, changed); }
    /** Refuses a minimum above the maximum. */
    bool VsetDSPMin (int value, bool& changed);
    /** Refuses a maximum below the minimum. */
    bool VsetDSPMax (int value, bool& changed);
    /** Refuses more than 4 decimals; negative values are stored and scale nothing. */
    bool VsetDSPDecimal (int value, bool& changed);

    const VGenericValueTable* VgetValueTable() const noexcept { return valueTable.get(); }
    /** The table with whatever keeps it alive (its protocol definition, through an
        aliasing pointer); null for none. */
    void VsetValueTable (std::shared_ptr<const VGenericValueTable> table) noexcept { valueTable = std::move (table); }

private:
    juce::String ipText;
    bool periodicRead = true;
    uint16_t devicePermID = 0;
    VDeviceGenericParameterID keyAttributes;
    int protocolID = 0;
    int writeMsgID = 0;
    int writeReplyID = 0;
    int readMsgID = 0;
    int readReplyID = 0;
    int32_t parameterHash = -1;
    uint64_t devicePhysicalID = 0;
    std::shared_ptr<const VGenericValueTable> valueTable;
    int dspMax = 1;
    int dspMin = 0;
    int dspDecimal = 0;
    juce::String dspUnit;

    JUCE_LEAK_DETECTOR (VDSPGenericParameterID)
};
