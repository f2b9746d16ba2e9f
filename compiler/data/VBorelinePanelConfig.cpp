/*
 * Holds a panel's generated description in a heap buffer, with an optional second one, and writes
 * the first to a cache file. The buffer is allocated, filled by the caller and then hashed, in
 * that order, because the hash covers whatever the buffer holds at that moment. Both buffers go
 * through one allocation helper, which keeps pointer and size in step.
 */
#include "compiler/data/VBorelinePanelConfig.h"

#include "core/VChecksum.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VXmlEnvelope.h"

juce::String VBorelinePanelConfig::VgenerateHash()
{
    hashText = VUtility::VgetMD5HexString (data.get(), (size_t)dataSize);
    return hashText;
}

// The new block is obtained first and then swapped in, and the old one is freed when fresh goes
// out of scope. Pointers from an earlier call are therefore invalid afterwards. If memory runs
// out, the empty block is swapped in, so the old contents are gone as well.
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

juce::File VBorelinePanelConfig::VgetCacheFile() const
{
    return VSystemSettings::get().VgetApplicationDataFolder().getChildFile (juce::String (deviceID) + "_Panel.xml");
}

bool VBorelinePanelConfig::VwriteToCacheFile() const
{
    if (deviceID == 0)
    {
        VUtility::VlogMessage (1, "VBorelinePanelConfig->VwriteToCacheFile: Cannot read, device ID 0");
        return false;
    }
    const auto file = VgetCacheFile();
    // Written beside the old file and renamed over it: a failed write keeps the old
    // cache and is reported, never answered as success. The panel description holds
    // the pages' passwords: the file is the owner's alone.
    if (file.isDirectory() || ! file.getParentDirectory().createDirectory()
        || ! VUtility::VwriteDataToFile (file, data.get(), data != nullptr ? (size_t) dataSize : 0,
                                         VUtility::VFileAccess::ownerOnly))
    {
        VUtility::VlogMessageString (1, "VBorelinePanelConfig->VwriteToCacheFile: error removing old netlist File:"
                                            + file.getFileName());
        return false;
    }
    return true;
}
