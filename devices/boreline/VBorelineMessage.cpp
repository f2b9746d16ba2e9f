/*
 * Builds, completes and reads the frames of the second line's protocol. A message first binds a
 * buffer, its own or the caller's, and the payload lays its fields out in it; once these are
 * filled, an update method writes the length, the end byte and the checksum. Received frames are
 * read by functions that take the raw bytes and need no message object. The station registered
 * here supplies the source ID of outgoing frames and lets frames from this PC be recognised.
 */
#include "devices/boreline/VBorelineMessage.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "core/VTextUtil.h"
#include "model/identity/VDeviceID.h"

#include <atomic>
#include <cstring>

namespace
{
// The registered station's 48-bit ID with bit 48 set; 0 while none is registered.
std::atomic<uint64_t> localStation { 0 };
// Sits just above the 48 address bits, so a registered address of zero still differs from no
// station. Keeping both in one atomic word means a reader cannot see the mark of one registration
// with the address of another.
constexpr uint64_t stationRegistered = 1ull << 48;
constexpr uint64_t macMask = stationRegistered - 1;

void logWithNumber (const char* text, juce::int64 number)
{
    VUtility::VlogMessageString (1, juce::String (text) + juce::String (number));
}
} // namespace

//==============================================================================
namespace VBorelineField
{
// Writes the highest byte first by filling the field from its end. 0x1234 in two bytes gives 12
// 34; what does not fit is dropped from the top, so 0x12345 gives 23 45.
void VwriteNumber (uint8_t* field, uint32_t value, int width)
{
    if (field == nullptr)
        return;
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        field[i] = (uint8_t) (value & 0xFF);
}

// The counterpart of VwriteNumber: 12 34 reads as 0x1234. A null field reads as 0.
uint32_t VreadNumber (const uint8_t* field, int width)
{
    uint32_t value = 0;
    if (field != nullptr)
        for (int i = 0; i < width; ++i)
            value = (value << 8) | field[i];
    return value;
}

// The rest of the field is filled with zeros, but a text that fills it exactly has no terminating
// zero, so readers must go by the width.
void VwriteText (uint8_t* field, int width, const juce::String& text)
{
    if (field == nullptr || width <= 0)
        return;
    const char* utf8 = text.toRawUTF8();
    const size_t length = std::strlen (utf8);
    size_t n = juce::jmin (length, (size_t) width);
    // Cut before a character that does not fit whole, never inside it.
    if (n < length)
        while (n > 0 && (((uint8_t) utf8[n]) & 0xC0) == 0x80)
            --n;
    // For example "abé" takes four bytes (61 62 C3 A9). In a field of three the cut would fall
    // before A9, a continuation byte, so n steps back to 2 and the field holds 61 62 00.
    std::memcpy (field, utf8, n);
    std::memset (field + n, 0, (size_t) width - n);
}

juce::String VreadText (const uint8_t* field, int width)
{
    return VUtility::VgetStringFromBuffer (width, field);
}

void VwriteBytes (uint8_t* field, const uint8_t* bytes, int width)
{
    if (field != nullptr && bytes != nullptr && width > 0)
        std::memcpy (field, bytes, (size_t) width);
}

// A null field gives zeros instead of leaving the caller's bytes unset.
void VreadBytes (const uint8_t* field, uint8_t* bytes, int width)
{
    if (bytes == nullptr || width <= 0)
        return;
    if (field != nullptr)
        std::memcpy (bytes, field, (size_t) width);
    else
        std::memset (bytes, 0, (size_t) width);
}
} // namespace VBorelineField

//==============================================================================
VBorelinePayload::VBorelinePayload() = default;
VBorelinePayload::~VBorelinePayload() = default;

void VBorelinePayload::VlayoutPayload (uint8_t*, uint32_t, uint16_t&) {}
uint16_t VBorelinePayload::VgetPayloadLength() const          { return 0; }
uint16_t VBorelinePayload::VgetPayloadBufferSize() const      { return 0; }
uint32_t VBorelinePayload::VgetExtendedPayloadLength() const  { return 0; }
// Unless a payload states a smaller minimum, a caller's buffer must hold its full buffer size.
uint32_t VBorelinePayload::VgetMinimumLayoutLength() const    { return VgetPayloadBufferSize(); }

