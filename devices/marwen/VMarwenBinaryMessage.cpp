#include "devices/marwen/VMarwenBinaryMessage.h"

#include "core/VLog.h"

#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
constexpr uint8_t stuffing = 0x0D;
} // namespace

bool VMarwenBinaryMessage::VvalidateMessageCommandType (int commandNumber)
{
    return vvalidateForKind (commandNumber, kindBinary, "VMarwenBinaryMessage::VvalidateMessageCommandType: Invalid Command!");
}

namespace
{
/** Copies bytes with the stuffing mask applied; a plain loop the compiler vectorises. */
inline void copyMasked (uint8_t* out, const uint8_t* in, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        out[i] = (uint8_t) (in[i] ^ stuffing);
}

/** The data bytes of one group: copies up to `limit` (at most 254) bytes masked until
    the first zero and returns how many came before it (`zero` says whether one came).
    Each byte is read once: the zero test and the masked copy go together, 16 bytes a
    step where the processor has the vector unit. A step may write masked bytes past
    the zero, but never past `out + limit`: those places belong to the groups that
    follow, which write them again (or lie beyond the encoded length and are no part of
    the value). */
inline int stuffGroup (const uint8_t* in, int limit, uint8_t* out, bool& zero) noexcept
{
    int run = 0;
    zero = false;
#if defined(__SSE2__)
    const __m128i zeros = _mm_setzero_si128();
    const __m128i mask = _mm_set1_epi8 ((char) stuffing);
    for (; run + 16 <= limit; run += 16)
    {
        const __m128i bytes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + run));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + run), _mm_xor_si128 (bytes, mask));
        const int zeroBits = _mm_movemask_epi8 (_mm_cmpeq_epi8 (bytes, zeros));
        if (zeroBits != 0)
        {
            zero = true;
            return run + __builtin_ctz ((unsigned) zeroBits);
        }
    }
    if (run < limit && limit >= 16)
    {
        // The last few bytes in one step that ends at the limit: its first lanes were
        // tested above (no zero there) and get the same masked bytes again.
        const int left = limit - run;
        const __m128i bytes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + limit - 16));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + limit - 16), _mm_xor_si128 (bytes, mask));
        const unsigned zeroBits = (unsigned) _mm_movemask_epi8 (_mm_cmpeq_epi8 (bytes, zeros)) >> (16 - left);
        if (zeroBits != 0)
        {
            zero = true;
            return run + __builtin_ctz (zeroBits);
        }
        return limit;
    }
#endif
    for (; run < limit; ++run)
    {
        if (in[run] == 0)
        {
            zero = true;
            return run;
        }
        out[run] = (uint8_t) (in[run] ^ stuffing);
    }
    return run;
}
} // namespace

int VMarwenBinaryMessage::vencodeGroups (const uint8_t* input, int length, int& read, bool& finished, uint8_t* output,
                                         int room) noexcept
{
    // Groups of up to 254 non-zero bytes, each led by its code (group length + 1). A
    // zero ends its group and is not written; a full group of 254 opens a new one even
    // at the end of the input, so a value always ends with a group whose code is below
    // 255. A group's code is known only once its end is found, so output stops at a
    // group's edge: what later calls add continues the same bytes.
    int position = 0;
    while (! finished && room - position >= maximumGroupLength)
    {
        const int codePosition = position++;
        bool zero = false;
        const int run = stuffGroup (input + read, juce::jmin (254, length - read), output + position, zero);
        position += run;
        read += run;
        output[codePosition] = (uint8_t) ((run + 1) ^ stuffing);
        if (zero)
            ++read;
        else if (run < 254)
            finished = true;
    }
    return position;
}

int VMarwenBinaryMessage::vencodeInto (const uint8_t* input, int length, uint8_t* output) noexcept
{
    int read = 0;
    bool finished = false;
    return vencodeGroups (input, length, read, finished, output, std::numeric_limits<int>::max());
}

int VMarwenBinaryMessage::vgetEncodedLength (const uint8_t* input, int length) noexcept
{
    // One code byte a group beside its data: the groups end at each zero and after
    // each run of 254, as the encoder ends them.
    int encoded = 0;
    int read = 0;
    for (;;)
    {
        const int limit = juce::jmin (254, length - read);
        const auto* zero = static_cast<const uint8_t*> (std::memchr (input + read, 0, (size_t) limit));
        const int run = zero != nullptr ? (int) (zero - (input + read)) : limit;
        encoded += run + 1;
        read += run + (zero != nullptr ? 1 : 0);
        if (zero == nullptr && run < 254)
            return encoded;
    }
}

int VMarwenBinaryMessage::vencodeBuffer (const uint8_t* input, int length, juce::MemoryBlock& output)
{
    output.setSize ((size_t) vgetMaximumEncodedLength (length));
    const int position = vencodeInto (input, length, static_cast<uint8_t*> (output.getData()));
    output.setSize ((size_t) position);
    return position;
}

bool VMarwenBinaryMessage::vdecodeBuffer (const uint8_t* input, int length, juce::MemoryBlock& output)
{
    output.setSize ((size_t) length + 1);
    auto* out = static_cast<uint8_t*> (output.getData());
    int count = 0;
    int position = 0;
    while (position < length)
    {
        const int code = input[position] ^ stuffing;
        if (code == 0 || position + code > length)
        {
            VUtility::VlogMessage (1, "VMarwenBinaryMessage::vdecodeBuffer: Got unexpected encoded message! message chopped");
            output.setSize (0);
            return false;
        }
        copyMasked (out + count, input + position + 1, (size_t) (code - 1));
        count += code - 1;
        position += code;
        if (code < 255)
            out[count++] = 0;
    }
    output.setSize ((size_t) (count >= 2 ? count - 1 : count));
    return true;
}

bool VMarwenBinaryMessage::vreadData (const uint8_t*& value, int& length)
{
    value = nullptr;
    length = 0;
    if (receivedSize <= 0 || received[receivedSize - 1] != endByte)
    {
        VUtility::VlogMessage (1, "VMarwenBinaryMessage::vreadData: Cannot find message Stop byte! Abort read");
        return false;
    }

    const int last = receivedSize - 1;
    if (readPosition >= last)
        return true;

    const int start = readPosition;
    readPosition = last;
    if (! vdecodeBuffer (received + start, last - start, rawValue))
        return false;

    value = rawValue.isEmpty() ? nullptr : static_cast<const uint8_t*> (rawValue.getData());
    length = (int) rawValue.getSize();
    return true;
}

bool VMarwenBinaryMessage::vwriteRawData (const void* bytes, int length)
{
    if (bytes != nullptr && length > 0)
    {
        // Encoded straight into the message; a value that lies in the message's own
        // buffer is copied out first, since making room may move that buffer.
        const auto* in = static_cast<const uint8_t*> (bytes);
        const auto first = reinterpret_cast<std::uintptr_t> (in);
        const auto own = reinterpret_cast<std::uintptr_t> (vgetBufferStart());
        if (first + (std::uintptr_t) length > own && first < own + (std::uintptr_t) vgetBufferCapacity())
        {
            rawValue.replaceAll (bytes, (size_t) length);
            in = static_cast<const uint8_t*> (rawValue.getData());
        }
        const int encodedLength = vencodeInto (in, length, vreserveTail (vgetMaximumEncodedLength (length)));
        vcommitTail (encodedLength);
    }
    vappendByte (endByte);
    return true;
}

bool VMarwenBinaryMessage::vwriteData (const juce::String&)
{
    VUtility::VlogMessage (1, "VMarwenBinaryMessage::vwriteData: Binary message does not support string data");
    return false;
}
