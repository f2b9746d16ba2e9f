/*
 * Turns a message field between its XML form, its editable text and the raw bytes it stands for.
 * Loading reads the data type first, since the width floor and the conversion of the value text
 * both depend on it. VsetValueFromText is the one place here that converts text to bytes, and
 * loading, type changes and role changes go through it so that text, bytes and hasValue stay in
 * step. The role setters share vclearRoles, and the checksum role is tied to the checksum data
 * type, so changing one changes the other.
 */
#include "protocols/VGenericMessageField.h"

#include "core/VLog.h"
#include "core/VMemoryUtil.h"
#include "core/VTextUtil.h"
#include "core/VXmlEnvelope.h"
#include "model/definitions/VProtocolValueText.h"
#include "protocols/VProtocolXml.h"

namespace
{
// Copies the number's own bytes and reverses them on a big-endian build, so the least significant
// byte comes first on either platform: a uint16_t of 0x1234 gives 34 12. The block is as long as
// the argument type, so callers pick the stored size by casting.
template <typename Number>
juce::MemoryBlock littleEndianBytes (Number value)
{
    uint8_t bytes[sizeof (Number)];
    std::memcpy (bytes, &value, sizeof (Number));
   #if JUCE_BIG_ENDIAN
    std::reverse (std::begin (bytes), std::end (bytes));
   #endif
    return juce::MemoryBlock (bytes, sizeof (Number));
}

// A boolean is stored as a four-byte integer: with the true word "YES", "yes" gives 01 00 00 00,
// and a text that does not match gives four zero bytes. Nothing is rejected here; that is left to
// VvalidateValue.
juce::MemoryBlock booleanBytes (const juce::String& text, const char* trueWord)
{
    return littleEndianBytes<int32_t> (text.equalsIgnoreCase (trueWord) ? 1 : 0);
}
} // namespace

VGenericMessageField::VGenericMessageField() = default;
VGenericMessageField::~VGenericMessageField() = default;

//==============================================================================
bool VGenericMessageField::VloadXML (const juce::XmlElement& element)
{
    using namespace VProtocolXml;

    // The cast keeps the low eight bits, so an ID has to lie in 0 to 255 to survive: 256 would
    // become 0.
    id = (uint8_t) VgetInt (element, "ID", 0);
    isKey = VgetFlag (element, "IS_KEY");
    isDeviceKey = VgetFlag (element, "IS_DEVICE_KEY");
    isValue = VgetFlag (element, "IS_VALUE");
    isProxy = VgetFlag (element, "IS_PROXY");
    isDynamicUDPPort = VgetFlag (element, "IS_DYNAMIC_UDP_PORT");
    isSequenceNumber = VgetFlag (element, "IS_SEQUENCE_NUMBER");
    paramNum = (int8_t) VgetInt (element, "PARAM_NUM", -1);
    width = VgetInt (element, "WIDTH", -1);
    // Derived rather than stored in the XML: an absent WIDTH gives -1, and with it a variable
    // width.
    fixedWidth = width > 0;
    littleEndian = VgetFlag (element, "BYTE_ORDER_LE");
    writeTerminator = VgetFlag (element, "WRITE_TERM");
    readTerminator = VgetFlag (element, "READ_TERM");
    // The attribute is hex text, so "0d " gives 13; an absent one gives 0.
    terminatorByte = (uint8_t) (element.getStringAttribute ("TERM_BYTE").getHexValue32() & 0xFF);
    stringFormat = element.getStringAttribute ("STR_FORMAT");
    dataType = VgetInt (element, "FIELD_D_TYPE", V_FIELD_UNKNOW_TYPE);
    valueNumDecimals = VgetInt (element, "VALUE_NUM_DEC", 0);
    inChecksum = VgetFlag (element, "CS_REQ");
    checksumType = VgetInt (element, "CS_TYPE", 0);
    validate = VgetFlag (element, "VALIDATE");
    stringLookupTableID = VgetInt (element, "STRING_LOOKUP_TABLE", -1);

    // A quoted text of width 1 was written as its two quotes and read as one byte,
    // which put every later field of the message a byte off: it is read as the two
    // bytes it always sent, and written back so.
    if (fixedWidth && width < VgetMinimumFixedWidth (dataType))
    {
        VUtility::VlogMessageString (2, "VGenericMessageField::VloadXML: Field " + juce::String ((int) id) + " is a quoted text of width "
                                            + juce::String (width) + "; its width is raised to "
                                            + juce::String (VgetMinimumFixedWidth (dataType)));
        width = VgetMinimumFixedWidth (dataType);
    }

    // The old value is dropped first, so reloading a used object without DEFINED_V leaves it with
    // no value. An empty text must not reach VsetValueFromText, because a numeric type would turn
    // it into zero bytes and the field would count as hard-coded.
    hasValue = false;
    definedValue.clear();
    valueBytes.reset();
    const auto text = element.getStringAttribute ("DEFINED_V");
    if (text.isNotEmpty())
        VsetValueFromText (text);

    fieldProxy.reset();
    if (isProxy)
    {
        for (auto* child : element.getChildIterator())
        {
            if (VhasTag (*child, "FIELD_PROXY"))
            {
                // VcreateFieldProxy replaces the proxy at every call, so without the break a later
                // FIELD_PROXY would discard this one.
                VcreateFieldProxy()->VloadXML (*child);
                break;
            }
        }
    }
    return true;
}

