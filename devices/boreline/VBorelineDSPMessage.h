#pragma once

#include "devices/boreline/VBorelineDSPAddress.h"
#include "devices/boreline/VBorelineMessage.h"

class VDSPPeloraParameterID;

//==============================================================================
/**
    The 14-byte DSP address of one parameter (payload type 0), at offset 19. The
    write flag decides bit 15 of the module ID when the address is written: clear for
    a read (the default here), set for a single write.

    Unbound (no buffer, or a buffer shorter than the payload) every accessor does
    nothing and reads zero.
*/
class VBorelineDSPReadPayload : public VBorelinePayload
{
public:
    VBorelineDSPReadPayload();
    ~VBorelineDSPReadPayload() override;

    void VlayoutPayload (uint8_t* buffer, uint32_t size, uint16_t& position) override;
    uint16_t VgetPayloadLength() const override;
    uint16_t VgetPayloadBufferSize() const override;
    uint32_t VgetExtendedPayloadLength() const override     { return 0; }

    /** Writes the parameter's address (with bit 15 from the write flag). */
    void VloadAddress (const VDSPPeloraParameterID& parameterID);
    /** Sets the parameter's fields from the address (module ID: its low 15 bits). */
    void VreadAddress (VDSPPeloraParameterID& parameterID) const;

    bool VgetWriteFlag() const noexcept                     { return writeFlag; }
    void VsetWriteFlag (bool on) noexcept                   { writeFlag = on; }
    bool VisBound() const noexcept                          { return address != nullptr; }

protected:
    /** A payload of `length` bytes whose address starts it. */
    explicit VBorelineDSPReadPayload (uint16_t length);

    uint8_t* address = nullptr;
    bool writeFlag = false;

private:
    uint16_t length = VBorelineDSPAddress::addressSize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineDSPReadPayload)
};

//==============================================================================
/** The address followed by the 32-bit big-endian value at 33 (18 bytes); the write
    flag starts set. */
class VBorelineDSPWritePayload : public VBorelineDSPReadPayload
{
public:
    VBorelineDSPWritePayload();

    void VloadValue (int32_t value);
    int32_t VreadValue() const;
};

//==============================================================================
/**
    The shared part of the two multi payloads (payload type 2): a 16-bit count at 19
    and up to 70 entries of a fixed size from 21. The length follows the count the
    payload was given (`VsetCount`); the buffer size is always that of 70 entries.

    The count a received frame carries is read from the buffer and never taken beyond
    70 or beyond the entries the bound buffer holds; entries outside that are ignored.
*/
class VBorelineDSPMultiPayload : public VBorelinePayload
{
public:
    static constexpr int countLength = 2;

    ~VBorelineDSPMultiPayload() override;

    void VlayoutPayload (uint8_t* buffer, uint32_t size, uint16_t& position) override;
    uint16_t VgetPayloadLength() const override;
    uint16_t VgetPayloadBufferSize() const override;
    uint32_t VgetExtendedPayloadLength() const override     { return 0; }
    uint32_t VgetMinimumLayoutLength() const override       { return countLength; }

    /** Stores the count (above 70: 70) and writes it into the bound buffer. */
    void VsetCount (int count);
    /** The count in the buffer, at most 70 and at most the entries the buffer holds;
        0 when unbound. */
    int VgetCount() const;
    /** The entry's bytes, or null for an index outside 0..69 or past the buffer. */
    uint8_t* VgetEntry (int index) const;

protected:
    explicit VBorelineDSPMultiPayload (int entrySize);

private:
    const int entrySize;
    int count = 0;
    uint8_t* head = nullptr;
    int room = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineDSPMultiPayload)
};

/** Multi-read request: n addresses of 14 bytes (length 2 + 14 n, buffer 982). */
class VBorelineDSPMultiReadPayload : public VBorelineDSPMultiPayload
{
public:
    VBorelineDSPMultiReadPayload();
    /** Address with the write flag clear; nothing for an index outside 0..69. */
    void VloadEntry (int index, const VDSPPeloraParameterID& parameterID);
};

