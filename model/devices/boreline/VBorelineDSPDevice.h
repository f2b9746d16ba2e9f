#pragma once

#include "compiler/data/VDSPBorelineNetlist.h"
#include "compiler/data/VDSPBorelinePreset.h"
#include "compiler/data/VDSPPelora3rdPartyControlConfig.h"
#include "compiler/data/VDSPPeloraSchematic.h"
#include "model/devices/boreline/VBorelineDevice.h"
#include "model/devices/frame/VCompiledDSPDesign.h"
#include "model/devices/frame/VDSPSchematicSet.h"

class VSecondLineDSPPhysicalFace;

class VSchematicContainer;

/**
    A DSP processor of the second product line (`BORELINE_DEVICE`): a card-based
    device holding exactly one DSP schematic as its child, compiled for one DSP core
    with 70 presets (0 to 69) taken from the project's preset list.

    Going online, `VcompileDeviceDesign` makes the four compiled objects (netlist,
    presets, the schematic text captured from the saved schematic file and the
    third-party control configuration) and compares them with what the bound unit
    reports; `VgenerateDeviceDesignFiles` hands them over with one remote command
    (14 with the per-device load option, else 13) and lets them go. The compiled
    objects exist only between the two (or until a compile fails).

    The routines `VgenericPushProjectToPhysicalDevice`, `VloadDesignToPhysicalDevice`
    and `VassignSchematicIOBuffers` take the device as an argument, so the second
    line's console device compiles and loads its DSP part with them too. Problems are
    lines of the caller's message; the attention flag is 1 for a device skipped
    because it is not mapped and 2 for one that failed.

    The bound unit is reached through `VSecondLineDSPPhysicalFace`: a device bound to
    a unit of another kind (a first-line processor, say) counts as not mapped.
    The schematic work file carries no secret but is removed after the capture.
    Message thread only.
*/
class VBorelineDSPDevice : public VBorelineDevice,
                           public VSchematicSetDSPFace,
                           public VCompiledDSPDesignHolder<VDSPBorelineNetlist, VDSPBorelinePreset,
                                                           VDSPBoreline3rdPartyControlConfig>
{
public:
    /** The presets a second-line processor holds: 0 to 69. */
    static constexpr int numPresets = 70;

    explicit VBorelineDSPDevice (VPhysicalDeviceFace* physicalDevice = nullptr);
    ~VBorelineDSPDevice() override;

    uint32_t VgetCapabilities() const noexcept override { return VDeviceCapability::lineProtocol | VDeviceCapability::secondLineDSP | VDeviceCapability::danteInterface; }

    //==============================================================================
    // Component

    /** The base load (binding included); then the definition goes into the
        schematics and the third-party registry and count are rebuilt. */
    bool VloadXML (const juce::XmlElement& element) override;
    /** "\n<BORELINE_DEVICE", the device's content, the end tag; false at the first
        failed write. */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;

    //==============================================================================
    // Base device

    bool VcreateObjectEditor (VBaseObject* editorParent, int& editorKind, juce::Array<VBaseObject*>& editors) override;
    VBaseObject* VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child) override;
    /** The schematic from the definition's `CHILD` resource with the definition's
        values; logged, and no child, when it cannot be made. */
    bool VcreateDefaultChild() override;
    bool VisDSPDevice() override                                { return true; }
    bool VcompileDeviceDesign (VDeviceMaps& maps, bool& ready, juce::String& mappedDevice, bool& online,
                               int32_t& stateCode, juce::String& message, int32_t& attention) override;
    bool VassignIOBuffers (int32_t& attention, juce::String& message) override;
    bool VgenerateDeviceDesignFiles (juce::Array<VPhysicalDeviceFace*>& loadingDevices, bool loadOption,
                                     bool skipDante, juce::String& message) override;
    /** With an online second-line DSP unit bound: every schematic rebuilds its
        current-value lists for the mapped device ID, false at the first failure. */
    bool VregenerateCurrentValueLists (int32_t& attention, juce::String& message) override;

    //==============================================================================
    // DSP device

    bool VexportSchematic (const juce::File& file) override;
    /** Replaces the schematic by the file's design when it loads and its DSP type is
        the definition's; the message becomes 140, 260 or 261 otherwise and the
        device keeps its schematic. */
    bool VimportSchematic (const juce::File& file, juce::String& message) override;
    // The other operations are the schematic set's.
    using VSchematicSetDSPFace::VisThirdPartyControlNameFree;
    using VSchematicSetDSPFace::VgetThirdPartyControlIDCounter;
    using VSchematicSetDSPFace::VaddThirdPartyControlConfig;
    using VSchematicSetDSPFace::VremoveThirdPartyControlConfig;

    // The component's third-party requests (with the device's object ID) stay those of
    // the card-based base: they go up to the project, which calls the operations above.
    using VMarwenBaseDevice::VisThirdPartyControlNameFree;
    using VMarwenBaseDevice::VgetThirdPartyControlIDCounter;
    using VMarwenBaseDevice::VaddThirdPartyControlConfig;
    using VMarwenBaseDevice::VremoveThirdPartyControlConfig;

    //==============================================================================
    // Schematic and definition

    /** The bound second-line DSP unit recalls the preset (false when it has no
        second-line DSP proxy or refuses; true without such a unit). */
    static bool VrecallOnSecondLineUnit (VPhysicalDeviceFace* unit, int32_t presetIndex);
    /** Panel name, IO module sizes, DSP type and cores, the IO ranges of DSP type 0
        and the processor's budgets into every schematic child. */
    void VapplyDefinitionToSchematics();

    //==============================================================================
    // Shared routines (the console device compiles and loads its DSP part with them)

    /** The state code of a compiled design against the unit's: 2 when the netlist,
        the schematic or any preset differs (a design whose presets alone changed must
        still be loaded), else 1. */
    static int32_t VcompareCompiledDesignWithUnit (VDSPBorelineNetlist& netlist, VDSPPeloraSchematic& schematic,
                                                   VDSPBorelinePreset& presets, VSecondLineDSPPhysicalFace& unit);
    /** Validates and compiles the device's first schematic into the compiled objects
        and captures the schematic text through the work file
        "<unit's device ID>temp_Schematic.xml" in the data folder (removed again); the
        text and its MD5 go into `schematic`. */
    static bool VgenericPushProjectToPhysicalDevice (VBaseDevice& device, const juce::String& deviceName,
                                                     VPhysicalDeviceFace* physical, VDSPBorelineNetlist* netlist,
                                                     VDSPBorelinePreset* presets, VDSPPeloraSchematic* schematic,
                                                     VDSPBoreline3rdPartyControlConfig* thirdParty, int32_t& attention,
                                                     juce::String& message);
    /** Hands the four compiled objects to the unit (command 14 with `loadOption`,
        else 13) and lists the unit as loading. */
    static bool VloadDesignToPhysicalDevice (const juce::String& deviceName, const VBaseContainer& device,
                                             VPhysicalDeviceFace* physical, VDSPBorelineNetlist* netlist,
                                             VDSPBorelinePreset* presets, VDSPPeloraSchematic* schematic,
                                             VDSPBoreline3rdPartyControlConfig* thirdParty,
                                             juce::Array<VPhysicalDeviceFace*>& loadingDevices, bool loadOption,
                                             juce::String& message);
    /** Every schematic child runs the compiler's resource check with the device;
        false at the first failure. */
    static bool VassignSchematicIOBuffers (VBaseDevice& device, int32_t& attention, juce::String& message);
    /** Message 12, the name, message 15 and a line feed. */
    static void VappendNotMappedLine (juce::String& message, const juce::String& deviceName);

    //==============================================================================
    // Compiled design (between compile and load)

    // The compiled objects and their release are the holder's.

protected:
    /** The device's points share their labels with the schematic's IO-module points. */
    VSchematicPointLabelSetter vgetSchematicLabelSetter() const override;
    VSchematicContainer* vgetLabelSchematic() const override { return VgetSchematic(); }

private:
    bool vrecallPresetOnUnit (VPhysicalDeviceFace* unit, int32_t presetIndex) override
    {
        return VrecallOnSecondLineUnit (unit, presetIndex);
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineDSPDevice)
};