bool VGenericMessageField::VwriteXML (juce::OutputStream& stream) const
{
    using namespace VProtocolXml;

    // Terminators apply to text of variable width. For other fields both flags go out as false and
    // TERM_BYTE is left out, whatever the members hold.
    const bool variableText = VisTextType (dataType) && ! fixedWidth;
    // Two hex digits and a space: 13 becomes "0d ". VloadXML reads this back, as the hex parser
    // skips the space.
    const auto termText = juce::String::toHexString ((int) terminatorByte).paddedLeft ('0', 2) + " ";

    // The chain stops at the first failed write, leaving a partial element in the stream. Most
    // omitted attributes equal the defaults of VloadXML, such as -1 for WIDTH. PARAM_NUM is kept
    // for key and device key fields and CS_TYPE for checksum fields; in other fields those members
    // come back as -1 and 0.
    if (! (VUtility::VwriteToStream (stream, "\n<FIELD")
           && VwriteInt (stream, "ID", id)
           && VwriteFlag (stream, "IS_KEY", isKey)
           && VwriteFlag (stream, "IS_DEVICE_KEY", isDeviceKey)
           && VwriteFlag (stream, "IS_VALUE", isValue)
           && VwriteFlag (stream, "IS_PROXY", isProxy)
           && VwriteFlag (stream, "IS_DYNAMIC_UDP_PORT", isDynamicUDPPort)
           && VwriteFlag (stream, "IS_SEQUENCE_NUMBER", isSequenceNumber)
           && (! ((isKey || isDeviceKey) && paramNum >= 0) || VwriteInt (stream, "PARAM_NUM", paramNum))
           && (width == -1 || VwriteInt (stream, "WIDTH", width))
           && VwriteFlag (stream, "BYTE_ORDER_LE", littleEndian)
           && VwriteFlag (stream, "WRITE_TERM", variableText && writeTerminator)
           && VwriteFlag (stream, "READ_TERM", variableText && readTerminator)
           && (! variableText || VwriteAttribute (stream, "TERM_BYTE", termText))
           && (stringFormat.isEmpty() || VwriteText (stream, "STR_FORMAT", stringFormat))
           && VwriteInt (stream, "FIELD_D_TYPE", dataType)
           && VwriteFlag (stream, "CS_REQ", inChecksum)
           && (dataType != V_FIELD_CHECKSUM || VwriteInt (stream, "CS_TYPE", checksumType))
           && (valueNumDecimals == 0 || VwriteInt (stream, "VALUE_NUM_DEC", valueNumDecimals))
           && VwriteFlag (stream, "VALIDATE", validate)
           && (stringLookupTableID < 0 || VwriteInt (stream, "STRING_LOOKUP_TABLE", stringLookupTableID))
           && (definedValue.isEmpty() || VwriteText (stream, "DEFINED_V", definedValue))
           && VUtility::VwriteToStream (stream, ">")))
        return false;

    // The proxy object can outlive the proxy role, so the flag is tested as well as the pointer; a
    // leftover proxy is not saved.
    if (isProxy && fieldProxy != nullptr && ! fieldProxy->VwriteXML (stream))
        return false;

    return VUtility::VwriteToStream (stream, "</FIELD>");
}

