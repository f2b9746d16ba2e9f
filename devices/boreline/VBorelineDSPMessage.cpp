/*
 * Builds and reads the DSP frames that carry parameter addresses and values, for one parameter or
 * for up to 70. A payload holds no frame bytes of its own: `VlayoutPayload` binds it to a place in
 * a buffer, and the load and read calls then work directly on those bytes, so an address or value
 * loaded before binding is dropped. `VBorelineDSPAddress` codes the addresses, and the shared
 * number helpers code counts and values. Each message class fixes its payload kind and frame type
 * at construction and passes its calls on to that payload.
 */
#include "devices/boreline/VBorelineDSPMessage.h"

#include "core/VLog.h"
#include "model/params/VDSPPeloraParameterID.h"

using VBorelineField::VreadNumber;
using VBorelineField::VwriteNumber;

//==============================================================================
VBorelineDSPReadPayload::VBorelineDSPReadPayload() = default;
VBorelineDSPReadPayload::VBorelineDSPReadPayload (uint16_t fixedLength) : length (fixedLength) {}
VBorelineDSPReadPayload::~VBorelineDSPReadPayload() = default;

void VBorelineDSPReadPayload::VlayoutPayload (uint8_t* buffer, uint32_t size, uint16_t& position)
{
    // Cleared before the size test, so a failed layout leaves the payload unbound rather than
    // pointing into an earlier buffer. `position` then stays where it was.
    address = nullptr;
    // The sum is taken in 64 bits so that it cannot wrap. A payload that ends exactly at `size`
    // still fits.
    if (buffer == nullptr || (uint64_t) position + length > size)
        return;
    address = buffer + position;
    position = (uint16_t) (position + length);
}

uint16_t VBorelineDSPReadPayload::VgetPayloadLength() const      { return length; }
uint16_t VBorelineDSPReadPayload::VgetPayloadBufferSize() const  { return length; }

void VBorelineDSPReadPayload::VloadAddress (const VDSPPeloraParameterID& parameterID)
{
    if (address != nullptr)
        VBorelineDSPAddress::VwriteAddress (address, parameterID, writeFlag);
}

void VBorelineDSPReadPayload::VreadAddress (VDSPPeloraParameterID& parameterID) const
{
    if (address != nullptr)
        VBorelineDSPAddress::VreadAddress (address, parameterID);
}

//==============================================================================
VBorelineDSPWritePayload::VBorelineDSPWritePayload()
    : VBorelineDSPReadPayload ((uint16_t) VBorelineDSPAddress::entrySize)
{
    // Makes the inherited `VloadAddress` mark the address as a write. The base was given the full
    // entry length, so its one bounds test covers the value too and the accessors below only check
    // `address`.
    writeFlag = true;
}

void VBorelineDSPWritePayload::VloadValue (int32_t value)
{
    if (address != nullptr)
        VwriteNumber (address + VBorelineDSPAddress::addressSize, (uint32_t) value, VBorelineDSPAddress::valueSize);
}

int32_t VBorelineDSPWritePayload::VreadValue() const
{
    return address != nullptr ? (int32_t) VreadNumber (address + VBorelineDSPAddress::addressSize, VBorelineDSPAddress::valueSize)
                              : 0;
}

//==============================================================================
VBorelineDSPMultiPayload::VBorelineDSPMultiPayload (int size) : entrySize (size) {}
VBorelineDSPMultiPayload::~VBorelineDSPMultiPayload() = default;

void VBorelineDSPMultiPayload::VlayoutPayload (uint8_t* buffer, uint32_t size, uint16_t& position)
{
    head = nullptr;
    room = 0;
    if (buffer == nullptr || (uint64_t) position + countLength > size)
        return;
    head = buffer + position;
    // Entries end before the frame's last byte, where the end byte goes.
    const uint64_t after = (uint64_t) position + countLength;
    // One byte is held back for the end byte, and the comparison keeps the unsigned subtraction
    // from wrapping. With `position` 19 and 14-byte entries, a size of 50 leaves 50 - 21 - 1 = 28
    // bytes, so two entries; a size of 49 leaves 27, so one.
    const uint64_t space = size > after ? size - after - 1 : 0;
    room = (int) juce::jmin ((uint64_t) VBorelineDSPAddress::maximumEntries, space / (uint64_t) entrySize);
    // Advances by the length of the count given to `VsetCount`, not by the count found in the
    // buffer or by `room`.
    position = (uint16_t) (position + VgetPayloadLength());
}

uint16_t VBorelineDSPMultiPayload::VgetPayloadLength() const
{
    return (uint16_t) (countLength + entrySize * count);
}

uint16_t VBorelineDSPMultiPayload::VgetPayloadBufferSize() const
{
    return (uint16_t) (countLength + entrySize * VBorelineDSPAddress::maximumEntries);
}

// Before binding, this changes only the stored count and so the payload length. `VlayoutPayload`
// does not write the count, so a call after binding is what puts it into the frame.
void VBorelineDSPMultiPayload::VsetCount (int newCount)
{
    count = juce::jlimit (0, (int) VBorelineDSPAddress::maximumEntries, newCount);
    if (head != nullptr)
        VwriteNumber (head, (uint32_t) count, countLength);
}