//==============================================================================
VBorelineMessage::VBorelineMessage (std::unique_ptr<VBorelinePayload> p) : payload (std::move (p)) {}

VBorelineMessage::~VBorelineMessage()
{
    // Payload fields point into the buffer: the payload goes first.
    payload.reset();
    ownedBuffer.free();
}

void VBorelineMessage::vreleaseBuffer()
{
    // Cleared before the layout call, which passes both values to the payload, while the memory is
    // freed after it: no field may still point into a freed buffer. A caller's buffer is only let
    // go, never freed.
    buffer = nullptr;
    bufferSize = 0;
    uint16_t position = payloadOffset;
    vlayoutPayloads (position); // unbinds every payload field
    if (ownsBuffer)
        ownedBuffer.free();
    ownsBuffer = false;
}

void VBorelineMessage::vlayoutPayloads (uint16_t& position)
{
    if (payload != nullptr)
        payload->VlayoutPayload (buffer, bufferSize, position);
}

uint32_t VBorelineMessage::vgetMinimumBufferSize() const
{
    return frameOverhead + (payload != nullptr ? payload->VgetMinimumLayoutLength() : 0u);
}

bool VBorelineMessage::VinitializeMessage (uint8_t* callerBuffer, uint32_t size)
{
    uint16_t position = 0;
    return VinitializeMessage (position, callerBuffer, size);
}

// The old buffer is released first, so after a failure the message has none, and the setters do
// nothing. On success the position is where the payload's layout ended.
bool VBorelineMessage::VinitializeMessage (uint16_t& position, uint8_t* callerBuffer, uint32_t size)
{
    vreleaseBuffer();

    if (callerBuffer != nullptr)
    {
        if (size < vgetMinimumBufferSize())
        {
            logWithNumber ("VBorelineMessage->VinitializeMessage: Buffer too short for this message ", size);
            return false;
        }
        buffer = callerBuffer;
        bufferSize = size;
    }
    else
    {
        // A size equal to the marker stands for an extended message, whose real size 16 bits
        // cannot give; the caller must then supply the buffer.
        const uint16_t ownSize = VgetMessageBufferSize();
        if (ownSize == extendedMarker)
        {
            VUtility::VlogMessage (1, "VBorelineMessage->VinitializeMessage: Message cannot create buffer for Extended message. Need to provie buffer to this message.");
            return false;
        }
        ownedBuffer.calloc (ownSize);
        ownsBuffer = true;
        buffer = ownedBuffer.get();
        bufferSize = ownSize;
    }

    // An own buffer starts zeroed, but a caller's keeps its old contents, so the result code is
    // reset for both.
    buffer[resultCodeOffset] = 0;
    position = payloadOffset;
    vlayoutPayloads (position);
    // A negative type means there is none to write, and the byte stays as it is.
    if (const int type = vgetFramePayloadType(); type >= 0)
        vsetPayloadType ((uint8_t) type);
    return true;
}

// Leaves out the start and end bytes, which is why buffer sizes are this length plus 2.
uint16_t VBorelineMessage::VgetMessageLength() const
{
    return (uint16_t) (headerLength + (payload != nullptr ? payload->VgetPayloadLength() : 0));
}

uint16_t VBorelineMessage::VgetMessageBufferSize() const
{
    return (uint16_t) (frameOverhead + (payload != nullptr ? payload->VgetPayloadBufferSize() : 0));
}

uint32_t VBorelineMessage::VgetExtendedMessageLength() const
{
    return headerLength + (payload != nullptr ? payload->VgetExtendedPayloadLength() : 0u);
}