void VGenericMessageField::VcopyTo (VGenericMessageField* other) const
{
    // Copying onto itself has to stop here, because the proxy reset below would destroy the
    // source's own proxy before it is copied.
    if (other == nullptr || other == this)
        return;

    other->id = id;
    other->isKey = isKey;
    other->isDeviceKey = isDeviceKey;
    other->isValue = isValue;
    other->isProxy = isProxy;
    other->isDynamicUDPPort = isDynamicUDPPort;
    other->isSequenceNumber = isSequenceNumber;
    other->paramNum = paramNum;
    other->fixedWidth = fixedWidth;
    other->width = width;
    other->littleEndian = littleEndian;
    other->writeTerminator = writeTerminator;
    other->readTerminator = readTerminator;
    other->terminatorByte = terminatorByte;
    other->stringFormat = stringFormat;
    other->dataType = dataType;
    other->valueNumDecimals = valueNumDecimals;
    other->inChecksum = inChecksum;
    other->checksumType = checksumType;
    other->validate = validate;
    other->stringLookupTableID = stringLookupTableID;
    other->definedValue = definedValue;
    // The bytes are copied as they stand: a numeric field made from an empty text
    // holds a zero value without a stored text, which a rebuild from the text would lose.
    VUtility::VcopyMemoryBlock (other->valueBytes, valueBytes);
    other->hasValue = hasValue;

    // Resetting first means a source without a proxy leaves the target without one too.
    other->fieldProxy.reset();
    if (fieldProxy != nullptr)
        *other->VcreateFieldProxy() = *fieldProxy;
}

// The field keeps ownership. Pointers obtained earlier dangle after this call, so callers should
// fetch the proxy again with VgetFieldProxy.
VGenericFieldProxy* VGenericMessageField::VcreateFieldProxy()
{
    fieldProxy = std::make_unique<VGenericFieldProxy>();
    return fieldProxy.get();
}

//==============================================================================
bool VGenericMessageField::VvalidateValue (const juce::String& text, juce::String& message) const
{
    using namespace VProtocolValueText;

    // The message is written on failure alone; on success the caller's text stays as it was.
    auto accept = [&message] (bool ok, const char* failure)
    {
        if (! ok)
            message = failure;
        return ok;
    };

    switch (dataType)
    {
        case V_FIELD_BINARY:
            return accept (VUtility::VisHexByteListText (text),
                           "Value contains non hex data. Proper format should be space separated Hex value \"FF FF FF\"");
        case V_FIELD_UINT8:
        case V_FIELD_ASCII_HEX_BYTE: return VcheckIntegerRange (text, 0, 255, "0", "255", message);
        case V_FIELD_UINT16:         return VcheckIntegerRange (text, 0, 65535, "0", "65536", message);
        case V_FIELD_UINT32:         return VcheckIntegerRange (text, 0, 4294967295LL, "0", "4294967296", message);
        case V_FIELD_INT8:           return VcheckIntegerRange (text, -128, 127, "-128", "127", message);
        case V_FIELD_INT16:          return VcheckIntegerRange (text, -32768, 32767, "-32768", "32768", message);
        case V_FIELD_INT32:
        case V_FIELD_ASCII_INT32:
            return VcheckIntegerRange (text, -2147483648LL, 2147483647LL, "-2147483648", "2147483648", message);
        case V_FIELD_UINT64:
        case V_FIELD_INT64:          return accept (VUtility::VisDecimalIntegerText (text), nonDecimalMessage);
        case V_FIELD_DOUBLE:
        case V_FIELD_ASCII_DOUBLE:
        case V_FIELD_FLOAT:          return accept (VUtility::VisDecimalNumberText (text), nonDoubleMessage);
        case V_FIELD_BOOL_TRUE_FALSE:
            return accept (text.equalsIgnoreCase ("TRUE") || text.equalsIgnoreCase ("FALSE"),
                           "Value can only be \"True\" or \"False\".");
        case V_FIELD_BOOL_YES_NO:
            return accept (text.equalsIgnoreCase ("YES") || text.equalsIgnoreCase ("NO"),
                           "Value can only be \"Yes\" or \"No\".");
        case V_FIELD_BOOL_ON_OFF:
            return accept (text.equalsIgnoreCase ("ON") || text.equalsIgnoreCase ("OFF"),
                           "Value can only be \"On\" or \"Off\".");
        case V_FIELD_ASCII:
        case V_FIELD_QUOTED_ASCII:
        case V_FIELD_DOUBLE_QUOTED_ASCII:
            return accept (text.isNotEmpty(), emptyStringMessage);
        // Checksum, the V_FIELD_VP types and the unknown type end here, as they take no typed
        // value. VsetFieldDataType relies on this refusal when a field with a value moves to such
        // a type.
        default:
            message = "Unknown data type.";
            return false;
    }
}

