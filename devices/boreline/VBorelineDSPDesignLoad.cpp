// The second-line DSP proxy's design load: netlist and schematic (unless the device
// holds them), the changed presets and the third-party configuration, verified by
// reading them back, then mask, name, initialise, run and the current values.
#include "devices/boreline/VBorelineDSPDeviceProxy.h"

#include "compiler/data/VDSPBorelineNetlist.h"
#include "compiler/data/VDSPBorelinePreset.h"
#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "core/VLog.h"
#include "devices/boreline/VBorelineService.h"
#include "devices/frame/VDeviceDesignSteps.h"
#include "model/identity/VBorelineDeviceID.h"

namespace
{
const juce::String designLoadOrigin ("VBorelineDSPDeviceProxy->vloadDeviceNetlistPresetSchematic: ");
} // namespace

/**
    The second line's side of the shared design load. The line holds its design lock
    over the whole load, sends nothing when nothing changed (the mask and the closing
    steps still go), and refuses a load it cannot start without touching the loading
    flag.
*/
class VBorelineDSPDeviceProxy::DesignLoad : public VDeviceDesignLoad
{
public:
    DesignLoad (VBorelineDSPDeviceProxy& proxyToLoad, const juce::String& name)
        : VDeviceDesignLoad (proxyToLoad, designLoadOrigin, proxyToLoad.VgetCachedNetlist(), proxyToLoad.VgetCachedThirdPartyConfig()),
          dsp (proxyToLoad),
          serviceHold (proxyToLoad.vborelineService()),
          service (*serviceHold),
          deviceName (name)
    {
        cachedSchematic = &dsp.VgetCachedSchematic();
        cachedPresets = &dsp.VgetCachedPresets();
        presetCount = numPresets;
        clearsLoadingOnRefusal = false;
        generatesMissingHashes = true;
        designLock = &dsp.designLock;
    }

private:
    bool vhasIdentity() override
    {
        target = dsp.vsecondLineTarget (nullptr);
        return target != nullptr;
    }

    bool vreadHeldDesign (HeldDesign& held) override
    {
        uint32_t deviceNetlistSize = 0, deviceSchematicSize = 0;
        if (! service.VsendNetlistInfoRequest (target.get(), deviceNetlistSize, held.netlistHash)
            || ! service.VsendSchematicInfoRequest (target.get(), deviceSchematicSize, held.schematicHash))
            return false;
        held.netlistSize = (int32_t) deviceNetlistSize;
        held.schematicSize = (int32_t) deviceSchematicSize;
        return true;
    }

    bool vpresetHeld (int n) const override { return n < design.presets->VgetPresetCount() && design.presets->VhasPreset (n); }

    // The configuration goes when it holds records.
    void vplan() override { loadThirdParty = design.thirdParty->VgetConfigCount() != 0; }
    bool vhasWork() const override { return loadNetlist || changedCount > 0 || loadThirdParty; }

    // Progress over every transfer and its read back.
    int32_t vprogressSteps() const override
    {
        return 2 * (2 * (loadNetlist ? 1 : 0) + changedCount + (loadThirdParty ? 1 : 0)) + 1;
    }

    // Netlist and schematic, their information records cleared first.
    juce::String vsendNetlistSchematic() override
    {
        if (! service.VloadNetlistInfoToDevice (target.get(), 0, {}) || ! service.VloadSchematicInfoToDevice (target.get(), 0, {})
            || ! service.VloadNetlistToDevice (target.get(), netlistData, netlistSize)
            || ! service.VloadSchematicToDevice (target.get(), design.schematic->VgetData(), schematicSize)
            || ! service.VloadNetlistInfoToDevice (target.get(), netlistInfoSize, newNetlistHash)
            || ! service.VloadSchematicInfoToDevice (target.get(), schematicSize, newSchematicHash))
            return "error updating device Netlist/Schematic!";
        return {};
    }

    bool vsendPreset (int n, const uint8_t* data, uint32_t size) override
    {
        return service.VloadPresetToDevice (target.get(), (uint16_t) n, data, size);
    }

    // The configuration, whole.
    juce::String vsendRest() override
    {
        uint32_t size = 0;
        const auto* data = design.thirdParty->VgetConfigBuffer (size);
        if (loadThirdParty && data != nullptr && size > 0 && ! service.Vload3rdPartyConfigToDevice (target.get(), data, size))
            return "error updating device 3rd Party Config!";
        return {};
    }

    uint32_t vreadBackCores() const override { return 1; }
    bool vreadBack() override { return dsp.vcheckDSPDeviceOnlineAction (loadNetlist, false, false); }

    bool vverifyThirdParty() override
    {
        if (! loadThirdParty)
            return true;
        uint32_t capacity = 0;
        cachedThirdParty.VgetConfigBuffer (capacity);
        juce::HeapBlock<uint8_t> block (capacity, true);
        return capacity != 0 && service.Vread3rdPartyConfigFromDevice (target.get(), block.get(), capacity)
               && cachedThirdParty.VloadFromMemoryBuffer (block.get(), capacity)
               && cachedThirdParty.VgenerateHash() == design.thirdParty->VgenerateHash();
    }

    void vstoreIdentity() override
    {
        const juce::ScopedLock sl (dsp.identityLock);
        if (auto* second = dsp.secondLineIdentity)
        {
            second->VsetNetlistHash (newNetlistHash);
            second->VsetNetlistSize (netlistInfoSize);
            second->VsetSchematicHash (newSchematicHash);
            second->VsetSchematicSize (cachedSchematic->VgetDataSize());
        }
    }

    // Mask, name, initialise, run, then the values the new design starts with.
    juce::String vfinish() override
    {
        uint8_t mask[numPresets];
        for (int n = 0; n < numPresets; ++n)
            mask[n] = vpresetHeld (n) ? 0x00 : 0xFF;
        if (! service.VloadPresetMaskToDevice (target.get(), mask))
            return "error loading preset mask";
        if (! service.VsendDeviceNameChangeRequest (target.get(), deviceName))
            return "error setting device name!";
        if (! service.VsendDeviceInitializeRequest (target.get()))
            return "error initializing device!";
        if (loadNetlist && ! service.VsendDeviceNetlistRunRequest (target.get()))
            return "error issuing netlist run command to device!";
        // A failed read has cleared the loading flag already.
        if (! dsp.vreadDeviceCurrentValue())
            return "error reading back current value from device!";
        dsp.vsetState (1);
        return {};
    }

    VBorelineDSPDeviceProxy& dsp;
    /** The service read as the load began: the load runs to its end on it. */
    const VHeldService<VBorelineService> serviceHold;
    VBorelineService& service;
    const juce::String deviceName;
    std::unique_ptr<VBorelineDeviceID> target;
    bool loadThirdParty = false;
};

bool VBorelineDSPDeviceProxy::vloadDeviceNetlistPresetSchematic (VDSPPeloraNetlist* netlist, VDSPPeloraPreset* presets,
                                                                  VDSPPeloraSchematic* schematic,
                                                                  VDSPPelora3rdPartyControlConfig* thirdParty,
                                                                  const juce::String& deviceName, bool force)
{
    DesignLoad load (*this, deviceName);
    return load.Vrun ({ netlist, presets, schematic, thirdParty }, force);
}