// Swaps the buffer for a zeroed one of exactly the message's length. Bytes already written are not
// copied over, so fields must be filled afterwards. A buffer that already has the right size is
// kept, whoever owns it.
bool VBorelineMessage::VfitBufferToMessage()
{
    if (VgetMessageBufferSize() == extendedMarker)
    {
        VUtility::VlogMessage (1, "VBorelineMessage->VfitBufferToMessage: Extended message cannot own its buffer");
        return false;
    }

    const uint32_t wanted = (uint32_t) VgetMessageLength() + 2;
    if (buffer != nullptr && bufferSize == wanted)
        return true;
    // Tested before anything is released, so on this refusal the message keeps its present buffer.
    if (wanted < vgetMinimumBufferSize())
    {
        logWithNumber ("VBorelineMessage->VfitBufferToMessage: Message length shorter than its layout ", wanted);
        return false;
    }

    juce::HeapBlock<uint8_t> fresh (wanted, true);
    uint16_t position = 0;
    if (! VinitializeMessage (position, fresh.get(), wanted))
        return false;
    // The new block was bound as if it were a caller's, so ownership is taken over here. Moving it
    // does not change its address, and the payload's fields stay valid; had the binding failed,
    // the local block would have freed itself.
    ownedBuffer = std::move (fresh);
    ownsBuffer = true;
    return true;
}

//==============================================================================
bool VBorelineMessage::vcomputeChecksum (uint32_t length, uint8_t& checksum) const
{
    checksum = 0;
    // The sum reads up to buffer[length], so the length must be below the buffer size.
    if (buffer == nullptr || bufferSize <= checksumOffset || length >= bufferSize)
        return false;
    uint8_t sum = 0;
    for (uint32_t i = 1; i <= length; ++i)
        sum = (uint8_t) (sum + buffer[i]);
    // The stored checksum lies among the summed bytes and is taken out again, so its old value
    // does not matter. If the sum is 0x15 with 0x05 stored, the result is 0x10.
    checksum = (uint8_t) (sum - buffer[checksumOffset]);
    return true;
}

bool VBorelineMessage::vcomputeFrameChecksum (uint32_t lengthAt, int lengthWidth, const char* method, uint8_t& checksum) const
{
    // Uses the length written in the frame, not the one the payload would give now, so the length
    // field must be set first.
    const uint32_t length = vreadNumber (lengthAt, lengthWidth);
    if (vcomputeChecksum (length, checksum))
        return true;
    VUtility::VlogMessageString (1, "VBorelineMessage->" + juce::String (method) + ": Message length larger than buffer " + juce::String (length));
    return false;
}

uint8_t VBorelineMessage::VcomputeMessageCRC() const
{
    uint8_t checksum = 0;
    if (buffer != nullptr)
        vcomputeFrameChecksum (lengthOffset, 2, "VcomputeMessageCRC", checksum);
    return checksum;
}

uint8_t VBorelineMessage::VcomputeExtendedMessageCRC() const
{
    uint8_t checksum = 0;
    if (buffer != nullptr)
        vcomputeFrameChecksum (extendedLengthOffset, 4, "VcomputeExtendedMessageCRC", checksum);
    return checksum;
}

bool VBorelineMessage::VvalidateMessageCRC() const
{
    if (buffer == nullptr)
    {
        VUtility::VlogMessage (1, "VBorelineMessage->VvalidateMessageCRC: Invalid Buffer");
        return false;
    }
    uint8_t expected = 0;
    if (! vcomputeFrameChecksum (lengthOffset, 2, "VvalidateMessageCRC", expected))
        return false;
    const uint8_t received = buffer[checksumOffset];
    if (received == expected)
        return true;
    VUtility::VlogMessageString (1, "VBorelineMessage->VvalidateMessageCRC: Invalid CRC value " + juce::String (received)
                                        + " expected " + juce::String (expected));
    return false;
}

