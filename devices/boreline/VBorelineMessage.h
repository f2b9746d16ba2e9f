#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

class VDeviceID;

//==============================================================================
/**
    The payload part of a second-line frame, laid over the frame's buffer by
    `VlayoutPayload`. The base has no fields and no bytes; each payload class binds
    its fields to their places in the buffer and reads and writes them there.

    A payload never writes the frame header. Before it is laid out (or when its
    message was refused a buffer) its accessors do nothing and read defaults.
*/
class VBorelinePayload
{
public:
    VBorelinePayload();
    virtual ~VBorelinePayload();

    /** Binds the fields to the buffer from `position` on and advances `position` past
        them. The caller has checked that the buffer holds the bytes the layout needs
        (`VgetMinimumLayoutLength`). */
    virtual void VlayoutPayload (uint8_t* buffer, uint32_t size, uint16_t& position);

    /** The payload bytes of this frame (variable payloads: their current size). */
    virtual uint16_t VgetPayloadLength() const;
    /** The payload bytes an own buffer must hold (variable payloads: their capacity). */
    virtual uint16_t VgetPayloadBufferSize() const;
    /** The payload bytes counted in an extended frame. */
    virtual uint32_t VgetExtendedPayloadLength() const;

    /** The fewest payload bytes a received frame must carry for the layout to lie
        inside it: the whole payload for fixed layouts, the fixed head for variable ones. */
    virtual uint32_t VgetMinimumLayoutLength() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelinePayload)
};

//==============================================================================
/**
    One frame of the second product line laid over a byte buffer, with its payload.

    Standard frame: 0x04, length L (big-endian, 18 + payload bytes), checksum, link
    type, source ID (6), destination ID (6), payload type, result code, payload,
    0x05 at L + 1. Extended frame (PC data only): L is 0xFFFF and the 32-bit length E
    stands at offsets 21-24, the end byte at E + 1.

    The message owns its payload and either owns its buffer (built for sending, or a
    reply it will receive into) or borrows a caller's buffer (a received frame), which
    must outlive the message's use of it. Building: construct, `VinitializeMessage()`,
    fill the payload, `VloadMessageDeviceIDs`, `VsetLinkType`, an update, then send
    `VgetFrameBuffer`. Reading: check the raw bytes with the static readers, attach
    them with `VinitializeMessage (buffer, size)` and read the payload.

    Bad input never reads or writes outside the buffer: a buffer shorter than the
    layout is refused, and checksums and updates refuse a length that runs past it;
    each refusal logs one line at level 1. One message belongs to one thread; the
    registered local station is set at start and then only read (any thread).
*/
class VBorelineMessage
{
public:
    static constexpr uint8_t startByte = 0x04;
    static constexpr uint8_t endByte = 0x05;
    static constexpr uint16_t extendedMarker = 0xFFFF;

    /** Offsets of the header fields. */
    enum Offset
    {
        lengthOffset = 1,
        checksumOffset = 3,
        linkTypeOffset = 4,
        sourceIDOffset = 5,
        destinationIDOffset = 11,
        payloadTypeOffset = 17,
        resultCodeOffset = 18,
        payloadOffset = 19,
        extendedLengthOffset = 21
    };

    /** Bytes of the header counted in L, and of a frame around its payload. */
    static constexpr int headerLength = 18;
    static constexpr int frameOverhead = 20;

    enum PayloadType
    {
        payloadDSP = 0,
        payloadCPU = 1,
        payloadDSPMultiple = 2,
        payloadPCData = 3,
        payloadTypeUnknown = 99
    };

    enum LinkType
    {
        linkTCP = 1,
        linkUDP = 2
    };

    enum ResultCode
    {
        resultSuccess = 0,
        resultBusy = 20
    };

    /** Takes ownership of the payload (may be null: a frame without payload). */
    explicit VBorelineMessage (std::unique_ptr<VBorelinePayload> payload = nullptr);
    virtual ~VBorelineMessage();

    //==============================================================================
    // Layout

