/*
 * Turns parameter values into the bytes of a device message and back, field by field, as a message
 * definition lays them out. For sending, VloadMessageParamID fills the value area and
 * VgenerateMessageBuffer then merges these values with the fields' hard-coded ones into the
 * message buffer. For receiving, VinterpretMessageBuffer checks the bytes and fills the same value
 * area, from which VreadMessageProxyParam sets a parameter's key attributes and value. Numbers in
 * the value area are stored least significant byte first whatever the wire order, and preparing or
 * decoding replaces the values left by the other.
 */
#include "protocols/VGenericMessage.h"

#include "core/VChecksum.h"
#include "core/VLog.h"
#include "core/VUTF8.h"
#include "core/VUserNumberFormat.h"
#include "model/definitions/VProtocolValueText.h"
#include "model/params/VParameterValueFormat.h"
#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VGenericProcessProxy.h"
#include "protocols/VGenericStringToValueTable.h"

#include <cmath>
#include <cstring>
#include <limits>

using Field = VGenericMessageField;

/** Appends bytes to a fixed array and refuses, once and for good, what would not fit. */
class VGenericMessage::Writer
{
public:
    // The array belongs to the caller and must outlive the writer.
    Writer (uint8_t* destination, int size) noexcept : data (destination), capacity (size) {}

    // Callers take the difference of two positions to learn how many bytes a field produced.
    int position() const noexcept { return length; }
    bool failed() const noexcept { return overflow; }
    // Meant for offsets that have already been written; the offset is not checked against the
    // capacity.
    uint8_t* at (int offset) noexcept { return data + offset; }

    // A count of zero or less is no failure, so a field without a value may pass a null pointer
    // with a count of 0.
    void write (const void* bytes, int count) noexcept
    {
        if (count <= 0 || ! vmakeRoom (count))
            return;
        std::memcpy (data + length, bytes, (size_t) count);
        length += count;
    }

    void fill (uint8_t byte, int count) noexcept
    {
        if (count <= 0 || ! vmakeRoom (count))
            return;
        std::memset (data + length, byte, (size_t) count);
        length += count;
    }

    void put (uint8_t byte) noexcept { fill (byte, 1); }