// Completes the frame in the buffer and returns its length, or 0 when there is no buffer or the
// frame does not fit; in both cases nothing has been written.
uint32_t VBorelineMessage::vfinish (uint32_t length, bool extended, const char* invalidText, const char* tooLongText)
{
    if (buffer == nullptr)
    {
        VUtility::VlogMessage (1, invalidText);
        return 0;
    }
    // An extended frame must also have room for its four-byte length field, however short the
    // message is.
    const uint32_t needed = extended ? juce::jmax ((uint32_t) extendedLengthOffset + 4, length + 2) : length + 2;
    // The 64-bit sum catches a length near the top of the range: 0xFFFFFFFF plus 2 would wrap to 1
    // in 32 bits and pass.
    if ((uint64_t) length + 2 > bufferSize || needed > bufferSize)
    {
        VUtility::VlogMessage (1, tooLongText);
        return 0;
    }

    buffer[0] = startByte;
    if (extended)
    {
        // The marker in the short field tells a reader to take the length from the four-byte
        // field, as VgetFrameBuffer does.
        VBorelineField::VwriteNumber (buffer + lengthOffset, extendedMarker, 2);
        VBorelineField::VwriteNumber (buffer + extendedLengthOffset, length, 4);
    }
    else
    {
        VBorelineField::VwriteNumber (buffer + lengthOffset, length, 2);
    }
    buffer[length + 1] = endByte;

    uint8_t checksum = 0;
    // Comes after the length is written, because the sum runs over bytes 1 to length as they
    // stand. The start byte and the end byte at length + 1 are outside it.
    vcomputeChecksum (length, checksum);
    buffer[checksumOffset] = checksum;
    return length;
}

uint16_t VBorelineMessage::VupdateMessageLengthAndCRC()
{
    return (uint16_t) vfinish (VgetMessageLength(), false,
                               "VBorelineMessage->VupdateMessageLengthAndCRC: Invalid Buffer",
                               "VBorelineMessage->VupdateMessageLengthAndCRC: Message length larger than buffer");
}

uint32_t VBorelineMessage::VupdateExtendedMessageLengthAndCRC()
{
    return vfinish (VgetExtendedMessageLength(), true,
                    "VBorelineMessage->VupdateExtendedMessageLengthAndCRC: Invalid Buffer",
                    "VBorelineMessage->VupdateExtendedMessageLengthAndCRC: Message length larger than buffer");
}

//==============================================================================
uint32_t VBorelineMessage::vreadNumber (uint32_t offset, int width) const
{
    // A field that runs past the buffer reads as 0, the same as a real zero.
    if (buffer == nullptr || (uint64_t) offset + (uint64_t) width > bufferSize)
        return 0;
    return VBorelineField::VreadNumber (buffer + offset, width);
}

void VBorelineMessage::vsetPayloadType (uint8_t type)
{
    if (buffer != nullptr)
        buffer[payloadTypeOffset] = type;
}

void VBorelineMessage::VsetResultCode (uint8_t value)
{
    if (buffer != nullptr)
        buffer[resultCodeOffset] = value;
}

void VBorelineMessage::VsetLinkType (uint8_t value)
{
    if (buffer != nullptr)
        buffer[linkTypeOffset] = value;
}

uint16_t VBorelineMessage::VreadMessageLength() const
{
    return (uint16_t) vreadNumber (lengthOffset, 2);
}

uint32_t VBorelineMessage::VreadExtendedMessageLength() const
{
    return vreadNumber (extendedLengthOffset, 4);
}

// A null destination is written as six zero bytes. The source is the registered station's ID, or 0
// while none is registered, so the station should be registered before frames are addressed.
void VBorelineMessage::VloadMessageDeviceIDs (const uint8_t* destinationID)
{
    if (buffer == nullptr)
        return;
    if (destinationID != nullptr)
        std::memcpy (buffer + destinationIDOffset, destinationID, 6);
    else
        std::memset (buffer + destinationIDOffset, 0, 6);
    VUtility::VsetMACAddressBytes (VgetLocalDeviceID(), buffer + sourceIDOffset);
}

uint8_t* VBorelineMessage::VgetBuffer (uint32_t& size) const
{
    size = bufferSize;
    return buffer;
}

// Gives the bytes to send rather than the whole buffer: a written length of 10 in a buffer of 64
// gives 12. The length comes from the frame, so an update method must have run; the result is
// capped at the buffer's size. The pointer remains the message's and ends with its buffer.
const uint8_t* VBorelineMessage::VgetFrameBuffer (uint32_t& size) const
{
    size = 0;
    if (buffer == nullptr)
        return nullptr;
    const uint32_t length = vreadNumber (lengthOffset, 2);
    const uint64_t frame = (length == extendedMarker ? (uint64_t) vreadNumber (extendedLengthOffset, 4) : (uint64_t) length) + 2;
    size = (uint32_t) juce::jmin (frame, (uint64_t) bufferSize);
    return buffer;
}

