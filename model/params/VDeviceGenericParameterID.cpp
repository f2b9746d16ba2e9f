/*
 * Stores a list of typed values in one growing byte buffer and converts it to and from XML. Four
 * parallel arrays describe the entries by type, offset, value size and slot size, and an entry's
 * index is the same in all of them. Adding goes through vappend, while replacing goes through
 * vsetFixed, or through vsetVariable when the slot may change size and the later entries must
 * move. Typed reads check index and type before they decode bytes. Loading clears the list and
 * appends one entry per matching child element, and saving writes the text of the entries in index
 * order. Offsets must stay the running sum of the slot sizes, and the used length their total.
 */
#include "model/params/VDeviceGenericParameterID.h"

#include "core/VLog.h"
#include "core/VTextUtil.h"
#include "core/VUTF8.h"
#include "core/VVarConversion.h"
#include "core/VXmlEnvelope.h"
#include "model/params/VParamXml.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Adding 3 and clearing the two lowest bits gives 5 -> 8, while 0 and 8 stay as they are. The size
// must not be negative.
int roundUpTo4 (int size)
{
    return (size + 3) & ~3;
}

// Zero means that the code has no fixed size: binary, text and unknown codes end up there.
// VgetSlotSizeFor handles binary and text before it asks.
int fixedValueSize (int typeCode)
{
    switch (typeCode)
    {
        case VDeviceGenericParameterID::typeUInt8:
        case VDeviceGenericParameterID::typeInt8:
        case VDeviceGenericParameterID::typeBoolean:
            return 1;
        case VDeviceGenericParameterID::typeUInt16:
        case VDeviceGenericParameterID::typeInt16:
            return 2;
        case VDeviceGenericParameterID::typeUInt32:
        case VDeviceGenericParameterID::typeInt32:
        case VDeviceGenericParameterID::typeFloat:
            return 4;
        case VDeviceGenericParameterID::typeUInt64:
        case VDeviceGenericParameterID::typeInt64:
        case VDeviceGenericParameterID::typeDouble:
            return 8;
        default:
            return 0;
    }
}

/** Writes the low `size` bytes of the value, least significant first. */
void toLittleEndian (uint64_t value, uint8_t* out, int size)
{
    // Shifting by value instead of copying memory makes the result independent of the host's byte
    // order: 0x1234 with size 2 gives 34 12.
    for (int i = 0; i < size; ++i)
        out[i] = (uint8_t)(value >> (8 * i));
}

uint64_t doubleBits (double value)
{
    // The bit pattern is copied, not the number converted, so the getter can restore exactly the
    // same double.
    uint64_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

uint32_t floatBits (float value)
{
    uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

// Writing and loading both take the tag from here, so the two directions cannot drift apart.
const char* tagOf (VDeviceGenericParameterID::Form form)
{
    return form == VDeviceGenericParameterID::Form::deviceAttribute ? "DEV_ATTR" : "KEY_ATTR";
}

/** A binary value text: tokens split at every blank, LF, CR and tab (empty tokens
    count); each token's hex digits form a number whose low 8 bits are one byte. */
juce::MemoryBlock parseBinaryText (const juce::String& text)
{
    juce::MemoryBlock bytes;
    // Without this return the final flush would turn an empty text into one zero byte.
    if (text.isEmpty())
        return bytes;
    uint8_t current = 0;
    auto flush = [&]
    {
        bytes.append (&current, 1);
        current = 0;
    };
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // A blank ends the current token even if it has no digits, so two blanks in a row add a
        // zero byte: "12  34" gives 12 00 34.
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
        {
            flush();
            continue;
        }
        // Characters that are not hex digits are skipped without ending the token. Older digits
        // are shifted out at the top, so "1FF" gives FF.
        const auto digit = juce::CharacterFunctions::getHexDigitValue (c);
        if (digit >= 0)
            current = (uint8_t)((current << 4) | digit);
    }
    // The last token has no blank behind it and is stored here. A text that ends in a blank
    // therefore gets one more zero byte.
    flush();
    return bytes;
}

/** A double or float value text. A number beyond the type's range is refused with a
    log line and reads as 0, so that no infinity is stored and written back. */
double readNumber (const juce::String& text, bool asFloat)
{
    double value = 0.0;
    const bool read = VParamXml::VtryParseDouble (text, value);
    // The float limit, about 3.4e38, is applied to finite values, so 1e39 is refused for a float
    // but accepted for a double. A non-finite value that the parser accepts skips this comparison.
    if (read && (! asFloat || ! std::isfinite (value) || std::abs (value) <= (double) std::numeric_limits<float>::max()))
        return value;
    // A missing or blank text reads as 0 without a log line; text that is present but unusable is
    // logged.
    if (text.trim().isNotEmpty())
        VUtility::VlogMessageString (2, "VDeviceGenericParameterID::VloadAttributesXML: Refused unreadable or out-of-range number: " + text);
    return 0.0;
}
} // namespace

