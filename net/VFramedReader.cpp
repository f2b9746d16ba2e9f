/*
 * Collects received bytes in a fixed buffer and cuts messages off its front according to the
 * chosen framing. Both readers append what a receive step brings, search the held bytes, copy the
 * message out and move the rest to the front, where the next call continues. The stream reader
 * loops until a message is whole or its wait count runs out; the datagram reader decides after one
 * or two steps. Giving up empties the buffer in both.
 */
#include "net/VFramedReader.h"

#include "protocols/VGenericProtocolDescription.h"

#include <cstring>

//==============================================================================
int VFrameBuffer::Vappend (const void* data, int length)
{
    // A negative length becomes 0 and a length past the free space is cut: with 1000 bytes held,
    // an offer of 50 gives 24 taken.
    const int taken = juce::jlimit (0, VgetFreeSpace(), length);
    if (taken > 0)
        std::memcpy (bytes + count, data, (size_t) taken);
    count += taken;
    return taken;
}

int VFrameBuffer::VfindSequence (const juce::MemoryBlock& sequence) const
{
    const int length = (int) sequence.getSize();
    if (length <= 0 || length > count)
        return -1;

    const auto* wanted = static_cast<const uint8_t*> (sequence.getData());
    // The last position tried is count - length, so the compare stays inside the held bytes: 5
    // held bytes and a 2-byte sequence give positions 0 to 3.
    for (int at = 0; at + length <= count; ++at)
        if (bytes[at] == wanted[0] && std::memcmp (bytes + at, wanted, (size_t) length) == 0)
            return at;
    return -1;
}

int VFrameBuffer::VtakeMessage (int first, int last, uint8_t* output)
{
    // Checked in debug builds only. No size comes with output, which needs room for the whole
    // range, up to 1024 bytes.
    jassert (0 <= first && first <= last && last < count);
    const int length = last - first + 1;
    std::memcpy (output, bytes + first, (size_t) length);
    VdropThrough (last);
    return length;
}

void VFrameBuffer::VdropThrough (int last)
{
    // With 10 bytes held and last 3, rest is 6 and bytes 4 to 9 move to 0 to 5; the ranges can
    // overlap, hence memmove.
    const int rest = count - last - 1;
    if (rest > 0)
        std::memmove (bytes, bytes + last + 1, (size_t) rest);
    count = juce::jmax (0, rest);
}

//==============================================================================
bool VStreamFrameReader::vreceive (VFramedByteSource& source, int& waited)
{
    if (pending.VgetFreeSpace() > 0)
    {
        uint8_t chunk[VFrameBuffer::capacity];
        const int got = source.VreceiveStep (chunk, pending.VgetFreeSpace());
        if (got > 0)
        {
            pending.Vappend (chunk, got);
            waited = 0;
            return true;
        }
    }
    // Counts a nominal step, not measured time; a full buffer also lands here without asking the
    // source.
    waited += step;
    return false;
}

bool VStreamFrameReader::vmustGiveUp (VFramedByteSource& source, int waited, int waitLimitMs) const
{
    // With a 50 ms step and a limit of 120, the third empty step brings waited to 150 and ends the
    // read. Callers look for their cut before asking this, so a message that just filled the
    // buffer is still delivered.
    return waited >= waitLimitMs || pending.VgetFreeSpace() == 0 || source.VshouldGiveUp();
}

int VStreamFrameReader::vgiveUp()
{
    pending.Vclear();
    return -1;
}

int VStreamFrameReader::VreadIPFramingMessage (VFramedByteSource& source, uint8_t* output, int waitLimitMs)
{
    if (source.VshouldGiveUp())
        return vgiveUp();

    int waited = 0;
    for (;;)
    {
        if (vreceive (source, waited))
            return pending.VtakeMessage (0, pending.VgetCount() - 1, output);
        if (vmustGiveUp (source, waited, waitLimitMs))
            return vgiveUp();
    }
}

int VStreamFrameReader::VreadStopFramingMessage (VFramedByteSource& source, const juce::MemoryBlock& stop,
                                                 uint8_t* output, int waitLimitMs)
{
    if (source.VshouldGiveUp())
        return vgiveUp();

    int waited = 0;
    for (;;)
    {
        // The result is ignored because the search must run even after an empty step: the last cut
        // may have left another whole message held.
        vreceive (source, waited);
        const int end = pending.VfindSequence (stop);
        // For held bytes 41 42 0D 0A and the stop 0D 0A, end is 2: the message is 41 42 0D, and 0A
        // opens the next one.
        if (end >= 0)
            return pending.VtakeMessage (0, end, output);
        if (vmustGiveUp (source, waited, waitLimitMs))
            return vgiveUp();
    }
}