// Converts without validating, so callers check the text with VvalidateValue first if it may not
// suit the type. The bytes are least significant first whatever VgetLittleEndian's flag says; the
// field's byte order plays no part here.
void VGenericMessageField::VsetValueFromText (const juce::String& text)
{
    using namespace VProtocolValueText;

    valueBytes.reset();
    switch (dataType)
    {
        case V_FIELD_BINARY:          valueBytes = VparseHexTokens (text); break;
        // Signed and unsigned types share a case because the cast keeps the bit pattern: -1 is
        // stored as FF, the same byte as 255.
        case V_FIELD_UINT8:
        case V_FIELD_INT8:
        case V_FIELD_ASCII_HEX_BYTE:  valueBytes = littleEndianBytes ((uint8_t) VparseInt32 (text)); break;
        case V_FIELD_UINT16:
        case V_FIELD_INT16:           valueBytes = littleEndianBytes ((uint16_t) VparseInt32 (text)); break;
        // An unsigned value above the signed limit keeps its own bits.
        case V_FIELD_UINT32:          valueBytes = littleEndianBytes (VparseUInt32 (text)); break;
        case V_FIELD_INT32:
        case V_FIELD_ASCII_INT32:     valueBytes = littleEndianBytes (VparseInt32 (text)); break;
        case V_FIELD_UINT64:
        case V_FIELD_INT64:           valueBytes = littleEndianBytes (VparseInt64 (text)); break;
        case V_FIELD_DOUBLE:
        // A number sent as text is still held as a binary number, here the eight bytes of a
        // double, not as its characters.
        case V_FIELD_ASCII_DOUBLE:    valueBytes = littleEndianBytes (VparseDouble (text)); break;
        case V_FIELD_FLOAT:           valueBytes = littleEndianBytes ((float) VparseDouble (text)); break;
        case V_FIELD_BOOL_TRUE_FALSE: valueBytes = booleanBytes (text, "TRUE"); break;
        case V_FIELD_BOOL_YES_NO:     valueBytes = booleanBytes (text, "YES"); break;
        case V_FIELD_BOOL_ON_OFF:     valueBytes = booleanBytes (text, "ON"); break;
        case V_FIELD_ASCII:
        case V_FIELD_QUOTED_ASCII:
        case V_FIELD_DOUBLE_QUOTED_ASCII:
        {
            const auto utf8 = text.toUTF8();
            // sizeInBytes counts the terminating null, so one is taken off: "AB" gives 41 42. An
            // empty text gives no bytes, and the quotes of the quoted types are not added here.
            valueBytes.append (utf8.getAddress(), utf8.sizeInBytes() - 1);
            break;
        }
        default:
            break;
    }

    // Bytes, not text, decide whether there is a value. An empty text on a numeric type yields
    // zero bytes of the type's size, so hasValue is true while definedValue is empty.
    hasValue = valueBytes.getSize() > 0;
    definedValue = hasValue ? text : juce::String();
}

