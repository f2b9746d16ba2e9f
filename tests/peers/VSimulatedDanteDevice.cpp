/*
 * Plays the device's side of a routing exchange over UDP. Serving reads each waiting datagram,
 * records it, picks an answer and encodes it big-endian behind a 10-byte header. The choice runs
 * from a queued one-off answer, through the device's own channels and labels, to the standing
 * table, and last a bare status 1. Replies go to the sender of the latest datagram, so raw and
 * late sends do nothing until a request has been served. List bodies are built as fixed entries
 * whose 16-bit fields point into a heap by message offset.
 */
#include "VSimulatedDanteDevice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <type_traits>

namespace
{
    // Overwrites two bytes in place without growing the string, so the caller must have sized it
    // to at least `at` + 2.
    void putBigEndian16 (std::string& out, size_t at, uint16_t value)
    {
        out[at] = (char) (value >> 8);
        out[at + 1] = (char) (value & 0xFF);
    }

    uint16_t getBigEndian16 (const std::string& in, size_t at)
    {
        // The casts to uint8_t stop a byte of 0x80 or more from being sign-extended where char is
        // signed, which would spoil the high bits.
        return (uint16_t) (((uint8_t) in[at] << 8) | (uint8_t) in[at + 1]);
    }
}

// A failed main socket leaves `port` 0 and the other two sockets at -1, so callers should check
// VisOpen first.
VSimulatedDanteDevice::VSimulatedDanteDevice (const std::string& address_, uint16_t port_, const std::string& other)
    : address (address_), otherAddress (other)
{
    socket = openSocket (address, port_);
    if (socket < 0)
        return;
    sockaddr_in bound {};
    socklen_t size = sizeof (bound);
    // Port 0 lets the system choose, so the real port is read back from the bound socket.
    getsockname (socket, reinterpret_cast<sockaddr*> (&bound), &size);
    port = ntohs (bound.sin_port);
    // Both extra sockets take a free port. If one fails to open it stays -1, and sendFrom then
    // drops what is sent through it.
    secondSocket = openSocket (address, 0);
    otherSocket = openSocket (otherAddress, 0);
}

VSimulatedDanteDevice::~VSimulatedDanteDevice()
{
    for (int s : { socket, secondSocket, otherSocket })
        if (s >= 0)
            ::close (s);
}