int VBorelineDSPMultiPayload::VgetCount() const
{
    if (head == nullptr)
        return 0;
    // The received count is untrusted input: a count of 200 in a buffer with room for three
    // entries gives 3.
    return juce::jmin ((int) VreadNumber (head, countLength), room);
}

uint8_t* VBorelineDSPMultiPayload::VgetEntry (int index) const
{
    // Tested against `room`, not the count, so entries can be filled before `VsetCount` is called.
    if (head == nullptr || index < 0 || index >= room)
        return nullptr;
    return head + countLength + (size_t) index * (size_t) entrySize;
}

//==============================================================================
VBorelineDSPMultiReadPayload::VBorelineDSPMultiReadPayload() : VBorelineDSPMultiPayload (VBorelineDSPAddress::addressSize) {}

void VBorelineDSPMultiReadPayload::VloadEntry (int index, const VDSPPeloraParameterID& parameterID)
{
    if (auto* entry = VgetEntry (index))
        VBorelineDSPAddress::VwriteAddress (entry, parameterID, false);
}

VBorelineDSPMultiWritePayload::VBorelineDSPMultiWritePayload() : VBorelineDSPMultiPayload (VBorelineDSPAddress::entrySize) {}

void VBorelineDSPMultiWritePayload::VloadEntry (int index, const VDSPPeloraParameterID& parameterID, int32_t value)
{
    if (auto* entry = VgetEntry (index))
    {
        // Unlike the single write, a multi-write entry carries its address with the write flag
        // clear.
        VBorelineDSPAddress::VwriteAddress (entry, parameterID, false);
        VwriteNumber (entry + VBorelineDSPAddress::addressSize, (uint32_t) value, VBorelineDSPAddress::valueSize);
    }
}

bool VBorelineDSPMultiWritePayload::VreadEntry (int index, VDSPPeloraParameterID& parameterID, int32_t& value) const
{
    // Entries past the count may lie inside the buffer but hold no received data, so the count is
    // the limit here, not `room`.
    if (index < 0 || index >= VgetCount())
        return false;
    const auto* entry = VgetEntry (index);
    if (entry == nullptr)
        return false;
    VBorelineDSPAddress::VreadAddress (entry, parameterID);
    value = (int32_t) VreadNumber (entry + VBorelineDSPAddress::addressSize, VBorelineDSPAddress::valueSize);
    return true;
}

//==============================================================================
VBorelineDSPMessage::VBorelineDSPMessage() : VBorelineDSPMessage (nullptr, payloadDSP) {}

VBorelineDSPMessage::VBorelineDSPMessage (std::unique_ptr<VBorelinePayload> p, uint8_t type)
    : VBorelineMessage (std::move (p)), payloadType (type)
{
}

VBorelineDSPMessage::~VBorelineDSPMessage() = default;

//==============================================================================
VBorelineDSPReadMessage::VBorelineDSPReadMessage()
    : VBorelineDSPMessage (std::make_unique<VBorelineDSPReadPayload>(), payloadDSP)
{
}

void VBorelineDSPReadMessage::VloadAddress (const VDSPPeloraParameterID* parameterID)
{
    auto* p = vpayloadAs<VBorelineDSPReadPayload>();
    if (p != nullptr && parameterID != nullptr)
        p->VloadAddress (*parameterID);
}

VBorelineDSPWriteMessage::VBorelineDSPWriteMessage()
    : VBorelineDSPMessage (std::make_unique<VBorelineDSPWritePayload>(), payloadDSP)
{
}

void VBorelineDSPWriteMessage::VloadWrite (const VDSPPeloraParameterID* parameterID, int32_t value)
{
    auto* p = vpayloadAs<VBorelineDSPWritePayload>();
    if (p == nullptr || parameterID == nullptr)
        return;
    p->VloadAddress (*parameterID);
    p->VloadValue (value);
}

void VBorelineDSPWriteMessage::VreadWrite (VDSPPeloraParameterID& parameterID, int32_t& value) const
{
    auto* p = vpayloadAs<VBorelineDSPWritePayload>();
    // Without the bound test, `VreadValue` would return 0 and overwrite the caller's value; this
    // way both outputs stay untouched.
    if (p != nullptr && p->VisBound())
    {
        p->VreadAddress (parameterID);
        value = p->VreadValue();
    }
}

//==============================================================================
VBorelineDSPMultiMessage::VBorelineDSPMultiMessage (std::unique_ptr<VBorelineDSPMultiPayload> p)
    : VBorelineDSPMessage (std::move (p), payloadDSPMultiple)
{
}

VBorelineDSPMultiReadMessage::VBorelineDSPMultiReadMessage() : VBorelineDSPMultiMessage (std::make_unique<VBorelineDSPMultiReadPayload>()) {}
// The frame type is the same as for the multi-read request, so it does not tell 18-byte entries
// from 14-byte ones; the class chosen does.
VBorelineDSPMultiWriteMessage::VBorelineDSPMultiWriteMessage() : VBorelineDSPMultiMessage (std::make_unique<VBorelineDSPMultiWritePayload>()) {}
