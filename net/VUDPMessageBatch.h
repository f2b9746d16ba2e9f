#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

/**
    The messages a UDP server read in one pass, in the order it read them, held
    back to back in one buffer, each with the address of the datagram's sender. A processor takes a whole batch per wake-up; batches
    change hands by swapping, so the buffers are reused and a busy site allocates
    nothing once they have grown to its usual pass.
*/
class VUDPMessageBatch
{
public:
    /** Appends one message from `sender` (an IPv4 address, first octet high; 0 when
        unknown). A negative length counts as empty. */
    void Vadd (const void* data, int length, uint32_t sender = 0)
    {
        const size_t size = length > 0 && data != nullptr ? (size_t) length : 0;
        const size_t at = bytes.size();
        bytes.resize (at + size);
        if (size > 0)
            std::memcpy (bytes.data() + at, data, size);
        ends.push_back (bytes.size());
        senders.push_back (sender);
    }

    int Vsize() const noexcept          { return (int) ends.size(); }
    bool VisEmpty() const noexcept      { return ends.empty(); }
    /** Bytes held by all messages together. */
    size_t VgetByteCount() const noexcept { return bytes.size(); }

    const uint8_t* VgetData (int index) const noexcept { return bytes.data() + start (index); }
    int VgetLength (int index) const noexcept          { return (int) (ends[(size_t) index] - start (index)); }
    uint32_t VgetSender (int index) const noexcept     { return senders[(size_t) index]; }

    /** Forgets the messages and keeps the room. */
    void Vclear() noexcept
    {
        bytes.clear();
        ends.clear();
        senders.clear();
    }

    void VswapWith (VUDPMessageBatch& other) noexcept
    {
        bytes.swap (other.bytes);
        ends.swap (other.ends);
        senders.swap (other.senders);
    }

private:
    size_t start (int index) const noexcept { return index == 0 ? 0 : ends[(size_t) index - 1]; }

    std::vector<uint8_t> bytes;
    std::vector<size_t> ends;
    std::vector<uint32_t> senders;
};