//==============================================================================
VDeviceGenericParameterID::VDeviceGenericParameterID()
    : buffer ((size_t)bufferStep, true)
    , capacity (bufferStep)
{
}

VDeviceGenericParameterID::VDeviceGenericParameterID (const VDeviceGenericParameterID& other)
    : VDeviceGenericParameterID()
{
    // The delegated constructor has already made a buffer of the starting size, which gives
    // VcopyFrom a valid block and capacity to compare with.
    VcopyFrom (&other);
}

VDeviceGenericParameterID& VDeviceGenericParameterID::operator= (const VDeviceGenericParameterID& other)
{
    if (this != &other)
        VcopyFrom (&other);
    return *this;
}

void VDeviceGenericParameterID::VclearKeyAttributes()
{
    // The old bytes stay in the buffer. That does no harm to later entries, because vappend zeroes
    // a slot before it fills it.
    usedLength = 0;
    types.clear();
    positions.clear();
    valueSizes.clear();
    slotSizes.clear();
}

void VDeviceGenericParameterID::VcopyFrom (const VDeviceGenericParameterID* other)
{
    if (other == nullptr || other == this)
        return;
    // The capacity is matched exactly, so copying from a smaller list also shrinks this buffer.
    // After this both blocks have the same length, which the copy of the whole capacity below
    // relies on.
    if (capacity != other->capacity)
    {
        buffer.allocate ((size_t)other->capacity, true);
        capacity = other->capacity;
    }
    std::memcpy (buffer.get(), other->buffer.get(), (size_t)capacity);
    usedLength = other->usedLength;
    types = other->types;
    valueSizes = other->valueSizes;
    slotSizes = other->slotSizes;
    // The offsets follow from the slot sizes, so they are recomputed instead of copied.
    vrebuildPositions();
}

//==============================================================================
int VDeviceGenericParameterID::VgetSlotSizeFor (int typeCode, int valueSize)
{
    // The given size counts just for binary and text, where 5 bytes take a slot of 8 and a
    // negative size takes none. A 2-byte number takes 4 and a double takes 8.
    if (typeCode == typeBinary || typeCode == typeString)
        return roundUpTo4 (juce::jmax (0, valueSize));
    const auto size = fixedValueSize (typeCode);
    return size == 0 ? 0 : roundUpTo4 (size);
}

// Makes room for the given number of bytes behind the used ones. Growing replaces the block, so
// pointers into the buffer taken before this call must not be used after it.
void VDeviceGenericParameterID::vreserveValueSpace (int bytes)
{
    if (capacity - usedLength >= bytes)
        return;
    auto newCapacity = capacity;
    // With a capacity of 128, 120 bytes used and 12 needed, the 8 free bytes are too few and one
    // step leads to 256.
    while (newCapacity - usedLength < bytes)
        newCapacity += bufferStep;
    juce::HeapBlock<uint8_t> grown ((size_t)newCapacity, true);
    std::memcpy (grown.get(), buffer.get(), (size_t)usedLength);
    // After the swap the local block owns the old memory and frees it on return.
    std::swap (buffer, grown);
    capacity = newCapacity;
    vrebuildPositions();
}

void VDeviceGenericParameterID::vrebuildPositions()
{
    // Slot sizes of 4, 8 and 4 give the offsets 0, 4 and 12. An entry with an empty slot shares
    // its offset with the next one.
    positions.clearQuick();
    int position = 0;
    for (auto slot : slotSizes)
    {
        positions.add (position);
        position += slot;
    }
}

