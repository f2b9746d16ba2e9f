#include "devices/VMarwenBinaryMessage.h"

#include "core/VLog.h"

#include <cstdint>
#include <cstring>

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
} // namespace

int VMarwenBinaryMessage::vencodeInto (const uint8_t* input, int length, uint8_t* output) noexcept
{
    // Groups of up to 254 non-zero bytes, each led by its code (group length + 1). A
    // zero ends its group and is not written; a full group of 254 opens a new one even
    // at the end of the input, so a value always ends with a group whose code is below
    // 255. Each byte is read once: the zero test and the masked copy go together, 16
    // bytes a step where the processor has the vector unit.
    int position = 0;
    int read = 0;
    for (;;)
    {
        const int codePosition = position++;
        const int limit = juce::jmin (254, length - read);
        const uint8_t* in = input + read;
        uint8_t* out = output + position;
        int run = 0;
        bool zero = false;
#if defined(__SSE2__)
        const __m128i zeros = _mm_setzero_si128();
        const __m128i mask = _mm_set1_epi8 ((char) stuffing);
        for (; run + 16 <= limit; run += 16)
        {
            const __m128i bytes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in + run));
            const int zeroBits = _mm_movemask_epi8 (_mm_cmpeq_epi8 (bytes, zeros));
            if (zeroBits != 0)
            {
                const int before = __builtin_ctz ((unsigned) zeroBits);
                copyMasked (out + run, in + run, (size_t) before);
                run += before;
                zero = true;
                break;
            }
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + run), _mm_xor_si128 (bytes, mask));
        }
#endif
        for (; ! zero && run < limit; ++run)
        {
            if (in[run] == 0)
            {
                zero = true;
                break;
            }
            out[run] = (uint8_t) (in[run] ^ stuffing);
        }
        position += run;
        read += run;
        if (zero)
        {
            output[codePosition] = (uint8_t) ((run + 1) ^ stuffing);
            ++read;
            continue;
        }
        if (run == 254)
        {
            output[codePosition] = (uint8_t) (255 ^ stuffing);
            continue;
        }
        output[codePosition] = (uint8_t) ((run + 1) ^ stuffing);
        return position;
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
