#pragma once

#include "devices/marwen/VMarwenBinaryMessage.h"
#include "net/VTCPClientSocket.h"

/**
    A binary first-line message of one segment ("UploadFile path:value"), made as it is
    written: the value is stuffed a chunk at a time into a small buffer of its own and
    goes from there to the socket, so that a large value (a file piece) is never copied
    whole into a message. The bytes are exactly those of `VMarwenBinaryMessage` with the
    same segment.

    Does not own the value, which must stay unchanged while the message is written
    (each attempt of the write reads it again from its first byte). One thread uses it
    at a time. A command of another kind makes an invalid message, which gives no bytes.
*/
class VMarwenBinaryMessageStream : public VTCPClientSocket::Source
{
public:
    /** Large enough for few sends, small enough to stay in the processor's cache. */
    static constexpr int defaultChunkSize = 256 * 1024;

    explicit VMarwenBinaryMessageStream (int command, int chunkSize = defaultChunkSize);

    /** The segment the message carries from now on (its buffer is kept for the next). */
    void VsetSegment (const juce::String& path, const void* value, int length);

    /** False for a command that a binary message does not carry. */
    bool VisValid() const noexcept    { return valid; }

    void Vrewind() override;
    bool VnextChunk (const uint8_t*& bytes, int& length) override;
    int VgetTotalLength() override;

private:
    const int command;
    const int wantedChunkSize;
    juce::MemoryBlock head;   // 0x1B, the command word, ' ', the path, ':'
    const uint8_t* value = nullptr;
    int valueLength = 0;
    juce::HeapBlock<uint8_t> chunk;
    int chunkSize = 0;
    int read = 0;
    bool encoded = false;
    bool headGiven = false;
    bool endGiven = false;
    bool valid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenBinaryMessageStream)
};
