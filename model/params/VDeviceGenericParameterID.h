#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>

/**
    An ordered list of typed values without names: the key attributes of a device or
    of a parameter that a user-defined protocol or a Lua driver refers to by index.

    All values live one slot after another in one byte buffer (numbers little-endian,
    slots padded with zeros to a multiple of 4 bytes), so that the used bytes can be
    hashed into a parameter key. The buffer starts at 128 bytes and grows in steps of
    128; clearing and loading keep it.

    The same list is stored in two XML forms that differ only in tag and spacing:
    `DEV_ATTR` (the device attributes) and `KEY_ATTR` (the key attributes of a generic
    parameter identifier).

    A plain value owned by its holder; not thread-safe (message thread).
*/
class VDeviceGenericParameterID
{
public:
    /** Type codes of the entries (the `T` attribute). */
    enum TypeCode
    {
        typeBinary = 1,
        typeUInt8 = 2,
        typeUInt16 = 3,
        typeUInt32 = 4,
        typeUInt64 = 5,
        typeInt8 = 6,
        typeInt16 = 7,
        typeInt32 = 8,
        typeInt64 = 9,
        typeDouble = 10,
        typeBoolean = 11,
        typeString = 12,
        typeFloat = 13
    };

    /** The two element forms of a list. */
    enum class Form
    {
        deviceAttribute, ///< "\n<DEV_ATTR  T=\"2\" V=\"5\"> </DEV_ATTR>"
        keyAttribute     ///< "\n<KEY_ATTR T=\"2\" V=\"5\" > </KEY_ATTR>"
    };

    static constexpr int bufferStep = 128;

    VDeviceGenericParameterID();
    VDeviceGenericParameterID (const VDeviceGenericParameterID& other);
    VDeviceGenericParameterID& operator= (const VDeviceGenericParameterID& other);
    virtual ~VDeviceGenericParameterID() = default;

    //==============================================================================
    /** Removes every entry; the buffer and its capacity stay. */
    void VclearKeyAttributes();
    /** Takes the other list's buffer, entries and sizes; nothing for null. */
    void VcopyFrom (const VDeviceGenericParameterID* other);

    //==============================================================================
    // Appending: each returns the new entry's index.
    int VaddKeyAttributeBinary (const void* data, int size);
    int VaddKeyAttributeUInt8 (uint8_t value);
    int VaddKeyAttributeUInt16 (uint16_t value);
    int VaddKeyAttributeUInt32 (uint32_t value);
    int VaddKeyAttributeUInt64 (uint64_t value);
    int VaddKeyAttributeInt8 (int8_t value);
    int VaddKeyAttributeInt16 (int16_t value);
    int VaddKeyAttributeInt32 (int32_t value);
    int VaddKeyAttributeInt64 (int64_t value);
    int VaddKeyAttributeDouble (double value);
    int VaddKeyAttributeBoolean (bool value);
    int VaddKeyAttributeString (const juce::String& value);
    int VaddKeyAttributeFloat (float value);

    //==============================================================================
    // Reading: false (outputs unchanged) for an index beyond the list or another type.
    /** Gives the bytes inside the buffer (valid until the list changes) and their count. */
    bool VgetKeyAttributeBinary (int index, const uint8_t*& data, int& size) const;
    bool VgetKeyAttributeUInt8 (int index, uint8_t& value) const;
    bool VgetKeyAttributeUInt16 (int index, uint16_t& value) const;
    bool VgetKeyAttributeUInt32 (int index, uint32_t& value) const;
    bool VgetKeyAttributeUInt64 (int index, uint64_t& value) const;
    bool VgetKeyAttributeInt8 (int index, int8_t& value) const;
    bool VgetKeyAttributeInt16 (int index, int16_t& value) const;
    bool VgetKeyAttributeInt32 (int index, int32_t& value) const;
    bool VgetKeyAttributeInt64 (int index, int64_t& value) const;
    bool VgetKeyAttributeDouble (int index, double& value) const;
    bool VgetKeyAttributeBoolean (int index, bool& value) const;
    bool VgetKeyAttributeString (int index, juce::String& value) const;
    bool VgetKeyAttributeFloat (int index, float& value) const;

