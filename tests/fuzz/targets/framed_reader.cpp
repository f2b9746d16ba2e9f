// The framed readers of the user-defined protocols, which cut the bytes of a TCP peer
// or of datagrams into messages. The input:
//   byte 0       framing: 0 start-stop, 1 stop, 2 IP framing, 3 a type without a reader
//   byte 1, 2    lengths of the start and the stop sequence (each 0 to 3)
//   then         the start bytes, the stop bytes
//   the rest     reads: a length byte, then that many bytes (0: a read that brings nothing)
// Both the stream reader and the datagram reader run over the same reads.
#include "fuzz/VFuzzTarget.h"

#include "net/VFramedReader.h"
#include "protocols/VGenericProtocolDescription.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <deque>
#include <string>

namespace
{
struct Reads : VFramedByteSource
{
    std::deque<std::string> reads;

    int VreceiveStep (uint8_t* buffer, int maximum) override
    {
        if (reads.empty() || maximum <= 0)
            return 0;
        auto read = reads.front();
        reads.pop_front();
        const int length = (int) std::min ((size_t) maximum, read.size());
        std::memcpy (buffer, read.data(), (size_t) length);
        return length;
    }
    bool VshouldGiveUp() override { return false; }
};

bool contains (const uint8_t* bytes, int length, const juce::MemoryBlock& sequence)
{
    const int wanted = (int) sequence.getSize();
    for (int at = 0; wanted > 0 && at + wanted <= length; ++at)
        if (std::memcmp (bytes + at, sequence.getData(), (size_t) wanted) == 0)
            return true;
    return false;
}

/** The checks every delivered message must pass. */
void check (int frameType, int result, const uint8_t* message, const juce::MemoryBlock& start,
            const juce::MemoryBlock& stop)
{
    if (result < -1 || result > VFrameBuffer::capacity)
        std::abort();
    if (result == 0 && frameType != VGenericProtocolDescription::V_START_STOP_BYTE)
        std::abort();
    if (result <= 0 || frameType == VGenericProtocolDescription::V_USE_IP_FRAME)
        return;

    // Cut through the first byte of the first whole stop sequence.
    const auto* stopBytes = static_cast<const uint8_t*> (stop.getData());
    if (stop.getSize() == 0 || message[result - 1] != stopBytes[0] || contains (message, result - 1, stop))
        std::abort();
    // From the first byte of the start sequence (the stop may begin inside it).
    if (frameType == VGenericProtocolDescription::V_START_STOP_BYTE
        && (start.getSize() == 0
            || std::memcmp (message, start.getData(), std::min ((size_t) result, start.getSize())) != 0))
        std::abort();
}
} // namespace

VFUZZ_TARGET (framed_reader) (const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    static const int types[] = { VGenericProtocolDescription::V_START_STOP_BYTE, VGenericProtocolDescription::V_STOP_BYTE_ONLY,
                                 VGenericProtocolDescription::V_USE_IP_FRAME, 3 };
    const int frameType = types[data[0] % 4];
    const size_t startLength = data[1] % 4;
    const size_t stopLength = data[2] % 4;
    size_t at = 3;
    if (size < at + startLength + stopLength)
        return 0;
    const juce::MemoryBlock start (data + at, startLength);
    at += startLength;
    const juce::MemoryBlock stop (data + at, stopLength);
    at += stopLength;

    Reads source;
    while (at < size)
    {
        const size_t length = std::min ((size_t) data[at], size - at - 1);
        source.reads.emplace_back (reinterpret_cast<const char*> (data + at + 1), length);
        at += 1 + length;
    }
    const auto reads = source.reads;
    const size_t calls = 2 * reads.size() + 4;
    uint8_t message[VFrameBuffer::capacity];

    VStreamFrameReader stream (10);
    for (size_t call = 0; call < calls && ! source.reads.empty(); ++call)
        check (frameType, stream.VreadNextMessage (source, frameType, start, stop, message, 20), message, start, stop);

    source.reads = reads;
    VDatagramFrameReader datagrams;
    for (size_t call = 0; call < calls; ++call)
    {
        check (frameType, datagrams.VreadNextMessage (source, frameType, start, stop, message), message, start, stop);
        if (datagrams.VgetHeldCount() < 0 || datagrams.VgetHeldCount() > VFrameBuffer::capacity)
            std::abort();
    }
    return 0;
}