    // The byte count leaves out the terminating zero; a field that needs a terminator writes it
    // separately.
    void text (const juce::String& text)
    {
        write (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    }

    /** The low `size` bytes of the number, most significant first unless `littleEndian`. */
    void number (uint64_t bits, int size, bool littleEndian) noexcept
    {
        // The size may be 8 at most, the length of this array. For 0x1234 and size 2, the bytes
        // are 12 34, or 34 12 when little-endian.
        uint8_t bytes[8];
        for (int i = 0; i < size; ++i)
            bytes[littleEndian ? i : size - 1 - i] = (uint8_t) (bits >> (8 * i));
        write (bytes, size);
    }

private:
    uint8_t* data;
    int capacity;
    int length = 0;
    bool overflow = false;

    bool vmakeRoom (int count) noexcept
    {
        // Comparing with the room left avoids a sum that could overflow: with 8 of 10 bytes used,
        // a count of 3 exceeds 2 and is refused. The flag stays set, so a shorter write later on
        // cannot slip in behind the refused one and leave a message with a piece missing.
        if (overflow || count > capacity - length)
            overflow = true;
        return ! overflow;
    }
};

namespace
{
constexpr uint8_t quoteCharacter = 0x27;
constexpr uint8_t doubleQuoteCharacter = 0x22;

/** `juce::var`'s integer reading, with doubles beyond the 32-bit range saturated
    (and NaN read as 0) instead of converted with undefined behaviour. */
int32_t readInt (const juce::var& value)
{
    if (value.isDouble())
    {
        const double d = value;
        if (std::isnan (d))
            return 0;
        // Limits are tested before the cast because converting an out-of-range double to an
        // integer is undefined: 3e9 becomes 2147483647. In-range values lose their fraction
        // towards zero, so -2.9 becomes -2.
        if (d >= 2147483647.0)
            return std::numeric_limits<int32_t>::max();
        if (d <= -2147483648.0)
            return std::numeric_limits<int32_t>::min();
        return (int32_t) d;
    }
    return (int) value;
}

/** A little-endian number of up to 8 bytes. */
uint64_t readLittleEndian (const uint8_t* bytes, int size) noexcept
{
    uint64_t bits = 0;
    // Starts with the last, most significant byte: 34 12 gives 0x12, then 0x1234. A size of 0
    // gives 0.
    for (int i = size; --i >= 0;)
        bits = (bits << 8) | bytes[i];
    return bits;
}

uint64_t bitsOf (double value) noexcept
{
    // Copying the bytes is the well-defined way to get at the bit pattern; reading through a cast
    // pointer would break the aliasing rules.
    uint64_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

uint32_t bitsOf (float value) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

double doubleOf (uint64_t bits) noexcept
{
    double value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

// For these four types a hard-coded value in the definition is ignored. Encoder and decoder both
// ask here, so a change affects the two alike.
bool hasHardcodedValue (int dataType) noexcept
{
    return dataType != Field::V_FIELD_VP_INT && dataType != Field::V_FIELD_VP_BYTE
        && dataType != Field::V_FIELD_VP_DEVICE_ID && dataType != Field::V_FIELD_CHECKSUM;
}

bool isPlainText (int dataType) noexcept
{
    return dataType == Field::V_FIELD_ASCII || dataType == Field::V_FIELD_QUOTED_ASCII
        || dataType == Field::V_FIELD_DOUBLE_QUOTED_ASCII;
}

/** Attribute types whose numbers carry a sign (signed 8 to 64 bits). */
bool isSignedAttribute (int typeCode) noexcept
{
    // The range test relies on the signed type codes lying side by side, with no unsigned code
    // between them.
    return typeCode >= VDeviceGenericParameterID::typeInt8 && typeCode <= VDeviceGenericParameterID::typeInt64;
}
} // namespace

//==============================================================================
VGenericMessage::VGenericMessage (const VGenericMessageDefinition* messageDefinition)
    : definition (messageDefinition)
{
    // A message without a definition is allowed: its arrays stay empty, and preparing, encoding,
    // decoding and proxy reading each check for null and give up.
    if (definition == nullptr)
        return;

    // One slot per field, null fields included, so that a field's index in the definition is also
    // its index here. An offset of -1 means that the field has no value. The slots are made once,
    // so the field list must not change while the message is in use.
    const int count = definition->VgetFields().size();
    valueOffsets.insertMultiple (0, -1, count);
    valueLengths.insertMultiple (0, 0, count);
    wireLengths.insertMultiple (0, 0, count);
}

VGenericMessage::~VGenericMessage() = default;

// The size is that of the number in the value area, not on the wire: a hex byte is 1 byte here but
// two digits in the message, and a boolean is 4 bytes here but a word there. Binary, text,
// checksum and unknown types give 0, which other methods take as "no number".
int VGenericMessage::VgetFixedValueSize (int dataType) noexcept
{
    switch (dataType)
    {
        case Field::V_FIELD_UINT8: case Field::V_FIELD_INT8: case Field::V_FIELD_ASCII_HEX_BYTE:
        case Field::V_FIELD_VP_BYTE: case Field::V_FIELD_VP_DEVICE_ID:
            return 1;
        case Field::V_FIELD_UINT16: case Field::V_FIELD_INT16:
            return 2;
        case Field::V_FIELD_UINT32: case Field::V_FIELD_INT32: case Field::V_FIELD_FLOAT:
        case Field::V_FIELD_BOOL_TRUE_FALSE: case Field::V_FIELD_BOOL_YES_NO: case Field::V_FIELD_BOOL_ON_OFF:
        case Field::V_FIELD_ASCII_INT32: case Field::V_FIELD_VP_INT:
            return 4;
        case Field::V_FIELD_UINT64: case Field::V_FIELD_INT64: case Field::V_FIELD_DOUBLE:
        case Field::V_FIELD_ASCII_DOUBLE:
            return 8;
        default:
            return 0;
    }
}

// The pointer leads into the value area and holds until values are next prepared or decoded. An
// index out of range and a field without a value both give null and length 0.
const uint8_t* VGenericMessage::VgetFieldValue (int index, int& length) const
{
    const int offset = juce::isPositiveAndBelow (index, valueOffsets.size()) ? valueOffsets.getUnchecked (index) : -1;
    length = offset < 0 ? 0 : valueLengths.getUnchecked (index);
    return offset < 0 ? nullptr : valueArea + offset;
}

// Resetting the offsets is enough to make old bytes unreachable. The wire lengths are left alone,
// since they describe the last encoding or decoding and are cleared there.
void VGenericMessage::vclearValues()
{
    valueTotal = 0;
    valueOffsets.fill (-1);
    valueLengths.fill (0);
}

// Uses the definition without a check, so callers must have ruled out null before.
void VGenericMessage::vlogRefused (const char* operation, const char* what) const
{
    VUtility::VlogMessageString (1, juce::String ("VGenericMessage::") + operation + ": " + what + " of message "
                                        + juce::String (definition->VgetMessageID()) + " exceed "
                                        + juce::String (bufferSize) + " bytes. Message refused.");
}

//==============================================================================
// Preparing the values

bool VGenericMessage::VloadMessageParamID (const VDSPGenericParameterID* parameter,
                                           const juce::Array<juce::var>* proxyValues,
                                           const juce::var& value,
                                           const juce::var& dynamicUDPPort,
                                           int32_t& sequenceNumber)
{
    if (definition == nullptr || parameter == nullptr)
    {
        VUtility::VlogMessage (1, "VGenericMessage::VloadMessageParamID: Null messsage description");
        return false;
    }

    // Cleared before any field is looked at, so that no value of a previously loaded parameter can
    // end up in this message.
    vclearValues();
    valuesRefused = false;

    const int decimals = parameter->VgetDSPDecimal();
    const auto& fields = definition->VgetFields();
    Writer out (valueArea, bufferSize);
    int proxyIndex = 0;

    for (int i = 0; i < fields.size(); ++i)
    {
        const auto* field = fields[i];
        if (field == nullptr)
            continue;

        // Proxy values are matched by order among the proxy fields, not by field index: with
        // proxies at fields 1 and 4, these get values 0 and 1. The index moves on even when the
        // field's own role supplies the value, which keeps later proxies in step.
        const juce::var* proxyValue = nullptr;
        if (field->VisProxy() && proxyValues != nullptr && proxyIndex < proxyValues->size())
            proxyValue = &proxyValues->getReference (proxyIndex++);

        // The first role that applies; what it gives replaces the proxy value.
        const int start = out.position();
        // Roles are exclusive: a key field whose attribute is absent does not go on to try the
        // value or port role. A negative parameter number, however, makes a key field fall through
        // to the next role that applies.
        const int paramNum = field->VgetParamNum();
        int length = 0;
        if (field->VisKey() && paramNum >= 0)
            length = vcopyAttribute (*field, parameter->VgetKeyAttributes(), out);
        else if (field->VisDeviceKey() && paramNum >= 0)
            length = vcopyAttribute (*field, parameter->VgetDeviceKeyAttributes(), out);
        else if (field->VisValue())
            length = vconvertValue (*field, value, decimals, out);
        else if (field->VisDynamicUDPPort())
            length = vconvertValue (*field, dynamicUDPPort, decimals, out);
        else if (field->VisSequenceNumber())
        {
            // The number is written first and counted up afterwards, once for each field in this
            // role. Since the caller's variable is changed at once, the step remains even if a
            // later field does not fit. The wrap is spelled out because signed overflow is
            // undefined.
            length = vconvertValue (*field, juce::var ((int) sequenceNumber), decimals, out);
            sequenceNumber = sequenceNumber == std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::min()
                                                                                   : sequenceNumber + 1;
        }

        if (length == 0 && proxyValue != nullptr)
            length = vconvertValue (*field, *proxyValue, decimals, out);

        // A value that does not fit voids the whole set, because a message with some fields
        // missing would look complete to the device. The flag makes VgenerateMessageBuffer refuse
        // too, until values are loaded or decoded anew.
        if (out.failed())
        {
            vclearValues();
            valuesRefused = true;
            vlogRefused ("VloadMessageParamID", "Values");
            return false;
        }

        // A field that got nothing keeps offset -1, and the encoder then uses its hard-coded
        // value, or zero or empty data if there is none.
        if (length > 0)
        {
            valueOffsets.set (i, start);
            valueLengths.set (i, length);
            valueTotal += length;
        }
    }
    return true;
}

int VGenericMessage::vconvertValue (const VGenericMessageField& field, const juce::var& value, int decimals, Writer& out) const
{
    // Returning 0 for an absent value is what lets the caller turn to the proxy value.
    if (value.isVoid() || value.isUndefined())
        return 0;

    const int start = out.position();
    const int32_t n = readInt (value);
    // Widening through a signed type keeps negative numbers intact in the 64-bit fields: -1 fills
    // all eight bytes with FF. Narrower fields take the low bytes, so 300 in an 8-bit field
    // becomes 44.
    const auto bits = (uint64_t) (int64_t) n;

    switch (field.VgetFieldDataType())
    {
        case Field::V_FIELD_UINT8: case Field::V_FIELD_INT8: case Field::V_FIELD_ASCII_HEX_BYTE: case Field::V_FIELD_VP_BYTE:
            // Little-endian here is the fixed order of the value area. The byte order the field
            // asks for is applied in vwriteField.
            out.number (bits, 1, true);
            break;
        case Field::V_FIELD_UINT16: case Field::V_FIELD_INT16:
            out.number (bits, 2, true);
            break;
        case Field::V_FIELD_UINT32: case Field::V_FIELD_INT32:
        case Field::V_FIELD_BOOL_TRUE_FALSE: case Field::V_FIELD_BOOL_YES_NO: case Field::V_FIELD_BOOL_ON_OFF:
        case Field::V_FIELD_ASCII_INT32: case Field::V_FIELD_VP_INT:
            out.number (bits, 4, true);
            break;
        case Field::V_FIELD_UINT64: case Field::V_FIELD_INT64:
            out.number (bits, 8, true);
            break;
        case Field::V_FIELD_DOUBLE: case Field::V_FIELD_ASCII_DOUBLE:
            // Passing the bit pattern as an integer gives floating-point values the same byte
            // order as the others, independent of the host.
            out.number (bitsOf (VParameterValueFormat::VunscaleValue (n, decimals)), 8, true);
            break;
        case Field::V_FIELD_FLOAT:
            out.number (bitsOf ((float) VParameterValueFormat::VunscaleValue (n, decimals)), 4, true);
            break;
        case Field::V_FIELD_ASCII: case Field::V_FIELD_QUOTED_ASCII: case Field::V_FIELD_DOUBLE_QUOTED_ASCII:
        {
            // The string table comes first, even for a value that is itself a string. Without a
            // table text, a string goes out as it is, and a number is turned into text after
            // unscaling.
            const auto* table = field.VgetStringTable();
            const juce::String tableText = table != nullptr ? table->VgetStringForValue (n) : juce::String();
            if (tableText.isNotEmpty())
                out.text (tableText);
            else if (value.isString())
                out.text (value.toString());
            else
                out.text (juce::String (VParameterValueFormat::VunscaleValue (n, decimals)));
            break;
        }
        // The lowered number is what the value area holds: ID 5 is stored as 4, the encoder sends
        // 0x24, decoding restores 4, and vvalueOf adds the 1 back.
        case Field::V_FIELD_VP_DEVICE_ID:
            // Device IDs go on the wire one less; the lowest value wraps round, not overflows.
            out.put ((uint8_t) ((uint32_t) n - 1u));
            break;
        default:
            break;
    }
    return out.position() - start;
}

// Copies the stored bytes of one attribute and returns the count written. An attribute that does
// not exist or has no bytes gives 0, which lets a proxy value step in.
int VGenericMessage::vcopyAttribute (const VGenericMessageField& field, const VDeviceGenericParameterID& attributes, Writer& out) const
{
    const int index = field.VgetParamNum();
    const int size = attributes.VgetValueSize (index);
    if (index >= attributes.VgetEntryCount() || size <= 0)
        return 0;

    const uint8_t* bytes = attributes.VgetValueBuffer() + attributes.VgetPosition (index);
    const int type = field.VgetFieldDataType();
    const int start = out.position();

    // Text and binary fields take the attribute at its full stored length; cutting or padding to
    // the field's width happens in the encoder.
    if (type == Field::V_FIELD_BINARY || isPlainText (type))
    {
        out.write (bytes, size);
    }
    else if (const int wanted = VgetFixedValueSize (type); wanted > 0)
    {
        // An attribute shorter than the field's number is widened (by its sign when it
        // is a signed one) rather than read on into the next attribute's bytes.
        const int taken = juce::jmin (wanted, size);
        // The last byte taken carries the sign, as attributes are least significant byte first. A
        // signed 16-bit -2 is FE FF; in a 32-bit field it becomes FE FF FF FF, still -2, while an
        // unsigned FE FF becomes FE FF 00 00. A longer attribute is cut to its low bytes.
        const bool negative = isSignedAttribute (attributes.VgetTypeCode (index)) && (bytes[taken - 1] & 0x80) != 0;
        uint8_t number[8];
        std::memset (number, negative ? 0xFF : 0x00, sizeof (number));
        std::memcpy (number, bytes, (size_t) taken);
        // Lowered by one as in vconvertValue, so that an ID from an attribute and one from a value
        // look the same to the encoder.
        if (type == Field::V_FIELD_VP_DEVICE_ID)
            number[0] = (uint8_t) (number[0] - 1);
        out.write (number, wanted);
    }
    return out.position() - start;
}

//==============================================================================
// Encoding

const uint8_t* VGenericMessage::VgenerateMessageBuffer (int& length)
{
    // Reset before any check, so that every early return leaves length 0 and VgetMessageBuffer
    // without a message.
    length = 0;
    messageLength = 0;
    messageValid = false;

    if (definition == nullptr)
    {
        VUtility::VlogMessage (1, "VGenericMessage::VgenerateMessageBuffer: Null messsage description");
        return nullptr;
    }

    wireLengths.fill (0);
    if (valuesRefused)
    {
        vlogRefused ("VgenerateMessageBuffer", "Values");
        return nullptr;
    }

    Writer out (messageBuffer, bufferSize);
    ChecksumState checksum;
    // The checksum field may stand before fields that it covers, so its place is only remembered
    // in the loop and filled in afterwards. If a definition has several such fields, the last one
    // gets the checksum and the others keep their zeros.
    const VGenericMessageField* checksumField = nullptr;
    int checksumOffset = 0;
    int checksumLength = 0;

    const auto& fields = definition->VgetFields();
    for (int i = 0; i < fields.size(); ++i)
    {
        const auto* field = fields[i];
        if (field == nullptr)
            continue;

        const int start = out.position();
        vwriteField (i, *field, out);
        // Checked before the field's bytes are used for the checksum. Clearing the lengths keeps a
        // partly written message from being described as a whole one.
        if (out.failed())
        {
            wireLengths.fill (0);
            vlogRefused ("VgenerateMessageBuffer", "The bytes");
            return nullptr;
        }

        const int written = out.position() - start;
        wireLengths.set (i, written);

        if (field->VgetFieldDataType() == Field::V_FIELD_CHECKSUM)
        {
            checksumField = field;
            checksumOffset = start;
            checksumLength = written;
        }

        // A checksum field may itself be covered; it then adds the zeros it was reserved with.
        // These do not change the sum or the exclusive or, but they do move the CRC, so the
        // decoder has to do the same.
        if (field->VisInChecksum())
            checksum.add (out.at (start), written);
    }

    // The total length already contains the reserved bytes, so overwriting them in place moves no
    // other field. A length of 0 must be kept out because some checksum types write the first byte
    // without looking at the length.
    if (checksumField != nullptr && checksumLength > 0)
        vplaceChecksum (*checksumField, checksum, out.at (checksumOffset), checksumLength);

    messageLength = out.position();
    messageValid = true;
    length = messageLength;
    // The buffer belongs to the message and is overwritten by the next encoding.
    return messageBuffer;
}

void VGenericMessage::ChecksumState::add (const uint8_t* bytes, int count) noexcept
{
    // All three checksums run together, since the type is looked up only when the result is
    // placed. Each call carries on from the state before, so adding field by field equals adding
    // the covered bytes in one go.
    for (int k = 0; k < count; ++k)
    {
        sum += bytes[k];
        exclusiveOr ^= bytes[k];
    }
    crc = VUtility::VcalculateCRC16ARC (bytes, count, crc);
}

// Returns how many bytes from the start of the place carry the checksum. The encoder ignores this
// count; the decoder compares exactly that many. The place must hold at least one byte.
int VGenericMessage::vplaceChecksum (const VGenericMessageField& checksumField, const ChecksumState& state,
                                     uint8_t* place, int length) noexcept
{
    // An unsigned number over the reserved bytes, most significant first.
    auto placeNumber = [place, length] (uint32_t number, int numberSize)
    {
        // Filled from the last byte backwards: 0x1234 as a 2-byte number in 4 bytes gives 00 00 12
        // 34, and in a single byte just 34. The size test also keeps the shift below the width of
        // the number.
        for (int k = 0; k < length; ++k)
            place[length - 1 - k] = k < numberSize ? (uint8_t) (number >> (8 * k)) : 0;
    };

    switch (checksumField.VgetChecksumType())
    {
        case 0: placeNumber (state.sum, 4); return length;
        // The result lies between 0x20 and 0x7F. A sum of 500 leaves 244 in its low byte, 244 % 96
        // is 52, and 52 + 0x20 gives 0x54.
        case 1: place[0] = (uint8_t) ((state.sum & 0xFF) % 96 + 0x20); return 1;
        case 2:
        {
            // As the number is placed most significant byte first, little-endian order comes from
            // swapping the two bytes beforehand: 0x1234 becomes 0x3412 and is sent as 34 12.
            // Padding stays in front either way.
            const uint16_t crc = state.crc;
            placeNumber (checksumField.VisLittleEndian() ? (uint16_t) ((crc >> 8) | (crc << 8)) : crc, 2);
            return length;
        }
        case 3: place[0] = state.exclusiveOr; return 1;
        // An unknown type leaves the reserved zeros, and the count of 0 makes the decoder accept
        // whatever was received.
        default: return 0;
    }
}

// Gives the result of the last encoding. Loading or decoding values does not alter it; only the
// next call of VgenerateMessageBuffer does.
const uint8_t* VGenericMessage::VgetMessageBuffer (int& length) const
{
    length = messageValid ? messageLength : 0;
    return messageValid ? messageBuffer : nullptr;
}

// Writes one field in its wire form and leaves overflow to the writer, so no step in here has to
// check the room left. The caller must look at failed() afterwards.
void VGenericMessage::vwriteField (int index, const VGenericMessageField& field, Writer& out) const
{
    const int type = field.VgetFieldDataType();
    const int width = field.VgetWidth();
    const bool fixedWidth = width > 0;
    const bool littleEndian = field.VisLittleEndian();

    // H: the hard-coded value; S: the prepared one.
    const auto& hardcoded = field.VgetValueBytes();
    const int hSize = hasHardcodedValue (type) ? (int) hardcoded.getSize() : 0;
    const auto* hBytes = static_cast<const uint8_t*> (hardcoded.getData());
    int sSize = 0;
    const uint8_t* sBytes = VgetFieldValue (index, sSize);

    // Texts and binary data take H when present, else S.
    const uint8_t* dataBytes = hSize > 0 ? hBytes : sBytes;
    const int dataSize = hSize > 0 ? hSize : sSize;

    const int size = VgetFixedValueSize (type);
    uint64_t number = 0;
    // A number counts only if its byte count is exactly that of the type. A 1-byte hard-coded
    // value on a 16-bit field is passed over for the prepared one, and if neither fits the number
    // is 0.
    if (size > 0)
    {
        if (hSize == size)
            number = readLittleEndian (hBytes, size);
        else if (sSize == size)
            number = readLittleEndian (sBytes, size);
    }

    // A width already tells the receiver where the text ends, so just the fields without one get a
    // terminator.
    auto terminateText = [&]
    {
        if (! fixedWidth && field.VisWriteTerminator())
            out.put (field.VgetTerminatorByte());
    };

    auto writeQuoted = [&] (uint8_t quote)
    {
        out.put (quote);
        if (fixedWidth)
        {
            // The field is at least two bytes wide (it keeps its width so): the
            // quotes always fit.
            const int inside = juce::jmax (0, width - 2);
            const int taken = juce::jmin (dataSize, inside);
            // Padding goes inside the quotes: "AB" in a single-quoted field 6 bytes wide is sent
            // as 27 41 42 00 00 27. Longer data is cut so that the closing quote keeps its place.
            out.write (dataBytes, taken);
            out.fill (0, inside - taken);
            out.put (quote);
        }
        else
        {
            out.write (dataBytes, dataSize);
            out.put (quote);
            terminateText();
        }
    };

    switch (type)
    {
        case Field::V_FIELD_BINARY:
            // Binary data has no terminator that could mark its end, so without a width nothing is
            // written.
            if (fixedWidth)
            {
                const int taken = juce::jmin (dataSize, width);
                out.write (dataBytes, taken);
                out.fill (0, width - taken);
            }
            break;

        case Field::V_FIELD_UINT8: case Field::V_FIELD_INT8:
        case Field::V_FIELD_UINT16: case Field::V_FIELD_INT16:
        case Field::V_FIELD_UINT32: case Field::V_FIELD_INT32:
        case Field::V_FIELD_UINT64: case Field::V_FIELD_INT64:
        case Field::V_FIELD_DOUBLE: case Field::V_FIELD_FLOAT:
            // The only place where the byte order of the field is applied to a number.
            out.number (number, size, littleEndian);
            break;

        case Field::V_FIELD_BOOL_TRUE_FALSE: out.text ((uint32_t) number != 0 ? "TRUE" : "FALSE"); break;
        case Field::V_FIELD_BOOL_YES_NO:     out.text ((uint32_t) number != 0 ? "YES" : "NO"); break;
        case Field::V_FIELD_BOOL_ON_OFF:     out.text ((uint32_t) number != 0 ? "ON" : "OFF"); break;

        case Field::V_FIELD_ASCII:
            // With a width of 5, "ABC" is sent as 41 42 43 00 00; with a width of 2, as 41 42.
            if (fixedWidth)
            {
                const int taken = juce::jmin (dataSize, width);
                out.write (dataBytes, taken);
                out.fill (0, width - taken);
            }
            else
            {
                out.write (dataBytes, dataSize);
                terminateText();
            }
            break;

        case Field::V_FIELD_QUOTED_ASCII:        writeQuoted (quoteCharacter); break;
        case Field::V_FIELD_DOUBLE_QUOTED_ASCII: writeQuoted (doubleQuoteCharacter); break;

        case Field::V_FIELD_ASCII_HEX_BYTE:
            // Two lower-case digits at least, so 10 becomes "0a". The cast to one byte comes first
            // so that no sign can spread into further digits.
            out.text (juce::String::toHexString ((int) (uint8_t) number).paddedLeft ('0', 2));
            terminateText();
            break;

        case Field::V_FIELD_ASCII_DOUBLE:
        {
            // The user's format is tried only for a field with a width. If it is empty or cannot
            // be applied, the plain text of the number is sent instead.
            const double d = doubleOf (number);
            juce::String text;
            if (! (fixedWidth && field.VgetStringFormat().isNotEmpty()
                   && VUtility::VformatDoubleByUserFormat (field.VgetStringFormat(), d, text)))
                text = juce::String (d);
            out.text (text);
            terminateText();
            break;
        }

        case Field::V_FIELD_ASCII_INT32:
        {
            // The bits were read as unsigned, so they are cast back to bring out the sign: FF FF
            // FF FF is -1.
            const auto n = (int32_t) (uint32_t) number;
            juce::String text;
            if (! (fixedWidth && field.VgetStringFormat().isNotEmpty()
                   && VUtility::VformatIntegerByUserFormat (field.VgetStringFormat(), n, text)))
                text = juce::String (n);
            out.text (text);
            terminateText();
            break;
        }

        case Field::V_FIELD_VP_INT:
        {
            // Three base-96 digits hold the value modulo 96^3: a negative value wraps
            // round like a two's complement, and every digit stays printable.
            constexpr int64_t range = 96 * 96 * 96;
            // The remainder of a negative number is negative in C++, hence the added range. For
            // 10000 the digits are 1, 8 and 16, sent as 12 21 28 30; for -1 the value becomes
            // 884735 and all three digits are 95.
            const int64_t v = (((int64_t) (int32_t) (uint32_t) number % range) + range) % range;
            const uint8_t digits[] = { 0x12, (uint8_t) (v / 9216 + 0x20), (uint8_t) (v / 96 % 96 + 0x20), (uint8_t) (v % 96 + 0x20) };
            out.write (digits, 4);
            break;
        }

        case Field::V_FIELD_VP_BYTE:
        case Field::V_FIELD_VP_DEVICE_ID:
            // The decoder subtracts the same 0x20; the cast lets high values wrap within the byte.
            out.put ((uint8_t) (number + 0x20));
            break;

        case Field::V_FIELD_CHECKSUM:
            // Reserves the place with zeros, which VgenerateMessageBuffer overwrites once all
            // covered fields are written. Without a width no place is reserved and the message
            // carries no checksum.
            if (fixedWidth)
                out.fill (0, width);
            break;

        default:
            break;
    }
}

//==============================================================================
// Decoding

namespace
{
/** A received number of `size` bytes, most significant first unless `littleEndian`. */
uint64_t readWire (const uint8_t* bytes, int size, bool littleEndian) noexcept
{
    // Collects the most significant byte first, so the order only changes which end is read first:
    // 12 34 gives 0x1234, or 0x3412 when little-endian.
    uint64_t bits = 0;
    for (int i = 0; i < size; ++i)
        bits = (bits << 8) | bytes[littleEndian ? size - 1 - i : i];
    return bits;
}

/** A value of up to `size` bytes, least significant first; bytes beyond `length` read as 0. */
uint64_t readValue (const uint8_t* bytes, int length, int size) noexcept
{
    // The cut keeps a short value from being read past its end, which matters for hard-coded
    // entries with fewer bytes than their type: a single 05 read as 4 bytes is 5. The missing
    // bytes count as 0 even if the value is negative.
    return readLittleEndian (bytes, juce::jmin (size, length));
}

/** The length of a text that ends at the first 0x00 or after `length` bytes. */
int textLength (const uint8_t* bytes, int length) noexcept
{
    // The search runs only for a positive length, so a null pointer with length 0 is accepted and
    // a negative length counts as empty.
    const auto* end = length > 0 ? static_cast<const uint8_t*> (std::memchr (bytes, 0, (size_t) length)) : nullptr;
    return end != nullptr ? (int) (end - bytes) : juce::jmax (0, length);
}

/** Received bytes as a text: up to the first 0x00, ill-formed UTF-8 replaced rather than lost. */
juce::String textOf (const uint8_t* bytes, int length)
{
    return VUtility::VstringFromUTF8 (bytes, (size_t) textLength (bytes, length));
}

/** Whether the text (up to the first 0x00) is the upper-case ASCII word, ignoring case. */
bool isWord (const uint8_t* bytes, int length, const char* word) noexcept
{
    // The lengths must agree as well: "true" followed by zeros matches TRUE, but "TRUE" followed
    // by a blank does not. The word has to be given in upper case because only the received bytes
    // are converted.
    const int n = textLength (bytes, length);
    if (n != (int) std::strlen (word))
        return false;
    for (int i = 0; i < n; ++i)
    {
        const uint8_t c = bytes[i];
        if ((c >= 'a' && c <= 'z' ? (uint8_t) (c - 'a' + 'A') : c) != (uint8_t) word[i])
            return false;
    }
    return true;
}

/** Hexadecimal digits of either case accumulate, anything else is skipped; the low byte. */
uint8_t hexTextValue (const uint8_t* bytes, int length) noexcept
{
    // "0x1F" gives 0x1F because the x is skipped, and "123" gives 0x23 because only the low byte
    // is returned. Text without digits gives 0.
    uint32_t value = 0;
    for (int i = 0; i < length; ++i)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) bytes[i]);
        if (digit >= 0)
            value = (value << 4) | (uint32_t) digit;
    }
    return (uint8_t) value;
}

/** A decimal integer after leading blanks and an optional sign, up to the first other
    character; wraps round instead of overflowing. */
int32_t decimalTextValue (const uint8_t* bytes, int length) noexcept
{
    // " -42 dB" gives -42, and text without digits after the blanks and sign gives 0. The digits
    // add up in an unsigned number, where running over is defined: 4294967295 ends as -1.
    int i = 0;
    while (i < length && (bytes[i] == ' ' || bytes[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < length && (bytes[i] == '-' || bytes[i] == '+'))
        negative = bytes[i++] == '-';
    uint32_t value = 0;
    for (; i < length && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
        value = value * 10u + (uint32_t) (bytes[i] - '0');
    return (int32_t) (negative ? 0u - value : value);
}

float floatOf (uint32_t bits) noexcept
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

/** A value as a 64-bit integer for the bit mask; doubles out of range or not numbers
    saturate (or give 0) instead of converting with undefined behaviour. */
int64_t integerOf (const juce::var& value)
{
    if (! value.isDouble())
        return (int64_t) static_cast<juce::int64> (value);
    const double d = value;
    if (std::isnan (d))
        return 0;
    // The limit lies a little below 2^63, about 9.22e18, so that every double that passes can be
    // cast.
    if (d >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<int64_t>::min();
    return (int64_t) d;
}
} // namespace

// Returns whether the received bytes agree with the definition. After a mismatch the values
// decoded up to then stay in the value area, so callers must look at the result before they use
// them.
bool VGenericMessage::VinterpretMessageBuffer (const uint8_t* bytes, int length)
{
    if (definition == nullptr)
    {
        VUtility::VlogMessage (1, "VGenericMessage::VinterpretMessageBuffer: Null messsage description");
        return false;
    }

    vclearValues();
    wireLengths.fill (0);
    valuesRefused = false;
    // A null pointer or negative length is treated as an empty message, so that the loop below
    // does not touch the bytes.
    if (bytes == nullptr || length < 0)
        length = 0;

    Writer out (valueArea, bufferSize);
    ChecksumState checksum;
    const VGenericMessageField* checksumField = nullptr;
    const uint8_t* checksumBytes = nullptr;
    int checksumLength = 0;
    int consumed = 0;
    bool matches = true;

    const auto& fields = definition->VgetFields();
    // Stops where the received bytes end. Fields not reached keep offset -1 and cause no mismatch,
    // and bytes left over after the last field are not looked at.
    for (int i = 0; i < fields.size() && matches && consumed < length; ++i)
    {
        const auto* field = fields[i];
        if (field == nullptr)
            continue;

        const uint8_t* fieldBytes = bytes + consumed;
        int taken = 0;
        matches = vreadField (i, *field, fieldBytes, length - consumed, taken, out);
        if (! matches)
            break;

        // The comparison must wait until the loop has run, as covered fields may still follow. The
        // pointer leads into the caller's bytes.
        if (field->VgetFieldDataType() == Field::V_FIELD_CHECKSUM)
        {
            checksumField = field;
            checksumBytes = fieldBytes;
            checksumLength = taken;
        }

        if (field->VisInChecksum())
        {
            // The encoder sums a checksum field's own bytes while they are still zeros.
            if (field->VgetFieldDataType() == Field::V_FIELD_CHECKSUM)
            {
                // Works in blocks so that a checksum field of any width needs no allocation: 100
                // bytes are added as 64 and 36.
                static constexpr uint8_t zeros[64] = {};
                for (int left = taken; left > 0; left -= (int) sizeof (zeros))
                    checksum.add (zeros, juce::jmin (left, (int) sizeof (zeros)));
            }
            else
            {
                checksum.add (fieldBytes, taken);
            }
        }
        consumed += taken;
    }

    if (matches && checksumField != nullptr && checksumLength > 0)
    {
        // No encoding is longer than the buffer, so neither is a checksum that can agree.
        if (checksumLength > bufferSize)
            return false;
        uint8_t expected[bufferSize];
        // Only the returned count is compared because the rest of the array is never set: a
        // one-byte checksum in a field 3 bytes wide checks the first byte and ignores the other
        // two.
        const int compared = vplaceChecksum (*checksumField, checksum, expected, checksumLength);
        if (compared > 0 && std::memcmp (expected, checksumBytes, (size_t) compared) != 0)
            matches = false;
    }
    return matches;
}

// Works in two passes over the type: the first settles how many bytes the field takes, the second
// decodes them. The range check between the two is what allows the second to read its bytes
// without checks of its own.
bool VGenericMessage::vreadField (int index, const VGenericMessageField& field, const uint8_t* bytes, int available,
                                  int& taken, Writer& out)
{
    const int type = field.VgetFieldDataType();
    const int width = field.VgetWidth();
    const bool fixedWidth = width > 0;

    // H: the hard-coded value, and the number the encoder writes for it.
    const auto& hardcoded = field.VgetValueBytes();
    const int hSize = hasHardcodedValue (type) ? (int) hardcoded.getSize() : 0;
    const auto* hBytes = static_cast<const uint8_t*> (hardcoded.getData());
    const int size = VgetFixedValueSize (type);
    const uint64_t hNumber = size > 0 && hSize == size ? readLittleEndian (hBytes, size) : 0;
    // A hard-coded value is compared with the received bytes only if the field asks for it.
    // Otherwise any content is accepted.
    const bool validate = hSize > 0 && field.VisValidate();

    // A text: WIDTH bytes, or up to the terminator (consumed with READ_TERM) or the end.
    const uint8_t* text = bytes;
    int textSize = 0;
    auto takeText = [&]
    {
        // With a width of 0 the text is empty and takes nothing; a negative width searches for the
        // terminator. For "AB", a terminator and more data, the text is 2 bytes and 3 are taken,
        // or 2 if the terminator is to be left for the next field. Without a terminator the text
        // is all that remains.
        if (fixedWidth)
        {
            taken = textSize = width;
            return;
        }
        if (width == 0)
            return;
        const auto* terminator = available > 0
            ? static_cast<const uint8_t*> (std::memchr (bytes, field.VgetTerminatorByte(), (size_t) available)) : nullptr;
        textSize = terminator != nullptr ? (int) (terminator - bytes) : available;
        taken = textSize + (terminator != nullptr && field.VisReadTerminator() ? 1 : 0);
    };

    uint8_t number[8] = {};
    const uint8_t* value = nullptr;
    int valueSize = 0;
    auto setNumber = [&] (uint64_t bits, int count)
    {
        // Stores the number in the value area's order, least significant byte first, so that
        // decoded and prepared values can be read by the same methods.
        for (int k = 0; k < count; ++k)
            number[k] = (uint8_t) (bits >> (8 * k));
        value = number;
        valueSize = count;
    };

    taken = 0;
    bool matches = true;
    switch (type)
    {
        case Field::V_FIELD_BINARY:
            taken = fixedWidth ? width : 0;
            break;
        case Field::V_FIELD_UINT8: case Field::V_FIELD_INT8:
        case Field::V_FIELD_UINT16: case Field::V_FIELD_INT16:
        case Field::V_FIELD_UINT32: case Field::V_FIELD_INT32:
        case Field::V_FIELD_UINT64: case Field::V_FIELD_INT64:
        case Field::V_FIELD_DOUBLE: case Field::V_FIELD_FLOAT:
            taken = size;
            break;
        case Field::V_FIELD_BOOL_TRUE_FALSE: case Field::V_FIELD_BOOL_YES_NO: case Field::V_FIELD_BOOL_ON_OFF:
        case Field::V_FIELD_ASCII: case Field::V_FIELD_QUOTED_ASCII: case Field::V_FIELD_DOUBLE_QUOTED_ASCII:
        case Field::V_FIELD_ASCII_HEX_BYTE: case Field::V_FIELD_ASCII_DOUBLE: case Field::V_FIELD_ASCII_INT32:
            takeText();
            break;
        case Field::V_FIELD_VP_INT:
            taken = 4;
            break;
        case Field::V_FIELD_VP_BYTE: case Field::V_FIELD_VP_DEVICE_ID:
            taken = 1;
            break;
        case Field::V_FIELD_CHECKSUM:
            taken = fixedWidth ? width : 0;
            break;
        default:
            break;
    }

    // A field that would run past the received bytes is not this message.
    if (taken > available)
    {
        taken = 0;
        return false;
    }

    switch (type)
    {
        case Field::V_FIELD_BINARY:
            value = bytes;
            valueSize = taken;
            // Compares with what the encoder sends: a 2-byte value AA BB in a field 4 bytes wide
            // is expected as AA BB 00 00, and a longer one counts only up to the width.
            if (validate)
                for (int k = 0; k < taken && matches; ++k)
                    matches = bytes[k] == (k < hSize ? hBytes[k] : 0);
            break;

        case Field::V_FIELD_UINT8: case Field::V_FIELD_INT8:
        case Field::V_FIELD_UINT16: case Field::V_FIELD_INT16:
        case Field::V_FIELD_UINT32: case Field::V_FIELD_INT32:
        case Field::V_FIELD_UINT64: case Field::V_FIELD_INT64:
        case Field::V_FIELD_DOUBLE: case Field::V_FIELD_FLOAT:
        {
            const uint64_t bits = readWire (bytes, size, field.VisLittleEndian());
            setNumber (bits, size);
            // Floating-point fields are compared by bit pattern as well, unlike the decimal texts
            // below, which are compared as numbers.
            matches = ! validate || bits == hNumber;
            break;
        }

        case Field::V_FIELD_BOOL_TRUE_FALSE: case Field::V_FIELD_BOOL_YES_NO: case Field::V_FIELD_BOOL_ON_OFF:
        {
            // Only the word for "on" is looked for; any other text, not just the opposite word,
            // reads as 0.
            const char* word = type == Field::V_FIELD_BOOL_TRUE_FALSE ? "TRUE" : type == Field::V_FIELD_BOOL_YES_NO ? "YES" : "ON";
            const bool on = isWord (text, textSize, word);
            setNumber (on ? 1 : 0, 4);
            matches = ! validate || on == ((uint32_t) hNumber != 0);
            break;
        }

        case Field::V_FIELD_ASCII: case Field::V_FIELD_QUOTED_ASCII: case Field::V_FIELD_DOUBLE_QUOTED_ASCII:
            value = text;
            valueSize = textSize;
            if (validate)
            {
                // H as the encoder writes it, without a terminator.
                const bool quoted = type != Field::V_FIELD_ASCII;
                // Rebuilt as vwriteField lays it out: "AB" in single quotes is 27 41 42 27 without
                // a width and 27 41 42 00 00 27 with a width of 6. The block starts out zeroed,
                // which supplies the padding.
                const int inside = fixedWidth ? juce::jmax (0, width - (quoted ? 2 : 0)) : hSize;
                juce::MemoryBlock expected ((size_t) inside + (quoted ? 2 : 0), true);
                auto* e = static_cast<uint8_t*> (expected.getData());
                if (const int copied = juce::jmin (hSize, inside); copied > 0)
                    std::memcpy (e + (quoted ? 1 : 0), hBytes, (size_t) copied);
                if (quoted)
                    e[0] = e[expected.getSize() - 1] = type == Field::V_FIELD_QUOTED_ASCII ? quoteCharacter : doubleQuoteCharacter;
                matches = (int) expected.getSize() == textSize && (textSize == 0 || std::memcmp (e, text, (size_t) textSize) == 0);
            }
            break;

        case Field::V_FIELD_ASCII_HEX_BYTE:
            setNumber (hexTextValue (text, textSize), 1);
            matches = ! validate || number[0] == (uint8_t) hNumber;
            break;

        case Field::V_FIELD_ASCII_DOUBLE:
        {
            // The device's digits may run on without end: read in the C locale,
            // never by a reader that adds them up past its integer's range.
            const double d = VProtocolValueText::VparseDouble (textOf (text, textSize));
            setNumber (bitsOf (d), 8);
            matches = ! validate || d == doubleOf (hNumber);
            break;
        }

        case Field::V_FIELD_ASCII_INT32:
        {
            const int32_t n = decimalTextValue (text, textSize);
            setNumber ((uint32_t) n, 4);
            matches = ! validate || n == (int32_t) (uint32_t) hNumber;
            break;
        }

        case Field::V_FIELD_VP_INT:
        {
            // Three base-96 digits after a first byte that is not checked.
            const int32_t n = ((int32_t) bytes[1] - 0x20) * 9216 + ((int32_t) bytes[2] - 0x20) * 96 + ((int32_t) bytes[3] - 0x20);
            setNumber ((uint32_t) n, 4);
            break;
        }

        case Field::V_FIELD_VP_BYTE: case Field::V_FIELD_VP_DEVICE_ID:
            setNumber ((uint8_t) (bytes[0] - 0x20), 1);
            break;

        default:
            break;
    }

    // Recorded before the value is stored, so the length is known even for a field that does not
    // match.
    wireLengths.set (index, taken);

    // A hard-coded field of a type with a value decodes to H whatever was received.
    const bool takesH = hSize > 0 && (type == Field::V_FIELD_BINARY || size > 0 || isPlainText (type));
    const int start = out.position();
    if (takesH && size > 0)
    {
        setNumber (hNumber, size);
        out.write (value, valueSize);
    }
    else if (takesH && fixedWidth)
    {
        // If the hard-coded value is longer than the width, the fill count turns negative and the
        // writer ignores it.
        out.write (hBytes, juce::jmin (hSize, width));
        out.fill (0, width - hSize);
    }
    else if (takesH)
    {
        out.write (hBytes, hSize);
    }
    else
    {
        out.write (value, valueSize);
    }

    // Values that would pass the value area are refused with the message.
    if (out.failed())
        return false;

    const int written = out.position() - start;
    // An empty text leaves the field without a value, so vvalueOf later returns what it was given.
    if (written > 0)
    {
        valueOffsets.set (index, start);
        valueLengths.set (index, written);
        valueTotal += written;
    }
    // A mismatch found above is reported only now, after the value has been stored.
    return matches;
}

//==============================================================================
// Reading a process proxy

bool VGenericMessage::VreadMessageProxyParam (const VGenericProcessProxy* proxy, VDSPGenericParameterID* parameter,
                                              juce::var& value) const
{
    if (definition == nullptr || proxy == nullptr || parameter == nullptr)
    {
        VUtility::VlogMessage (1, "VGenericMessage::VreadMessageProxyParam: Null messsage description");
        return false;
    }

    const auto& fields = definition->VgetFields();
    const auto& keyFields = proxy->VgetKeyFields();
    // The position k is the key-attribute slot, and the entry tells which field supplies it; a
    // negative entry means a hard-coded value. With entries 2 and -1, slot 0 comes from field 2
    // and slot 1 from the hard-coded entry numbered 1. A slot for which no bytes are found keeps
    // the attribute the parameter already has.
    for (int k = 0; k < keyFields.size(); ++k)
    {
        const int f = keyFields.getUnchecked (k);
        if (f >= fields.size())
            continue;

        const uint8_t* bytes = nullptr;
        int length = 0;
        int type = Field::V_FIELD_UNKNOW_TYPE;
        if (f < 0)
        {
            for (const auto& entry : proxy->VgetHardcodedValues().VgetEntries())
            {
                if (entry.keyNumber == k && entry.value.getSize() > 0)
                {
                    bytes = static_cast<const uint8_t*> (entry.value.getData());
                    length = (int) entry.value.getSize();
                    type = entry.dataType;
                    break;
                }
            }
        }
        else if (fields[f] != nullptr)
        {
            bytes = VgetFieldValue (f, length);
            type = fields[f]->VgetFieldDataType();
        }

        if (bytes != nullptr && length > 0)
            VsetParameterKeyFromBytes (parameter, type, k, bytes, length);
    }

    // Without a valid value field, or if that field was not received, the caller's value stays as
    // it was and the result is still true.
    const int v = proxy->VgetValueField();
    if (juce::isPositiveAndBelow (v, fields.size()) && fields[v] != nullptr)
    {
        int length = 0;
        if (VgetFieldValue (v, length) != nullptr && length > 0)
        {
            value = vvalueOf (v, *fields[v], value);
            // A mask of 0 means that no mask is applied. Otherwise the value is first made a
            // 64-bit integer, which drops any fraction, and the masked result is returned as an
            // int.
            if (proxy->VgetValueBitMask() != 0)
                value = (int) proxy->VapplyBitMask (integerOf (value));
        }
    }
    return true;
}

juce::var VGenericMessage::vvalueOf (int index, const VGenericMessageField& field, const juce::var& unchanged) const
{
    int length = 0;
    const uint8_t* bytes = VgetFieldValue (index, length);
    if (bytes == nullptr || length <= 0)
        return unchanged;

    // Undoes the decimals for floating-point types, so 1.5 with 2 decimals gives 150.0. Integer
    // types are returned without scaling.
    const double scale = std::pow (10.0, field.VgetValueNumDecimals());
    const auto bits = [bytes, length] (int size) { return readValue (bytes, length, size); };

    switch (field.VgetFieldDataType())
    {
        case Field::V_FIELD_UINT8: case Field::V_FIELD_ASCII_HEX_BYTE: case Field::V_FIELD_VP_BYTE:
            return (int) bytes[0];
        case Field::V_FIELD_INT8:
            return (int) (int8_t) bytes[0];
        case Field::V_FIELD_UINT16:
            return (int) (uint16_t) bits (2);
        case Field::V_FIELD_INT16:
            // The cast to unsigned 16 bits and then to signed brings out the sign: FE FF is -2.
            return (int) (int16_t) (uint16_t) bits (2);
        case Field::V_FIELD_UINT32: case Field::V_FIELD_VP_INT:
        case Field::V_FIELD_INT32: case Field::V_FIELD_BOOL_TRUE_FALSE: case Field::V_FIELD_BOOL_YES_NO:
        case Field::V_FIELD_BOOL_ON_OFF: case Field::V_FIELD_ASCII_INT32:
            // All 32-bit types come back as a signed int, so FF FF FF FF reads as -1 for the
            // unsigned one too.
            return (int) (int32_t) (uint32_t) bits (4);
        case Field::V_FIELD_UINT64: case Field::V_FIELD_INT64:
            return (juce::int64) bits (8);
        case Field::V_FIELD_DOUBLE: case Field::V_FIELD_ASCII_DOUBLE:
            return doubleOf (bits (8)) * scale;
        case Field::V_FIELD_FLOAT:
            return (double) floatOf ((uint32_t) bits (4)) * scale;
        case Field::V_FIELD_ASCII: case Field::V_FIELD_QUOTED_ASCII: case Field::V_FIELD_DOUBLE_QUOTED_ASCII:
        {
            const auto text = textOf (bytes, length);
            const auto* table = field.VgetStringTable();
            // Without a table the text itself is the value. With one the result is a number, and
            // an empty or unknown text gives 0 rather than the unchanged value.
            if (table == nullptr)
                return text;
            int n = 0;
            if (text.isEmpty() || ! table->VgetValueForString (text, n))
                n = 0;
            return n;
        }
        case Field::V_FIELD_VP_DEVICE_ID:
            // The addition is done as int, so a stored 255 gives 256 and does not wrap to 0.
            return (int) bytes[0] + 1;
        default:
            return unchanged;
    }
}

// Serves both decoded fields and hard-coded entries, which is why it takes the data type and bytes
// instead of a field. The type also decides which kind of attribute is set. Types without an
// attribute form, such as the checksum, give false.
bool VGenericMessage::VsetParameterKeyFromBytes (VDSPGenericParameterID* parameter, int dataType, int keyNumber,
                                                 const uint8_t* bytes, int length)
{
    if (parameter == nullptr || bytes == nullptr || length <= 0)
        return false;

    auto& keys = parameter->VgetKeyAttributes();
    const auto bits = [bytes, length] (int size) { return readValue (bytes, length, size); };

    switch (dataType)
    {
        case Field::V_FIELD_BINARY:
            return keys.VsetKeyAttributeBinary (keyNumber, bytes, length);
        case Field::V_FIELD_UINT8: case Field::V_FIELD_ASCII_HEX_BYTE: case Field::V_FIELD_VP_BYTE:
            return keys.VsetKeyAttributeUInt8 (keyNumber, bytes[0]);
        case Field::V_FIELD_UINT16:
            return keys.VsetKeyAttributeUInt16 (keyNumber, (uint16_t) bits (2));
        case Field::V_FIELD_UINT32:
            return keys.VsetKeyAttributeUInt32 (keyNumber, (uint32_t) bits (4));
        case Field::V_FIELD_UINT64:
            return keys.VsetKeyAttributeUInt64 (keyNumber, bits (8));
        case Field::V_FIELD_INT8:
            return keys.VsetKeyAttributeInt8 (keyNumber, (int8_t) bytes[0]);
        case Field::V_FIELD_INT16:
            return keys.VsetKeyAttributeInt16 (keyNumber, (int16_t) (uint16_t) bits (2));
        case Field::V_FIELD_INT32: case Field::V_FIELD_BOOL_TRUE_FALSE: case Field::V_FIELD_BOOL_YES_NO:
        case Field::V_FIELD_BOOL_ON_OFF: case Field::V_FIELD_ASCII_INT32: case Field::V_FIELD_VP_INT:
            return keys.VsetKeyAttributeInt32 (keyNumber, (int32_t) (uint32_t) bits (4));
        case Field::V_FIELD_VP_DEVICE_ID:
            // The 1 taken off for the wire is added back here as in vvalueOf, and the sum is kept
            // as a 32-bit attribute.
            return keys.VsetKeyAttributeInt32 (keyNumber, (int32_t) bytes[0] + 1);
        case Field::V_FIELD_INT64:
            return keys.VsetKeyAttributeInt64 (keyNumber, (int64_t) bits (8));
        case Field::V_FIELD_DOUBLE: case Field::V_FIELD_ASCII_DOUBLE:
            // Decimals are not applied to key attributes; only vvalueOf scales.
            return keys.VsetKeyAttributeDouble (keyNumber, doubleOf (bits (8)));
        case Field::V_FIELD_FLOAT:
            return keys.VsetKeyAttributeFloat (keyNumber, floatOf ((uint32_t) bits (4)));
        case Field::V_FIELD_ASCII: case Field::V_FIELD_QUOTED_ASCII: case Field::V_FIELD_DOUBLE_QUOTED_ASCII:
            return keys.VsetKeyAttributeString (keyNumber, textOf (bytes, length));
        default:
            return false;
    }
}
