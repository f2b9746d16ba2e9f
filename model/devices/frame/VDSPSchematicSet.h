#pragma once

#include "model/devices/frame/VDSPBaseDevice.h"
#include "model/ids/VUnique32BitID.h"
#include "model/ids/VUniqueName.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

class VBaseContainer;
class VBaseDevice;
class VBaseObject;
class VNamedComponent;
class VPhysicalDeviceFace;
class VDSP3rdPartyControlConfigEntry;
class VDSPValue;
class VSchematicContainer;

/**
    The DSP device face's work over the schematic children of one device: the
    second line's DSP device and console device hand their `VDSPBaseDevice`
    operations to it. It walks the schematic children in child order ("every
    schematic") or asks the first child when it is a schematic ("the schematic"),
    and owns the device's third-party control name registry (compared without
    regard to case), the counter the configurations take their IDs from and the
    running count of configurations.

    It does not own the device or its children; the device owns it and outlives it.
    Message thread only.
*/
class VDSPSchematicSet
{
public:
    explicit VDSPSchematicSet (VBaseContainer& device) : owner (device) {}

    /** An imported design: a schematic of the type made under the parent (only when
        create is true) and loaded from the file. When its DSP type is the expected one
        it replaces every child of the holder and is returned; otherwise the holder
        keeps its children, the message becomes 140 (not made), 260 (unreadable) or
        261 (another DSP type), and the result is nullptr. */
    static VSchematicContainer* VimportAsOnlyChild (VBaseContainer& holder, VBaseObject* parent, int32_t schematicType,
                                                    bool create, int32_t expectedDSPType, const juce::File& file,
                                                    juce::String& message);
    ~VDSPSchematicSet();

    /** The first child when it is a schematic, else nullptr. */
    VSchematicContainer* VgetSchematic() const;
    /** Calls `call` for every schematic child in child order; false at the first
        call that answers false, true otherwise (also without schematics). */
    bool VforEverySchematic (const std::function<bool (VSchematicContainer&)>& call) const;

    //==============================================================================
    // Modules of the schematic (the first child only)

    juce::String VgetModuleName (uint16_t moduleObjectID) const;
    juce::String VgetModuleParameterName (uint16_t moduleObjectID, int32_t parameterID) const;
    /** The outputs stay untouched when the module or the schematic is missing. */
    void VobtainModuleParameterRange (uint16_t moduleObjectID, int32_t parameterID, double& scaledMaximum,
                                      double& scaledMinimum, int32_t& maximum, int32_t& minimum,
                                      juce::String& unit) const;

    //==============================================================================
    // Presets (every schematic)

    /** Every schematic applies the preset. */
    void VapplyPreset (int32_t presetIndex) const;
    bool VhasPreset (int32_t presetIndex) const;
    bool VsetCurrentValueToPreset (int32_t presetIndex) const;
    bool VcopyPreset (int32_t sourceIndex, int32_t targetIndex) const;
    bool VremovePreset (int32_t presetIndex) const;
    void VcollectPresetValues (juce::Array<VDSPValue*>& values, int32_t presetIndex, const juce::String& deviceName) const;

    //==============================================================================
    // Third-party control configurations

    bool VhasModule3rdPartyConfig() const;
    bool VisThirdPartyControlNameFree (const juce::String& name) const { return ! names.VhasName (name); }
    void VcountThirdPartyControlIDs (int32_t& count) const;
    /** Empties the registry; every schematic then registers its configurations' names. */
    void VrebuildThirdPartyControlNames();
    /** Counts the configurations afresh and rebuilds the registry (after a load or a
        new design). */
    void VrefreshThirdPartyControls();
    void VcollectModule3rdPartyConfigs (juce::Array<VDSP3rdPartyControlConfigEntry*>& rows, int32_t& counter,
                                        uint16_t deviceObjectID, const juce::String& deviceName) const;
    bool VaddThirdPartyControlConfig (uint16_t moduleObjectID, int64_t key, VDSP3rdPartyControlConfigEntry* configuration);
    bool VremoveThirdPartyControlConfig (uint16_t moduleObjectID, int64_t key);
    VUnique32BitID* VgetThirdPartyControlIDCounter() noexcept       { return &ids; }
    int32_t VgetThirdPartyControlCount() const noexcept             { return count; }
    /** Forgets the registry, the counter's handles and the count. */
    void Vclear();

private:
    VBaseContainer& owner;
    VUniqueName names;
    VUnique32BitID ids;
    int32_t count = 0;