// Adds an entry at the end and returns its index. The data must come from outside this buffer,
// because reserving space may free the block it points into. An unknown type code still adds an
// entry, with an empty slot, so the indexes of later entries do not shift.
int VDeviceGenericParameterID::vappend (int typeCode, const uint8_t* data, int valueSize)
{
    valueSize = juce::jmax (0, valueSize);
    const auto slot = VgetSlotSizeFor (typeCode, valueSize);
    vreserveValueSpace (slot);
    // Taken after the reservation, which may have replaced the buffer.
    auto* start = buffer.get() + usedLength;
    if (slot > 0)
    {
        // Clearing the slot first sets the padding to zero, so equal values leave equal bytes
        // whatever the buffer held before.
        std::memset (start, 0, (size_t)slot);
        if (data != nullptr && valueSize > 0)
            std::memcpy (start, data, (size_t)valueSize);
    }
    const auto index = (int)types.size();
    types.add (typeCode);
    // The new entry starts at the old end, so the offset is recorded before the used length grows.
    positions.add (usedLength);
    valueSizes.add (slot > 0 ? valueSize : 0);
    slotSizes.add (slot);
    usedLength += slot;
    return index;
}

bool VDeviceGenericParameterID::vcheck (int index, int typeCode) const
{
    // The type must match exactly: an entry stored as UInt8 is refused by the Int8 methods
    // although both take one byte.
    return index >= 0 && index < types.size() && types[index] == typeCode;
}

// The index is not checked here, so callers do that first. The result carries no sign; signed
// readers narrow it to their own width to get the sign back.
uint64_t VDeviceGenericParameterID::vreadLittleEndian (int index) const
{
    const auto* start = buffer.get() + positions[index];
    uint64_t value = 0;
    // Runs from the last byte to the first, so 34 12 becomes 0x12 and then 0x1234. An empty value
    // gives 0, and of a value longer than 8 bytes the first 8 remain.
    for (int i = valueSizes[index]; --i >= 0;)
        value = (value << 8) | start[i];
    return value;
}

bool VDeviceGenericParameterID::vsetFixed (int index, int typeCode, const uint8_t* data, int size)
{
    if (! vcheck (index, typeCode))
        return false;
    // A fixed type keeps its size, so the value is overwritten in place: no entry moves and the
    // zero padding stays.
    std::memcpy (buffer.get() + positions[index], data, (size_t)size);
    return true;
}

// Widens or narrows one slot and shifts what follows it. The value size is left to the caller, and
// the bytes of the resized slot are not valid until the caller fills them.
void VDeviceGenericParameterID::vresizeKeyAttributeSlot (int index, int newSlotSize)
{
    const auto difference = newSlotSize - slotSizes[index];
    if (difference == 0)
        return;
    // Must come before the move and before the sizes change: it may replace the buffer, and it
    // rebuilds the offsets from the slot sizes, which still describe the old layout.
    if (difference > 0)
        vreserveValueSpace (difference);
    const auto tailStart = positions[index] + slotSizes[index];
    const auto tailLength = usedLength - tailStart;
    // Source and target can overlap, hence memmove. With slots 4, 4 and 8, widening the second to
    // 12 moves the last 8 bytes from offset 8 to 16, and the used length goes from 16 to 24.
    if (tailLength > 0)
        std::memmove (buffer.get() + tailStart + difference, buffer.get() + tailStart, (size_t)tailLength);
    usedLength += difference;
    slotSizes.set (index, newSlotSize);
    // Entries before the resized one, and that entry itself, keep their offsets.
    for (int i = index + 1; i < positions.size(); ++i)
        positions.set (i, positions[i] + difference);
}

// Replaces a binary or text value of any length. The new data must not lie in this buffer, since
// the slot is moved and cleared before the copy.
bool VDeviceGenericParameterID::vsetVariable (int index, int typeCode, const uint8_t* data, int size)
{
    if (! vcheck (index, typeCode))
        return false;
    size = juce::jmax (0, size);
    const auto slot = roundUpTo4 (size);
    vresizeKeyAttributeSlot (index, slot);
    // Read after the resize, which may have replaced the buffer.
    auto* start = buffer.get() + positions[index];
    if (slot > 0)
    {
        std::memset (start, 0, (size_t)slot);
        if (data != nullptr && size > 0)
            std::memcpy (start, data, (size_t)size);
    }
    // The exact size is kept beside the rounded slot, so readers can leave out the padding. An
    // empty value keeps its entry and index with size 0.
    valueSizes.set (index, size);
    return true;
}

//==============================================================================
int VDeviceGenericParameterID::VaddKeyAttributeBinary (const void* data, int size)
{
    // Null data counts as an empty value, whatever size is given; an entry is still added.
    return vappend (typeBinary, static_cast<const uint8_t*> (data), data != nullptr ? size : 0);
}

