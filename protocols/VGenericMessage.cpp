#include "protocols/VGenericMessage.h"

#include "core/VChecksum.h"
#include "core/VLog.h"
#include "core/VUserNumberFormat.h"
#include "model/params/VParameterValueFormat.h"
#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VGenericStringToValueTable.h"

#include <cmath>
#include <cstring>
#include <limits>

using Field = VGenericMessageField;

/** Appends bytes to a fixed array and refuses, once and for good, what would not fit. */
class VGenericMessage::Writer
{
public:
    Writer (uint8_t* destination, int size) noexcept : data (destination), capacity (size) {}

    int position() const noexcept { return length; }
    bool failed() const noexcept { return overflow; }
    uint8_t* at (int offset) noexcept { return data + offset; }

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

    void text (const juce::String& text)
    {
        write (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    }

    /** The low `size` bytes of the number, most significant first unless `littleEndian`. */
    void number (uint64_t bits, int size, bool littleEndian) noexcept
    {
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
    for (int i = size; --i >= 0;)
        bits = (bits << 8) | bytes[i];
    return bits;
}

uint64_t bitsOf (double value) noexcept
{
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
    return typeCode >= VDeviceGenericParameterID::typeInt8 && typeCode <= VDeviceGenericParameterID::typeInt64;
}
} // namespace

//==============================================================================
VGenericMessage::VGenericMessage (const VGenericMessageDefinition* messageDefinition)
    : definition (messageDefinition)
{
    if (definition == nullptr)
        return;

    const int count = definition->VgetFields().size();
    valueOffsets.insertMultiple (0, -1, count);
    valueLengths.insertMultiple (0, 0, count);
    wireLengths.insertMultiple (0, 0, count);
}

VGenericMessage::~VGenericMessage() = default;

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

const uint8_t* VGenericMessage::VgetFieldValue (int index, int& length) const
{
    const int offset = juce::isPositiveAndBelow (index, valueOffsets.size()) ? valueOffsets.getUnchecked (index) : -1;
    length = offset < 0 ? 0 : valueLengths.getUnchecked (index);
    return offset < 0 ? nullptr : valueArea + offset;
}

void VGenericMessage::vclearValues()
{
    valueTotal = 0;
    valueOffsets.fill (-1);
    valueLengths.fill (0);
}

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

        const juce::var* proxyValue = nullptr;
        if (field->VisProxy() && proxyValues != nullptr && proxyIndex < proxyValues->size())
            proxyValue = &proxyValues->getReference (proxyIndex++);

        // The first role that applies; what it gives replaces the proxy value.
        const int start = out.position();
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
            length = vconvertValue (*field, juce::var ((int) sequenceNumber), decimals, out);
            sequenceNumber = sequenceNumber == std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::min()
                                                                                   : sequenceNumber + 1;
        }

        if (length == 0 && proxyValue != nullptr)
            length = vconvertValue (*field, *proxyValue, decimals, out);

        if (out.failed())
        {
            vclearValues();
            valuesRefused = true;
            vlogRefused ("VloadMessageParamID", "Values");
            return false;
        }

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
    if (value.isVoid() || value.isUndefined())
        return 0;

    const int start = out.position();
    const int32_t n = readInt (value);
    const auto bits = (uint64_t) (int64_t) n;

    switch (field.VgetFieldDataType())
    {
        case Field::V_FIELD_UINT8: case Field::V_FIELD_INT8: case Field::V_FIELD_ASCII_HEX_BYTE: case Field::V_FIELD_VP_BYTE:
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
            out.number (bitsOf (VParameterValueFormat::VunscaleValue (n, decimals)), 8, true);
            break;
        case Field::V_FIELD_FLOAT:
            out.number (bitsOf ((float) VParameterValueFormat::VunscaleValue (n, decimals)), 4, true);
            break;
        case Field::V_FIELD_ASCII: case Field::V_FIELD_QUOTED_ASCII: case Field::V_FIELD_DOUBLE_QUOTED_ASCII:
        {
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
        case Field::V_FIELD_VP_DEVICE_ID:
            out.put ((uint8_t) (n - 1));
            break;
        default:
            break;
    }
    return out.position() - start;
}