    JUCE_DECLARE_NON_COPYABLE (VDSPSchematicSet)
};

/**
    The DSP device face answered from the device's schematic children: every
    operation but the design file export and import goes to one `VDSPSchematicSet`,
    so a DSP device class keeps only what it does differently.

    A device whose kind can change (a console that is a processor of one kind only)
    answers `vholdsSchematics` for its current kind; while it answers false the
    operations give the neutral answers: no names, no presets, nothing collected,
    copies, removals and preset recalls that succeed, additions and name checks that
    fail, and no counter. Collected rows are tagged with the component's object ID
    and name. Message thread only.
*/
class VSchematicSetDSPFace : public VDSPBaseDevice
{
public:
    juce::String VgetModuleName (uint16_t moduleObjectID) override;
    juce::String VgetModuleParameterName (uint16_t moduleObjectID, int32_t parameterID) override;
    void VobtainModuleParameterRange (uint16_t moduleObjectID, int32_t parameterID, double& scaledMaximum,
                                      double& scaledMinimum, int32_t& maximum, int32_t& minimum,
                                      juce::String& unit) override;
    /** Online: the bound unit recalls the preset (see `vrecallPresetOnUnit`);
        offline: every schematic applies it, then true. */
    bool VapplyPreset (bool online, int32_t presetIndex) override;
    bool VhasPreset (int32_t presetIndex) override;
    bool VhasModule3rdPartyConfig() override;
    bool VsetCurrentValueToPreset (int32_t presetIndex) override;
    bool VcopyPreset (int32_t sourceIndex, int32_t targetIndex) override;
    bool VremovePreset (int32_t presetIndex) override;
    bool VisThirdPartyControlNameFree (const juce::String& name) override;
    void VcountThirdPartyControlIDs (int32_t& count) override;
    void VrebuildThirdPartyControlNames() override;
    void VcollectModule3rdPartyConfigs (juce::Array<VDSP3rdPartyControlConfigEntry*>& rows, int32_t& counter) override;
    void VcollectPresetValues (juce::Array<VDSPValue*>& values, int32_t presetIndex) override;
    VUnique32BitID* VgetThirdPartyControlIDCounter() override;
    bool VaddThirdPartyControlConfig (uint16_t moduleObjectID, int64_t key,
                                      VDSP3rdPartyControlConfigEntry* configuration) override;
    bool VremoveThirdPartyControlConfig (uint16_t moduleObjectID, int64_t key) override;

    /** The first child when it is a schematic, else nullptr. */
    VSchematicContainer* VgetSchematic() const                  { return schematics.VgetSchematic(); }

protected:
    /** The device holds the schematics as its children; the component names the rows. */
    VSchematicSetDSPFace (VBaseDevice& device, const VNamedComponent& component);
    ~VSchematicSetDSPFace() override;

    /** Whether the device does DSP work now; true unless a subclass says otherwise. */
    virtual bool vholdsSchematics() { return true; }
    /** Recalls the preset on the bound unit (nullptr when unbound); true when there is
        no unit of the line's DSP kind to recall it on. */
    virtual bool vrecallPresetOnUnit (VPhysicalDeviceFace* unit, int32_t presetIndex) = 0;

    VDSPSchematicSet schematics;

private:
    VBaseDevice& device;
    const VNamedComponent& component;
};