// Generates the add and the set method for one fixed-size type. Both encode the value the same
// way, so replacing an entry leaves the same bytes as adding it. The Bits argument is an
// expression over the parameter named value.
#define V_FIXED_ADD(Name, Code, Type, Bits)                                        \
    int VDeviceGenericParameterID::VaddKeyAttribute##Name (Type value)             \
    {                                                                              \
        uint8_t bytes[8];                                                          \
        toLittleEndian ((uint64_t)(Bits), bytes, fixedValueSize (Code));           \
        return vappend (Code, bytes, fixedValueSize (Code));                       \
    }                                                                              \
    bool VDeviceGenericParameterID::VsetKeyAttribute##Name (int index, Type value) \
    {                                                                              \
        uint8_t bytes[8];                                                          \
        toLittleEndian ((uint64_t)(Bits), bytes, fixedValueSize (Code));           \
        return vsetFixed (index, Code, bytes, fixedValueSize (Code));              \
    }

// Signed values pass through the unsigned type of the same width, so an Int8 of -1 is stored as
// FF. Floating-point values hand over their bit pattern, and a boolean is stored as 1 or 0.
V_FIXED_ADD (UInt8, typeUInt8, uint8_t, value)
V_FIXED_ADD (UInt16, typeUInt16, uint16_t, value)
V_FIXED_ADD (UInt32, typeUInt32, uint32_t, value)
V_FIXED_ADD (UInt64, typeUInt64, uint64_t, value)
V_FIXED_ADD (Int8, typeInt8, int8_t, (uint8_t)value)
V_FIXED_ADD (Int16, typeInt16, int16_t, (uint16_t)value)
V_FIXED_ADD (Int32, typeInt32, int32_t, (uint32_t)value)
V_FIXED_ADD (Int64, typeInt64, int64_t, (uint64_t)value)
V_FIXED_ADD (Double, typeDouble, double, doubleBits (value))
V_FIXED_ADD (Boolean, typeBoolean, bool, value ? 1u : 0u)
V_FIXED_ADD (Float, typeFloat, float, floatBits (value))
#undef V_FIXED_ADD

int VDeviceGenericParameterID::VaddKeyAttributeString (const juce::String& value)
{
    // The byte count leaves out the terminating zero. It counts UTF-8 bytes, not characters, so a
    // single accented letter of 2 bytes takes a slot of 4.
    return vappend (typeString, reinterpret_cast<const uint8_t*> (value.toRawUTF8()), (int)value.getNumBytesAsUTF8());
}

bool VDeviceGenericParameterID::VsetKeyAttributeBinary (int index, const void* data, int size)
{
    // Null data empties the entry but does not remove it.
    return vsetVariable (index, typeBinary, static_cast<const uint8_t*> (data), data != nullptr ? size : 0);
}

bool VDeviceGenericParameterID::VsetKeyAttributeString (int index, const juce::String& value)
{
    return vsetVariable (index, typeString, reinterpret_cast<const uint8_t*> (value.toRawUTF8()), (int)value.getNumBytesAsUTF8());
}

//==============================================================================
bool VDeviceGenericParameterID::VgetKeyAttributeBinary (int index, const uint8_t*& data, int& size) const
{
    if (! vcheck (index, typeBinary))
        return false;
    data = buffer.get() + positions[index];
    size = valueSizes[index];
    return true;
}

// Generates the getter for one fixed-size type. The Convert argument refers to the local named
// bits, so that name must stay in step with the uses below. The output is assigned after the
// check, which leaves it unchanged on failure.
#define V_FIXED_GET(Name, Code, Type, Convert)                                            \
    bool VDeviceGenericParameterID::VgetKeyAttribute##Name (int index, Type& value) const \
    {                                                                                     \
        if (! vcheck (index, Code))                                                       \
            return false;                                                                 \
        const auto bits = vreadLittleEndian (index);                                      \
        value = Convert;                                                                  \
        return true;                                                                      \
    }

// The signed types narrow to their own width first, so the stored byte FF reads as 255 for UInt8
// and as -1 for Int8.
V_FIXED_GET (UInt8, typeUInt8, uint8_t, (uint8_t)bits)
V_FIXED_GET (UInt16, typeUInt16, uint16_t, (uint16_t)bits)
V_FIXED_GET (UInt32, typeUInt32, uint32_t, (uint32_t)bits)
V_FIXED_GET (UInt64, typeUInt64, uint64_t, bits)
V_FIXED_GET (Int8, typeInt8, int8_t, (int8_t)(uint8_t)bits)
V_FIXED_GET (Int16, typeInt16, int16_t, (int16_t)(uint16_t)bits)
V_FIXED_GET (Int32, typeInt32, int32_t, (int32_t)(uint32_t)bits)
V_FIXED_GET (Int64, typeInt64, int64_t, (int64_t)bits)
V_FIXED_GET (Boolean, typeBoolean, bool, bits != 0)
#undef V_FIXED_GET