    /** Prepares the message for building or reading. With a buffer it borrows it
        (size as given; only the result code is written); without one it allocates an
        owned, zero-filled buffer of `VgetMessageBufferSize` bytes. `position` ends on
        the first byte after the payload. False, with a log line and no buffer, when an
        own buffer cannot be made or the given one is shorter than the layout. */
    virtual bool VinitializeMessage (uint16_t& position, uint8_t* buffer, uint32_t size);

    /** The same without the position counter. */
    bool VinitializeMessage (uint8_t* buffer = nullptr, uint32_t size = 0);

    /** 18 + the payload's length. */
    virtual uint16_t VgetMessageLength() const;
    /** 20 + the payload's buffer size. */
    virtual uint16_t VgetMessageBufferSize() const;
    /** 18 + the payload's extended length. */
    virtual uint32_t VgetExtendedMessageLength() const;

    /** When the buffer is not exactly `VgetMessageLength` + 2 bytes, replaces it by an
        owned, zero-filled one of that size and lays the fields out again. False (and
        the message unchanged) for an extended message, which never owns its buffer. */
    bool VfitBufferToMessage();

    //==============================================================================
    // Finishing a frame

    /** Writes start byte, L, end byte and checksum; returns L, or 0 (with a log line)
        without buffer or when the frame does not fit it. */
    uint16_t VupdateMessageLengthAndCRC();
    /** The same for an extended frame (0xFFFF, E at 21); returns E or 0. */
    uint32_t VupdateExtendedMessageLengthAndCRC();

    /** The checksum over bytes 1 to L (L from the frame's own field), less byte 3;
        0 without buffer or when L runs past the buffer. */
    uint8_t VcomputeMessageCRC() const;
    /** The same over bytes 1 to E (E from offset 21). */
    uint8_t VcomputeExtendedMessageCRC() const;
    /** True when byte 3 equals the standard checksum; false with a log line otherwise,
        also when the length field runs past the buffer (nothing beyond it is read). */
    bool VvalidateMessageCRC() const;

    //==============================================================================
    // Header fields

    void VsetResultCode (uint8_t value);
    void VsetLinkType (uint8_t value);
    /** L at offset 1; 0 before initialisation. */
    uint16_t VreadMessageLength() const;
    /** E at offset 21; 0 before initialisation. */
    uint32_t VreadExtendedMessageLength() const;

    /** Writes the destination ID (zeros for none) and the local station's ID. */
    void VloadMessageDeviceIDs (const uint8_t* destinationID);

    /** The whole buffer and its size; null before initialisation. */
    uint8_t* VgetBuffer (uint32_t& size) const;
    /** The frame to send: the buffer and L + 2 (E + 2 for an extended frame),
        capped at the buffer size; null before initialisation. */
    const uint8_t* VgetFrameBuffer (uint32_t& size) const;

    VBorelinePayload* VgetPayload() const noexcept      { return payload.get(); }
    bool VisInitialised() const noexcept                { return buffer != nullptr; }

    //==============================================================================
    // Received frames. n is the length as the caller counts it: L on the TCP paths,
    // the whole frame size L + 2 from UDP. A field is taken once n reaches its first
    // byte's offset and the field lies whole inside the `available` bytes of the
    // buffer; whatever n says, nothing past those bytes is read.

    /** Byte 18, or 0 (with a log line) when n does not exceed 17 or the buffer ends before it. */
    static uint8_t VgetResultCode (const uint8_t* frame, int n, size_t available);
    /** Byte 17, or 99 (with a log line) when n does not exceed 16 or the buffer ends before it. */
    static uint8_t VgetPayloadType (const uint8_t* frame, int n, size_t available);
    /** Bytes 5-10 as a 48-bit number, or 0 (with a log line) when n does not exceed 10
        or the buffer ends before byte 10. */
    static uint64_t VgetDeviceID (const uint8_t* frame, int n, size_t available);

