#pragma once

#include "compiler/data/VDSPPeloraPreset.h"

/**
    Second product line's presets: 70 fixed blocks of 0x5200 bytes, a header
    (presence marker, name, hash, enabled flag), 4096 value flags and 4096 signed
    32-bit values indexed like the netlist's parameter entries. The cache file is
    the 70 blocks in order, an absent preset as 0x5200 bytes of 0xFF.
*/
class VDSPBorelinePreset : public VDSPPeloraPreset
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VDSPBorelinePreset>;
    static constexpr uint32_t blockSize = 0x5200;
    static constexpr int presetsInUse = 70;
    static constexpr uint32_t maxValues = 4094;
    static constexpr uint32_t flagsOffset = 512;
    static constexpr uint32_t valuesOffset = 4608;

    VDSPBorelinePreset();

    void VinitializePresets (uint64_t deviceID) override;
    bool VenablePreset (int presetID, const juce::String& name, bool enabled) override;
    bool VhasPreset (int presetID) const override;
    juce::String VgenerateHash (int presetID) override;
    juce::String VgetPresetName (int presetID) const override;
    bool VloadFromStream (juce::InputStream& in) override;
    bool VwriteToCacheFile() override;
    /** Stores the next value (flag 0x00); false without a block or after 4094 values. */
    bool VwriteNextPresetValue (int presetID, int32_t value) override;
    using VDSPPeloraPreset::VwriteNextPresetValue;
    /** Skips the next value index, leaving its flag 0xFF. */
    bool VwriteNextDisabledPresetValue (int presetID) override;
    uint32_t VgetFilledPresetSize (int presetID) const override;

    /** Value i when the preset is present and the value was written. */
    bool VgetPresetDataValue (int presetID, int index, int32_t& value) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPBorelinePreset)
};
