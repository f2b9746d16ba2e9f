#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

namespace VUtility
{
    /** Makes `destination` an exact copy of `source`. JUCE's block assignment hands
        memcpy the null data of an empty block, which is undefined even for no bytes,
        so an empty source empties the destination instead. */
    inline void VcopyMemoryBlock (juce::MemoryBlock& destination, const juce::MemoryBlock& source)
    {
        if (&destination == &source)
            return;
        if (source.isEmpty())
            destination.reset();
        else
            destination = source;
    }

    /** True when both blocks hold the same bytes. JUCE's comparison hands memcmp the
        null data of empty blocks, which is undefined even for no bytes. */
    inline bool VsameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
    {
        return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
    }
}
