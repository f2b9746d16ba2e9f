#pragma once

#include "model/ids/VUniqueAudioIOBufferID.h"
#include "model/ids/VUniqueLogicIOBufferID.h"

/**
    Makes an audio and a logic allocator current for the lifetime of one compile
    and empties both references when it ends, on success and failure alike.
*/
class VScopedIOBufferAllocators
{
public:
    VScopedIOBufferAllocators (VUniqueAudioIOBufferID& audio, VUniqueLogicIOBufferID& logic) noexcept
    {
        VUniqueAudioIOBufferID::VsetCurrentAllocator (&audio);
        VUniqueLogicIOBufferID::VsetCurrentAllocator (&logic);
    }

    ~VScopedIOBufferAllocators()
    {
        VUniqueAudioIOBufferID::VsetCurrentAllocator (nullptr);
        VUniqueLogicIOBufferID::VsetCurrentAllocator (nullptr);
    }

private:
    JUCE_DECLARE_NON_COPYABLE (VScopedIOBufferAllocators)
};
