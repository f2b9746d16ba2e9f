#pragma once

#include "protocols/VGenericMessageDefinition.h"

#include <juce_core/juce_core.h>
#include <cstdint>

class VDSPGenericParameterID;
class VDeviceGenericParameterID;
class VGenericProcessProxy;

/**
    The table-driven codec of one generic protocol message: it turns a parameter
    identifier and a value into the bytes the message definition describes, field by
    field, with the message's checksum; and it decodes received bytes with the same
    definition, tells whether they are this message and turns them, through the
    definition's process proxies, into parameter keys and values.

    Every field's value is held in one value area in its value representation
    (numbers least significant byte first, doubles and floats as IEEE 754, booleans
    as a 4-byte 0 or 1, texts as UTF-8 without quotes or terminator); the encoding
    writes the wire form of each field into the message buffer. Both are fixed
    1024-byte arrays inside the codec, so preparing and encoding allocate nothing
    beyond the texts of text fields.

    Values or a message that would not fit 1024 bytes are refused as a whole: the
    preparation reports false, the encoding gives no buffer and length 0, and an
    error line in the log names the message ID. Nothing is ever cut. Received bytes
    whose decoded values would not fit are not the message.

    The definition is not owned and must outlive the codec; the field records are
    only read. A codec is used by one thread at a time (its owner serialises), and
    so is the sequence counter the caller passes in.
*/
class VGenericMessage
{
public:
    /** The size of the value area and of the message buffer. */
    static constexpr int bufferSize = 1024;

    /** Holds one empty value entry per field of the definition (none for null). */
    explicit VGenericMessage (const VGenericMessageDefinition* definition);
    ~VGenericMessage();

    //==============================================================================
    /** Prepares the value of every field: a proxy field takes the next entry of
        `proxyValues` (may be null); then a key or device-key field copies the
        parameter's attribute number `PARAM_NUM`, a value field converts `value`, a
        dynamic-port field `dynamicUDPPort`, and a sequence field the counter, which
        then advances by one (wrapping from the largest int to the smallest). A void
        value gives the field no value.

        False with an error line when there is no definition or parameter, or when the
        values would not fit the value area (then no field keeps a value).
    */
    bool VloadMessageParamID (const VDSPGenericParameterID* parameter,
                              const juce::Array<juce::var>* proxyValues,
                              const juce::var& value,
                              const juce::var& dynamicUDPPort,
                              int32_t& sequenceNumber);

    /** Encodes the prepared values (and each field's hard-coded value) into the
        message buffer and returns it with its length; the checksum field is filled
        last. No buffer and length 0 without a definition, after refused values, or
        when the message would pass 1024 bytes. Valid until the next encoding. */
    const uint8_t* VgenerateMessageBuffer (int& length);

    /** The buffer and length of the last encoding (null and 0 when there is none). */
    const uint8_t* VgetMessageBuffer (int& length) const;

    //==============================================================================
    /** Decodes received bytes field by field into the value area and reports whether
        they are this message: every validated hard-coded field must equal what the
        encoder would write, and a reached checksum field must agree. Bytes that end
        early leave the later fields without values and still match; a field that
        would run past the bytes, or values that would pass the value area, do not.
        Nothing is read outside `length` bytes. */
    bool VinterpretMessageBuffer (const uint8_t* bytes, int length);

    /** After a match: sets the parameter's key attributes from the proxy's key fields
        and fixed keys, and the value from its value field (with its bit mask). The
        value stays as it was when the value field has no decoded value. False only
        without a definition, proxy or parameter. */
    bool VreadMessageProxyParam (const VGenericProcessProxy* proxy, VDSPGenericParameterID* parameter, juce::var& value) const;

    /** Stores bytes in the value representation of a field data type into key
        attribute `keyNumber`, when that attribute exists and has the type the data
        type maps to; otherwise nothing changes. Missing bytes of a number read as 0. */
    static bool VsetParameterKeyFromBytes (VDSPGenericParameterID* parameter, int dataType, int keyNumber,
                                           const uint8_t* bytes, int length);

    //==============================================================================
    const VGenericMessageDefinition* VgetDefinition() const noexcept { return definition; }
    int VgetNumFields() const noexcept { return valueLengths.size(); }
    /** The value of field i in its value representation, or null (length 0) when it
        has none or there is no such field. */
    const uint8_t* VgetFieldValue (int index, int& length) const;
    /** The bytes field i took in the last encoding or decoding (0 for no such field). */
    int VgetFieldWireLength (int index) const { return wireLengths[index]; }
    /** The bytes of the value area in use. */
    int VgetValueTotal() const noexcept { return valueTotal; }

    /** The size of a data type's value representation when it is a fixed-size number
        (1, 2, 4 or 8), else 0. */
    static int VgetFixedValueSize (int dataType) noexcept;

private:
    const VGenericMessageDefinition* definition = nullptr;
    uint8_t valueArea[bufferSize] = {};
    int valueTotal = 0;
    juce::Array<int> valueOffsets;   ///< per field: start in the value area, -1 for none
    juce::Array<int> valueLengths;   ///< per field: value length, 0 for none
    juce::Array<int> wireLengths;    ///< per field: bytes in the last encoding
    uint8_t messageBuffer[bufferSize] = {};
    int messageLength = 0;
    bool messageValid = false;
    bool valuesRefused = false;

    class Writer;

    /** The running checksums over the bytes of the fields that join the checksum. */
    struct ChecksumState
    {
        uint32_t sum = 0;
        uint16_t crc = 0;
        uint8_t exclusiveOr = 0;
        void add (const uint8_t* bytes, int count) noexcept;
    };

    /** Writes the checksum of the type into `length` bytes; returns how many of them
        carry it (0 for an unknown type). */
    static int vplaceChecksum (const VGenericMessageField& checksumField, const ChecksumState& state,
                               uint8_t* place, int length) noexcept;
    bool vreadField (int index, const VGenericMessageField& field, const uint8_t* bytes, int available,
                     int& taken, Writer& out);
    juce::var vvalueOf (int index, const VGenericMessageField& field, const juce::var& unchanged) const;

    void vclearValues();
    void vlogRefused (const char* operation, const char* what) const;
    int vconvertValue (const VGenericMessageField& field, const juce::var& value, int decimals, Writer& out) const;
    int vcopyAttribute (const VGenericMessageField& field, const VDeviceGenericParameterID& attributes, Writer& out) const;
    void vwriteField (int index, const VGenericMessageField& field, Writer& out) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGenericMessage)
};
