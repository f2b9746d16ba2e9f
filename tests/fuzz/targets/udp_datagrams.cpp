// One received UDP datagram, as much of it as the server reads: the first byte picks
// the server (even: the first product line's port 19153, which cuts a datagram into
// messages; odd: the serial-over-IP adapters' port 1500, which passes announcements
// only), the rest is the datagram. The messages cut out must be exactly the complete
// ones, in order, within the datagram.
#include "fuzz/VFuzzTarget.h"

#include "net/VMarwenMessage.h"
#include "net/VUDPIP232Server.h"
#include "net/VUDPMarwenServer.h"

#include <cstring>

namespace
{
bool holds (const uint8_t* from, const uint8_t* to, uint8_t byte)
{
    return from < to && std::memchr (from, byte, (size_t) (to - from)) != nullptr;
}

void splitMarwenDatagram (const uint8_t* datagram, int length)
{
    const uint8_t* next = datagram; // where the next message may start
    VUDPMarwenServer::VsplitDatagram (datagram, length, [&] (const uint8_t* message, int messageLength)
    {
        VFUZZ_CHECK (message >= next && messageLength >= 2 && message + messageLength <= datagram + length);
        // Nothing skipped could have started a message, and a message ends at its
        // first end byte.
        VFUZZ_CHECK (! holds (next, message, VMarwenMessage::startByte));
        VFUZZ_CHECK (message[0] == VMarwenMessage::startByte && message[messageLength - 1] == VMarwenMessage::endByte);
        VFUZZ_CHECK (! holds (message, message + messageLength - 1, VMarwenMessage::endByte));
        VMarwenMessage::VextractMessageCommand (message, messageLength);
        next = message + messageLength;
    });

    // What is left holds no complete message.
    const auto* start = static_cast<const uint8_t*> (next < datagram + length ? std::memchr (next, VMarwenMessage::startByte, (size_t) (datagram + length - next)) : nullptr);
    VFUZZ_CHECK (start == nullptr || ! holds (start + 1, datagram + length, VMarwenMessage::endByte));
}
} // namespace

VFUZZ_TARGET (udp_datagrams) (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    const auto* datagram = data + 1;
    if ((data[0] & 1) == 0)
    {
        splitMarwenDatagram (datagram, (int) juce::jmin (size - 1, (size_t) VUDPMarwenServer::bufferSize));
    }
    else
    {
        const int length = (int) juce::jmin (size - 1, (size_t) VUDPIP232Server::bufferSize);
        const int passed = VUDPIP232Server::VgetAnnouncementLength (datagram, length);
        VFUZZ_CHECK (passed == (length == VUDPIP232Server::announcementSize ? length : 0));
    }
    return 0;
}
