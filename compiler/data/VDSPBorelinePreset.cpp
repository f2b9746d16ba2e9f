/*
 * Keeps presets as fixed-size binary blocks in which a value's position alone tells which netlist
 * parameter entry it belongs to. VenablePreset opens a block and restarts the slot's value count,
 * then the two write calls move that count on by one index per entry, storing or skipping.
 * VgenerateHash belongs after the last write, since it digests the whole block. The cache file is
 * the blocks laid end to end, so loading needs no index.
 */
#include "compiler/data/VDSPBorelinePreset.h"

#include "core/VChecksum.h"
#include "core/VLog.h"
#include "core/VTextUtil.h"

#include <cstring>

VDSPBorelinePreset::VDSPBorelinePreset()
    : VDSPPeloraPreset ("VDSPBorelinePreset", maxPresets, blockSize)
{
}

void VDSPBorelinePreset::VinitializePresets (uint64_t id)
{
    vresetSlots (presetsInUse, blockSize, id);
}

bool VDSPBorelinePreset::VenablePreset (int presetID, const juce::String& name, bool enabled)
{
    if (! vcheckID (presetID, "VDSPPeloraPreset", "VenablePreset"))
        return false;
    uint8_t* block = vensureBlock (presetID);
    slots[presetID].hash = {};
    slots[presetID].size = 0;
    // Byte 0 is the presence marker: VhasPreset and VloadFromStream accept a block only when it is
    // 0x00.
    block[0] = 0x00;
    vputText (block + 1, name, 32);
    block[65] = enabled ? 0xFF : 0x00;
    return true;
}

bool VDSPBorelinePreset::VhasPreset (int presetID) const
{
    return VDSPPeloraPreset::VhasPreset (presetID) && slots[presetID].block[0] == 0x00;
}

juce::String VDSPBorelinePreset::VgenerateHash (int presetID)
{
    if (! vcheckID (presetID, "VDSPBorelinePreset", "VgenerateHash"))
        return {};
    auto& slot = slots[presetID];
    if (slot.block == nullptr)
    {
        slot.hash = {};
        return {};
    }
    // The hash field lies inside the hashed block, so it is set to 0xFF first; otherwise the
    // digest would depend on the previous hash and repeated calls would disagree.
    std::memset (slot.block.get() + 33, 0xFF, 32);
    slot.hash = VUtility::VgetMD5HexString (slot.block.get(), blockSize);
    vputText (slot.block.get() + 33, slot.hash, 32);
    return slot.hash;
}

juce::String VDSPBorelinePreset::VgetPresetName (int presetID) const
{
    if (! vcheckID (presetID, "VDSPBorelinePreset", "VgetPresetName"))
        return {};
    const auto& slot = slots[presetID];
    if (slot.block == nullptr || slot.block[0] == 0xFF)
        return {};
    return VUtility::VgetStringFromBuffer (32, slot.block.get() + 1);
}

uint32_t VDSPBorelinePreset::VgetFilledPresetSize (int) const
{
    return blockSize;
}

bool VDSPBorelinePreset::VwriteNextPresetValue (int presetID, int32_t value)
{
    if (! visValid (presetID) || slots[presetID].block == nullptr)
        return false;
    auto& slot = slots[presetID];
    // Here slot.size counts value indexes, not bytes, and skipped entries count too.
    if (slot.size >= maxValues)
        return false;
    uint8_t* block = slot.block.get();
    block[flagsOffset + slot.size] = 0x00;
    // Values are stored high byte first. Index 3 has its flag at byte 515 and its value at bytes
    // 4620 to 4623; -2 is stored there as FF FF FF FE.
    for (int i = 0; i < 4; ++i)
        block[valuesOffset + 4 * slot.size + (uint32_t) i] = (uint8_t) ((uint32_t) value >> (24 - 8 * i));
    ++slot.size;
    return true;
}

bool VDSPBorelinePreset::VwriteNextDisabledPresetValue (int presetID)
{
    if (! visValid (presetID) || slots[presetID].block == nullptr || slots[presetID].size >= maxValues)
        return false;
    // Only the index moves on, which keeps later values lined up with their parameter entries.
    ++slots[presetID].size;
    return true;
}

bool VDSPBorelinePreset::VgetPresetDataValue (int presetID, int index, int32_t& value) const
{
    if (! vcheckID (presetID, "VDSPBorelinePreset", "VgetPresetDataValue"))
        return false;
    if (index < 0 || index >= (int) maxValues)
    {
        VUtility::VlogMessageString (1, "VDSPBorelinePreset->VgetPresetDataValue: Invalid data index:" + juce::String (index));
        return false;
    }
    if (! VhasPreset (presetID))
        return false;
    const uint8_t* block = slots[presetID].block.get();
    // A skipped or unwritten index is reported as false with the output left untouched, so a
    // stored 0 stays distinct from no value.
    if (block[flagsOffset + (uint32_t) index] != 0x00)
        return false;
    const uint8_t* v = block + valuesOffset + 4 * (uint32_t) index;
    value = (int32_t) (((uint32_t) v[0] << 24) | ((uint32_t) v[1] << 16) | ((uint32_t) v[2] << 8) | v[3]);
    return true;
}

bool VDSPBorelinePreset::VwriteToCacheFile()
{
    return vwriteCache ([this] (juce::OutputStream& out)
    {
        juce::HeapBlock<uint8_t> empty (blockSize);
        std::memset (empty.get(), 0xFF, blockSize);
        for (int i = 0; i < presetCount; ++i)
        {
            // An absent preset still takes a full block, so preset i starts at i * blockSize; its
            // 0xFF first byte makes it read back as absent.
            const uint8_t* block = slots[i].block != nullptr ? slots[i].block.get() : empty.get();
            if (! out.write (block, blockSize))
                return false;
        }
        out.flush();
        return true;
    });
}

bool VDSPBorelinePreset::VloadFromStream (juce::InputStream& in)
{
    for (int i = 0; i < presetCount; ++i)
    {
        juce::HeapBlock<uint8_t> block (blockSize);
        const bool full = in.read (block.get(), (int) blockSize) == (int) blockSize;
        // The marker is looked at only after a full read. A short file therefore leaves its
        // remaining presets without a block, and the load still returns true.
        if (! full || block[0] != 0x00)
            block.free();
        vadoptBlock (i, block, blockSize);
    }
    return true;
}
