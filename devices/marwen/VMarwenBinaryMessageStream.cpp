/*
 * Produces one framed message in pieces: a head built once per segment, the stuffed value group by
 * group, then the end byte. VsetSegment builds the head and sizes the buffer, VnextChunk moves the
 * read position and the flags forward, and Vrewind puts them back so that the same bytes can be
 * produced again. Every chunk reuses the one buffer, so the pointer given out is good only until
 * the next call.
 */
#include "devices/marwen/VMarwenBinaryMessageStream.h"

#include <cstring>

VMarwenBinaryMessageStream::VMarwenBinaryMessageStream (int commandToSend, int chunkSizeWanted)
    : command (commandToSend)
    , wantedChunkSize (chunkSizeWanted)
{
    valid = VMarwenMessage::VgetCommandKind (command) == VMarwenMessage::kindBinary;
    VsetSegment ({}, nullptr, 0);
}

void VMarwenBinaryMessageStream::VsetSegment (const juce::String& path, const void* bytes, int length)
{
    value = static_cast<const uint8_t*> (bytes);
    valueLength = bytes != nullptr ? juce::jmax (0, length) : 0;
    head.reset();
    if (valid)
    {
        const char* word = VMarwenMessage::VgetCommandWord (command);
        head.append (&VMarwenMessage::startByte, 1);
        head.append (word, std::strlen (word));
        head.append (" ", 1);
        head.append (path.toRawUTF8(), path.getNumBytesAsUTF8());
        head.append (":", 1);
        // The head and the end byte always fit beside one whole group.
        const int needed = juce::jmax (wantedChunkSize, (int) head.getSize() + VMarwenBinaryMessage::maximumGroupLength + 1);
        // The buffer only grows; a shorter head later keeps the larger size.
        if (needed > chunkSize)
        {
            chunk.malloc ((size_t) needed);
            chunkSize = needed;
        }
    }
    Vrewind();
}

void VMarwenBinaryMessageStream::Vrewind()
{
    read = 0;
    // An empty value is no group at all: the segment ends at its ':'.
    encoded = valueLength == 0;
    headGiven = false;
    endGiven = false;
}

bool VMarwenBinaryMessageStream::VnextChunk (const uint8_t*& bytes, int& length)
{
    if (! valid || endGiven)
        return false;
    int fill = 0;
    if (! headGiven)
    {
        std::memcpy (chunk, head.getData(), head.getSize());
        fill = (int) head.getSize();
        headGiven = true;
    }
    if (! encoded)
        fill += VMarwenBinaryMessage::vencodeGroups (value, valueLength, read, encoded, chunk + fill, chunkSize - fill);
    // When the last group fills the chunk to the brim, the end byte goes out alone in the next
    // call.
    if (encoded && fill < chunkSize)
    {
        chunk[fill++] = VMarwenMessage::endByte;
        endGiven = true;
    }
    bytes = chunk;
    length = fill;
    return true;
}

int VMarwenBinaryMessageStream::VgetTotalLength()
{
    if (! valid)
        return 0;
    // An empty value is skipped here because vgetEncodedLength counts one code byte even for zero
    // input, while VnextChunk writes none.
    const int encodedLength = valueLength > 0 ? VMarwenBinaryMessage::vgetEncodedLength (value, valueLength) : 0;
    return (int) head.getSize() + encodedLength + 1;
}
