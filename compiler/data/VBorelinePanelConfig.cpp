#include "compiler/data/VBorelinePanelConfig.h"

#include "core/VChecksum.h"
#include "core/VLog.h"

juce::String VBorelinePanelConfig::VgenerateHash()
{
    hashText = VUtility::VgetMD5HexString (data.get(), (size_t)dataSize);
    return hashText;
}

uint8_t* VBorelinePanelConfig::allocate (juce::HeapBlock<uint8_t>& block, int32_t& size, int32_t n)
{
    juce::HeapBlock<uint8_t> fresh;
    if (n > 0)
    {
        fresh.malloc ((size_t)n);
        if (fresh == nullptr)
        {
            VUtility::VlogMessageString (1, "VBorelinePanelConfig::VallocateData: Out of memory for " + juce::String (n) + " bytes");
            n = 0;
        }
    }
    block.swapWith (fresh);
    size = block == nullptr ? 0 : n;
    return block.get();
}

uint8_t* VBorelinePanelConfig::VallocateData (int32_t n)
{
    return allocate (data, dataSize, n);
}

uint8_t* VBorelinePanelConfig::VallocateSecondaryData (int32_t n)
{
    return allocate (secondaryData, secondaryDataSize, n);
}

void VBorelinePanelConfig::VclearSecondaryData()
{
    secondaryData.free();
    secondaryDataSize = 0;
}
