/*
 * Builds and reads a frame that carries a named block of data inside a buffer owned by the caller.
 * Laying out the payload binds it to that buffer and works out how many data bytes fit, so this
 * must come before loading. Loading then writes name, size and data, and records the size from
 * which the extended length is computed. Reading goes the other way: the stored lengths are
 * checked against the buffer and each other before a pointer into the frame is handed out.
 */
#include "devices/boreline/VBorelineCPUPCDataLoadMessage.h"

#include "core/VLog.h"

#include <cstring>

using VBorelineField::VreadNumber;
using VBorelineField::VreadText;
using VBorelineField::VwriteNumber;
using VBorelineField::VwriteText;

//==============================================================================
VBorelineCPUPCDataLoadPayload::VBorelineCPUPCDataLoadPayload() : VBorelineCPUPayload (fixedLength) {}

void VBorelineCPUPCDataLoadPayload::VlayoutPayload (uint8_t* buffer, uint32_t size, uint16_t& position)
{
    // The base call takes position by reference, so the starting value is kept first.
    const uint32_t start = position;
    VBorelineCPUPayload::VlayoutPayload (buffer, size, position);
    const uint64_t used = (uint64_t) start + fixedLength + 1; // fields and the end byte
    // Testing size against used first keeps the unsigned subtraction from wrapping. With start 19,
    // used is 62, so a 100-byte buffer leaves room for 38 data bytes.
    dataRoom = header != nullptr && size > used ? (uint32_t) (size - used) : 0;
}

uint32_t VBorelineCPUPCDataLoadPayload::VgetExtendedPayloadLength() const
{
    return dataSize + fixedLength;
}

bool VBorelineCPUPCDataLoadPayload::VloadData (const juce::String& name, const uint8_t* data, uint32_t size)
{
    // All checks come before the first write, so a refused load leaves the frame as it was. Null
    // data is accepted only with size 0.
    if (header == nullptr || size > dataRoom || (data == nullptr && size > 0))
        return false;
    VwriteText (vfield (nameOffset), nameWidth, name);
    VwriteNumber (vfield (sizeOffset), size, sizeWidth);
    if (size > 0)
        std::memcpy (vfield (dataOffset), data, size);
    // VgetExtendedPayloadLength adds this to the fixed part: 100 data bytes give 142.
    dataSize = size;
    return true;
}

juce::String VBorelineCPUPCDataLoadPayload::VreadName() const
{
    return VreadText (vfield (nameOffset), nameWidth);
}

uint32_t VBorelineCPUPCDataLoadPayload::VreadDataSize() const
{
    return VreadNumber (vfield (sizeOffset), sizeWidth);
}

const uint8_t* VBorelineCPUPCDataLoadPayload::VgetData() const
{
    return vfield (dataOffset);
}

//==============================================================================
VBorelineCPUPCDataLoadMessage::VBorelineCPUPCDataLoadMessage() : VBorelineCPUMessage (std::make_unique<VBorelineCPUPCDataLoadPayload>()) {}

uint16_t VBorelineCPUPCDataLoadMessage::VgetMessageLength() const       { return extendedMarker; }
uint16_t VBorelineCPUPCDataLoadMessage::VgetMessageBufferSize() const   { return extendedMarker; }

bool VBorelineCPUPCDataLoadMessage::VloadData (const juce::String& name, const uint8_t* data, uint32_t size)
{
    auto* p = vpayloadAs<VBorelineCPUPCDataLoadPayload>();
    if (p == nullptr)
    {
        VUtility::VlogMessage (1, "VBorelineCPUPCDataLoadMessage->VloadData: Null payload. Command aborted!");
        return false;
    }
    if (! p->VloadData (name, data, size))
    {
        VUtility::VlogMessageString (1, "VBorelineCPUPCDataLoadMessage->VloadData: Data larger than buffer " + juce::String (size));
        return false;
    }
    return true;
}

bool VBorelineCPUPCDataLoadMessage::VgetDataSizeAndBufferFromMessage (juce::String& name, const uint8_t*& data, uint32_t& size)
{
    name = {};
    data = nullptr;
    size = 0;

    auto* p = vpayloadAs<VBorelineCPUPCDataLoadPayload>();
    if (! vcheckBoundPayload (p, "VBorelineCPUPCDataLoadMessage->VgetDataSizeAndBufferFromMessage"))
        return false;

    // Both lengths are widened to 64 bits so that the additions below cannot wrap for a huge
    // received value.
    const uint64_t extended = VreadExtendedMessageLength();
    const uint64_t carried = p->VreadDataSize();
    if (extended + 2 > bufferSize)
    {
        VUtility::VlogMessageString (1, "VBorelineCPUPCDataLoadMessage->VgetDataSizeAndBufferFromMessage: Message length larger than buffer "
                                            + juce::String ((juce::int64) extended));
        return false;
    }
    // With 100 data bytes, E must be at least 160.
    if (carried + headerLength + VBorelineCPUPCDataLoadPayload::fixedLength > extended)
    {
        VUtility::VlogMessageString (1, "VBorelineCPUPCDataLoadMessage->VgetDataSizeAndBufferFromMessage: Data size larger than message "
                                            + juce::String ((juce::int64) carried));
        return false;
    }

    p->VsetDataSize ((uint32_t) carried);
    name = p->VreadName();
    // Points into the frame without copying, so it is valid only as long as the buffer.
    data = p->VgetData();
    size = (uint32_t) carried;
    return true;
}