    //==============================================================================
    // Replacing: same checks; binary and text values move the later entries.
    bool VsetKeyAttributeBinary (int index, const void* data, int size);
    bool VsetKeyAttributeUInt8 (int index, uint8_t value);
    bool VsetKeyAttributeUInt16 (int index, uint16_t value);
    bool VsetKeyAttributeUInt32 (int index, uint32_t value);
    bool VsetKeyAttributeUInt64 (int index, uint64_t value);
    bool VsetKeyAttributeInt8 (int index, int8_t value);
    bool VsetKeyAttributeInt16 (int index, int16_t value);
    bool VsetKeyAttributeInt32 (int index, int32_t value);
    bool VsetKeyAttributeInt64 (int index, int64_t value);
    bool VsetKeyAttributeDouble (int index, double value);
    bool VsetKeyAttributeBoolean (int index, bool value);
    bool VsetKeyAttributeString (int index, const juce::String& value);
    bool VsetKeyAttributeFloat (int index, float value);

    //==============================================================================
    /** The most entries, and value bytes, a list read from a file takes: every
        message of the device copies and hashes the list, so a file must not make it
        grow without end. Lists of drivers and protocols stay far below. */
    static constexpr int maxLoadedEntries = 1024;
    static constexpr int maxLoadedBytes = 64 * 1024;

    /** One `DEV_ATTR` element per entry; false at the first failed write. */
    bool VwriteDeviceAttributesXML (juce::OutputStream& stream) const;
    /** Replaces the list by the `DEV_ATTR` children of the element (see below). */
    bool VloadDeviceAttributesXML (const juce::XmlElement& element);

    /** One element of the given form per entry; false at the first failed write. */
    bool VwriteAttributesXML (juce::OutputStream& stream, Form form) const;
    /** Replaces the list by the children of the form's tag (compared ignoring case).
        Missing or malformed values read as 0 or empty; true. More entries or value
        bytes than the limits above leave the list empty: false, logged. */
    bool VloadAttributesXML (const juce::XmlElement& element, Form form);

    /** The text written as `V` for an entry (empty for an unknown type). */
    juce::String VgetValueText (int index) const;

    //==============================================================================
    int VgetEntryCount() const noexcept { return (int)types.size(); }
    int VgetUsedLength() const noexcept { return usedLength; }
    int VgetCapacity() const noexcept { return capacity; }
    /** The value buffer; its first `VgetUsedLength()` bytes hold every slot. */
    const uint8_t* VgetValueBuffer() const noexcept { return buffer.get(); }
    /** Type code, buffer offset, value size and slot size of an entry (-1 / 0 beyond). */
    int VgetTypeCode (int index) const;
    int VgetPosition (int index) const;
    int VgetValueSize (int index) const;
    int VgetSlotSize (int index) const;

    /** The slot size of a value of the type: fixed for numbers, rounded up to 4 for
        binary and text, 0 for unknown codes. */
    static int VgetSlotSizeFor (int typeCode, int valueSize);

private:
    juce::HeapBlock<uint8_t> buffer;
    int capacity = 0;
    int usedLength = 0;
    juce::Array<int> types, positions, valueSizes, slotSizes;

    void vreserveValueSpace (int bytes);
    int vappend (int typeCode, const uint8_t* data, int valueSize);
    bool vcheck (int index, int typeCode) const;
    bool vsetFixed (int index, int typeCode, const uint8_t* data, int size);
    bool vsetVariable (int index, int typeCode, const uint8_t* data, int size);
    void vresizeKeyAttributeSlot (int index, int newSlotSize);
    void vrebuildPositions();
    uint64_t vreadLittleEndian (int index) const;

    JUCE_LEAK_DETECTOR (VDeviceGenericParameterID)
};
