/*
 * Turns the texts, framing and value fields of one third-party control into the byte blocks it
 * sends and expects, and reads values out of replies. The XML loader or a setter fills the raw
 * texts and settings; vupdateFraming and VconvertRawStringToBuffer then derive the framed write,
 * read and reply blocks from them. The build methods copy a stored block, place a value and
 * recompute the checksum, while VinterpretReadResult checks a reply against the stored template
 * before decoding it. Positions in a block count from 1 and include the start byte, and -1 marks a
 * field that is not set. vupdateFraming has to run after a change of start or end type and before
 * any checksum work, because the checksum code reads the lengths it caches.
 */
#include "model/params/VDSP3rdPartyParameterID.h"
#include "model/params/VThirdPartyParameterBinding.h"

#include "core/VAddressUtil.h"
#include "core/VChecksum.h"
#include "core/VLog.h"
#include "core/VMemoryUtil.h"
#include "core/VNumberText.h"
#include "core/VXmlEnvelope.h"
#include "model/object/VXmlAttribute.h"
#include "model/params/VParameterValueFormat.h"
#include "model/params/VParamXml.h"

#include <cstring>

namespace
{
/** Length of the value field of the fixed-size formats (0 for the others). */
int fixedValueLength (int format)
{
    // A result of 0 also covers decimal text, whose field may have any length. VsetValueFormat
    // relies on this to tell formats that dictate the length from those that leave it to the user.
    switch (format)
    {
        case VDSP3rdPartyParameterID::valueFourBytes:
            return 4;
        case VDSP3rdPartyParameterID::valueTwoBytes:
            return 2;
        case VDSP3rdPartyParameterID::valueOneByte:
            return 1;
        case VDSP3rdPartyParameterID::valuePrintableBase96:
            return 3;
        default:
            return 0;
    }
}

/** A decimal token: optional blanks and sign, then digits; what follows is ignored.
    Saturates far above 255 so that long digit runs still fail the range check. */
int64_t readDecimalToken (const juce::String& token)
{
    // Both limits lie well outside 0 to 255, so a clamped token is still rejected by the range
    // check in VconvertRawStringToBuffer and can never turn into a valid byte.
    constexpr int64_t limit = 1000000;
    return juce::jlimit (-limit, limit,
                         VUtility::VparseDecimalInteger (token, VUtility::VDecimalOverflow::saturate));
}

/** A hexadecimal token: every hex digit in order, other characters ignored. */
int64_t readHexToken (const juce::String& token)
{
    // "0x1F" gives 31: the 0 adds nothing, the x is skipped, then 1 * 16 + 15. A minus sign is
    // skipped as well, so the result is never negative, and a token without a hex digit gives 0.
    // The cap at 1000000 is applied at every digit, which keeps a long run from overflowing and
    // still leaves it far above 255.
    int64_t value = 0;
    for (auto p = token.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (*p);
        if (digit >= 0)
            value = juce::jmin<int64_t> (value * 16 + digit, 1000000);
    }
    return value;
}

/** Zero-pads a number text after its sign to at least `width` characters, as
    printf's "%0<width>" does. */
juce::String zeroPad (const juce::String& text, int width)
{
    // The sign counts towards the width but stays in front of the zeros: "-5" at width 4 needs two
    // zeros and becomes "-005". A text already as long as the width comes back uncut, so the
    // caller has to check the length.
    const bool negative = text.startsWithChar ('-');
    auto digits = negative ? text.substring (1) : text;
    const auto needed = width - text.length();
    if (needed > 0)
        digits = juce::String::repeatedString ("0", needed) + digits;
    return negative ? "-" + digits : digits;
}

/** "%0<width>.<decimals>f" of value / 10^decimals, in exact integer arithmetic. */
juce::String fixedPointText (int64_t value, int decimals, int width)
{
    // Working on the magnitude keeps the sign out of the division and remainder, and subtracting
    // from an unsigned 0 is defined even for the smallest integer. With 2 decimals, -150 splits
    // into 1 and 50 and gives "-1.50", which width 6 pads to "-01.50". The remainder is padded on
    // its left, so 5 gives "0.05" and not "0.5".
    const auto scale = (uint64_t)VParameterValueFormat::VgetScale (decimals);
    const auto magnitude = value < 0 ? (uint64_t)0 - (uint64_t)value : (uint64_t)value;
    juce::String text (value < 0 ? "-" : "");
    text << juce::String ((juce::uint64) (magnitude / scale)) << "."
         << juce::String ((juce::uint64) (magnitude % scale)).paddedLeft ('0', decimals);
    return zeroPad (text, width);
}

/** A decimal text scaled by 10^decimals and truncated toward zero, read digit by
    digit so that "0.29" gives exactly 29 (a double product would give 28). */
int64_t readScaledDecimal (const uint8_t* data, int length, int decimals)
{
    // With 2 decimals "1.5" reads whole 1 and fraction 5, pads the fraction to 50 and returns 150,
    // and "-0.299" drops the last 9 and returns -29. Reading stops at the first character that
    // doesn't fit the form, so a unit after the number does no harm. Text without digits gives 0,
    // not an error.
    int i = 0;
    while (i < length && (data[i] == ' ' || data[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < length && (data[i] == '-' || data[i] == '+'))
        negative = data[i++] == '-';
    // Capped at 2^40 so that neither the next digit nor the later scaling can overflow: with the 4
    // decimals the callers use at most, the product stays near 10^16, well inside 64 bits.
    int64_t whole = 0;
    for (; i < length && data[i] >= '0' && data[i] <= '9'; ++i)
        whole = juce::jmin<int64_t> (whole * 10 + (data[i] - '0'), (int64_t)1 << 40);
    int64_t fraction = 0;
    int fractionDigits = 0;
    if (i < length && data[i] == '.')
        for (++i; i < length && data[i] >= '0' && data[i] <= '9'; ++i)
            if (fractionDigits < decimals)
            {
                fraction = fraction * 10 + (data[i] - '0');
                ++fractionDigits;
            }
    // Digits the text left out count as zeros, so that the fraction has the same scale as the
    // whole part before the two are added.
    for (; fractionDigits < decimals; ++fractionDigits)
        fraction *= 10;
    const auto value = whole * VParameterValueFormat::VgetScale (decimals) + fraction;
    return negative ? -value : value;
}

int64_t readLeadingInteger (const uint8_t* data, int length)
{
    // With no decimals asked for, digits after a point are read but dropped: "12.9" gives 12.
    return readScaledDecimal (data, length, 0);
}

/** A field of `length` bytes from the 1-based position `start` lies within the first
    `size` bytes. Positions and lengths come from project files, so the sum is formed
    in 64 bits, where two 32-bit values cannot wrap past the check. */
bool fieldFits (int64_t start, int64_t length, int64_t size)
{
    // A field from position 3 with length 4 ends at byte 6, so it fits 6 bytes but not 5.
    // Positions or lengths below 1 fail, and with them the -1 of a field that is not set.
    return start >= 1 && length >= 1 && start - 1 + length <= size;
}

/** The 1-based position lies in the field of `length` bytes from `start`. */
bool inField (int64_t position, int64_t start, int64_t length)
{
    // Written as a difference so that start and length are never added. A length of 0 or less
    // holds no position, so a field set to -1 and -1 masks nothing in VmatchReadResult.
    return position >= start && position - start < length;
}

const char* stringFormatSeparator (int format)
{
    // Formats 2 and 4 separate their numbers with commas, 1 and 3 with blanks. Whether the numbers
    // are hexadecimal (1 and 2) or decimal (3 and 4) is decided in VconvertRawStringToBuffer, so
    // the two places must agree on the numbering.
    return (format == 2 || format == 4) ? "," : " ";
}
} // namespace

//==============================================================================
bool VDSP3rdPartyParameterID::VloadDSPParamXMLAttribute (const juce::XmlElement& element)
{
    using namespace VParamXml;
    // Attributes that depend on a switch are read only when that switch is on; otherwise the field
    // takes its unset value, so leftovers in a file cannot take effect. The result of the base
    // class is not used, and the method returns true even when a block could not be built, which
    // is only logged.
    VDSPParameterID::VloadDSPParamXMLAttribute (element);
    auto readInt = [&element] (const char* name, int64_t fallback)
    { return (int32_t)VgetInt64Attribute (element, name, fallback); };

    ipText = element.getStringAttribute ("IP");
    port = readInt ("PORT", 0);
    transport = readInt ("TRANSPORT", 0);
    tcpKeep = VgetFlagAttribute (element, "TCP_KEEP");
    periodicRead = VgetFlagAttributeDefaultOn (element, "PERIODIC_READ");
    checkSum = readInt ("CHECK_SUM", 0);
    // The position and length mean something only with a checksum kind. Their fallback of -1 fails
    // the fit check of kinds 1 and 2, while kind 3 does not use them.
    checkSumStart = checkSum != 0 ? readInt ("CHECK_SUM_START", -1) : -1;
    checkSumLength = checkSum != 0 ? readInt ("CHECK_SUM_LENGTH", -1) : -1;
    writeEnable = VgetFlagAttribute (element, "WRITE_ENABLE");
    readEnable = VgetFlagAttribute (element, "READ_ENABLE");
    stringFormat = readInt ("STRING_FORMAT", 0);
    valueFormat = readInt ("VALUE_FORMAT", 1);
    dspMax = readInt ("DSP_MAX", 1);
    dspMin = readInt ("DSP_MIN", 0);
    dspDecimal = readInt ("DSP_DECIMAL", 0);
    dspUnit = element.getStringAttribute ("DSP_UNIT");
    startType = readInt ("START_TYPE", 0);
    // Only the low eight bits are kept, so 258 in the file becomes 2. The byte counts only for
    // start type 1, as the end byte below does only for end type 4.
    startRaw = startType == 1 ? (uint8_t)readInt ("START_RAW", 0) : 0;
    endType = readInt ("END_TYPE", 0);
    endRaw = endType == 4 ? (uint8_t)readInt ("END_RAW", 0) : 0;

    writeRaw = writeEnable ? element.getStringAttribute ("WRITE_RAW") : juce::String();
    writeValueStart = writeEnable ? readInt ("WRITE_VALUE_START", -1) : -1;
    writeValueLength = writeEnable ? readInt ("WRITE_VALUE_LENGTH", -1) : -1;
    readRaw = readEnable ? element.getStringAttribute ("READ_RAW") : juce::String();
    replyRaw = readEnable ? element.getStringAttribute ("READ_RESULT_RAW") : juce::String();
    replyValueStart = readEnable ? readInt ("READ_RESULT_VALUE_START", -1) : -1;
    replyValueLength = readEnable ? readInt ("READ_RESULT_VALUE_LENGTH", -1) : -1;

    // Has to come before the blocks are built: a checksum field that fits no command would make
    // every conversion fail, and a value field must be known to lie inside its block before
    // anything uses it.
    vdisableFieldsThatCannotFit();
    if (! VregenerateDataBuffer())
        VUtility::VlogMessage (1, "VDSP3rdPartyParameterID::VloadDSPParamXMLAttribute: Error re-generating data buffer");
    return true;
}

// Sets value and checksum fields that reach past their framed block to -1 and logs each one. It
// converts into local blocks and passes no token list, so the stored blocks and tokens stay as
// they are until VregenerateDataBuffer runs.
void VDSP3rdPartyParameterID::vdisableFieldsThatCannotFit()
{
    // The checksum is written over bytes of the framed text and never changes a block's
    // size, so each text is framed without it to learn the size its fields must fit.
    // A text that does not convert tells nothing about its fields: they stay.
    vupdateFraming();
    // With the kind set to 0 the conversion skips VinsertChecksum, which would otherwise reject
    // the text for the very field under test. The kind must be put back before the checksum test
    // further down, which depends on it.
    const auto kind = checkSum;
    checkSum = 0;
    juce::MemoryBlock write, read, reply;
    const bool writeConverts = VconvertRawStringToBuffer (writeRaw, write, nullptr, false);
    const bool readConverts = VconvertRawStringToBuffer (readRaw, read, nullptr, false);
    const bool replyConverts = VconvertRawStringToBuffer (replyRaw, reply, nullptr, false);
    checkSum = kind;

    auto log = [this] (const char* field, int32_t start, int32_t length, const char* block)
    {
        VUtility::VlogMessageString (1, "VDSP3rdPartyParameterID::VloadDSPParamXMLAttribute: " + juce::String (field) + " at "
                                            + juce::String (start) + " length " + juce::String (length) + " does not fit the "
                                            + block + " of \"" + VgetDescription() + "\"; the field is disabled");
    };
    // An empty text converts to an empty block, so a start given without a text is disabled too,
    // as is a start without a usable length. A start of -1 is already unset and is passed over
    // without a log line.
    if (writeConverts && writeValueStart != -1 && ! fieldFits (writeValueStart, writeValueLength, (int64_t)write.getSize()))
    {
        log ("WRITE_VALUE_START", writeValueStart, writeValueLength, "write command");
        writeValueStart = writeValueLength = -1;
    }
    if (replyConverts && replyValueStart != -1 && ! fieldFits (replyValueStart, replyValueLength, (int64_t)reply.getSize()))
    {
        log ("READ_RESULT_VALUE_START", replyValueStart, replyValueLength, "reply");
        replyValueStart = replyValueLength = -1;
    }
    // Kind 3 has no field to check, as its byte is always the last one before the terminator.
    // Kinds 1 and 2 share one position among the write, read and reply blocks, so it is dropped
    // only when even the longest of them cannot hold it.
    if (checkSum == 1 || checkSum == 2)
    {
        // A checksum that fits the longest command may still miss a shorter one; that
        // command then fails to convert, as it does when edited.
        size_t longest = 0;
        if (writeConverts)
            longest = juce::jmax (longest, write.getSize());
        if (readConverts)
            longest = juce::jmax (longest, read.getSize());
        if (replyConverts)
            longest = juce::jmax (longest, reply.getSize());
        // A longest size of 0 means that no text converted to any bytes. Nothing can then be said
        // about the position, so it is kept.
        if (longest > 0 && ! vchecksumFieldFits ((int64_t)longest))
        {
            log ("CHECK_SUM_START", checkSumStart, checkSumLength, "commands");
            checkSumStart = checkSumLength = -1;
        }
    }
}

bool VDSP3rdPartyParameterID::VwriteXML (juce::OutputStream& stream)
{
    return vwriteElement (stream, "THIRD_PARTY_CONTROL");
}

// Leaves out attributes that hold the value the loader falls back to, such as a DSP_MAX of 1 or a
// start type of 0, so the conditions here and the defaults in VloadDSPParamXMLAttribute must
// change together. PERIODIC_READ is on by default, hence only its FALSE is written. The chain
// stops at the first write the stream refuses.
bool VDSP3rdPartyParameterID::VwriteDSPParamXMLAttribute (juce::OutputStream& stream)
{
    auto number = [] (int64_t value)
    { return juce::String ((juce::int64)value); };

    bool ok = VXmlAttribute::VwriteEscaped (stream, "IP", ipText) && VXmlAttribute::Vwrite (stream, "PORT", juce::String ((juce::uint32)port)) && VXmlAttribute::Vwrite (stream, "TRANSPORT", number (transport)) && (! tcpKeep || VXmlAttribute::Vwrite (stream, "TCP_KEEP", "TRUE")) && (periodicRead || VXmlAttribute::Vwrite (stream, "PERIODIC_READ", "FALSE")) && (checkSum == 0 || (VXmlAttribute::Vwrite (stream, "CHECK_SUM", number (checkSum)) && VXmlAttribute::Vwrite (stream, "CHECK_SUM_START", number (checkSumStart)) && VXmlAttribute::Vwrite (stream, "CHECK_SUM_LENGTH", number (checkSumLength)))) && (! writeEnable || VXmlAttribute::Vwrite (stream, "WRITE_ENABLE", "TRUE")) && (! readEnable || VXmlAttribute::Vwrite (stream, "READ_ENABLE", "TRUE")) && VXmlAttribute::Vwrite (stream, "STRING_FORMAT", number (stringFormat)) && VXmlAttribute::Vwrite (stream, "VALUE_FORMAT", number (valueFormat)) && (dspMax == 1 || VXmlAttribute::Vwrite (stream, "DSP_MAX", number (dspMax))) && (dspMin == 0 || VXmlAttribute::Vwrite (stream, "DSP_MIN", number (dspMin))) && (dspDecimal == 0 || VXmlAttribute::Vwrite (stream, "DSP_DECIMAL", number (dspDecimal))) && (dspUnit.isEmpty() || VXmlAttribute::VwriteEscaped (stream, "DSP_UNIT", dspUnit)) && (startType == 0 || VXmlAttribute::Vwrite (stream, "START_TYPE", number (startType))) && (startType != 1 || VXmlAttribute::Vwrite (stream, "START_RAW", number (startRaw))) && (endType == 0 || VXmlAttribute::Vwrite (stream, "END_TYPE", number (endType))) && (endType != 4 || VXmlAttribute::Vwrite (stream, "END_RAW", number (endRaw)));
    if (! ok)
        return false;

    // The texts and fields of a direction are saved only while it is enabled, because the loader
    // ignores them otherwise. Turning a direction off and saving therefore drops its text from the
    // file, although this object still holds it. A position or length of -1 is left out, being
    // what the loader assumes.
    if (writeEnable)
    {
        ok = (writeRaw.isEmpty() || VXmlAttribute::VwriteEscaped (stream, "WRITE_RAW", writeRaw)) && (writeValueStart == -1 || VXmlAttribute::Vwrite (stream, "WRITE_VALUE_START", number (writeValueStart))) && (writeValueLength == -1 || VXmlAttribute::Vwrite (stream, "WRITE_VALUE_LENGTH", number (writeValueLength)));
        if (! ok)
            return false;
    }
    if (readEnable)
    {
        ok = (readRaw.isEmpty() || VXmlAttribute::VwriteEscaped (stream, "READ_RAW", readRaw)) && (replyRaw.isEmpty() || VXmlAttribute::VwriteEscaped (stream, "READ_RESULT_RAW", replyRaw)) && (replyValueStart == -1 || VXmlAttribute::Vwrite (stream, "READ_RESULT_VALUE_START", number (replyValueStart))) && (replyValueLength == -1 || VXmlAttribute::Vwrite (stream, "READ_RESULT_VALUE_LENGTH", number (replyValueLength)));
    }
    return ok;
}

//==============================================================================
bool VDSP3rdPartyParameterID::VisSameParameter (VDSPParameterID* other)
{
    // A null pointer or an identifier of another class fails the cast and counts as different.
    auto* o = dynamic_cast<VDSP3rdPartyParameterID*> (other);
    return o != nullptr && vkeysMatch (*this, *o);
}

// Compares the address text alone: two controls on the same address with different ports count as
// one device here, although their device IDs differ. The comparison is by characters, so two
// spellings of one address do not match.
bool VDSP3rdPartyParameterID::VisSameDevice (const VDSPParameterID* other) const
{
    const auto* o = dynamic_cast<const VDSP3rdPartyParameterID*> (other);
    return o != nullptr && ipText == o->ipText;
}

void VDSP3rdPartyParameterID::VcopyFrom (const VDSPParameterID* other)
{
    // The base part is copied from any kind of identifier, the rest only from one of this class.
    // Key and hash travel together with the bytes they were computed from. The test messages are
    // not copied here.
    VDSPParameterID::VcopyFrom (other);
    const auto* o = dynamic_cast<const VDSP3rdPartyParameterID*> (other);
    if (o == nullptr || o == this)
        return;
    parameterKey = o->parameterKey;
    parameterHash = o->parameterHash;
    deviceID = o->deviceID;
    ipText = o->ipText;
    port = o->port;
    transport = o->transport;
    tcpKeep = o->tcpKeep;
    periodicRead = o->periodicRead;
    writeEnable = o->writeEnable;
    readEnable = o->readEnable;
    checkSum = o->checkSum;
    stringFormat = o->stringFormat;
    valueFormat = o->valueFormat;
    startType = o->startType;
    endType = o->endType;
    dspMax = o->dspMax;
    dspMin = o->dspMin;
    dspDecimal = o->dspDecimal;
    dspUnit = o->dspUnit;
    startByte = o->startByte;
    endByte = o->endByte;
    startRaw = o->startRaw;
    endRaw = o->endRaw;
    startByteCount = o->startByteCount;
    terminatorLength = o->terminatorLength;
    checkSumStart = o->checkSumStart;
    checkSumLength = o->checkSumLength;
    writeValueStart = o->writeValueStart;
    writeValueLength = o->writeValueLength;
    replyValueStart = o->replyValueStart;
    replyValueLength = o->replyValueLength;
    writeRaw = o->writeRaw;
    readRaw = o->readRaw;
    replyRaw = o->replyRaw;
    VUtility::VcopyMemoryBlock (writeBytes, o->writeBytes);
    VUtility::VcopyMemoryBlock (readBytes, o->readBytes);
    VUtility::VcopyMemoryBlock (replyBytes, o->replyBytes);
}

//==============================================================================
uint64_t VDSP3rdPartyParameterID::VmakeDeviceID (uint32_t ipAddress, int32_t portIn) noexcept
{
    // The second-highest address byte moves to the low half, and 0xFF takes its place as the mark
    // of a third-party ID. Address 0x12345678 with port 5000 (0x1388) gives 0x12FF5678 as high
    // half and 0x00341388 as low half. Only the low 16 bits of the port are kept.
    const uint64_t high = (ipAddress & 0xFF00FFFFu) | 0x00FF0000u;
    const uint64_t low = (((ipAddress >> 16) & 0xFFu) << 16) | ((uint32_t)portIn & 0xFFFFu);
    return (high << 32) | low;
}

bool VDSP3rdPartyParameterID::VisThirdPartyDeviceID (uint64_t id) noexcept
{
    // VmakeDeviceID puts 0xFF in this byte, so each ID it makes passes; any other non-zero value
    // there passes as well.
    return ((id >> 32) & 0x00FF0000u) != 0;
}

uint32_t VDSP3rdPartyParameterID::VgetDeviceIDAddress (uint64_t id) noexcept
{
    // Reverses the move made by VmakeDeviceID: 0x12FF5678 loses its mark and becomes 0x12005678,
    // and the 0x34 from the low half restores 0x12345678.
    const auto high = (uint32_t)(id >> 32);
    return (high & 0xFF00FFFFu) | ((uint32_t)id & 0x00FF0000u);
}

int32_t VDSP3rdPartyParameterID::VgetDeviceIDPort (uint64_t id) noexcept
{
    return (int32_t)(id & 0xFFFFu);
}

// Also refreshes the device ID from the current address and port. The key is taken from the framed
// read block, with start byte, checksum and terminator included, or from the write block when
// there is no read command, so write-only controls get a key of their own too.
int64_t VDSP3rdPartyParameterID::VcomputeParameterKey()
{
    deviceID = VmakeDeviceID (VUtility::VgetIPAddressValue (ipText), port);
    parameterKey = readBytes.getSize() > 0 ? VUtility::VgetMD5HashCode64 (readBytes)
                                           : VUtility::VgetMD5HashCode64 (writeBytes);
    return parameterKey;
}

int64_t VDSP3rdPartyParameterID::VgetParameterKey()
{
    // Computed on first use. After that the stored key is returned until VcomputeParameterKey runs
    // again.
    return parameterKey != keyNotComputed ? parameterKey : VcomputeParameterKey();
}

int32_t VDSP3rdPartyParameterID::VcomputeParameterHash()
{
    // Unlike the key, the hash has no fallback to the write block: controls without a read command
    // all hash the same empty block.
    parameterHash = VUtility::VgetMD5HashCode (readBytes);
    return parameterHash;
}

int32_t VDSP3rdPartyParameterID::VgetParameterHash()
{
    // -1 stands for "not computed yet". Should a hash really come out as -1, it is merely computed
    // again on each call, with the same result.
    return parameterHash != -1 ? parameterHash : VcomputeParameterHash();
}

//==============================================================================
void VDSP3rdPartyParameterID::vupdateFraming()
{
    // These cached values must describe exactly the bytes VconvertRawStringToBuffer puts around
    // the body. The checksum code and the range methods use the two counts to find where the body
    // starts and ends, so a new start or end type needs its case in both places.
    startByteCount = startType == 1 ? 1 : 0;
    startByte = startType == 1 ? startRaw : 0;
    switch (endType)
    {
        case 1:
            endByte = 0x0D;
            terminatorLength = 1;
            break;
        case 2:
            endByte = 0x0F;
            terminatorLength = 1;
            break;
        case 3:
            endByte = 0x0F;
            terminatorLength = 2;
            break;
        case 4:
            endByte = endRaw;
            terminatorLength = 1;
            break;
        default:
            endByte = 0;
            terminatorLength = 0;
            break;
    }
}

bool VDSP3rdPartyParameterID::VregenerateDataBuffer()
{
    // Must come first, since the conversions below place the checksum by these counts. The token
    // lists are passed with recording off, which only empties them; the token getters rebuild them
    // when asked. A block whose text does not convert keeps its previous bytes and makes the
    // result false.
    vupdateFraming();
    // Every block takes the new framing, even after another one failed: a block left
    // in the old framing would be sent and painted as if it were current.
    const bool write = VconvertRawStringToBuffer (writeRaw, writeBytes, &writeTokens, false);
    const bool read = VconvertRawStringToBuffer (readRaw, readBytes, &readTokens, false);
    const bool reply = VconvertRawStringToBuffer (replyRaw, replyBytes, &replyTokens, false);
    return write && read && reply;
}

// Converts a raw text to bytes, adds the framing and writes the checksum. The result is assembled
// in local blocks and copied to `block` only at the end, so a failure leaves `block` untouched;
// the token list, however, is emptied at once and may be partly filled by then. An empty text
// gives an empty block without any framing and counts as success.
bool VDSP3rdPartyParameterID::VconvertRawStringToBuffer (const juce::String& text, juce::MemoryBlock& block,
                                                         juce::StringArray* tokens, bool recordTokens)
{
    if (tokens != nullptr)
        tokens->clearQuick();
    if (text.isEmpty())
    {
        block.reset();
        return true;
    }
    // The bytes the string holds, counted by themselves: a count re-derived from the
    // decoded characters can differ from what is stored when the text was not clean UTF-8.
    const auto* rawText = text.toRawUTF8();
    // Counts up to the terminating zero, so what goes into the body is the stored bytes without
    // that zero.
    const auto rawLength = std::strlen (rawText);
    if (rawLength > (size_t)maxRawTextBytes)
        return false;

    juce::MemoryBlock body;
    if (stringFormat == 0)
    {
        // Plain text goes in byte for byte, but a token is one character: a character that takes
        // two bytes in UTF-8 yields one token and two positions in the block.
        body.append (rawText, rawLength);
        if (recordTokens && tokens != nullptr)
            for (auto p = text.getCharPointer(); ! p.isEmpty();)
                tokens->add (juce::String::charToString (p.getAndAdvance()));
    }
    else if (stringFormat >= 1 && stringFormat <= 4)
    {
        // In format 2 the text "02,1F,03" gives the bytes 02 1F 03. Format 3 reads "10 20" as 0A
        // 14, while format 1 reads the same text as 10 20.
        const bool hex = stringFormat <= 2;
        juce::StringArray pieces;
        pieces.addTokens (text, stringFormatSeparator (stringFormat), {});
        for (auto& piece : pieces)
        {
            // Doubled or trailing separators leave empty pieces, which must not turn into zero
            // bytes.
            if (piece.isEmpty())
                continue;
            const auto value = hex ? readHexToken (piece) : readDecimalToken (piece);
            // One number out of range rejects the whole text: hexadecimal 100 is 256 and does not
            // fit a byte. Cutting it down would send a different command.
            if (value < 0 || value > 255)
                return false;
            const auto byte = (uint8_t)value;
            body.append (&byte, 1);
            if (recordTokens && tokens != nullptr)
                tokens->add (piece);
        }
    }
    else
    {
        return false;
    }

    // Order on the wire: start byte, body, terminator. The value and checksum positions refer to
    // this framed block, so adding a start byte moves every body byte up by one position.
    juce::MemoryBlock framed;
    if (startType == 1)
        framed.append (&startRaw, 1);
    framed.append (body.getData(), body.getSize());
    static const uint8_t cr = 0x0D, lf = 0x0F;
    switch (endType)
    {
        case 1:
            framed.append (&cr, 1);
            break;
        case 2:
            framed.append (&lf, 1);
            break;
        case 3:
            framed.append (&cr, 1);
            framed.append (&lf, 1);
            break;
        case 4:
            framed.append (&endRaw, 1);
            break;
        default:
            break;
    }
    // The checksum overwrites bytes that are already there, so the text must contain placeholder
    // bytes for it. With kind 3 that is the last byte before the terminator.
    if (checkSum != 0 && ! VinsertChecksum (framed))
        return false;
    VUtility::VcopyMemoryBlock (block, framed);
    return true;
}

//==============================================================================
bool VDSP3rdPartyParameterID::vchecksumFieldFits (int64_t size) const
{
    // Shared by writing and verifying, so that both accept the same sizes. An empty block fails
    // for every kind.
    if (size < 1)
        return false;
    // Three bytes are enough for the longest terminator of two plus the checksum byte, which keeps
    // the byte's position at 1 or above.
    if (checkSum == 3)
        return size >= 3;
    // The field must lie behind the start byte and end before the terminator. In a block of 10
    // with a terminator of 1, a two-byte field may start at 8 but not at 9. The limit of 4 matches
    // the 32-bit sum, which has no more bytes to give.
    if (checkSum == 1 || checkSum == 2)
        return checkSumStart > startByteCount && checkSumLength <= 4 && fieldFits (checkSumStart, checkSumLength, size - terminatorLength);
    return true;
}

bool VDSP3rdPartyParameterID::VinsertChecksum (juce::MemoryBlock& command) const
{
    if (! vchecksumFieldFits ((int64_t)command.getSize()))
        return false;
    // From here on every position lies inside the block, which the fit check bounds.
    const auto n = (int)command.getSize();
    auto* bytes = static_cast<uint8_t*> (command.getData());

    if (checkSum == 1 || checkSum == 2)
    {
        // The field is cleared first so that it adds nothing to the sum. Blocks built by
        // VconvertRawStringToBuffer already carry a checksum, and vbuildCommand runs this again on
        // copies of them.
        for (int i = 0; i < checkSumLength; ++i)
            bytes[checkSumStart - 1 + i] = 0;
        // Kind 1 sums from the first byte of the block, kind 2 from the byte after the start byte.
        // Both stop before the terminator.
        const int first = checkSum == 1 ? 1 : startByteCount + 1;
        uint32_t sum = 0;
        for (int position = first; position <= n - terminatorLength; ++position)
            sum += (uint32_t)(int32_t)(int8_t)bytes[position - 1];
        for (int i = 0; i < checkSumLength; ++i)
            bytes[checkSumStart - 1 + i] = (uint8_t)(sum >> (8 * i));
    }
    else if (checkSum == 3)
    {
        // The checksum takes the last byte before the terminator and covers everything ahead of
        // it, start byte included. The remainder plus 32 keeps it between 32 and 127. For "AB", a
        // placeholder and a one-byte terminator, the position is 3, the sum 65 + 66 = 131, the
        // remainder 35 and the byte 67, which is "C".
        const auto position = n - terminatorLength;
        bytes[position - 1] = 0;
        uint32_t sum = 0;
        for (int i = 0; i < position - 1; ++i)
            sum += bytes[i];
        bytes[position - 1] = (uint8_t)((sum & 0xFFu) % 96u + 32u);
    }
    return true;
}

bool VDSP3rdPartyParameterID::VverifyChecksum (const juce::MemoryBlock& reply) const
{
    // With no checksum configured there is nothing to verify, and the reply passes.
    if (checkSum < 1 || checkSum > 3)
        return true;
    if (! vchecksumFieldFits ((int64_t)reply.getSize()))
        return false;
    const auto n = (int)reply.getSize();
    const auto* bytes = static_cast<const uint8_t*> (reply.getData());

    if (checkSum == 3)
    {
        const auto position = n - terminatorLength;
        uint32_t sum = 0;
        for (int i = 0; i < position - 1; ++i)
            sum += bytes[i];
        return bytes[position - 1] == (uint8_t)(sum % 96u + 32u);
    }

    const int first = checkSum == 1 ? 1 : startByteCount + 1;
    uint32_t sum = 0;
    for (int position = first; position <= n - terminatorLength; ++position)
        sum += bytes[position - 1];
    // The reply is constant, so the field cannot be cleared as it is when writing. Its bytes are
    // taken out of the sum instead, which works because the fit check places the whole field
    // inside the summed range.
    for (int i = 0; i < checkSumLength; ++i)
        sum -= bytes[checkSumStart - 1 + i];
    for (int i = 0; i < checkSumLength; ++i)
        if (bytes[checkSumStart - 1 + checkSumLength - 1 - i] != (uint8_t)(sum >> (8 * i)))
            return false;
    return true;
}

bool VDSP3rdPartyParameterID::VmatchReadResult (const juce::MemoryBlock& reply) const
{
    // A reply may be shorter than the template, because a device may send fewer digits than the
    // text foresees, but never longer, which also keeps every index below inside the template.
    if (reply.isEmpty() || reply.getSize() > replyBytes.getSize())
        return false;
    const auto n = (int)reply.getSize();
    const auto* got = static_cast<const uint8_t*> (reply.getData());
    const auto* expected = static_cast<const uint8_t*> (replyBytes.getData());
    for (int position = 1; position <= n; ++position)
    {
        // Bytes that change from reply to reply are skipped: the checksum and the value.
        // Everything else must equal the template at the same position.
        if ((checkSum == 1 || checkSum == 2) && inField (position, checkSumStart, checkSumLength))
            continue;
        // Counted from the end of the received reply, not of the template, since a short reply has
        // its checksum further forward.
        if (checkSum == 3 && position == n - terminatorLength)
            continue;
        // With a short number the terminator falls inside the value field and is skipped with it.
        // Template "V=0000" and reply "V=12", each with a one-byte terminator and a value at 3 of
        // length 4, therefore match: the reply ends at position 5. When the format carries no
        // value, the field is compared like any other bytes.
        if (valueFormat != valueNone && inField (position, replyValueStart, replyValueLength))
            continue;
        if (got[position - 1] != expected[position - 1])
            return false;
    }
    return true;
}

bool VDSP3rdPartyParameterID::VinterpretReadResult (const juce::MemoryBlock& reply, int32_t& rawValue) const
{
    // Checksum and template are checked before any decoding, so a reply that belongs to another
    // command or arrived damaged does not yield a value. `rawValue` is set only by VdecodeValue
    // or, for a format without a value, to 0 along with a false result.
    if (reply.isEmpty() || ! VverifyChecksum (reply) || ! VmatchReadResult (reply))
        return false;

    // Held in 64 bits so that sums of the configured position and length cannot overflow.
    const auto n = (int64_t)reply.getSize();
    const int64_t v = replyValueStart;
    const int64_t w = replyValueLength;
    const int64_t t = terminatorLength;
    int64_t length;
    if (valueFormat == valueDecimalText)
    {
        if (v < 1 || v >= n)
            return false;
        // A decimal number may be shorter than its field, so the field is cut at the terminator.
        // With a reply of 5 bytes, value start 3, length 4 and terminator 1, the full field would
        // end at 7, so the length becomes 5 - 1 - 3 + 1 = 2. A reply without any digits gives 0
        // here and is rejected below.
        length = (v + w - 1 + t > n) ? n - t - v + 1 : w;
    }
    else if (valueFormat >= valueFourBytes && valueFormat <= valuePrintableBase96)
    {
        // Binary formats cannot shrink: every byte carries part of the value.
        if (v + w - 1 + t > n)
            return false; // the reply is too short to hold the value
        length = w;
    }
    else
    {
        rawValue = 0;
        return false;
    }
    // No digits where the value should be, or a field outside the reply, fails the read.
    if (! fieldFits (v, length, n))
        return false;
    return VdecodeValue (valueFormat, static_cast<const uint8_t*> (reply.getData()) + (v - 1), (int)length, rawValue);
}

//==============================================================================
bool VDSP3rdPartyParameterID::VencodeValue (int format, uint8_t* destination, int length, int32_t rawValue) const
{
    // A false result may leave part of the destination already overwritten, so the caller must
    // drop the command.
    if (destination == nullptr || length < 1)
        return false;
    switch (format)
    {
        case valueDecimalText:
        {
            // Decimals from 1 to 4 put a point in the text; any other setting writes a plain
            // integer. With 2 decimals and a field of 6, the raw value 5 is sent as "000.05". The
            // point and a minus sign take up places in the field.
            const auto text = (dspDecimal >= 1 && dspDecimal <= 4)
                                  ? fixedPointText (rawValue, dspDecimal, length)
                                  : zeroPad (juce::String (rawValue), length);
            // A text longer than its field would be cut into another value: refuse it.
            if (text.length() > length)
                return false;
            for (int i = 0; i < length; ++i)
                destination[i] = (uint8_t)text[i];
            return true;
        }
        case valueFourBytes:
            if (length != 4)
                return false;
            // Highest byte first: 0x01020304 is stored as 01 02 03 04.
            for (int i = 0; i < 4; ++i)
                destination[i] = (uint8_t)((uint32_t)rawValue >> (8 * (3 - i)));
            return true;
        case valueTwoBytes:
            // The range covers both the signed and the unsigned reading of 16 bits, so -2 is
            // accepted and stored as FF FE. The one-byte format does the same with -128 to 255.
            if (length != 2 || rawValue < -32768 || rawValue > 65535)
                return false;
            destination[0] = (uint8_t)((uint32_t)rawValue >> 8);
            destination[1] = (uint8_t)rawValue;
            return true;
        case valueOneByte:
            if (length != 1 || rawValue < -128 || rawValue > 255)
                return false;
            destination[0] = (uint8_t)rawValue;
            return true;
        case valuePrintableBase96:
        {
            if (rawValue < 0)
                return false;
            // Digits to base 96, each shifted by 32, filled in from the last byte to the first. In
            // two bytes 100 becomes 33 and 36, as 1 * 96 + 4. Whatever remains after the first
            // byte means the value was too large: two bytes end at 9215, so 9216 is refused.
            int64_t remaining = rawValue;
            for (int i = length; --i >= 0;)
            {
                destination[i] = (uint8_t)(remaining % 96 + 32);
                remaining /= 96;
            }
            return remaining == 0;
        }
        default:
            return false;
    }
}

bool VDSP3rdPartyParameterID::VdecodeValue (int format, const uint8_t* source, int length, int32_t& rawValue) const
{
    // The fixed formats insist on their exact length. Decimal text and base 96 accept any length
    // from 1 up.
    if (source == nullptr || length < 1)
        return false;
    switch (format)
    {
        case valueDecimalText:
            rawValue = VParameterValueFormat::VtoInt32 ((dspDecimal >= 1 && dspDecimal <= 4)
                                                            ? readScaledDecimal (source, length, dspDecimal)
                                                            : readLeadingInteger (source, length));
            return true;
        case valueFourBytes:
            if (length != 4)
                return false;
            rawValue = (int32_t)(((uint32_t)source[0] << 24) | ((uint32_t)source[1] << 16) | ((uint32_t)source[2] << 8) | source[3]);
            return true;
        case valueTwoBytes:
            if (length != 2)
                return false;
            rawValue = (int32_t)(((uint32_t)source[0] << 8) | source[1]);
            return true;
        case valueOneByte:
            if (length != 1)
                return false;
            // The byte is read as signed: 0xFF gives -1.
            rawValue = (int8_t)source[0];
            return true;
        case valuePrintableBase96:
        {
            // The bytes 33 and 36 give 1 * 96 + 4 = 100. Clamping at every step keeps a long field
            // from overflowing 64 bits. A byte below 32 counts as a negative digit and is not
            // rejected.
            int64_t value = 0;
            for (int i = 0; i < length; ++i)
                value = juce::jlimit<int64_t> (-((int64_t)1 << 40), (int64_t)1 << 40, value * 96 + ((int)source[i] - 32));
            rawValue = VParameterValueFormat::VtoInt32 (value);
            return true;
        }
        default:
            return false;
    }
}

//==============================================================================
bool VDSP3rdPartyParameterID::vbuildCommand (const juce::MemoryBlock& source, juce::MemoryBlock& command, bool withValue, int32_t rawValue)
{
    // Exactly the command: bytes left in a reused block must never reach the wire.
    VUtility::VcopyMemoryBlock (command, source);
    // The value goes into the copy, so the stored block keeps the bytes of its text and can serve
    // for the next command.
    const auto size = (int64_t)command.getSize();
    if (withValue && valueFormat != valueNone && writeValueStart >= 1
        && (int64_t)writeValueStart - 1 + writeValueLength + terminatorLength <= size)
    {
        // A field of no bytes holds no value: the encoding fails, as for a value too wide.
        if (! fieldFits (writeValueStart, writeValueLength, size - terminatorLength)
            || ! VencodeValue (valueFormat, static_cast<uint8_t*> (command.getData()) + (writeValueStart - 1), writeValueLength, rawValue))
            return false;
    }
    // Comes last because the sum covers the value just written. The checksum already in the stored
    // block belongs to the placeholder bytes. An empty block fails here when a checksum is set and
    // otherwise gives an empty command.
    return checkSum == 0 || VinsertChecksum (command);
}

bool VDSP3rdPartyParameterID::VbuildReadCommand (juce::MemoryBlock& command)
{
    return vbuildCommand (readBytes, command, false, 0);
}

bool VDSP3rdPartyParameterID::VbuildWriteCommand (juce::MemoryBlock& command, int32_t rawValue)
{
    return vbuildCommand (writeBytes, command, true, rawValue);
}

bool VDSP3rdPartyParameterID::VbuildWriteCommandWithoutValue (juce::MemoryBlock& command)
{
    // The value field keeps the bytes written in the raw text.
    return vbuildCommand (writeBytes, command, false, 0);
}

bool VDSP3rdPartyParameterID::VgetReadResultInfo (juce::MemoryBlock& block, int& length, bool& hasTerminator, uint8_t& terminatorByte) const
{
    // A length of 0 tells the caller that no reply text is configured. The block is only ever
    // enlarged, with the added bytes set to zero, so a larger buffer keeps its size and `length`
    // is the figure to go by.
    length = replyRaw.isNotEmpty() ? (int)replyBytes.getSize() : 0;
    if (length > 0 && (int)block.getSize() < length)
        block.setSize ((size_t)length, true);
    hasTerminator = terminatorLength > 0;
    terminatorByte = endByte;
    return true;
}

//==============================================================================
const juce::StringArray& VDSP3rdPartyParameterID::VgetWriteTokens()
{
    // An empty list means "not built yet", as the setters and VregenerateDataBuffer empty it on a
    // change. Building it converts the text once more and rewrites the block as well. The caller
    // receives a reference to the member, whose contents vanish at the next such change.
    if (writeTokens.isEmpty())
        VconvertRawStringToBuffer (writeRaw, writeBytes, &writeTokens, true);
    return writeTokens;
}

const juce::StringArray& VDSP3rdPartyParameterID::VgetReadTokens()
{
    if (readTokens.isEmpty())
        VconvertRawStringToBuffer (readRaw, readBytes, &readTokens, true);
    return readTokens;
}

const juce::StringArray& VDSP3rdPartyParameterID::VgetReplyTokens()
{
    if (replyTokens.isEmpty())
        VconvertRawStringToBuffer (replyRaw, replyBytes, &replyTokens, true);
    return replyTokens;
}

//==============================================================================
bool VDSP3rdPartyParameterID::vvalueRange (const juce::MemoryBlock& block, int32_t start, int32_t length,
                                           int& minStart, int& maxStart, int& minLength, int& maxLength) const
{
    // Without bytes or a value format there is no field to place, and the four outputs stay unset.
    if (block.getSize() == 0 || valueFormat < valueDecimalText || valueFormat > valuePrintableBase96)
        return false;
    using VParameterValueFormat::VtoInt32;
    const auto size = (int64_t)block.getSize();
    // In a block of 10 with one start byte, one terminator byte and a length of 4, the start may
    // run from 2 to 6: a field at 6 covers 6 to 9, just ahead of the terminator. A length below 1
    // is treated as one byte.
    minStart = startByteCount + 1;
    maxStart = VtoInt32 (size - terminatorLength - (length > 1 ? (int64_t)length - 1 : 0));
    if (valueFormat == valueDecimalText)
    {
        minLength = 1;
        // Whatever is left between the start and the terminator: in a block of 10 with a one-byte
        // terminator, a field at 6 may hold 4 characters.
        maxLength = VtoInt32 (size - terminatorLength - start + 1);
    }
    else
    {
        minLength = maxLength = fixedValueLength (valueFormat);
    }
    return true;
}

bool VDSP3rdPartyParameterID::VgetWriteValueRange (int& minStart, int& maxStart, int& minLength, int& maxLength) const
{
    return vvalueRange (writeBytes, writeValueStart, writeValueLength, minStart, maxStart, minLength, maxLength);
}

bool VDSP3rdPartyParameterID::VgetReadResultValueRange (int& minStart, int& maxStart, int& minLength, int& maxLength) const
{
    return vvalueRange (replyBytes, replyValueStart, replyValueLength, minStart, maxStart, minLength, maxLength);
}

bool VDSP3rdPartyParameterID::VgetCheckSumRange (int& minStart, int& maxStart, int& minLength, int& maxLength) const
{
    if (checkSum != 1 && checkSum != 2)
        return false;
    // One checksum position serves all commands, so the range offered is that of the shortest
    // block that has bytes. This is stricter than loading, which keeps a position that fits the
    // longest one.
    int shortest = 0;
    for (auto* block : {&writeBytes, &readBytes, &replyBytes})
        if (block->getSize() > 0 && (shortest == 0 || (int)block->getSize() < shortest))
            shortest = (int)block->getSize();
    if (shortest == 0)
        return false;
    minStart = startByteCount + 1;
    maxStart = VParameterValueFormat::VtoInt32 ((int64_t)shortest - terminatorLength - (checkSumLength > 1 ? (int64_t)checkSumLength - 1 : 0));
    minLength = 1;
    // The range offered here ends at 2 bytes, while vchecksumFieldFits accepts up to 4.
    maxLength = 2;
    return true;
}

//==============================================================================
bool VDSP3rdPartyParameterID::vvalueFieldOverruns (int64_t start, int64_t length, const juce::MemoryBlock& block)
{
    // Looks only at the end of the field: start 3 with length 4 ends at 6 and overruns a block of
    // 5. A field of -1 and -1 never overruns, so clearing it twice does no harm. The setters for
    // value start and length refuse a value by this same test.
    return start + length - 1 > (int64_t)block.getSize();
}

void VDSP3rdPartyParameterID::vclearValueFieldsThatDoNotFit()
{
    if (vvalueFieldOverruns (writeValueStart, writeValueLength, writeBytes))
        writeValueStart = writeValueLength = -1;
    if (vvalueFieldOverruns (replyValueStart, replyValueLength, replyBytes))
        replyValueStart = replyValueLength = -1;
}

bool VDSP3rdPartyParameterID::vsetRawText (juce::String& text, juce::MemoryBlock& bytes, juce::StringArray& tokens,
                                           const juce::String& newText, bool& changed)
{
    // `changed` and the result answer different questions: an identical text succeeds with
    // `changed` false, and a text that does not convert fails with text, bytes and tokens as they
    // were.
    changed = false;
    if (newText == text)
        return true;
    // Converted aside first: a text that does not convert must not be stored beside
    // the bytes of the text before it.
    juce::MemoryBlock converted;
    if (! VconvertRawStringToBuffer (newText, converted, nullptr, false))
        return false;
    text = newText;
    bytes = std::move (converted);
    tokens.clearQuick();
    changed = true;
    return true;
}

bool VDSP3rdPartyParameterID::VsetWriteRaw (const juce::String& text, bool& changed)
{
    if (! vsetRawText (writeRaw, writeBytes, writeTokens, text, changed))
        return false;
    // A shorter command may no longer reach the value field. Start and length are then cleared as
    // a pair, so that no half-set field remains.
    if (changed && vvalueFieldOverruns (writeValueStart, writeValueLength, writeBytes))
        writeValueStart = writeValueLength = -1;
    return true;
}

bool VDSP3rdPartyParameterID::VsetReadRaw (const juce::String& text, bool& changed)
{
    if (! vsetRawText (readRaw, readBytes, readTokens, text, changed))
        return false;
    // The key and the hash both come from the read bytes, so they are renewed here and not left to
    // the lazy getters, which would go on returning the old ones.
    VcomputeParameterKey();
    VcomputeParameterHash();
    return true;
}

bool VDSP3rdPartyParameterID::VsetReadResultRaw (const juce::String& text, bool& changed)
{
    if (! vsetRawText (replyRaw, replyBytes, replyTokens, text, changed))
        return false;
    if (changed && vvalueFieldOverruns (replyValueStart, replyValueLength, replyBytes))
        replyValueStart = replyValueLength = -1;
    return true;
}

bool VDSP3rdPartyParameterID::VsetStringFormat (int32_t format, bool& changed)
{
    changed = false;
    if (format == stringFormat)
        return true;
    // All three texts must convert in the new format, or nothing changes.
    const auto previous = stringFormat;
    // The conversion reads the format from the member, so the new one must be in place while the
    // texts are tried and put back if any of them fails.
    stringFormat = format;
    juce::MemoryBlock write, read, reply;
    if (! VconvertRawStringToBuffer (writeRaw, write, nullptr, false)
        || ! VconvertRawStringToBuffer (readRaw, read, nullptr, false)
        || ! VconvertRawStringToBuffer (replyRaw, reply, nullptr, false))
    {
        stringFormat = previous;
        return false;
    }
    // Nothing can fail from here on, so the three blocks switch together. The texts themselves
    // stay; only their reading changes.
    writeBytes = std::move (write);
    readBytes = std::move (read);
    replyBytes = std::move (reply);
    writeTokens.clearQuick();
    readTokens.clearQuick();
    replyTokens.clearQuick();
    changed = true;
    // The same text can give a different number of bytes in the new format: "10 20" is five
    // characters as plain text but two bytes as numbers.
    vclearValueFieldsThatDoNotFit();
    VcomputeParameterKey();
    VcomputeParameterHash();
    return true;
}

bool VDSP3rdPartyParameterID::VsetValueFormat (int32_t format, bool& changed)
{
    changed = format != valueFormat;
    if (changed)
    {
        valueFormat = format;
        // A fixed format sets both lengths itself, since encoding and decoding refuse any other.
        // Otherwise the present lengths stay, and only an unset one starts at 4.
        if (const auto fixed = fixedValueLength (format); fixed > 0)
        {
            writeValueLength = replyValueLength = fixed;
        }
        else
        {
            if (writeValueLength < 1)
                writeValueLength = 4;
            if (replyValueLength < 1)
                replyValueLength = 4;
        }
        VregenerateDataBuffer();
    }
    return true;
}

bool VDSP3rdPartyParameterID::VsetCheckSum (int32_t kind, bool& changed)
{
    changed = kind != checkSum;
    if (changed)
    {
        checkSum = kind;
        // Kind 3 is always a single byte. For the other kinds a length still at -1 becomes 1,
        // while a length already set is kept.
        if (kind == 3 || checkSumLength < 0)
            checkSumLength = 1;
        VregenerateDataBuffer();
    }
    return true;
}

// Setters that rebuild all three blocks after a change, because framing and checksum are stored
// inside the blocks and not added on sending. `changed` reports whether the value differed; the
// result is true for every value and does not pass on what VregenerateDataBuffer returned.
#define V_REGENERATING_SETTER(Name, Type, field)                         \
    bool VDSP3rdPartyParameterID::Vset##Name (Type value, bool& changed) \
    {                                                                    \
        changed = value != field;                                        \
        if (changed)                                                     \
        {                                                                \
            field = value;                                               \
            VregenerateDataBuffer();                                     \
        }                                                                \
        return true;                                                     \
    }

V_REGENERATING_SETTER (CheckSumStart, int32_t, checkSumStart)
V_REGENERATING_SETTER (CheckSumLength, int32_t, checkSumLength)
V_REGENERATING_SETTER (StartType, int32_t, startType)
V_REGENERATING_SETTER (EndType, int32_t, endType)
V_REGENERATING_SETTER (StartRaw, uint8_t, startRaw)
V_REGENERATING_SETTER (EndRaw, uint8_t, endRaw)
V_REGENERATING_SETTER (WriteEnable, bool, writeEnable)
V_REGENERATING_SETTER (ReadEnable, bool, readEnable)
#undef V_REGENERATING_SETTER

#define V_FIELD_SETTER(Name, field, refused)                                \
    bool VDSP3rdPartyParameterID::Vset##Name (int32_t value, bool& changed) \
    {                                                                       \
        changed = false;                                                    \
        if (refused)                                                        \
            return false;                                                   \
        changed = value != field;                                           \
        field = value;                                                      \
        return true;                                                        \
    }

V_FIELD_SETTER (WriteValueStart, writeValueStart, vvalueFieldOverruns (value, writeValueLength, writeBytes))
V_FIELD_SETTER (WriteValueLength, writeValueLength, vvalueFieldOverruns (writeValueStart, value, writeBytes))
V_FIELD_SETTER (ReadResultValueStart, replyValueStart, vvalueFieldOverruns (value, replyValueLength, replyBytes))
V_FIELD_SETTER (ReadResultValueLength, replyValueLength, vvalueFieldOverruns (replyValueStart, value, replyBytes))
V_FIELD_SETTER (DSPDecimal, dspDecimal, value > 4)
V_FIELD_SETTER (DSPMin, dspMin, value > dspMax)
V_FIELD_SETTER (DSPMax, dspMax, value < dspMin)
#undef V_FIELD_SETTER

//==============================================================================
// The range mappings and value texts are the binding's: these ask it.
int64_t VDSP3rdPartyParameterID::VconvertDSPValueToControlValue (int32_t high, int32_t low, int32_t rawValue) const
{
    return VThirdPartyValueMapping::VtoControl (*this, high, low, rawValue);
}

int32_t VDSP3rdPartyParameterID::VconvertControlValueToDSPValue (int32_t high, int32_t low, int64_t controlValue) const
{
    return VThirdPartyValueMapping::VtoDevice (*this, high, low, controlValue);
}

double VDSP3rdPartyParameterID::VconvertDSPValueToControlDisplayValue (int32_t high, int32_t low, int32_t rawValue) const
{
    return VThirdPartyValueMapping::VtoControlDisplay (*this, high, low, rawValue);
}

int32_t VDSP3rdPartyParameterID::VconvertControlDisplayValueToDSPValue (int32_t high, int32_t low, double displayed) const
{
    return VThirdPartyValueMapping::VdisplayToDevice (*this, high, low, displayed);
}

int32_t VDSP3rdPartyParameterID::VconvertDisplayValueToDSPValue (double displayed) const
{
    return VThirdPartyValueMapping::VdisplayToRaw (*this, displayed);
}

int32_t VDSP3rdPartyParameterID::VconvertTextValueToDSPValue (double displayed) const
{
    // Only decimal text carries decimals, so only there is the number scaled by `dspDecimal`; the
    // other formats hold whole numbers and are rounded.
    return VParameterValueFormat::VtoInt32 (valueFormat == valueDecimalText
                                                ? VParameterValueFormat::VscaleAndRound (displayed, dspDecimal)
                                                : VParameterValueFormat::VroundHalfUp (displayed));
}

double VDSP3rdPartyParameterID::VgetDSPValueAsDouble (int32_t rawValue) const
{
    return VThirdPartyValueMapping::VasDouble (*this, rawValue);
}

juce::String VDSP3rdPartyParameterID::VgetDSPValueText (int32_t rawValue) const
{
    return VThirdPartyValueMapping::Vtext (*this, rawValue);
}

juce::String VDSP3rdPartyParameterID::VformatDSPValueText (int32_t rawValue) const
{
    // Follows the same split: the decimal point appears only for decimal text, and other formats
    // show the raw integer.
    return valueFormat == valueDecimalText ? VParameterValueFormat::VgetDecimalText (rawValue, dspDecimal)
                                           : juce::String (rawValue);
}

juce::String VDSP3rdPartyParameterID::VgetControlValueText (int32_t high, int32_t low, int32_t rawValue) const
{
    return VThirdPartyValueMapping::VcontrolText (*this, high, low, rawValue);
}

//==============================================================================
void VDSP3rdPartyParameterID::VsetTestCommand (const juce::MemoryBlock& block)
{
    // The copy is made before the lock is taken and the old contents are freed after it is
    // released, since `copy` outlives the lock object. Only the swap runs under the lock, so other
    // threads wait very briefly.
    juce::MemoryBlock copy (block);
    const juce::ScopedLock sl (testLock);
    testCommand.swapWith (copy);
}

void VDSP3rdPartyParameterID::VsetTestReply (const juce::MemoryBlock& block)
{
    juce::MemoryBlock copy (block);
    const juce::ScopedLock sl (testLock);
    testReply.swapWith (copy);
}

juce::MemoryBlock VDSP3rdPartyParameterID::VgetTestCommand() const
{
    // Returns a copy made while the lock is held; a reference could change under the caller as
    // soon as another thread sets a new message.
    const juce::ScopedLock sl (testLock);
    return testCommand;
}

juce::MemoryBlock VDSP3rdPartyParameterID::VgetTestReply() const
{
    const juce::ScopedLock sl (testLock);
    return testReply;
}

void VDSP3rdPartyParameterID::VclearTestMessages()
{
    // Both messages are emptied under one lock, so no setter can slip in between. The old blocks
    // are released after the lock, as they were declared before it.
    juce::MemoryBlock command, reply;
    const juce::ScopedLock sl (testLock);
    testCommand.swapWith (command);
    testReply.swapWith (reply);
}