bool VDeviceGenericParameterID::VgetKeyAttributeDouble (int index, double& value) const
{
    if (! vcheck (index, typeDouble))
        return false;
    const auto bits = vreadLittleEndian (index);
    std::memcpy (&value, &bits, sizeof (value));
    return true;
}

bool VDeviceGenericParameterID::VgetKeyAttributeFloat (int index, float& value) const
{
    if (! vcheck (index, typeFloat))
        return false;
    // Narrowed to 32 bits before the copy, because copying 4 of 8 bytes would pick a different
    // half depending on the host's byte order.
    const auto bits = (uint32_t)vreadLittleEndian (index);
    std::memcpy (&value, &bits, sizeof (value));
    return true;
}

bool VDeviceGenericParameterID::VgetKeyAttributeString (int index, juce::String& value) const
{
    if (! vcheck (index, typeString))
        return false;
    // Uses the value size and not the slot size, so the padding zeros do not become part of the
    // text.
    value = VUtility::VstringFromUTF8 (buffer.get() + positions[index], (size_t) valueSizes[index]);
    return true;
}

//==============================================================================
int VDeviceGenericParameterID::VgetTypeCode (int index) const
{
    // Returns -1 rather than 0 so that a wrong index cannot be mistaken for a code. VgetPosition
    // does the same because offset 0 is a real position.
    return juce::isPositiveAndBelow (index, types.size()) ? types[index] : -1;
}

int VDeviceGenericParameterID::VgetPosition (int index) const
{
    return juce::isPositiveAndBelow (index, positions.size()) ? positions[index] : -1;
}

int VDeviceGenericParameterID::VgetValueSize (int index) const
{
    return juce::isPositiveAndBelow (index, valueSizes.size()) ? valueSizes[index] : 0;
}

int VDeviceGenericParameterID::VgetSlotSize (int index) const
{
    return juce::isPositiveAndBelow (index, slotSizes.size()) ? slotSizes[index] : 0;
}

// Gives the text that VwriteAttributesXML escapes and writes as V. VloadAttributesXML reads the
// same notation back, such as spaced hex for binary.
juce::String VDeviceGenericParameterID::VgetValueText (int index) const
{
    if (! juce::isPositiveAndBelow (index, types.size()))
        return {};
    // Read ahead for the integer and boolean cases; the other types fetch their value in their own
    // way.
    const auto bits = vreadLittleEndian (index);
    switch (types[index])
    {
        case typeBinary:
            return VUtility::VgetSpacedHexTextFromData (buffer.get() + positions[index], valueSizes[index]);
        case typeUInt8:
        case typeUInt16:
        case typeUInt32:
        case typeUInt64:
            return juce::String ((juce::uint64)bits);
        case typeInt8:
            // Narrowing restores the sign before widening to int, so the stored byte FE prints as
            // -2.
            return juce::String ((int)(int8_t)bits);
        case typeInt16:
            return juce::String ((int)(int16_t)bits);
        case typeInt32:
            return juce::String ((int)(int32_t)bits);
        case typeInt64:
            return juce::String ((juce::int64)bits);
        case typeDouble:
        {
            double value;
            // The result needs no check: the index and the type are already known to match, so the
            // value is set.
            VgetKeyAttributeDouble (index, value);
            return VParamXml::VgetShortestDoubleText (value);
        }
        case typeBoolean:
            return bits != 0 ? "TRUE" : "FALSE";
        case typeString:
        {
            juce::String value;
            VgetKeyAttributeString (index, value);
            return value;
        }
        case typeFloat:
        {
            float value;
            VgetKeyAttributeFloat (index, value);
            return VParamXml::VgetShortestFloatText (value);
        }
        default:
            return {};
    }
}

//==============================================================================
bool VDeviceGenericParameterID::VwriteDeviceAttributesXML (juce::OutputStream& stream) const
{
    return VwriteAttributesXML (stream, Form::deviceAttribute);
}

bool VDeviceGenericParameterID::VloadDeviceAttributesXML (const juce::XmlElement& element)
{
    return VloadAttributesXML (element, Form::deviceAttribute);
}

