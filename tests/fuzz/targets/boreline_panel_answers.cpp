// What a second-line mini panel reports in its online check: the first 4 bytes are the
// configuration size, the next 4 the schematic size (both big-endian, as the
// information records carry them), the rest the bytes the device sends, the
// configuration's first and then the schematic's (a read of more than the input
// holds fails, as a device that stops answering does). A size beyond the panel's area
// or one transfer must fail before anything is read; what is taken never exceeds the
// area and matches what was sent.
#include "fuzz/VFuzzTarget.h"

#include "compiler/data/VBorelineMiniPanelConfig.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "devices/boreline/VBorelineDSPDeviceProxy.h"
#include "devices/boreline/VBorelineMiniDeviceProxy.h"
#include "model/identity/VBorelineDeviceID.h"

#include <cstring>

namespace
{
uint32_t panelAnswerNumber (const uint8_t* data)
{
    return ((uint32_t) data[0] << 24) | ((uint32_t) data[1] << 16) | ((uint32_t) data[2] << 8) | (uint32_t) data[3];
}
} // namespace

VFUZZ_TARGET (boreline_panel_answers) (const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    const uint32_t configSize = panelAnswerNumber (data);
    const uint32_t schematicSize = panelAnswerNumber (data + 4);
    const uint8_t* sent = data + 8;
    size_t left = size - 8;

    auto* identity = new VBorelineDeviceID();
    identity->VsetID (0x0011223344A9ull);
    VBorelineMiniDeviceProxy proxy (identity);

    bool configRead = false, schematicRead = false;
    const auto reader = [&] (bool& called, uint8_t* buffer, uint32_t wanted)
    {
        called = true;
        if (wanted > left)
            return false;
        if (wanted > 0)
            std::memcpy (buffer, sent, wanted);
        sent += wanted;
        left -= wanted;
        return true;
    };
    const bool taken = proxy.vtakeDeviceMiniDesign (
        configSize, schematicSize, [&] (uint8_t* buffer, uint32_t wanted) { return reader (configRead, buffer, wanted); },
        [&] (uint8_t* buffer, uint32_t wanted) { return reader (schematicRead, buffer, wanted); });

    const bool configFits = configSize <= (uint32_t) VBorelineMiniPanelConfig::dataAreaSize;
    VFUZZ_CHECK (configRead == configFits);
    if (! configFits)
    {
        VFUZZ_CHECK (! taken);
        return 0;
    }
    const auto& config = proxy.VgetCachedConfig();
    VFUZZ_CHECK (config.VgetDataSize() <= VBorelineMiniPanelConfig::dataAreaSize);
    if (schematicRead)
        VFUZZ_CHECK (schematicSize <= VBorelineDSPDeviceProxy::maximumSchematicSize);
    if (taken)
    {
        VFUZZ_CHECK (config.VgetDataSize() == (int32_t) configSize);
        VFUZZ_CHECK (std::memcmp (config.VgetDataArea(), data + 8, configSize) == 0);
        VFUZZ_CHECK (config.VgetHash().length() == 32);
        VFUZZ_CHECK (proxy.VgetCachedSchematic().VgetDataSize() == schematicSize);
    }
    return 0;
}
