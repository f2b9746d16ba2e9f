#pragma once

#include "compiler/data/VDSPPeloraSchematic.h"
#include "model/devices/frame/VDesignCompileProject.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/**
    The four compiled objects of a DSP device's design between its compile and its
    load: netlist, presets, schematic text and third-party control configuration,
    of the line's own netlist, preset and configuration classes.

    They are reference counted: a compile replaces them, a load lets them go, and a
    remote command still running keeps its own references. Message thread only.
*/
template <class Netlist, class Presets, class ThirdParty>
struct VCompiledDSPDesign
{
    juce::ReferenceCountedObjectPtr<Netlist> netlist;
    juce::ReferenceCountedObjectPtr<Presets> presets;
    juce::ReferenceCountedObjectPtr<VDSPPeloraSchematic> schematic;
    juce::ReferenceCountedObjectPtr<ThirdParty> thirdParty;

    /** Fresh objects for the device ID: the netlist header for the core count, the
        presets, the schematic's info with the project ID and power-on preset, and the
        configuration's device ID. */
    void Vstart (uint64_t deviceID, uint32_t coreCount, const juce::String& projectID, uint16_t powerOnPreset)
    {
        netlist = new Netlist();
        netlist->VinitializeNetlistHeader (deviceID, coreCount);
        presets = new Presets();
        presets->VinitializePresets (deviceID);
        schematic = new VDSPPeloraSchematic();
        schematic->VsetSchematicInfo (deviceID, projectID, powerOnPreset);
        thirdParty = new ThirdParty();
        thirdParty->VsetDeviceID ((uint32_t) (deviceID >> 32), (uint32_t) deviceID);
    }

    /** Enables the project's presets 0 to count - 1 that it lists; with `clearOthers`
        the others are cleared. */
    void VtakeProjectPresets (const VDesignCompileProject& project, int count, bool clearOthers)
    {
        for (int number = 0; number < count; ++number)
        {
            juce::String presetName;
            bool noMute = false;
            if (project.VgetCompilePreset (number, presetName, noMute))
                presets->VenablePreset (number, presetName, noMute);
            else if (clearOthers)
                presets->VclearPreset (number);
        }
    }

    void Vrelease()
    {
        netlist = nullptr;
        presets = nullptr;
        schematic = nullptr;
        thirdParty = nullptr;
    }

    bool VisComplete() const
    {
        return netlist != nullptr && presets != nullptr && schematic != nullptr && thirdParty != nullptr;
    }
};

/**
    What a DSP device shows of its compiled design: the four objects (null outside a
    compile and its load), whether all four are there, and their release.
*/
template <class Netlist, class Presets, class ThirdParty>
class VCompiledDSPDesignHolder
{
public:
    void VreleaseCompiledDesign()                                { compiled.Vrelease(); }
    bool VhasCompiledDesign() const                              { return compiled.VisComplete(); }
    Netlist* VgetCompiledNetlist() const noexcept                { return compiled.netlist.get(); }
    Presets* VgetCompiledPresets() const noexcept                { return compiled.presets.get(); }
    VDSPPeloraSchematic* VgetCompiledSchematic() const noexcept  { return compiled.schematic.get(); }
    ThirdParty* VgetCompiledThirdParty() const noexcept          { return compiled.thirdParty.get(); }

protected:
    VCompiledDSPDesign<Netlist, Presets, ThirdParty> compiled;
};
