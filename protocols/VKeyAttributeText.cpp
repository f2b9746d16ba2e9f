/*
 * Converts typed key attributes to text and back, with the rule deciding how numbers are limited
 * and what blanks mean. Formatting and storing both first compare the entry's type code with the
 * requested one, then switch on it to reach the matching typed accessor. Integer and boolean texts
 * go through one reader that returns a 64-bit pattern, which the storing side cuts to the type's
 * width. Binary texts go through the hex piece parser.
 */
#include "protocols/VKeyAttributeText.h"

#include "core/VNumberText.h"
#include "core/VTextUtil.h"
#include "model/params/VDeviceGenericParameterID.h"
#include "model/params/VParamXml.h"

#include <cmath>
#include <limits>

namespace
{
using KeyType = VDeviceGenericParameterID;

// Indexed directly by type code, so the order of the rows must follow the codes. Row 0 also serves
// codes outside the table.
const char* const keyAttributeTypeNames[VKeyAttributeText::numTypeNames] =
{
    "Unknown",
    "Binary Data (Hex)",
    "Unsigned 8 bit Integer",
    "Unsigend 16 bit Integer",
    "Unsigned 32 bit Integer",
    "Unsigned 64 bit Integer",
    "Signed 8 bit Integer",
    "Signed 16 bit Integer",
    "Signed 32 bit Integer",
    "Signed 64 bit Integer",
    "Double",
    "Boolean (0/1)",
    "String",
    "Float 32 bit"
};

// Only these four characters end a piece. A comma does not: it is skipped as a non-digit, so "1,2"
// reads as the single byte 0x12.
bool isKeyTextSeparator (juce::juce_wchar c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/** A double as a float without leaving the float range (an out-of-range conversion
    has no defined result). */
float keyTextToFloat (double value) noexcept
{
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    // 1e39 becomes the largest float. Infinities and NaN skip the limit, since float can represent
    // them.
    if (std::isfinite (value) && std::abs (value) > largest)
        return value < 0 ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
    return (float) value;
}

/** A 64-bit reading stopped at the signed 32-bit limits. */
int32_t keyTextClampTo32 (int64_t value) noexcept
{
    // For example 4294967295 becomes 2147483647.
    return (int32_t) juce::jlimit ((int64_t) std::numeric_limits<int32_t>::min(),
                                   (int64_t) std::numeric_limits<int32_t>::max(), value);
}

/** The integer an integer or boolean text stands for, as a bit pattern, by the rule. */
int64_t keyTextReadInteger (const juce::String& text, int typeCode, VKeyAttributeText::Rule rule)
{
    using VUtility::VDecimalOverflow;
    // Unsigned types below 64 bits meet the signed 32-bit limits too: "3000000000" for an unsigned
    // 32-bit entry gives 2147483647. The width is not checked here: "300" for an 8-bit entry
    // passes as 300, and the caller's cast leaves 44.
    if (rule == VKeyAttributeText::Rule::clampToRange)
    {
        const auto wide = VUtility::VparseDecimalInteger (text, VDecimalOverflow::saturate);
        return (typeCode == KeyType::typeUInt64 || typeCode == KeyType::typeInt64) ? wide : (int64_t) keyTextClampTo32 (wide);
    }
    // Unsigned 64-bit texts keep every bit ("18446744073709551615" and "-1" are all
    // ones); signed ones and booleans stop at the 64-bit limits.
    const bool wraps = typeCode != KeyType::typeInt64 && typeCode != KeyType::typeBoolean;
    // Narrow types may wrap because the caller keeps only their low bits: "4294967297" gives 1 in
    // 32 bits. A boolean must not wrap, or 2 to the power 64 would turn into 0 and read as false.
    return VUtility::VparseDecimalInteger (text, wraps ? VDecimalOverflow::wrap : VDecimalOverflow::saturate);
}

juce::String keyTextMissingValue (int typeCode, VKeyAttributeText::Rule rule)
{
    if (rule == VKeyAttributeText::Rule::clampToRange)
        return {};
    // Relies on the numeric order of the type codes: those after binary up to float are numbers or
    // booleans, apart from string.
    if (typeCode > KeyType::typeBinary && typeCode <= KeyType::typeFloat && typeCode != KeyType::typeString)
        return "0";
    return {};
}
} // namespace

namespace VKeyAttributeText
{
juce::String VgetTypeName (int typeCode)
{
    return juce::isPositiveAndBelow (typeCode, numTypeNames) ? keyAttributeTypeNames[typeCode] : keyAttributeTypeNames[0];
}

// Collects hex digits into one byte until a separator ends the piece. "1F  2" with two blanks
// gives 1F 00 02 when empty pieces count, and 1F 02 otherwise.
juce::MemoryBlock VparseHexPieces (const juce::String& text, bool emptyPiecesCount)
{
    juce::MemoryBlock bytes;
    unsigned int current = 0;
    bool pieceHasText = false;
    auto flush = [&]
    {
        // When empty pieces count, even an empty text yields one zero byte, through the final
        // flush.
        if (emptyPiecesCount || pieceHasText)
        {
            const auto byte = (uint8_t) (current & 0xFFu);
            bytes.append (&byte, 1);
        }
        current = 0;
        pieceHasText = false;
    };

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (isKeyTextSeparator (c))
        {
            flush();
            continue;
        }
        // Set before the digit test, so a piece without any hex digit, such as "xyz", still counts
        // as non-empty and gives a zero byte.
        pieceHasText = true;
        const int digit = juce::CharacterFunctions::getHexDigitValue (c);
        // The mask drops older digits as new ones arrive, so "123" leaves 0x23.
        if (digit >= 0)
            current = ((current << 4) | (unsigned int) digit) & 0xFFu;
    }
    // The last piece has no separator after it and would be lost without this call.
    flush();
    return bytes;
}

juce::String VformatValue (const VDeviceGenericParameterID& list, int index, int typeCode, Rule rule)
{
    // Past this check the typed getters match the entry. Their results are not examined; the
    // locals start at zero or empty, and that is what shows if a getter writes nothing.
    if (list.VgetTypeCode (index) != typeCode)
        return keyTextMissingValue (typeCode, rule);

    switch (typeCode)
    {
        case KeyType::typeBinary:
        {
            const uint8_t* data = nullptr;
            int size = 0;
            list.VgetKeyAttributeBinary (index, data, size);
            return VUtility::VgetSpacedHexTextFromData (data, size);
        }
        case KeyType::typeUInt8:  { uint8_t v = 0;  list.VgetKeyAttributeUInt8 (index, v);  return juce::String ((int) v); }
        case KeyType::typeUInt16: { uint16_t v = 0; list.VgetKeyAttributeUInt16 (index, v); return juce::String ((int) v); }
        // Widened to 64 bits because 4294967295 would show as -1 through int.
        case KeyType::typeUInt32: { uint32_t v = 0; list.VgetKeyAttributeUInt32 (index, v); return juce::String ((juce::uint64) v); }
        case KeyType::typeUInt64: { uint64_t v = 0; list.VgetKeyAttributeUInt64 (index, v); return juce::String ((juce::uint64) v); }
        case KeyType::typeInt8:   { int8_t v = 0;   list.VgetKeyAttributeInt8 (index, v);   return juce::String ((int) v); }
        case KeyType::typeInt16:  { int16_t v = 0;  list.VgetKeyAttributeInt16 (index, v);  return juce::String ((int) v); }
        case KeyType::typeInt32:  { int32_t v = 0;  list.VgetKeyAttributeInt32 (index, v);  return juce::String ((int) v); }
        case KeyType::typeInt64:  { int64_t v = 0;  list.VgetKeyAttributeInt64 (index, v);  return juce::String ((juce::int64) v); }
        case KeyType::typeDouble: { double v = 0;   list.VgetKeyAttributeDouble (index, v); return VParamXml::VgetShortestDoubleText (v); }
        case KeyType::typeFloat:  { float v = 0;    list.VgetKeyAttributeFloat (index, v);  return VParamXml::VgetShortestFloatText (v); }
        case KeyType::typeBoolean: { bool v = false; list.VgetKeyAttributeBoolean (index, v); return v ? "1" : "0"; }
        case KeyType::typeString: { juce::String v; list.VgetKeyAttributeString (index, v); return v; }
        default:
            return {};
    }
}

bool VstoreValue (VDeviceGenericParameterID& list, int index, int typeCode, const juce::String& text, Rule rule)
{
    if (list.VgetTypeCode (index) != typeCode)
        return false;

    switch (typeCode)
    {
        case KeyType::typeBinary:
        {
            // Needed for the clamping rule, where the parser would turn an empty text into one
            // zero byte.
            if (text.isEmpty())
                return false;
            const auto bytes = VparseHexPieces (text, rule == Rule::clampToRange);
            // Reached by blanks alone under the low-bits rule. Under the clamping rule three
            // blanks give four zero bytes, which are stored.
            if (bytes.getSize() == 0)
                return false;
            return list.VsetKeyAttributeBinary (index, bytes.getData(), (int) bytes.getSize());
        }
        case KeyType::typeUInt8:  return list.VsetKeyAttributeUInt8 (index, (uint8_t) keyTextReadInteger (text, typeCode, rule));
        case KeyType::typeUInt16: return list.VsetKeyAttributeUInt16 (index, (uint16_t) keyTextReadInteger (text, typeCode, rule));
        case KeyType::typeUInt32: return list.VsetKeyAttributeUInt32 (index, (uint32_t) keyTextReadInteger (text, typeCode, rule));
        case KeyType::typeUInt64: return list.VsetKeyAttributeUInt64 (index, (uint64_t) keyTextReadInteger (text, typeCode, rule));
        // The signed types are cut through the unsigned type of the same width, so the bit pattern
        // is kept: "200" is stored as -56.
        case KeyType::typeInt8:   return list.VsetKeyAttributeInt8 (index, (int8_t) (uint8_t) keyTextReadInteger (text, typeCode, rule));
        case KeyType::typeInt16:  return list.VsetKeyAttributeInt16 (index, (int16_t) (uint16_t) keyTextReadInteger (text, typeCode, rule));
        case KeyType::typeInt32:  return list.VsetKeyAttributeInt32 (index, (int32_t) (uint32_t) keyTextReadInteger (text, typeCode, rule));
        case KeyType::typeInt64:  return list.VsetKeyAttributeInt64 (index, keyTextReadInteger (text, typeCode, rule));
        case KeyType::typeDouble: return list.VsetKeyAttributeDouble (index, VParamXml::VparseDouble (text));
        case KeyType::typeFloat:  return list.VsetKeyAttributeFloat (index, keyTextToFloat (VParamXml::VparseDouble (text)));
        // Any non-zero number counts as true, so "2" is later shown as "1".
        case KeyType::typeBoolean: return list.VsetKeyAttributeBoolean (index, keyTextReadInteger (text, typeCode, rule) != 0);
        case KeyType::typeString: return list.VsetKeyAttributeString (index, text);
        default:
            return false;
    }
}
} // namespace VKeyAttributeText
