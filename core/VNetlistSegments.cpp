/*
 * Builds and reads back runs of netlist text in flat byte buffers that the caller owns. The two
 * append functions check the whole segment against the remaining room, write it at the running
 * length and then advance that length, so repeated calls chain segments in one buffer. The reader
 * walks the same layout with a running position, using the target's prefix to decide how the value
 * ends. A second reader wraps the first and hands out strings and an offset instead of pointers.
 */
#include "core/VNetlistSegments.h"

#include "core/VLog.h"
#include "core/VUTF8.h"

namespace VUtility
{
// The length test comes first, so the four-byte comparison stays inside a short target. The match
// is on the prefix alone: "/CTL12" counts as a text target.
bool VisStringSegmentTarget (const uint8_t* target, int targetLength)
{
    return target != nullptr && targetLength >= 4
        && (std::memcmp (target, "/CTL", 4) == 0 || std::memcmp (target, "/D_B", 4) == 0);
}

bool VaddNextDataSegmentToBuffer (uint8_t* buffer, size_t capacity, size_t& usedLength,
                                  const uint8_t* target, int targetLength,
                                  const uint8_t* value, int valueLength)
{
    if (buffer == nullptr || targetLength < 0 || valueLength < 0 || usedLength > capacity
        || (target == nullptr && targetLength > 0) || (value == nullptr && valueLength > 0))
        return false;
    // The 2 covers ':' and CR. Since usedLength is already known not to exceed capacity, the
    // subtraction cannot wrap around.
    if ((size_t) targetLength + (size_t) valueLength + 2 > capacity - usedLength)
        return false;

    if (VisStringSegmentTarget (target, targetLength))
        VlogMessage (2, "Detected writing numeric data to CTL and D_B target. Warning this can cause error !!!!");

    // Turns the closing CR of the previous segment into a separator. With "/A" = "5" the buffer
    // holds "/A:5" and CR, 5 bytes; appending "/B" = "7" changes byte 4 to ';' and writes from
    // byte 5, giving "/A:5;/B:7" and CR, 10 bytes.
    if (usedLength > 0)
        buffer[usedLength - 1] = ';';
    auto* out = buffer + usedLength;
    if (targetLength > 0)
        std::memcpy (out, target, (size_t) targetLength);
    out += targetLength;
    *out++ = ':';
    if (valueLength > 0)
        std::memcpy (out, value, (size_t) valueLength);
    out += valueLength;
    *out++ = '\r';
    usedLength += (size_t) targetLength + (size_t) valueLength + 2;
    return true;
}

bool VaddNextStringSegmentToBuffer (uint8_t* section, size_t limit, size_t& sectionLength,
                                    const juce::String& target, const juce::String& value)
{
    const auto targetLength = target.getNumBytesAsUTF8();
    const auto valueLength = value.getNumBytesAsUTF8();
    // Lengths are UTF-8 byte counts, not characters. The 3 covers ':', the zero byte and CR, so
    // "/CTL1" with "on" takes 5 + 2 + 3 = 10 bytes.
    if (section == nullptr || sectionLength > limit || targetLength + valueLength + 3 > limit - sectionLength)
        return false;

    const auto* t = reinterpret_cast<const uint8_t*> (target.toRawUTF8());
    if (! VisStringSegmentTarget (t, (int) targetLength))
        VlogMessage (2, "VUtility::VaddNextStringSegmentToBuffer: Detected writing non CTL and D_B target as string. Warning this can cause error !!!!");

    if (sectionLength > 0)
        section[sectionLength - 1] = ';';
    auto* out = section + sectionLength;
    std::memcpy (out, t, targetLength);
    out += targetLength;
    *out++ = ':';
    std::memcpy (out, value.toRawUTF8(), valueLength);
    // The zero byte marks where the text ends, which lets the value itself hold ';' or CR without
    // the reader splitting it.
    out += valueLength;
    *out++ = 0;
    *out++ = '\r';
    sectionLength += targetLength + valueLength + 3;
    return true;
}

bool VgetNextSegmentFromBuffer (const uint8_t* text, const uint8_t* end, const uint8_t*& position,
                                const uint8_t*& target, int& targetLength,
                                const uint8_t*& value, int& valueLength)
{
    if (text == nullptr || end == nullptr || position == nullptr || position < text || position >= end || *position != '/')
        return false;

    const uint8_t* p = position;
    const uint8_t* colon = p;
    // Stopping at a separator as well as at ':' keeps a target from running into the next segment:
    // "/A;/B:1" is refused at the ';' rather than read as a target "/A;/B".
    while (colon < end && *colon != ':' && *colon != ';' && *colon != '\r' && *colon != 0)
        ++colon;
    if (colon >= end || *colon != ':')
        return false;

    const auto* t = p;
    const int tLength = (int) (colon - p);
    const uint8_t* v = colon + 1;
    const uint8_t* q = v;
    if (VisStringSegmentTarget (t, tLength))
    {
        // Separators inside a text value are ordinary characters here. Without a zero byte the
        // value takes everything up to the end.
        while (q < end && *q != 0)
            ++q;
    }
    else
    {
        while (q < end && *q != ';' && *q != '\r')
            ++q;
    }
    const int vLength = (int) (q - v);

    // past the closing byte; a text value's zero byte is followed by its ';' or CR
    if (q < end)
    {
        // For "/CTL:a;b", a zero byte and CR, the value is the 3 bytes "a;b"; the position first
        // passes the zero at offset 8, then the CR at offset 9, and ends at 10, where the next '/'
        // would stand.
        const bool zero = *q == 0;
        ++q;
        if (zero && q < end && (*q == ';' || *q == '\r'))
            ++q;
    }

    // Results are stored once parsing has succeeded, so a refusal leaves the caller's variables as
    // they were. The pointers lead into the caller's buffer without a terminator and hold good as
    // long as that buffer does.
    target = t;
    targetLength = tLength;
    value = v;
    valueLength = vLength;
    position = q;
    return true;
}

bool VgetNextSegmentFromBuffer (const void* data, size_t size, size_t& position, juce::String& target, juce::String& value)
{
    if (data == nullptr || position >= size)
        return false;
    const auto* text = static_cast<const uint8_t*> (data);
    const uint8_t* p = text + position;
    const uint8_t *t = nullptr, *v = nullptr;
    int tl = 0, vl = 0;
    if (! VgetNextSegmentFromBuffer (text, text + size, p, t, tl, v, vl))
        return false;
    target = VstringFromUTF8 (t, (size_t) tl);
    value = VstringFromUTF8 (v, (size_t) vl);
    // Back from a pointer to an offset from the start of the block, ready for the next call.
    position = (size_t) (p - text);
    return true;
}
} // namespace VUtility