    /** True when the frame's source ID is the local station's (its own broadcast
        coming back); false without a registered station, when n does not exceed 10
        or when the buffer ends before byte 10. */
    static bool VisOwnMessage (const uint8_t* frame, int n, size_t available);

    /** Whether a received field of `width` bytes at `offset` may be read: n reaches the
        offset and the field lies inside the `available` bytes. */
    static bool VisFieldInside (const uint8_t* frame, int n, size_t available, int offset, int width) noexcept;

    //==============================================================================
    // Local station

    /** Registers the local station: its MAC becomes the source ID of every frame
        built afterwards. The ID is copied, so the record may go away; null forgets it. */
    static void VsetLocalDevice (const VDeviceID* record);
    /** The registered station's ID (0 when none). */
    static uint64_t VgetLocalDeviceID();

protected:
    /** Bytes a borrowed buffer must hold at least for the layout to lie inside it. */
    virtual uint32_t vgetMinimumBufferSize() const;

    /** Lays every payload out over the current buffer from `position` on; with no
        buffer it unbinds them. Messages with several payloads lay out the others too. */
    virtual void vlayoutPayloads (uint16_t& position);

    /** Writes the payload type; nothing before initialisation. */
    void vsetPayloadType (uint8_t type);

    /** The payload type `VinitializeMessage` writes once the layout stands; -1 (the
        plain frame) writes none. */
    virtual int vgetFramePayloadType() const    { return -1; }

    /** Reads a big-endian number at an offset inside the buffer (0 outside it). */
    uint32_t vreadNumber (uint32_t offset, int width) const;

    /** The payload as the class P, or null. */
    template <class P>
    P* vpayloadAs() const   { return dynamic_cast<P*> (payload.get()); }

    /** Calls one accessor of the payload class P with the arguments: its answer, or
        the answer type's default (and nothing done) when the message carries no such
        payload. The message classes pass their operations on through this. */
    template <class P, class Accessor, class... Args>
    auto vforward (Accessor P::*accessor, Args&&... args) const -> std::invoke_result_t<Accessor P::*, P&, Args...>
    {
        using Answer = std::invoke_result_t<Accessor P::*, P&, Args...>;
        auto* p = vpayloadAs<P>();
        if (p == nullptr)
            return Answer();
        return std::invoke (accessor, *p, std::forward<Args> (args)...);
    }

    std::unique_ptr<VBorelinePayload> payload;
    uint8_t* buffer = nullptr;
    uint32_t bufferSize = 0;

private:
    void vreleaseBuffer();
    bool vcomputeChecksum (uint32_t length, uint8_t& checksum) const;
    /** The checksum over the length the frame's own field (at `lengthAt`) gives; false,
        with "<method>: Message length larger than buffer" logged, when it runs past the buffer. */
    bool vcomputeFrameChecksum (uint32_t lengthAt, int lengthWidth, const char* method, uint8_t& checksum) const;
    uint32_t vfinish (uint32_t length, bool extended, const char* invalidText, const char* tooLongText);

    juce::HeapBlock<uint8_t> ownedBuffer;
    bool ownsBuffer = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineMessage)
};

//==============================================================================
/** Big-endian numbers and fixed-width texts of second-line payloads. */
namespace VBorelineField
{
    void VwriteNumber (uint8_t* field, uint32_t value, int width);
    uint32_t VreadNumber (const uint8_t* field, int width);

    /** The text's UTF-8 bytes cut to the width (never inside a character) and
        padded with zero bytes. */
    void VwriteText (uint8_t* field, int width, const juce::String& text);
    /** The text up to the width, the first 0x00 or the first 0xFF. */
    juce::String VreadText (const uint8_t* field, int width);

    /** Copies `width` raw bytes into the field; nothing for a null field or null bytes. */
    void VwriteBytes (uint8_t* field, const uint8_t* bytes, int width);
    /** Copies the field's bytes out, zeros for a null field; nothing for a null destination. */
    void VreadBytes (const uint8_t* field, uint8_t* bytes, int width);
}
