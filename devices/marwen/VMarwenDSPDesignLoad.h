#pragma once

#include "devices/marwen/VMarwenDeviceProxy.h"

#include "compiler/data/VDSPMarwenNetlist.h"
#include "compiler/data/VDSPMarwenPreset.h"
#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"

/**
    The first line's side of the shared design load: netlist and schematic with the
    card configuration, the changed presets and the dropped ones deleted, the
    third-party block, the network tables, group IDs, scheduler, controller, generic
    protocol and Lua driver files, the project backup and touch-controller files,
    then the power-on preset and the proxy's closing steps. The wall-panel I/O proxy
    takes it with a reduced design (see its own adapter). One load, on the proxy's
    processor thread.
*/
class VMarwenDSPDeviceProxy::DesignLoad : public VDeviceDesignLoad
{
public:
    DesignLoad (VMarwenDSPDeviceProxy& proxy, const juce::String& origin, bool touchController,
                const juce::String& deviceName, const juce::String& backupMarker);

protected:
    bool vhasIdentity() override;
    bool vreadHeldDesign (HeldDesign& held) override;
    void vplan() override;
    int32_t vprogressSteps() const override;
    juce::String vsendNetlistSchematic() override;
    bool vsendPreset (int n, const uint8_t* data, uint32_t size) override;
    juce::String vsendRest() override;
    bool vreadBack() override;
    bool vverifyThirdParty() override;
    void vstoreIdentity() override;
    juce::String vfinish() override;

    VMarwenDSPDeviceProxy& dsp;
    VMarwenDeviceID* first = nullptr;
    const bool touchController;
    const juce::String deviceName, backupMarker;
    const uint8_t* thirdPartyData = nullptr;
    uint32_t thirdPartySize = 0;
    juce::Array<uint16_t> deleteList;
    /** The design's first-line netlist parts (card, network, attachment and driver
        data); null for a netlist of another kind. */
    VDSPMarwenNetlist* marwenNetlist = nullptr;
};
