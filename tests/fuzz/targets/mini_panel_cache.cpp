// A mini-panel cache file ("<device ID>_MiniPanel.dat") read into a mini-panel
// configuration, hashed and written back: a file longer than the data area is
// refused with the data size 0, any other is taken whole.
#include "fuzz/VFuzzTarget.h"
#include "core/VXmlEnvelope.h"

#include "compiler/data/VBorelineMiniPanelConfig.h"

#include <cstring>

VFUZZ_TARGET (mini_panel_cache) (const uint8_t* data, size_t size)
{
    VBorelineMiniPanelConfig::Ptr config (new VBorelineMiniPanelConfig());
    config->VsetDeviceID (0x12345678u);
    const auto file = config->VgetCacheFile();
    file.getParentDirectory().createDirectory();
    if (! VUtility::VwriteDataToFile (file, data, size, VUtility::VFileAccess::ownerOnly) && size > 0)
        return 0;
    if (size == 0)
        file.create();

    const bool loaded = config->VloadFromCacheFile();
    VFUZZ_CHECK (loaded == (size <= (size_t) VBorelineMiniPanelConfig::dataAreaSize));
    if (! loaded)
    {
        VFUZZ_CHECK (config->VgetDataSize() == 0);
        return 0;
    }
    VFUZZ_CHECK (config->VgetDataSize() == (int32_t) size);
    VFUZZ_CHECK (size == 0 || std::memcmp (config->VgetDataArea(), data, size) == 0);
    int32_t rounded = 0;
    config->VgetData (rounded);
    VFUZZ_CHECK (rounded >= (int32_t) size && rounded <= VBorelineMiniPanelConfig::dataAreaSize && rounded % 1024 == 0);
    config->VgenerateHash();
    VFUZZ_CHECK (config->VwriteToCacheFile());
    VFUZZ_CHECK (file.getSize() == rounded);
    return 0;
}
