#pragma once

#include <juce_core/juce_core.h>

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
}
