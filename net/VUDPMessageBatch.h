#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

/**
    The messages a UDP server read in one pass, in the order it read them, held
    back to back in one buffer. A processor takes a whole batch per wake-up; batches
    change hands by swapping, so the buffers are reused and a busy site allocates
    nothing once they have grown to its usual pass.
*/
class VUDPMessageBatch
{
public:
    /** Appends one message (a negative length counts as empty). */
    void Vadd (const void* data, int length)
    {
        const size_t size = length > 0 && data != nullptr ? (size_t) length : 0;
        const size_t at = bytes.size();
        bytes.resize (at + size);
        if (size > 0)
            std::memcpy (bytes.data() + at, data, size);
        ends.push_back (bytes.size());
    }

    int Vsize() const noexcept          { return (int) ends.size(); }
    bool VisEmpty() const noexcept      { return ends.empty(); }
    /** Bytes held by all messages together. */
    size_t VgetByteCount() const noexcept { return bytes.size(); }

    const uint8_t* VgetData (int index) const noexcept { return bytes.data() + start (index); }
    int VgetLength (int index) const noexcept          { return (int) (ends[(size_t) index] - start (index)); }

    /** Forgets the messages and keeps the room. */
    void Vclear() noexcept
    {
        bytes.clear();
        ends.clear();
    }

    void VswapWith (VUDPMessageBatch& other) noexcept
    {
        bytes.swap (other.bytes);
        ends.swap (other.ends);
    }

private:
    size_t start (int index) const noexcept { return index == 0 ? 0 : ends[(size_t) index - 1]; }

    std::vector<uint8_t> bytes;
    std::vector<size_t> ends;
};
