#pragma once

#include "protocols/VGenericFieldProxy.h"

#include <juce_core/juce_core.h>
#include <cstdint>
#include <memory>

class VGenericStringToValueTable;

/**
    One typed field of a generic protocol message (`FIELD` element): its role (key,
    device key, value, hard-coded value, proxy, dynamic UDP port, sequence number or
    checksum), its width and byte order, terminators for variable-width text, and its
    data type, which fixes how a value text is checked and turned into bytes.

    Owned by its message definition; the string table link points into the same
    protocol description. Edited on the message thread, read by the codecs.
*/
class VGenericMessageField
{
public:
    /** Field data types (`FIELD_D_TYPE`). */
    enum DataType
    {
        V_FIELD_BINARY = 0,
        V_FIELD_UINT8 = 10, V_FIELD_UINT16 = 11, V_FIELD_UINT32 = 12, V_FIELD_UINT64 = 13,
        V_FIELD_INT8 = 14, V_FIELD_INT16 = 15, V_FIELD_INT32 = 16, V_FIELD_INT64 = 17,
        V_FIELD_DOUBLE = 18, V_FIELD_FLOAT = 19,
        V_FIELD_BOOL_TRUE_FALSE = 20, V_FIELD_BOOL_YES_NO = 21, V_FIELD_BOOL_ON_OFF = 22,
        V_FIELD_ASCII = 30, V_FIELD_QUOTED_ASCII = 31, V_FIELD_DOUBLE_QUOTED_ASCII = 32,
        V_FIELD_ASCII_HEX_BYTE = 33, V_FIELD_ASCII_DOUBLE = 34, V_FIELD_ASCII_INT32 = 35,
        V_FIELD_VP_INT = 40, V_FIELD_VP_BYTE = 41, V_FIELD_VP_DEVICE_ID = 42,
        V_FIELD_CHECKSUM = 100,
        V_FIELD_UNKNOW_TYPE = 1000
    };

    VGenericMessageField();
    ~VGenericMessageField();

    //==============================================================================
    /** Reads the attributes, converts `DEFINED_V` and takes the first `FIELD_PROXY` of
        a proxy field; always true. The string table link is left to the protocol. */
    bool VloadXML (const juce::XmlElement& element);
    /** The `FIELD` element; false at the first failed write. */
    bool VwriteXML (juce::OutputStream& stream) const;
    /** Copies every member, the value bytes and a deep copy of the field proxy; the
        string table link is not copied. Nothing for null. */
    void VcopyTo (VGenericMessageField* other) const;

    /** Replaces the field proxy by a new empty one and returns it. */
    VGenericFieldProxy* VcreateFieldProxy();

    //==============================================================================
    /** True when the text suits the data type; otherwise false with the message. */
    bool VvalidateValue (const juce::String& text, juce::String& message) const;
    /** Replaces the value bytes by the text's conversion; with bytes the field is
        hard-coded and keeps the text, without it is not and the text is emptied. */
    void VsetValueFromText (const juce::String& text);
    /** Sets the type and the width it implies, then re-derives the value ("0" when
        the stored text no longer suits the type). */
    void VsetFieldDataType (int newType);
    /** A read terminator clears the write one; otherwise the write flag is taken. */
    void VsetTerminator (uint8_t terminator, bool isReadTerminator, bool isWriteTerminator);

    // Roles: each clears the others and VALIDATE (see the source for the value rules).
    void VsetAsKeyField();
    void VsetAsDeviceKeyField();
    void VsetAsValueField();
    void VsetAsProxyField();
    void VsetAsDynamicUDPPortField();
    void VsetAsSequenceNumberField();
    void VsetAsHardcodedField();
    void VsetAsChecksumField();

    /** The field data type a key attribute of the type is sent as. */
    static int VconvertAttributeTypeToFieldDataType (int attributeType);
    /** The width a data type gives a field: -1 variable, 0 unchanged, else bytes. A
        quoted text gets 2, the room of its two quotes. */
    static int VgetDataTypeWidth (int dataType, int checksumType);
    /** The narrowest fixed width the data type allows: 2 for a quoted text (its two
        quotes are always written, and a reader of one byte would take every later
        field a byte off), 1 for every other type. */
    static int VgetMinimumFixedWidth (int dataType) noexcept;
    /** The protocol editor's check of a width typed for this field: true when a field
        of this data type can have it (a variable width, not above 0, or at least the
        minimum fixed width); otherwise false with the message to show. */
    bool VvalidateWidth (int newWidth, juce::String& message) const;
    static bool VisTextType (int dataType) noexcept { return dataType >= 30 && dataType <= 35; }