int VGenericMessage::vcopyAttribute (const VGenericMessageField& field, const VDeviceGenericParameterID& attributes, Writer& out) const
{
    const int index = field.VgetParamNum();
    const int size = attributes.VgetValueSize (index);
    if (index >= attributes.VgetEntryCount() || size <= 0)
        return 0;

    const uint8_t* bytes = attributes.VgetValueBuffer() + attributes.VgetPosition (index);
    const int type = field.VgetFieldDataType();
    const int start = out.position();

    if (type == Field::V_FIELD_BINARY || isPlainText (type))
    {
        out.write (bytes, size);
    }
    else if (const int wanted = VgetFixedValueSize (type); wanted > 0)
    {
        // An attribute shorter than the field's number is widened (by its sign when it
        // is a signed one) rather than read on into the next attribute's bytes.
        const int taken = juce::jmin (wanted, size);
        const bool negative = isSignedAttribute (attributes.VgetTypeCode (index)) && (bytes[taken - 1] & 0x80) != 0;
        uint8_t number[8];
        std::memset (number, negative ? 0xFF : 0x00, sizeof (number));
        std::memcpy (number, bytes, (size_t) taken);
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
    uint32_t sum = 0;
    uint16_t crc = 0;
    uint8_t exclusiveOr = 0;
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

        if (field->VisInChecksum())
        {
            const uint8_t* bytes = out.at (start);
            for (int k = 0; k < written; ++k)
            {
                sum += bytes[k];
                exclusiveOr ^= bytes[k];
            }
            crc = VUtility::VcalculateCRC16ARC (bytes, written, crc);
        }
    }

    if (checksumField != nullptr && checksumLength > 0)
    {
        uint8_t* place = out.at (checksumOffset);
        // An unsigned number over the reserved bytes, most significant first.
        auto placeNumber = [place, checksumLength] (uint32_t number, int numberSize)
        {
            for (int k = 0; k < checksumLength; ++k)
                place[checksumLength - 1 - k] = k < numberSize ? (uint8_t) (number >> (8 * k)) : 0;
        };

        switch (checksumField->VgetChecksumType())
        {
            case 0: placeNumber (sum, 4); break;
            case 1: place[0] = (uint8_t) ((sum & 0xFF) % 96 + 0x20); break;
            case 2:
            {
                const uint16_t reg = checksumField->VisLittleEndian() ? (uint16_t) ((crc >> 8) | (crc << 8)) : crc;
                placeNumber (reg, 2);
                break;
            }
            case 3: place[0] = exclusiveOr; break;
            default: break;
        }
    }

    messageLength = out.position();
    messageValid = true;
    length = messageLength;
    return messageBuffer;
}

const uint8_t* VGenericMessage::VgetMessageBuffer (int& length) const
{
    length = messageValid ? messageLength : 0;
    return messageValid ? messageBuffer : nullptr;
}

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
    if (size > 0)
    {
        if (hSize == size)
            number = readLittleEndian (hBytes, size);
        else if (sSize == size)
            number = readLittleEndian (sBytes, size);
    }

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
            // A width of 1 leaves no room inside: the two quotes alone are written.
            const int inside = juce::jmax (0, width - 2);
            const int taken = juce::jmin (dataSize, inside);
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
            out.number (number, size, littleEndian);
            break;

        case Field::V_FIELD_BOOL_TRUE_FALSE: out.text ((uint32_t) number != 0 ? "TRUE" : "FALSE"); break;
        case Field::V_FIELD_BOOL_YES_NO:     out.text ((uint32_t) number != 0 ? "YES" : "NO"); break;
        case Field::V_FIELD_BOOL_ON_OFF:     out.text ((uint32_t) number != 0 ? "ON" : "OFF"); break;

        case Field::V_FIELD_ASCII:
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
            out.text (juce::String::toHexString ((int) (uint8_t) number).paddedLeft ('0', 2));
            terminateText();
            break;

        case Field::V_FIELD_ASCII_DOUBLE:
        {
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
            const int64_t v = (((int64_t) (int32_t) (uint32_t) number % range) + range) % range;
            const uint8_t digits[] = { 0x12, (uint8_t) (v / 9216 + 0x20), (uint8_t) (v / 96 % 96 + 0x20), (uint8_t) (v % 96 + 0x20) };
            out.write (digits, 4);
            break;
        }

        case Field::V_FIELD_VP_BYTE:
        case Field::V_FIELD_VP_DEVICE_ID:
            out.put ((uint8_t) (number + 0x20));
            break;

        case Field::V_FIELD_CHECKSUM:
            if (fixedWidth)
                out.fill (0, width);
            break;

        default:
            break;
    }
}