//==============================================================================
bool VBorelineMessage::VisFieldInside (const uint8_t* frame, int n, size_t available, int offset, int width) noexcept
{
    // Checks two limits: the caller's count n need only reach the field's first byte, while the
    // bytes really available must cover the whole field. A six-byte field at offset 5 needs 11
    // available bytes. A negative n fails, since the offset is at least 0.
    return frame != nullptr && offset >= 0 && width > 0 && n >= offset && (size_t) offset + (size_t) width <= available;
}

namespace
{
/** Logs why a field of a received frame was refused: the length the caller counted
    (`shortText` and n), or the bytes its buffer holds. */
void borelineLogRefusedField (const char* shortText, const char* reader, int n, bool lengthShort, size_t available)
{
    if (lengthShort)
        logWithNumber (shortText, n);
    else
        VUtility::VlogMessageString (1, juce::String (reader) + ": Message runs past its buffer of "
                                            + juce::String ((juce::int64) available) + " bytes");
}
} // namespace

uint8_t VBorelineMessage::VgetResultCode (const uint8_t* frame, int n, size_t available)
{
    if (! VisFieldInside (frame, n, available, resultCodeOffset, 1))
    {
        borelineLogRefusedField ("VBorelineMessage->VgetResultCode: Message length too short ", "VBorelineMessage->VgetResultCode", n,
                         frame == nullptr || n < resultCodeOffset, available);
        return 0;
    }
    return frame[resultCodeOffset];
}

uint8_t VBorelineMessage::VgetPayloadType (const uint8_t* frame, int n, size_t available)
{
    if (! VisFieldInside (frame, n, available, payloadTypeOffset, 1))
    {
        borelineLogRefusedField ("VBorelineMessage->VgetPayloadType: Message length too short ", "VBorelineMessage->VgetPayloadType", n,
                         frame == nullptr || n < payloadTypeOffset, available);
        // A refused frame gets the unknown type, so callers need no separate error result.
        return payloadTypeUnknown;
    }
    return frame[payloadTypeOffset];
}

uint64_t VBorelineMessage::VgetDeviceID (const uint8_t* frame, int n, size_t available)
{
    // Taken once n passes the field's last byte (10).
    const bool lengthShort = frame == nullptr || n <= sourceIDOffset + 5;
    // Stricter than VisFieldInside, which would accept n = 5 for this field: here 10 is refused
    // and 11 is the first count taken.
    if (lengthShort || ! VisFieldInside (frame, n, available, sourceIDOffset, 6))
    {
        borelineLogRefusedField ("VBorelineMessage->VgetDeviceID: Message length too short %", "VBorelineMessage->VgetDeviceID", n,
                         lengthShort, available);
        return 0;
    }
    return VUtility::VgetMACAddressValue (frame + sourceIDOffset);
}

bool VBorelineMessage::VisOwnMessage (const uint8_t* frame, int n, size_t available)
{
    // Loaded once, so the mark and the address compared below belong to the same registration.
    // With no station registered, no frame counts as own, and refusals are not logged here.
    const uint64_t station = localStation.load();
    if (n <= sourceIDOffset + 5 || ! VisFieldInside (frame, n, available, sourceIDOffset, 6)
        || (station & stationRegistered) == 0)
        return false;
    return VUtility::VgetMACAddressValue (frame + sourceIDOffset) == (station & macMask);
}

void VBorelineMessage::VsetLocalDevice (const VDeviceID* record)
{
    // Takes the address out of the record during the call and keeps no pointer to it; a later
    // change to the record needs another call. Null removes the registration.
    localStation = record != nullptr ? (VUtility::VgetMACAddressValue (record->VgetMAC()) & macMask) | stationRegistered : 0;
}

uint64_t VBorelineMessage::VgetLocalDeviceID()
{
    return localStation.load() & macMask;
}