    //==============================================================================
    uint8_t VgetID() const noexcept { return id; }
    void VsetID (uint8_t newID) noexcept { id = newID; }
    bool VisKey() const noexcept { return isKey; }
    bool VisDeviceKey() const noexcept { return isDeviceKey; }
    bool VisValue() const noexcept { return isValue; }
    bool VhasValue() const noexcept { return hasValue; }
    bool VisProxy() const noexcept { return isProxy; }
    bool VisDynamicUDPPort() const noexcept { return isDynamicUDPPort; }
    bool VisSequenceNumber() const noexcept { return isSequenceNumber; }
    int8_t VgetParamNum() const noexcept { return paramNum; }
    void VsetParamNum (int8_t number) noexcept { paramNum = number; }
    bool VisFixedWidth() const noexcept { return fixedWidth; }
    int VgetWidth() const noexcept { return width; }
    /** A fixed width below the data type's minimum is raised to it (the editor refuses
        one with `VvalidateWidth` before it gets here). */
    void VsetWidth (int newWidth) noexcept;
    bool VisLittleEndian() const noexcept { return littleEndian; }
    void VsetLittleEndian (bool le) noexcept { littleEndian = le; }
    bool VisWriteTerminator() const noexcept { return writeTerminator; }
    bool VisReadTerminator() const noexcept { return readTerminator; }
    uint8_t VgetTerminatorByte() const noexcept { return terminatorByte; }
    const juce::String& VgetStringFormat() const noexcept { return stringFormat; }
    void VsetStringFormat (const juce::String& format) { stringFormat = format; }
    int VgetFieldDataType() const noexcept { return dataType; }
    int VgetValueNumDecimals() const noexcept { return valueNumDecimals; }
    void VsetValueNumDecimals (int decimals) noexcept { valueNumDecimals = decimals; }
    bool VisInChecksum() const noexcept { return inChecksum; }
    void VsetInChecksum (bool in) noexcept { inChecksum = in; }
    int VgetChecksumType() const noexcept { return checksumType; }
    void VsetChecksumType (int type) noexcept { checksumType = type; }
    bool VisValidate() const noexcept { return validate; }
    void VsetValidate (bool check) noexcept { validate = check; }
    int VgetStringLookupTableID() const noexcept { return stringLookupTableID; }
    void VsetStringLookupTableID (int tableID) noexcept { stringLookupTableID = tableID; }
    const VGenericStringToValueTable* VgetStringTable() const noexcept { return stringTable; }
    void VsetStringTable (const VGenericStringToValueTable* table) noexcept { stringTable = table; }
    VGenericFieldProxy* VgetFieldProxy() const noexcept { return fieldProxy.get(); }
    const juce::String& VgetDefinedValue() const noexcept { return definedValue; }
    const juce::MemoryBlock& VgetValueBytes() const noexcept { return valueBytes; }

private:
    uint8_t id = 0;
    bool isKey = false;
    bool isDeviceKey = false;
    bool isValue = false;
    bool hasValue = false;
    bool isProxy = false;
    bool isDynamicUDPPort = false;
    bool isSequenceNumber = false;
    int8_t paramNum = -1;
    bool fixedWidth = true;
    int width = 1;
    bool littleEndian = false;
    bool writeTerminator = false;
    bool readTerminator = false;
    uint8_t terminatorByte = 0;
    juce::String stringFormat;
    int dataType = V_FIELD_UNKNOW_TYPE;
    int valueNumDecimals = 0;
    bool inChecksum = false;
    int checksumType = 0;
    bool validate = false;
    int stringLookupTableID = -1;
    const VGenericStringToValueTable* stringTable = nullptr;
    std::unique_ptr<VGenericFieldProxy> fieldProxy;
    juce::String definedValue;
    juce::MemoryBlock valueBytes;

    enum class Role { key, deviceKey, value, proxy, dynamicUDPPort, sequenceNumber };
    void vclearRoles();
    void vtakeRole (Role role);

    JUCE_LEAK_DETECTOR (VGenericMessageField)
};
