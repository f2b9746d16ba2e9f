#pragma once

#include <juce_core/juce_core.h>
#include <cstddef>
#include <cstdint>

/**
    The UTF-8 check that every byte sequence from outside (a file, a datagram, a TCP
    peer, an archive) passes before it becomes a `juce::String`.

    Well-formed means the shortest form of a code point from U+0000 to U+10FFFF: no
    overlong forms (C0 AF), no surrogates (ED A0 80), no code points above U+10FFFF,
    no stray continuation bytes and no sequence cut short by the end of the data.
    JUCE's string code trusts the lead byte of a sequence, so ill-formed bytes make it
    step past the end of its buffer, and a text built from an overlong form counts
    fewer bytes than it holds; nothing ill-formed may reach it. Pure functions, safe
    from any thread.
*/
namespace VUtility
{
    /** The offset of the first byte that does not belong to a well-formed sequence,
        or -1 when all `size` bytes are well-formed (an empty block is). */
    int64_t VfindInvalidUTF8 (const void* data, size_t size);

    /** True when all `size` bytes are well-formed UTF-8. */
    bool VisValidUTF8 (const void* data, size_t size);

    /** The bytes as a text when they are well-formed; false with an empty text when
        they are not. */
    bool VdecodeUTF8 (const void* data, size_t size, juce::String& text);

    /** The bytes as a text in which each ill-formed part (a stray byte, or the
        longest start of a sequence that cannot be completed) becomes U+FFFD; for texts
        shown or logged that must not be lost for one bad byte. */
    juce::String VstringFromUTF8 (const void* data, size_t size);
}