/** Multi-write (and multi-read answer): n entries of address and value (length
    2 + 18 n, buffer 1262). */
class VBorelineDSPMultiWritePayload : public VBorelineDSPMultiPayload
{
public:
    VBorelineDSPMultiWritePayload();
    void VloadEntry (int index, const VDSPPeloraParameterID& parameterID, int32_t value);
    /** False (outputs untouched) for an index outside the count. */
    bool VreadEntry (int index, VDSPPeloraParameterID& parameterID, int32_t& value) const;
};

//==============================================================================
/**
    A DSP frame: payload type 0 (one parameter) or 2 (up to 70). The plain message
    carries no payload and is the device's answer to a write (20 bytes). DSP frames
    are never extended.

    Every operation finds its payload with a checked down-cast and does nothing on a
    message of another kind. One message belongs to one thread.
*/
class VBorelineDSPMessage : public VBorelineMessage
{
public:
    VBorelineDSPMessage();
    ~VBorelineDSPMessage() override;

protected:
    VBorelineDSPMessage (std::unique_ptr<VBorelinePayload> payload, uint8_t payloadType);

    /** The type given at construction (0 or 2). */
    int vgetFramePayloadType() const override    { return payloadType; }

private:
    const uint8_t payloadType;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineDSPMessage)
};

/** One parameter's read request (L = 32, 34 bytes). */
class VBorelineDSPReadMessage : public VBorelineDSPMessage
{
public:
    VBorelineDSPReadMessage();
    /** The address (write flag clear); nothing for a null parameter. */
    void VloadAddress (const VDSPPeloraParameterID* parameterID);
};

/** One parameter's write request, and the answer to a read (L = 36, 38 bytes). */
class VBorelineDSPWriteMessage : public VBorelineDSPMessage
{
public:
    VBorelineDSPWriteMessage();
    /** The address with the write flag, then the value; nothing for a null parameter. */
    void VloadWrite (const VDSPPeloraParameterID* parameterID, int32_t value);
    /** The address into the parameter (name, type, module ID, channel, aux,
        parameter) and the value. */
    void VreadWrite (VDSPPeloraParameterID& parameterID, int32_t& value) const;
};

/** The entry count of the multi-parameter frames (type 2). */
class VBorelineDSPMultiMessage : public VBorelineDSPMessage
{
public:
    void VsetCount (int count)   { vforward (&VBorelineDSPMultiPayload::VsetCount, count); }
    int VgetCount() const        { return vforward (&VBorelineDSPMultiPayload::VgetCount); }

protected:
    explicit VBorelineDSPMultiMessage (std::unique_ptr<VBorelineDSPMultiPayload> payload);
};

/** Up to 70 addresses to read (L = 20 + 14 n). */
class VBorelineDSPMultiReadMessage : public VBorelineDSPMultiMessage
{
public:
    VBorelineDSPMultiReadMessage();

    void VloadEntry (int index, const VDSPPeloraParameterID& parameterID)
    {
        vforward (&VBorelineDSPMultiReadPayload::VloadEntry, index, parameterID);
    }
};

/** Up to 70 addresses with values (L = 20 + 18 n): a device's multi-write and the
    answer to a multi-read. */
class VBorelineDSPMultiWriteMessage : public VBorelineDSPMultiMessage
{
public:
    VBorelineDSPMultiWriteMessage();

    void VloadEntry (int index, const VDSPPeloraParameterID& parameterID, int32_t value)
    {
        vforward (&VBorelineDSPMultiWritePayload::VloadEntry, index, parameterID, value);
    }

    bool VreadEntry (int index, VDSPPeloraParameterID& parameterID, int32_t& value) const
    {
        return vforward (&VBorelineDSPMultiWritePayload::VreadEntry, index, parameterID, value);
    }
};
