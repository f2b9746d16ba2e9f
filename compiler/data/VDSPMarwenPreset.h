#pragma once

#include "compiler/data/VDSPPeloraPreset.h"

class VDSPPeloraParameterID;

/**
    First product line's presets: 200 blocks of 0x100050 bytes, an 80-byte header
    (preset ID, value length L, enabled flag, name, hash) followed by L bytes of
    "path:value" segments as in the netlist's parameter text. The cache file is the
    sequence of used blocks, header and values each.
*/
class VDSPMarwenPreset : public VDSPPeloraPreset
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VDSPMarwenPreset>;
    static constexpr uint32_t headerSize = 80;
    static constexpr uint32_t maxValueSize = 0x100000;

    VDSPMarwenPreset();

    void VinitializePresets (uint64_t deviceID) override;
    bool VenablePreset (int presetID, const juce::String& name, bool enabled) override;
    bool VhasPreset (int presetID) const override;
    juce::String VgenerateHash (int presetID) override;
    juce::String VgetPresetName (int presetID) const override;
    bool VloadFromStream (juce::InputStream& in) override;
    bool VwriteToCacheFile() override;
    bool VwriteNextPresetValue (int presetID, const juce::String& target, int32_t value) override;
    using VDSPPeloraPreset::VwriteNextPresetValue;
    uint32_t VgetFilledPresetSize (int presetID) const override;

    /** Reads the next segment from `position` on into the identifier (which must have
        DSP type 1) and the value, moving the position past it. A segment whose target
        cannot be decoded is logged and passed over; false at the end of the values. */
    bool VobtainParamIDAndDateFromBuffer (int presetID, uint32_t& position, VDSPPeloraParameterID& parameterID, int32_t& value);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDSPMarwenPreset)
};
