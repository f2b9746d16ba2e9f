// A preset cache file ("<device ID>_Preset.dat") read into a preset store of either
// product line (the first input byte chooses, the rest is the file); every loaded
// preset is hashed, and a first-line preset's values are walked segment by segment.
#include "fuzz/VFuzzTarget.h"

#include "compiler/data/VDSPBorelinePreset.h"
#include "compiler/data/VDSPMarwenPreset.h"
#include "model/params/VDSPPeloraParameterID.h"

VFUZZ_TARGET (preset_cache) (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool second = (data[0] & 1) != 0;
    VDSPPeloraPreset::Ptr store (second ? (VDSPPeloraPreset*) new VDSPBorelinePreset() : new VDSPMarwenPreset());
    store->VinitializePresets (1234);
    juce::MemoryInputStream in (data + 1, size - 1, false);
    store->VloadFromStream (in);
    store->VgenerateAllHashes();

    if (auto* first = dynamic_cast<VDSPMarwenPreset*> (store.get()))
        for (int preset = 0; preset < first->VgetPresetCount(); ++preset)
        {
            if (! first->VhasPreset (preset))
                continue;
            first->VgetPresetName (preset);
            VDSPPeloraParameterID id;
            id.VsetDSPType (1);
            uint32_t position = 0;
            int32_t value = 0;
            for (int guard = 0; guard < 10000 && first->VobtainParamIDAndDateFromBuffer (preset, position, id, value); ++guard)
            {
            }
        }
    return 0;
}
