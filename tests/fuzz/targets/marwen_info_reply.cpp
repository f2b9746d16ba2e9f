// The reply of a device-information request as the poller reads it: what the device
// sends arrives a read at a time, and the reader cuts the first whole message out of
// it (0x1B up to the first 0x0D); a first reply saying the device is busy is put
// aside and the next message taken as it is; more bytes than the bound without a
// reply end the exchange.
//
// A reply handed out starts with 0x1B, ends with its only 0x0D and is the message a
// plain parse of the bytes fed so far finds at its place (the first, or the second
// after a busy one); a busy reply comes once at most and only first; the reader never
// holds more than the bound; once past it, it says so.
//
// Input: a bound byte (1024 + 16 n bytes), then reads: a length byte and that many
// bytes (a length of 0 is a look at what is held, as after the request went again).
#include "fuzz/VFuzzTarget.h"

#include "net/VTCPMarwenClient.h"
#include "net/VTCPMarwenRequestPoller.h"

#include <cstring>
#include <vector>

namespace
{
/** The messages of the stream: from each 0x1B to the first 0x0D after it. */
std::vector<std::vector<uint8_t>> plainMessages (const std::vector<uint8_t>& stream)
{
    std::vector<std::vector<uint8_t>> messages;
    size_t i = 0;
    for (;;)
    {
        while (i < stream.size() && stream[i] != 0x1B)
            ++i;
        size_t end = i;
        while (end < stream.size() && stream[end] != 0x0D)
            ++end;
        if (end >= stream.size())
            return messages;
        messages.emplace_back (stream.begin() + (std::ptrdiff_t) i, stream.begin() + (std::ptrdiff_t) end + 1);
        i = end + 1;
    }
}
} // namespace

VFUZZ_TARGET (marwen_info_reply) (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int bound = 1024 + 16 * data[0];
    VTCPMarwenTimings timings;
    VTCPMarwenRequestPoller::ReplyReader reader (timings, bound);
    using Step = VTCPMarwenRequestPoller::ReplyReader::Step;

    std::vector<uint8_t> stream;
    int messagesTaken = 0;
    bool busySeen = false;
    for (size_t at = 1; at < size;)
    {
        const size_t declared = data[at++];
        const size_t length = juce::jmin (declared, size - at);
        stream.insert (stream.end(), data + at, data + at + length);
        const auto step = reader.Vtake (length > 0 ? data + at : nullptr, (int) length);
        at += length;

        if (step == Step::tooLong)
        {
            VFUZZ_CHECK ((int) stream.size() > bound);
            return 0;
        }
        VFUZZ_CHECK ((int) stream.size() <= bound);
        if (step == Step::waiting)
            continue;

        const auto* reply = reader.VgetReply();
        const int replyLength = reader.VgetReplyLength();
        VFUZZ_CHECK (replyLength >= 2 && replyLength <= bound);
        VFUZZ_CHECK (reply[0] == 0x1B && reply[replyLength - 1] == 0x0D);
        VFUZZ_CHECK (std::memchr (reply, 0x0D, (size_t) replyLength - 1) == nullptr);

        const auto expected = plainMessages (stream);
        VFUZZ_CHECK ((int) expected.size() > messagesTaken);
        VFUZZ_CHECK (expected[(size_t) messagesTaken] == std::vector<uint8_t> (reply, reply + replyLength));
        ++messagesTaken;

        if (step == Step::busy)
        {
            VFUZZ_CHECK (! busySeen && messagesTaken == 1);
            VFUZZ_CHECK (VTCPMarwenClient::VisBusyReply (reply, replyLength));
            busySeen = true;
            continue;
        }
        VFUZZ_CHECK (busySeen || ! VTCPMarwenClient::VisBusyReply (reply, replyLength));
        return 0;
    }
    return 0;
}