// The result feeds VsetWidth, where -1 makes the width variable; callers skip that call on 0, so
// the unknown type keeps the width the field had. The second argument matters for checksum fields
// alone: types 0, 1 and 3 take one byte, type 2 takes two and others give 0.
int VGenericMessageField::VgetDataTypeWidth (int type, int csType)
{
    switch (type)
    {
        case V_FIELD_BINARY: case V_FIELD_UINT8: case V_FIELD_INT8: return 1;
        case V_FIELD_UINT16: case V_FIELD_INT16: return 2;
        case V_FIELD_UINT32: case V_FIELD_INT32: case V_FIELD_FLOAT: return 4;
        case V_FIELD_UINT64: case V_FIELD_INT64: case V_FIELD_DOUBLE: return 8;
        case V_FIELD_BOOL_TRUE_FALSE: case V_FIELD_BOOL_YES_NO: case V_FIELD_BOOL_ON_OFF: return -1;
        case V_FIELD_QUOTED_ASCII: case V_FIELD_DOUBLE_QUOTED_ASCII: return 2;
        case V_FIELD_ASCII:
        case V_FIELD_ASCII_HEX_BYTE: case V_FIELD_ASCII_DOUBLE: case V_FIELD_ASCII_INT32: return 1;
        case V_FIELD_VP_INT: return 4;
        case V_FIELD_VP_BYTE: case V_FIELD_VP_DEVICE_ID: return 1;
        case V_FIELD_CHECKSUM:
            if (csType == 0 || csType == 1 || csType == 3)
                return 1;
            return csType == 2 ? 2 : 0;
        default:
            return 0;
    }
}

int VGenericMessageField::VgetMinimumFixedWidth (int type) noexcept
{
    return type == V_FIELD_QUOTED_ASCII || type == V_FIELD_DOUBLE_QUOTED_ASCII ? 2 : 1;
}

bool VGenericMessageField::VvalidateWidth (int newWidth, juce::String& message) const
{
    // Cleared up front, so unlike VvalidateValue a successful check leaves an empty message.
    message.clear();
    // Not above 0: a variable width, which every text type may have.
    if (newWidth <= 0 || newWidth >= VgetMinimumFixedWidth (dataType))
        return true;
    message = "A quoted text field needs a width of at least 2: its two quotes take two bytes.";
    return false;
}

void VGenericMessageField::VsetWidth (int newWidth) noexcept
{
    // The floor comes from the current data type, so the type has to be set before the width. For
    // a quoted text 1 becomes 2, while 0 and -1 are kept and count as variable.
    width = newWidth > 0 ? juce::jmax (newWidth, VgetMinimumFixedWidth (dataType)) : newWidth;
    fixedWidth = width > 0;
}

void VGenericMessageField::VsetFieldDataType (int newType)
{
    // The checksum type is also a role, so this path clears the other roles and the value instead
    // of converting it.
    if (newType == V_FIELD_CHECKSUM)
    {
        VsetAsChecksumField();
        return;
    }

    dataType = newType;
    const int newWidth = VgetDataTypeWidth (newType, checksumType);
    if (newWidth != 0)
        VsetWidth (newWidth);

    // An INT16 field holding "300" that becomes UINT8 fails the 0 to 255 check and is reset to
    // "0". For a type without a conversion even "0" yields no bytes, so the field ends with no
    // value.
    juce::String unused;
    if (hasValue && ! VvalidateValue (definedValue, unused))
        VsetValueFromText ("0");
    else
        VsetValueFromText (definedValue);
}

void VGenericMessageField::VsetTerminator (uint8_t terminator, bool isReadTerminator, bool isWriteTerminator)
{
    terminatorByte = terminator;
    if (isReadTerminator)
    {
        readTerminator = true;
        writeTerminator = false;
    }
    else
    {
        readTerminator = false;
        writeTerminator = isWriteTerminator;
    }
}