bool VDeviceGenericParameterID::VwriteAttributesXML (juce::OutputStream& stream, Form form) const
{
    const juce::String tag (tagOf (form));
    const bool deviceForm = form == Form::deviceAttribute;
    for (int i = 0; i < types.size(); ++i)
    {
        // Texts are escaped so that reserved characters survive a save and a load.
        const auto value = VUtility::VescapeXMLString (VgetValueText (i));
        // The two forms place their blanks differently: the device form puts one before each
        // attribute, the key form one after it. The opening tag already ends in a blank, which
        // gives the device form two in a row.
        const juce::String typePart = deviceForm ? " T=\"" + juce::String (types[i]) + "\""
                                                 : "T=\"" + juce::String (types[i]) + "\" ";
        const juce::String valuePart = deviceForm ? " V=\"" + value + "\""
                                                  : "V=\"" + value + "\" ";
        // The parts are written in order and the first failure ends the call, so the stream may be
        // left with an incomplete element.
        if (! VUtility::VwriteToStream (stream, "\n<" + tag + " ") || ! VUtility::VwriteToStream (stream, typePart) || ! VUtility::VwriteToStream (stream, valuePart) || ! VUtility::VwriteToStream (stream, "> </" + tag + ">"))
            return false;
    }
    return true;
}

bool VDeviceGenericParameterID::VloadAttributesXML (const juce::XmlElement& element, Form form)
{
    // The old entries are dropped before anything is read, so a refused list does not bring them
    // back.
    VclearKeyAttributes();
    const juce::String tag (tagOf (form));
    for (auto* child : element.getChildIterator())
    {
        // Children with another tag are skipped and use up no index.
        if (! child->getTagName().equalsIgnoreCase (tag))
            continue;
        // Checked before an entry is added: the 1024th is accepted and one more refuses the list.
        // The bytes compared are those already used, so a single large value can pass the limit
        // here and is caught at the next matching child or after the loop.
        if ((int) types.size() >= maxLoadedEntries || usedLength > maxLoadedBytes)
        {
            VclearKeyAttributes();
            VUtility::VlogMessageString (1, "VDeviceGenericParameterID::VloadAttributesXML: More " + tag
                                                + " values than a device can have. List refused");
            return false;
        }
        const auto type = (int)VParamXml::VgetInt64Attribute (*child, "T");
        const auto text = child->getStringAttribute ("V");
        const auto integer = (uint64_t)VParamXml::VgetInt64Attribute (*child, "V");
        uint8_t bytes[8] = {};
        switch (type)
        {
            case typeBinary:
            {
                const auto block = parseBinaryText (text);
                // An empty block still adds an entry, so the values after it keep their indexes.
                vappend (type, static_cast<const uint8_t*> (block.getData()), (int)block.getSize());
                break;
            }
            case typeUInt8:
            case typeUInt16:
            case typeUInt32:
            case typeUInt64:
            case typeInt8:
            case typeInt16:
            case typeInt32:
            case typeInt64:
                // Stores just the low bytes of the number, so 300 read for a UInt8 becomes 44, and
                // -1 becomes 255.
                toLittleEndian (integer, bytes, fixedValueSize (type));
                vappend (type, bytes, fixedValueSize (type));
                break;
            case typeDouble:
                toLittleEndian (doubleBits (readNumber (text, false)), bytes, 8);
                vappend (type, bytes, 8);
                break;
            case typeBoolean:
                bytes[0] = VUtility::VparseFlag (text) ? 1 : 0;
                vappend (type, bytes, 1);
                break;
            case typeString:
            {
                // The bytes the text holds, counted as they are stored.
                const auto* raw = text.toRawUTF8();
                vappend (type, reinterpret_cast<const uint8_t*> (raw), (int) std::strlen (raw));
                break;
            }
            case typeFloat:
                // The range check in readNumber comes before the cast, so a finite double too
                // large for a float does not reach it.
                toLittleEndian (floatBits ((float) readNumber (text, true)), bytes, 4);
                vappend (type, bytes, 4);
                break;
            default:
                // An unknown type code keeps its place with an empty slot, so protocols and
                // drivers that refer to values by index still find the later ones.
                vappend (type, nullptr, 0);
                break;
        }
    }
    // Covers the last entry added, which no further pass of the loop would check. Exactly 65536
    // bytes are still accepted.
    if (usedLength > maxLoadedBytes)
    {
        VclearKeyAttributes();
        VUtility::VlogMessageString (1, "VDeviceGenericParameterID::VloadAttributesXML: More " + tag
                                            + " values than a device can have. List refused");
        return false;
    }
    return true;
}
