/*
 * Moves the numbered data segments of a long transfer into and out of frames. Binding the payload
 * to a buffer fixes where the data starts and how much fits before the end byte; the current size
 * then decides the payload length it reports. Sending goes through the VreadDataSegment overload
 * with a const source. Receiving goes through the overload with pointer outputs, which works from
 * the full transfer size set beforehand, or through VgetDataSegmentSizeAndBufferFromMessage, which
 * relies on the frame's length alone. Both receiving paths first let vgetCarriedDataBytes check
 * the frame.
 */
#include "devices/boreline/VBorelineCPUDataLoadMessage.h"

#include "core/VLog.h"

#include <cstring>

namespace
{
void logLine (const char* method, const char* text, juce::int64 number)
{
    VUtility::VlogMessageString (1, "VBorelineCPUDataLoadMessage->" + juce::String (method) + ": " + text + juce::String (number));
}
} // namespace

//==============================================================================
VBorelineCPUDataLoadPayload::VBorelineCPUDataLoadPayload() = default;
VBorelineCPUDataLoadPayload::VBorelineCPUDataLoadPayload (uint16_t segmentCapacity) : capacity (segmentCapacity) {}
VBorelineCPUDataLoadPayload::~VBorelineCPUDataLoadPayload() = default;

void VBorelineCPUDataLoadPayload::VlayoutPayload (uint8_t* buffer, uint32_t size, uint16_t& position)
{
    // Kept before the base call, which moves position past the payload; the room has to be counted
    // from the payload's start.
    const uint32_t start = position;
    VBorelineCPUPayload::VlayoutPayload (buffer, size, position);
    // Cleared before the header test, so a failed binding leaves no pointer into an earlier
    // buffer.
    data = nullptr;
    dataRoom = 0;
    if (header == nullptr)
        return;
    data = header + cpuHeaderLength;
    // With a start of 19 and a buffer of 100 bytes, used is 26 and the room 74: offsets 25 to 98,
    // with 99 left for the end byte. A buffer too small for that gives 0, where the unsigned
    // subtraction would wrap.
    const uint64_t used = (uint64_t) start + cpuHeaderLength + 1; // header and the end byte
    dataRoom = size > used ? (uint32_t) (size - used) : 0;
}

uint16_t VBorelineCPUDataLoadPayload::VgetPayloadLength() const       { return (uint16_t) (currentSize + cpuHeaderLength); }
uint16_t VBorelineCPUDataLoadPayload::VgetPayloadBufferSize() const   { return (uint16_t) (capacity + cpuHeaderLength); }
// Asks for the CPU header only, so a frame shorter than a full segment can still be bound; the
// data bytes are checked when they are moved.
uint32_t VBorelineCPUDataLoadPayload::VgetMinimumLayoutLength() const { return cpuHeaderLength; }

bool VBorelineCPUDataLoadPayload::VsetCurrentSize (uint16_t size)
{
    if (size > capacity)
        return false;
    currentSize = size;
    return true;
}

uint16_t VBorelineCPUDataLoadPayload::VgetIncomingSegmentSize (uint32_t segment) const
{
    // With capacity 512 and full size 1200, segments 0 and 1 give 512, segment 2 gives 1200 - 1024
    // = 176 and segment 3 gives 0. The 64-bit product keeps a high segment number from wrapping
    // back into the valid range.
    const uint64_t done = (uint64_t) segment * capacity;
    if (fullSize >= done + capacity)
        return capacity;
    return fullSize > done ? (uint16_t) (fullSize - done) : 0;
}

//==============================================================================
VBorelineCPUDataLoadMessage::VBorelineCPUDataLoadMessage (std::unique_ptr<VBorelineCPUDataLoadPayload> p)
    : VBorelineCPUMessage (std::move (p))
{
}

VBorelineCPUDataLoadMessage::~VBorelineCPUDataLoadMessage() = default;

bool VBorelineCPUDataLoadMessage::VsetupCurrentDataSize (uint16_t size)
{
    auto* p = VgetDataPayload();
    if (p == nullptr)
    {
        VUtility::VlogMessage (1, "VBorelineCPUDataLoadMessage->VsetupCurrentDataSize: Null payload. Command aborted!");
        return false;
    }
    if (! p->VsetCurrentSize (size))
    {
        logLine ("VsetupCurrentDataSize", "Size larger than segment capacity ", size);
        return false;
    }
    return true;
}

void VBorelineCPUDataLoadMessage::VsetupFullMessageSize (uint32_t size)
{
    if (auto* p = VgetDataPayload())
        p->VsetFullSize (size);
    else
        VUtility::VlogMessage (1, "VBorelineCPUDataLoadMessage->VsetupFullMessageSize: Null payload. Command aborted!");
}