//==============================================================================
void VGenericMessageField::vclearRoles()
{
    // The value and the proxy object are left alone; each caller decides what becomes of the
    // value.
    isKey = isDeviceKey = isValue = isProxy = isDynamicUDPPort = isSequenceNumber = false;
    validate = false;
}

void VGenericMessageField::vtakeRole (Role role)
{
    // A checksum type cannot stay beside another role. The unknown type implies no width, so the
    // old width remains until a new type is chosen.
    if (dataType == V_FIELD_CHECKSUM)
        VsetFieldDataType (V_FIELD_UNKNOW_TYPE);

    vclearRoles();
    hasValue = false;
    switch (role)
    {
        case Role::key:             isKey = true; break;
        case Role::deviceKey:       isDeviceKey = true; break;
        case Role::value:           isValue = true; break;
        case Role::proxy:           isProxy = true; break;
        case Role::dynamicUDPPort:  isDynamicUDPPort = true; break;
        case Role::sequenceNumber:  isSequenceNumber = true; break;
    }
    // Drops the old text and bytes and sets hasValue anew: a text or unknown type ends without a
    // value, a numeric or boolean type with zero bytes.
    VsetValueFromText ({});
}

void VGenericMessageField::VsetAsKeyField()             { vtakeRole (Role::key); }
void VGenericMessageField::VsetAsDeviceKeyField()       { vtakeRole (Role::deviceKey); }
void VGenericMessageField::VsetAsValueField()           { vtakeRole (Role::value); }
// Sets the flag without creating a proxy, so VgetFieldProxy may still return null until
// VcreateFieldProxy is called.
void VGenericMessageField::VsetAsProxyField()           { vtakeRole (Role::proxy); }
void VGenericMessageField::VsetAsDynamicUDPPortField()  { vtakeRole (Role::dynamicUDPPort); }
void VGenericMessageField::VsetAsSequenceNumberField()  { vtakeRole (Role::sequenceNumber); }

void VGenericMessageField::VsetAsHardcodedField()
{
    // Unlike the roles set through vtakeRole, this keeps the existing text and bytes. hasValue is
    // set before the type change because VsetFieldDataType checks the stored text only when it is
    // true.
    vclearRoles();
    hasValue = true;
    if (dataType == V_FIELD_CHECKSUM)
        VsetFieldDataType (V_FIELD_BINARY);
}

void VGenericMessageField::VsetAsChecksumField()
{
    vclearRoles();
    if (dataType != V_FIELD_CHECKSUM)
    {
        // Assigned directly, since VsetFieldDataType would call back into this method without end.
        // A field that is already a checksum skips the block and keeps its width.
        dataType = V_FIELD_CHECKSUM;
        const int newWidth = VgetDataTypeWidth (V_FIELD_CHECKSUM, checksumType);
        if (newWidth != 0)
            VsetWidth (newWidth);
    }
    // The checksum type has no conversion, so this empties the bytes and the text and clears
    // hasValue.
    VsetValueFromText ({});
}

int VGenericMessageField::VconvertAttributeTypeToFieldDataType (int attributeType)
{
    switch (attributeType)
    {
        case 1:
        case 11: return V_FIELD_BINARY;
        case 2:  return V_FIELD_UINT8;
        case 3:  return V_FIELD_UINT16;
        case 4:  return V_FIELD_UINT32;
        case 5:  return V_FIELD_UINT64;
        case 6:  return V_FIELD_INT8;
        case 7:  return V_FIELD_INT16;
        case 8:  return V_FIELD_INT32;
        case 9:  return V_FIELD_INT64;
        case 10: return V_FIELD_DOUBLE;
        case 12: return V_FIELD_ASCII;
        case 13: return V_FIELD_FLOAT;
        // A code outside the table gives the unknown type, for which VsetValueFromText makes no
        // bytes and VgetDataTypeWidth returns 0.
        default: return V_FIELD_UNKNOW_TYPE;
    }
}