int VStreamFrameReader::VreadStartStopFramingMessage (VFramedByteSource& source, const juce::MemoryBlock& start,
                                                      const juce::MemoryBlock& stop, uint8_t* output, int waitLimitMs)
{
    if (source.VshouldGiveUp())
        return vgiveUp();

    int begin = -1;
    int waited = 0;
    for (;;)
    {
        vreceive (source, waited);
        begin = pending.VfindSequence (start);
        if (begin >= 0)
            break;
        if (vmustGiveUp (source, waited, waitLimitMs))
            return vgiveUp();
    }

    // begin stays valid through phase two because bytes are only appended until the cut. Searching
    // before receiving finds a stop that came together with the start without waiting another
    // step.
    int end = -1;
    waited = 0;
    for (;;)
    {
        end = pending.VfindSequence (stop);
        if (end >= 0)
            break;
        if (vmustGiveUp (source, waited, waitLimitMs))
            return vgiveUp();
        vreceive (source, waited);
    }

    if (end < begin)
    {
        // Start 02, stop 03 and held bytes 41 03 02 42 give begin 2 and end 1: 41 03 goes and 02
        // 42 stays, so the next call finds its start at 0.
        pending.VdropThrough (end);
        return 0;
    }
    return pending.VtakeMessage (begin, end, output);
}

int VStreamFrameReader::VreadNextMessage (VFramedByteSource& source, int frameType, const juce::MemoryBlock& start,
                                          const juce::MemoryBlock& stop, uint8_t* output, int waitLimitMs)
{
    // An unlisted type returns -1 without clearing the held bytes, unlike a reader that gives up.
    switch (frameType)
    {
        case VGenericProtocolDescription::V_START_STOP_BYTE: return VreadStartStopFramingMessage (source, start, stop, output, waitLimitMs);
        case VGenericProtocolDescription::V_STOP_BYTE_ONLY:  return VreadStopFramingMessage (source, stop, output, waitLimitMs);
        case VGenericProtocolDescription::V_USE_IP_FRAME:    return VreadIPFramingMessage (source, output, waitLimitMs);
        default:                                             return -1;
    }
}

//==============================================================================
void VDatagramFrameReader::vreceive (VFramedByteSource& source)
{
    uint8_t datagram[VFrameBuffer::capacity];
    const int got = source.VreceiveStep (datagram, held.VgetFreeSpace());
    if (got > 0)
        held.Vappend (datagram, got);
}

int VDatagramFrameReader::vgiveUp()
{
    held.Vclear();
    return -1;
}

bool VDatagramFrameReader::VhasReader (int frameType) noexcept
{
    return frameType == VGenericProtocolDescription::V_START_STOP_BYTE
           || frameType == VGenericProtocolDescription::V_STOP_BYTE_ONLY
           || frameType == VGenericProtocolDescription::V_USE_IP_FRAME;
}

int VDatagramFrameReader::VreadIPFramingMessage (VFramedByteSource& source, uint8_t* output)
{
    if (source.VshouldGiveUp())
        return vgiveUp();

    // vreceive reports nothing, so a grown count is the sign that a datagram came. Leftovers alone
    // are not a message and are dropped.
    const int before = held.VgetCount();
    vreceive (source);
    if (held.VgetCount() == before || held.VgetCount() == 0)
        return vgiveUp();
    return held.VtakeMessage (0, held.VgetCount() - 1, output);
}

int VDatagramFrameReader::VreadStopFramingMessage (VFramedByteSource& source, const juce::MemoryBlock& stop,
                                                   uint8_t* output)
{
    if (source.VshouldGiveUp())
        return vgiveUp();

    vreceive (source);
    const int end = held.VfindSequence (stop);
    if (end < 0)
        return vgiveUp();
    return held.VtakeMessage (0, end, output);
}

int VDatagramFrameReader::VreadStartStopFramingMessage (VFramedByteSource& source, const juce::MemoryBlock& start,
                                                        const juce::MemoryBlock& stop, uint8_t* output)
{
    if (source.VshouldGiveUp())
        return vgiveUp();

    vreceive (source);
    const int begin = held.VfindSequence (start);
    // A start that ends at the buffer's last byte leaves no room for a stop behind it: a 2-byte
    // start at 1022 gives 1024, and the read gives up.
    if (begin < 0 || begin + (int) start.getSize() >= VFrameBuffer::capacity)
        return vgiveUp();

    int end = held.VfindSequence (stop);
    if (end < 0)
    {
        // The stop may come with the next datagram; it is searched before giving up.
        if (source.VshouldGiveUp())
            return vgiveUp();
        vreceive (source);
        end = held.VfindSequence (stop);
        if (end < 0)
            return vgiveUp();
    }

    if (end < begin)
    {
        held.VdropThrough (end);
        return 0;
    }
    return held.VtakeMessage (begin, end, output);
}

int VDatagramFrameReader::VreadNextMessage (VFramedByteSource& source, int frameType, const juce::MemoryBlock& start,
                                            const juce::MemoryBlock& stop, uint8_t* output)
{
    switch (frameType)
    {
        case VGenericProtocolDescription::V_START_STOP_BYTE: return VreadStartStopFramingMessage (source, start, stop, output);
        case VGenericProtocolDescription::V_STOP_BYTE_ONLY:  return VreadStopFramingMessage (source, stop, output);
        case VGenericProtocolDescription::V_USE_IP_FRAME:    return VreadIPFramingMessage (source, output);
        default:                                             return -1;
    }
}