int VSimulatedDanteDevice::openSocket (const std::string& bindAddress, uint16_t bindPort)
{
    // The leading :: is needed because the member `socket` hides the system function of that name.
    const int s = ::socket (AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return -1;
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons (bindPort);
    if (inet_pton (AF_INET, bindAddress.c_str(), &local.sin_addr) != 1
        || ::bind (s, reinterpret_cast<const sockaddr*> (&local), sizeof (local)) != 0)
    {
        ::close (s);
        // The descriptor is closed above, so a text that is no IPv4 address or a port already
        // taken leaks nothing.
        return -1;
    }
    return s;
}

uint32_t VSimulatedDanteDevice::VgetAddressValue() const
{
    // Starts zeroed, so an address that does not parse yields 0.
    in_addr value {};
    inet_pton (AF_INET, address.c_str(), &value);
    return value.s_addr;
}

std::string VSimulatedDanteDevice::Vencode (uint16_t version, uint16_t sequence, uint16_t opcode, uint16_t status,
                                            const std::string& body, int lengthField)
{
    std::string out (10, '\0');
    putBigEndian16 (out, 0, version);
    // A `lengthField` of 0 or more is written as given, even if untrue. With -1, a 4-byte body
    // gives 14.
    putBigEndian16 (out, 2, (uint16_t) (lengthField >= 0 ? lengthField : (int) (10 + body.size())));
    putBigEndian16 (out, 4, sequence);
    putBigEndian16 (out, 6, opcode);
    putBigEndian16 (out, 8, status);
    return out + body;
}

void VSimulatedDanteDevice::sendFrom (int from, const std::string& bytes)
{
    // `lastPeer` is empty until the first datagram is read, so this check also covers sending
    // before anyone has asked.
    if (from < 0 || lastPeer.size() != sizeof (sockaddr_in))
        return;
    ::sendto (from, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*> (lastPeer.data()), sizeof (sockaddr_in));
}

int VSimulatedDanteDevice::Vserve (int timeoutMs)
{
    if (socket < 0)
        return 0;
    int served = 0;
    // Only the first poll waits. Later rounds use 0, so the loop drains what has already arrived
    // and returns as soon as the queue is empty.
    for (int wait = timeoutMs;; wait = 0)
    {
        pollfd ready { socket, POLLIN, 0 };
        if (::poll (&ready, 1, wait) <= 0)
            break;
        char buffer[2048];
        sockaddr_in peer {};
        socklen_t size = sizeof (peer);
        const ssize_t got = ::recvfrom (socket, buffer, sizeof (buffer), 0, reinterpret_cast<sockaddr*> (&peer), &size);
        if (got < 0)
            break;
        ++served;
        // Set before the length check, so even a datagram too short to answer redirects later
        // VsendRaw and VsendLate calls to its sender.
        lastPeer.assign (reinterpret_cast<const uint8_t*> (&peer), reinterpret_cast<const uint8_t*> (&peer) + sizeof (peer));
        Request request;
        request.bytes.assign (buffer, (size_t) got);
        request.sourcePort = ntohs (peer.sin_port);
        // Shorter datagrams hold no full header: their fields stay 0, and they are recorded and
        // counted but not answered.
        if (got >= 10)
        {
            request.version = getBigEndian16 (request.bytes, 0);
            request.length = getBigEndian16 (request.bytes, 2);
            request.sequence = getBigEndian16 (request.bytes, 4);
            request.opcode = getBigEndian16 (request.bytes, 6);
            request.status = getBigEndian16 (request.bytes, 8);
        }
        requests.push_back (request);
        if (got < 10)
            continue;

        Answer answer;
        auto& once = queued[request.opcode];
        // Queued answers are used up oldest first, and one that is taken leaves the device's state
        // untouched: a subscription request answered this way changes no channel.
        if (! once.empty())
        {
            answer = once.front();
            once.erase (once.begin());
        }
        else if (! answerFromState (request, answer))
        {
            // Reached only when answerFromState returned false, which it does without having
            // altered `answer`.
            const auto found = answers.find (request.opcode);
            answer = found != answers.end() ? found->second : Answer {};
        }
        const uint16_t version = answer.version >= 0 ? (uint16_t) answer.version : request.version;
        const std::string bytes = Vencode (version, request.sequence, request.opcode, answer.status, answer.body,
                                           answer.lengthField);
        switch (answer.action)
        {
            case Action::reply:        sendFrom (socket, bytes); break;
            case Action::silent:       break;
            // The bytes are fixed now, with this request's sequence number, but the destination is
            // looked up when VsendLate runs.
            case Action::late:         held.push_back (bytes); break;
            case Action::otherPort:    sendFrom (secondSocket, bytes); break;
            case Action::otherAddress: sendFrom (otherSocket, bytes); break;
            case Action::garbage:      sendFrom (socket, answer.raw); break;
        }
    }
    return served;
}

void VSimulatedDanteDevice::VsendLate()
{
    for (const std::string& bytes : held)
        sendFrom (socket, bytes);
    held.clear();
}

void VSimulatedDanteDevice::VsendRaw (const std::string& bytes)
{
    sendFrom (socket, bytes);
}

// ----------------------------------------------------------------------------------
// Bodies

VSimulatedDanteDevice::Body::Body (size_t entrySize_, size_t count_)
    : entrySize (entrySize_), count (count_), entries (entrySize_ * count_, '\0')
{
}

void VSimulatedDanteDevice::Body::Vset16 (size_t entry, size_t at, uint16_t value)
{
    putBigEndian16 (entries, entry * entrySize + at, value);
}

void VSimulatedDanteDevice::Body::Vset8 (size_t entry, size_t at, uint8_t value)
{
    entries[entry * entrySize + at] = (char) value;
}

// Pads with zeros until the message offset, not the heap position, is a multiple of `align`. With
// one 8-byte entry the heap starts at 12 + 8 = 20; after a 3-byte string the next offset is 23,
// and an `align` of 2 moves it to 24. The returned offset must fit 16 bits.
uint16_t VSimulatedDanteDevice::Body::Vheap (const std::string& bytes, size_t align)
{
    while (align > 1 && VnextOffset() % align != 0)
        heap += '\0';
    const size_t offset = VnextOffset();
    heap += bytes;
    return (uint16_t) offset;
}

std::string VSimulatedDanteDevice::Body::Vbuild() const
{
    // These two count bytes and the 10-byte header make up the 12 in VnextOffset. The count is one
    // byte, so a list must stay within 255 entries.
    return std::string { (char) count, (char) count } + entries + heap;
}

namespace
{
    std::string simulatedDanteBe16 (uint16_t v)
    {
        return std::string { (char) (v >> 8), (char) (v & 0xFF) };
    }

    std::string simulatedDanteBe32 (uint32_t v)
    {
        return simulatedDanteBe16 ((uint16_t) (v >> 16)) + simulatedDanteBe16 ((uint16_t) v);
    }

    /** A text of a request at a message offset, or empty. */
    std::string simulatedDanteText (const std::string& bytes, size_t offset)
    {
        // Offset 0 stands for no text, and an offset past the end is treated the same way. A text
        // without a terminator runs to the end of the message.
        if (offset == 0 || offset >= bytes.size())
            return {};
        const size_t end = bytes.find ('\0', offset);
        return bytes.substr (offset, end == std::string::npos ? std::string::npos : end - offset);
    }
}

// One encoding gives 16 bytes: rate 48000 with { 24 } becomes 00 00 BB 80, 01 01, 00 18, 00 00, 00
// 18, 00 00, 00 00. Each further encoding adds two.
std::string VSimulatedDanteDevice::VformatRecord (uint32_t rate, const std::vector<uint16_t>& encodings)
{
    const size_t b = encodings.size();
    std::string record = simulatedDanteBe32 (rate) + std::string { (char) b, (char) b };
    for (uint16_t e : encodings)
        record += simulatedDanteBe16 (e);
    record += std::string (2, '\0');
    record += simulatedDanteBe16 (encodings.empty() ? 0 : encodings[0]) + simulatedDanteBe16 (0) + simulatedDanteBe16 (0);
    return record;
}

std::string VSimulatedDanteDevice::VaddressRecord (uint32_t addressValue, uint16_t portValue, uint8_t family)
{
    std::string record { (char) 8, (char) family };
    record += simulatedDanteBe16 (portValue);
    // The address is already in network order, so its bytes are copied as they lie in memory; only
    // the port is converted.
    record.append (reinterpret_cast<const char*> (&addressValue), 4);
    return record;
}

std::string VSimulatedDanteDevice::VtxChannelsBody (const std::vector<TxChannel>& channels)
{
    // For a single channel with one encoding, the format record lands at offset 20 and, being 16
    // bytes long, puts the name at 36.
    Body body (8, channels.size());
    for (size_t i = 0; i < channels.size(); ++i)
    {
        body.Vset16 (i, 0, channels[i].id);
        body.Vset16 (i, 2, channels[i].flags);
        body.Vset16 (i, 4, body.Vheap (VformatRecord (channels[i].rate, channels[i].encodings), 2));
        body.Vset16 (i, 6, body.VheapString (channels[i].name));
    }
    return body.Vbuild();
}

std::string VSimulatedDanteDevice::VrxChannelsBody (const std::vector<RxChannel>& channels)
{
    Body body (20, channels.size());
    for (size_t i = 0; i < channels.size(); ++i)
    {
        const RxChannel& c = channels[i];
        body.Vset16 (i, 0, c.id);
        // Bit 0x100 is set exactly when the extra block is present, matching the offset written at
        // 18 below.
        body.Vset16 (i, 2, (uint16_t) (c.flags | (c.value >= 0 ? 0x100 : 0)));
        body.Vset16 (i, 4, body.Vheap (VformatRecord (c.rate, { 24 }), 2));
        // Empty texts get no heap entry, so their offset field stays 0, which marks them as
        // absent.
        if (! c.subscribedChannel.empty())
            body.Vset16 (i, 6, body.VheapString (c.subscribedChannel));
        if (! c.subscribedDevice.empty())
            body.Vset16 (i, 8, body.VheapString (c.subscribedDevice));
        if (! c.name.empty())
            body.Vset16 (i, 10, body.VheapString (c.name));
        body.Vset8 (i, 12, c.networkMask);
        body.Vset8 (i, 13, c.networkBits);
        body.Vset8 (i, 14, c.status);
        if (c.value >= 0)
            body.Vset16 (i, 18, body.Vheap (std::string { 2, 0 } + simulatedDanteBe16 ((uint16_t) c.value), 2));
    }
    return body.Vbuild();
}

std::string VSimulatedDanteDevice::VlabelsBody (const std::vector<Label>& list)
{
    Body body (6, list.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
        body.Vset16 (i, 0, list[i].id);
        body.Vset16 (i, 2, list[i].channel);
        body.Vset16 (i, 4, body.VheapString (list[i].name));
    }
    return body.Vbuild();
}

bool VSimulatedDanteDevice::answerFromState (const Request& request, Answer& answer)
{
    const std::string& bytes = request.bytes;
    // Reads past the end of a short request give 0, so a truncated request needs no separate
    // check.
    const auto at16 = [&] (size_t at) { return at + 2 <= bytes.size() ? getBigEndian16 (bytes, at) : (uint16_t) 0; };
    // Takes channels in stored order from the first id asked, so lists should be kept in ascending
    // id order for a client that continues after the last id received. With ids 1 to 100 and a
    // page of 64, asking from 1 returns 1 to 64 with status 0x8112, and asking from 65 returns the
    // other 36 with status 1.
    const auto page = [&] (auto& channels, auto encode) {
        const uint16_t first = at16 (12);
        std::vector<typename std::decay_t<decltype (channels)>::value_type> chosen;
        size_t remaining = 0;
        for (const auto& c : channels)
            if (c.id >= first)
            {
                if (chosen.size() < pageSize)
                    chosen.push_back (c);
                else
                    ++remaining;
            }
        answer.body = encode (chosen);
        answer.status = remaining > 0 ? 0x8112 : 1;
        return true;
    };
    switch (request.opcode)
    {
        case 0x2000:
            // An empty list counts as not kept, so the query falls through to the answer table.
            return ! txChannels.empty() && page (txChannels, VtxChannelsBody);
        case 0x3000:
            return ! rxChannels.empty() && page (rxChannels, VrxChannelsBody);
        case 0x3010:
        case 0x3014:
        {
            if (rxChannels.empty())
                return false;
            // The two opcodes carry the channel id at different offsets. An id that matches no
            // channel changes nothing and is still answered with status 1.
            const uint16_t id = request.opcode == 0x3010 ? at16 (12) : at16 (14);
            for (RxChannel& c : rxChannels)
                if (c.id == id)
                {
                    // 0x3014 clears both texts, which makes VrxChannelsBody write offset 0 for
                    // them afterwards.
                    c.subscribedChannel = request.opcode == 0x3010 ? simulatedDanteText (bytes, at16 (14)) : std::string();
                    c.subscribedDevice = request.opcode == 0x3010 ? simulatedDanteText (bytes, at16 (16)) : std::string();
                }
            return true;
        }
        case 0x2010:
        {
            if (! keepLabels)
                return false;
            std::vector<Label> found;
            const size_t pairs = bytes.size() > 11 ? (uint8_t) bytes[11] : 0;
            for (const Label& l : labels)
                for (size_t i = 0; i < pairs; ++i)
                {
                    uint16_t first = at16 (12 + 4 * i), last = at16 (14 + 4 * i);
                    // A pair whose first id is 0 asks for its last id alone: (0, 5) finds only
                    // label 5, while (2, 5) finds 2 to 5.
                    if (first == 0)
                        first = last;
                    // Labels on channel 0 are free slots and are not reported. A label covered by
                    // two pairs is listed twice.
                    if (l.channel != 0 && l.id >= first && l.id <= last)
                        found.push_back (l);
                }
            answer.body = VlabelsBody (found);
            return true;
        }
        case 0x2011:
        {
            if (! keepLabels)
                return false;
            const uint16_t id = at16 (12), channel = at16 (14);
            const std::string name = simulatedDanteText (bytes, at16 (16));
            Label* slot = nullptr;
            // A non-zero id must match an existing label; id 0 takes the first free slot, the null
            // check keeping later free ones from replacing it.
            for (Label& l : labels)
                if ((id != 0 && l.id == id) || (id == 0 && slot == nullptr && l.channel == 0))
                    slot = &l;
            if (slot == nullptr)
            {
                answer.status = 0x0103;
                return true;
            }
            // Channel 0 frees the slot and drops its name, so a later request with id 0 can reuse
            // it. The answer is then an empty list, two zero count bytes.
            slot->channel = channel;
            slot->name = channel != 0 ? name : std::string();
            answer.body = channel != 0 ? VlabelsBody ({ *slot }) : std::string { 0, 0 };
            return true;
        }
        default:
            return false;
    }
}
