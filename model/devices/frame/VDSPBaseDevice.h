#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

class VDSP3rdPartyControlConfigEntry;
class VDSPValue;
class VUnique32BitID;

/**
    The face of the devices that hold DSP schematics. A DSP device class derives
    from its component class and `VBaseDevice` and adds this interface; its
    `VisDSPDevice` answers true, and callers that hold a `VBaseDevice` cast to this
    face to reach these operations.

    It has no data and no behaviour of its own. Each DSP device class implements the
    operations, as a rule by walking its schematic children in child order ("every
    schematic") or by asking the first child when it is a schematic ("the
    schematic"). The implementing class owns a name registry of the third-party
    control configurations of all its schematics (compared without regard to case)
    and the counter they take their IDs from, and rebuilds the registry after loading
    or changing its schematics. Preset indexes run from 0 to 199.

    Callers: design export and import, the project's preset container, and the
    third-party control requests that a module passes up its parent chain.
    Message thread only.
*/
class VDSPBaseDevice
{
public:
    /** Object types of the DSP schematic the devices hold and of its editor. */
    static constexpr int32_t schematicTypeID = 130005;
    static constexpr int32_t schematicEditorTypeID = 220001;

    virtual ~VDSPBaseDevice() = default;

    //==============================================================================
    // Design files

    /** Writes the schematic to the file; false without a schematic or when writing fails. */
    virtual bool VexportSchematic (const juce::File& file) = 0;
    /** Makes the file's schematic the device's; on failure the message says why. */
    virtual bool VimportSchematic (const juce::File& file, juce::String& message) = 0;

    //==============================================================================
    // Modules of the schematic

    /** The name of the schematic's child with that object ID; empty without one. */
    virtual juce::String VgetModuleName (uint16_t moduleObjectID) = 0;
    /** The module's parameter name; empty when the module or schematic is missing. */
    virtual juce::String VgetModuleParameterName (uint16_t moduleObjectID, int32_t parameterID) = 0;
    /** The module's parameter range; the outputs stay untouched when the module is missing. */
    virtual void VobtainModuleParameterRange (uint16_t moduleObjectID, int32_t parameterID, double& scaledMaximum,
                                              double& scaledMinimum, int32_t& maximum, int32_t& minimum,
                                              juce::String& unit) = 0;

    //==============================================================================
    // Presets

    /** Online: recalls the preset on the bound physical DSP device (true without
        one); offline: every schematic applies it, then true. */
    virtual bool VapplyPreset (bool online, int32_t presetIndex) = 0;
    /** True when some schematic holds the preset. */
    virtual bool VhasPreset (int32_t presetIndex) = 0;
    /** True when some schematic has a third-party control configuration. */
    virtual bool VhasModule3rdPartyConfig() = 0;
    /** Every schematic stores its current values as the preset; false at the first
        failure, true without schematics. */
    virtual bool VsetCurrentValueToPreset (int32_t presetIndex) = 0;
    virtual bool VcopyPreset (int32_t sourceIndex, int32_t targetIndex) = 0;
    virtual bool VremovePreset (int32_t presetIndex) = 0;

    //==============================================================================
    // Third-party control configurations

    /** True when the registry does not hold the name (compared without regard to case). */
    virtual bool VisThirdPartyControlNameFree (const juce::String& name) = 0;
    /** Every schematic adds its number of configurations to the running count. */
    virtual void VcountThirdPartyControlIDs (int32_t& count) = 0;
    /** Empties the registry; every schematic then registers its configurations' names. */
    virtual void VrebuildThirdPartyControlNames() = 0;
    /** Every schematic appends its configurations, each numbered with the raised
        counter (which runs on over the devices of one collection) and tagged with the
        device's object ID and the device. The list does not own them. */
    virtual void VcollectModule3rdPartyConfigs (juce::Array<VDSP3rdPartyControlConfigEntry*>& rows, int32_t& counter) = 0;
    /** Every schematic appends the stored values of the preset, tagged with the
        device. The list does not own them. */
    virtual void VcollectPresetValues (juce::Array<VDSPValue*>& values, int32_t presetIndex) = 0;
    /** The counter the configurations take their IDs from. */
    virtual VUnique32BitID* VgetThirdPartyControlIDCounter() = 0;
    /** Every schematic adds the configuration to the module with that object ID,
        registering its name and taking an ID; false at the first failure. */
    virtual bool VaddThirdPartyControlConfig (uint16_t moduleObjectID, int64_t key,
                                              VDSP3rdPartyControlConfigEntry* configuration) = 0;
    /** Every schematic removes the module's configuration with that key (-1: all of
        them, their names leaving the registry); false at the first failure. */
    virtual bool VremoveThirdPartyControlConfig (uint16_t moduleObjectID, int64_t key) = 0;
};