bool VBorelineCPUDataLoadMessage::VreadDataSegment (uint16_t segment, const uint8_t* source, uint16_t size)
{
    auto* p = VgetDataPayload();
    if (p == nullptr)
    {
        VUtility::VlogMessage (1, "VBorelineCPUDataLoadMessage->VreadDataSegment: Null payload. Command aborted!");
        return false;
    }
    // A null source is accepted for an empty segment, which stores only the number and a size of
    // 0.
    if (! p->VisBound() || (source == nullptr && size > 0))
    {
        VUtility::VlogMessage (1, "VBorelineCPUDataLoadMessage->VreadDataSegment: Invalid Buffer");
        return false;
    }
    // Two separate limits: the capacity belongs to the transfer, the room to the bound buffer,
    // which may be shorter.
    if (size > p->VgetCapacity() || size > p->VgetDataRoom())
    {
        logLine ("VreadDataSegment", "Segment larger than capacity ", size);
        return false;
    }

    p->VloadPayloadNubmer (segment);
    // Cannot fail here, since the size was compared with the same capacity above.
    p->VsetCurrentSize (size);
    if (size > 0)
        std::memcpy (p->VgetData(), source, size);
    return true;
}

int VBorelineCPUDataLoadMessage::vgetCarriedDataBytes (const char* method) const
{
    // The joined string is a temporary that lives until the whole condition is evaluated, so its
    // raw pointer stays valid during the call.
    if (! vcheckBoundPayload (VgetDataPayload(), ("VBorelineCPUDataLoadMessage->" + juce::String (method)).toRawUTF8()))
        return -1;
    const uint32_t length = VreadMessageLength();
    if (length < headerLength + VBorelineCPUPayload::cpuHeaderLength)
    {
        logLine (method, "Message length too short ", length);
        return -1;
    }
    // The data ends at offset L.
    if (length >= bufferSize)
    {
        logLine (method, "Message length larger than buffer ", length);
        return -1;
    }
    // A length of 24 means no data and 536 means 512 bytes, at offsets 25 to 536. The last data
    // byte sits at the offset equal to the length, so a length equal to the buffer size is refused
    // above.
    return (int) length - headerLength - VBorelineCPUPayload::cpuHeaderLength;
}

bool VBorelineCPUDataLoadMessage::VreadDataSegment (uint16_t* segment, uint8_t* destination, uint16_t* size)
{
    if (segment != nullptr)
        *segment = 0;
    if (size != nullptr)
        *size = 0;

    const int carried = vgetCarriedDataBytes ("VreadDataSegment");
    if (carried < 0)
        return false;
    auto* p = VgetDataPayload();

    uint16_t command = 0, preset = 0, number = 0;
    p->VreadCommand (command, preset, number);
    // Depends on VsetupFullMessageSize: while the full size is 0, the expected size is 0 too and
    // the call succeeds without copying.
    const uint16_t expected = p->VgetIncomingSegmentSize (number);
    // Only a shortage is refused. Bytes beyond the expected size are left in the frame and not
    // copied.
    if (expected > carried)
    {
        logLine ("VreadDataSegment", "Segment shorter than expected ", carried);
        return false;
    }
    if (expected > 0 && destination == nullptr)
    {
        VUtility::VlogMessage (1, "VBorelineCPUDataLoadMessage->VreadDataSegment: Null destination");
        return false;
    }

    p->VsetCurrentSize (expected);
    if (expected > 0)
        std::memcpy (destination, p->VgetData(), expected);
    if (segment != nullptr)
        *segment = number;
    if (size != nullptr)
        *size = expected;
    return true;
}

bool VBorelineCPUDataLoadMessage::VgetDataSegmentSizeAndBufferFromMessage (uint16_t& segment, const uint8_t*& data, uint16_t& size)
{
    segment = 0;
    data = nullptr;
    size = 0;

    const int carried = vgetCarriedDataBytes ("VgetDataSegmentSizeAndBufferFromMessage");
    if (carried < 0)
        return false;
    auto* p = VgetDataPayload();
    // Also makes the casts to 16 bits below lossless.
    if (carried > p->VgetCapacity())
    {
        logLine ("VgetDataSegmentSizeAndBufferFromMessage", "Segment larger than capacity ", carried);
        return false;
    }

    uint16_t command = 0, preset = 0;
    p->VreadCommand (command, preset, segment);
    p->VsetCurrentSize ((uint16_t) carried);
    // Points into the bound buffer, not at a copy, so it is usable only while that buffer exists
    // and keeps this frame.
    data = p->VgetData();
    size = (uint16_t) carried;
    return true;
}
