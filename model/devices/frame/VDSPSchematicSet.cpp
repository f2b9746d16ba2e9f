/*
 * Runs the DSP operations of a device over the schematics among its children. The set does the
 * walking: module queries go to the first child, preset and third-party operations to every
 * schematic in child order, and one shared walk carries the stop-at-first-failure rule. Beside the
 * children the set keeps a name registry, an ID counter and a count for the third-party
 * configurations, which have to be refreshed when the schematics change. The face on top asks
 * first whether its device holds schematics at all, gives a fixed answer if not, and otherwise
 * passes the call on with the device's name and object ID where rows need them.
 */
#include "model/devices/frame/VDSPSchematicSet.h"

#include "compiler/VSchematicContainer.h"
#include "compiler/modules/VDSP3rdPartyControlList.h"
#include "compiler/modules/VDSPModuleComponent.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/containers/VBaseContainer.h"
#include "model/devices/frame/VBaseDevice.h"
#include "texts/VTextTables.h"

#include <memory>

// Loads and checks the new schematic completely before the holder is touched, so a failed import
// leaves the old children in place. Each failure returns null with its own message: 140 when no
// schematic object came about, 260 when the file did not load, 261 when its DSP type is not the
// expected one.
VSchematicContainer* VDSPSchematicSet::VimportAsOnlyChild (VBaseContainer& holder, VBaseObject* parent, int32_t schematicType,
                                                           bool create, int32_t expectedDSPType, const juce::File& file,
                                                           juce::String& message)
{
    // With `create` false the pointer stays null and the call ends in message 140. Until the
    // release below, the unique_ptr destroys a rejected object on each early return.
    std::unique_ptr<VBaseObject> object (create ? VBaseObject::VcreateObject (schematicType, parent, nullptr) : nullptr);
    auto* loaded = dynamic_cast<VSchematicContainer*> (object.get());
    if (loaded == nullptr)
    {
        message = VUtility::VgetMessageText (140);
        return nullptr;
    }
    if (! loaded->VloadSchematicXML (file))
    {
        message = VUtility::VgetMessageText (260);
        return nullptr;
    }
    if (loaded->VgetDSPType() != expectedDSPType)
    {
        message = VUtility::VgetMessageText (261);
        return nullptr;
    }

    // The children are copied to a list first, because removing them while counting up through the
    // holder would shift the indexes and skip some.
    juce::Array<VBaseObject*> oldChildren;
    for (int i = 0; i < holder.VgetChildCount(); ++i)
        oldChildren.add (holder.VgetChild (i));
    for (auto* child : oldChildren)
        holder.VremoveChild (child);
    // The unique_ptr gives the object up here without destroying it, so `loaded`, which points to
    // the same object, is still good to return.
    holder.VaddChild (object.release());
    return loaded;
}

VDSPSchematicSet::~VDSPSchematicSet() = default;

// Looks at child 0 alone: if that is of another kind the answer is null, even when a schematic
// follows it. The walk below skips such children instead.
VSchematicContainer* VDSPSchematicSet::VgetSchematic() const
{
    return owner.VgetChildCount() > 0 ? dynamic_cast<VSchematicContainer*> (owner.VgetChild (0)) : nullptr;
}

// Calls the function on each schematic in child order until one answers false, and then returns
// false itself. Without schematics it returns true, which the callers below inherit or turn round.
bool VDSPSchematicSet::VforEverySchematic (const std::function<bool (VSchematicContainer&)>& call) const
{
    for (int i = 0; i < owner.VgetChildCount(); ++i)
        if (auto* schematic = dynamic_cast<VSchematicContainer*> (owner.VgetChild (i)))
            if (! call (*schematic))
                return false;
    return true;
}

//==============================================================================
juce::String VDSPSchematicSet::VgetModuleName (uint16_t moduleObjectID) const
{
    auto* schematic = VgetSchematic();
    return schematic != nullptr ? schematic->VgetChildNameByCompID (moduleObjectID) : juce::String();
}

// The module is null when there is no schematic, no child with that ID, or a child that is not a
// DSP module; all three give an empty name. The name query above does without the module cast, so
// it also answers for children of other kinds.
juce::String VDSPSchematicSet::VgetModuleParameterName (uint16_t moduleObjectID, int32_t parameterID) const
{
    auto* schematic = VgetSchematic();
    auto* module = schematic != nullptr ? dynamic_cast<VDSPModuleComponent*> (schematic->VgetChildByCompID (moduleObjectID))
                                        : nullptr;
    return module != nullptr ? module->VgetParameterName (parameterID) : juce::String();
}

void VDSPSchematicSet::VobtainModuleParameterRange (uint16_t moduleObjectID, int32_t parameterID, double& scaledMaximum,
                                                    double& scaledMinimum, int32_t& maximum, int32_t& minimum,
                                                    juce::String& unit) const
{
    auto* schematic = VgetSchematic();
    auto* module = schematic != nullptr ? dynamic_cast<VDSPModuleComponent*> (schematic->VgetChildByCompID (moduleObjectID))
                                        : nullptr;
    if (module == nullptr)
        return;
    // The outputs are written only from here on, so a caller's preset values survive a missing
    // module. The range's plain limits become the scaled ones, its raw limits the integer ones.
    const auto range = module->VobtainParameterRange (parameterID);
    scaledMaximum = range.maximum;
    scaledMinimum = range.minimum;
    maximum = range.rawMaximum;
    minimum = range.rawMinimum;
    unit = range.unit;
}

//==============================================================================
void VDSPSchematicSet::VapplyPreset (int32_t presetIndex) const
{
    // The constant true keeps the walk going, so each schematic gets the preset.
    VforEverySchematic ([presetIndex] (VSchematicContainer& s) { s.VapplyPreset (presetIndex); return true; });
}

bool VDSPSchematicSet::VhasPreset (int32_t presetIndex) const
{
    // Negated twice to turn "all agree" into "some has it": the first schematic holding the preset
    // answers false, which ends the walk, and the outer negation makes that true. If the first
    // lacks it and the second has it, the walk returns true, then false, and the result is true.
    // Without schematics the result is false.
    return ! VforEverySchematic ([presetIndex] (VSchematicContainer& s) { return ! s.VhasPreset (presetIndex); });
}

bool VDSPSchematicSet::VsetCurrentValueToPreset (int32_t presetIndex) const
{
    // A failure ends the walk, but schematics before the failing one keep what they stored.
    // Copying and removing presets below work the same way.
    return VforEverySchematic ([presetIndex] (VSchematicContainer& s) { return s.VsetCurrentValueToPreset (presetIndex); });
}

bool VDSPSchematicSet::VcopyPreset (int32_t sourceIndex, int32_t targetIndex) const
{
    return VforEverySchematic ([=] (VSchematicContainer& s) { return s.VcopyPreset (sourceIndex, targetIndex); });
}

bool VDSPSchematicSet::VremovePreset (int32_t presetIndex) const
{
    return VforEverySchematic ([presetIndex] (VSchematicContainer& s) { return s.VremovePreset (presetIndex); });
}

void VDSPSchematicSet::VcollectPresetValues (juce::Array<VDSPValue*>& values, int32_t presetIndex,
                                             const juce::String& deviceName) const
{
    VforEverySchematic ([&] (VSchematicContainer& s) { s.VcollectPresetValues (values, presetIndex, deviceName); return true; });
}

//==============================================================================
bool VDSPSchematicSet::VhasModule3rdPartyConfig() const
{
    // Same double negation as in VhasPreset: the walk stops at the first schematic with a
    // configuration.
    return ! VforEverySchematic ([] (VSchematicContainer& s) { return ! s.VhasModule3rdPartyConfig(); });
}

void VDSPSchematicSet::VcountThirdPartyControlIDs (int32_t& counted) const
{
    VforEverySchematic ([&counted] (VSchematicContainer& s) { s.VcountModule3rdPartyConfigs (counted); return true; });
}

void VDSPSchematicSet::VrebuildThirdPartyControlNames()
{
    // Cleared first, since the schematics only add their names and those of removed configurations
    // would otherwise stay taken.
    names.Vclear();
    VforEverySchematic ([this] (VSchematicContainer& s) { s.VcollectModule3rdPartyConfigNames (names); return true; });
}

void VDSPSchematicSet::VrefreshThirdPartyControls()
{
    // The count has to start at 0 because the schematics add to it: two of them with 3 and 2
    // configurations give 5, and a second refresh without the reset would give 10.
    count = 0;
    VcountThirdPartyControlIDs (count);
    VrebuildThirdPartyControlNames();
}

void VDSPSchematicSet::VcollectModule3rdPartyConfigs (juce::Array<VDSP3rdPartyControlConfigEntry*>& rows, int32_t& counter,
                                                      uint16_t deviceObjectID, const juce::String& deviceName) const
{
    VforEverySchematic ([&] (VSchematicContainer& s)
                        { s.VcollectModule3rdPartyConfigs (rows, counter, deviceObjectID, deviceName); return true; });
}

bool VDSPSchematicSet::VaddThirdPartyControlConfig (uint16_t moduleObjectID, int64_t key,
                                                    VDSP3rdPartyControlConfigEntry* configuration)
{
    // Checked before the name is read from it. Beyond this point only the name is used, not the
    // configuration object itself.
    if (configuration == nullptr)
        return false;
    const auto name = configuration->VgetName();
    // The key is narrowed to its low 32 bits for the schematic. The registry and the count go
    // along so that they can follow the change.
    return VforEverySchematic ([&] (VSchematicContainer& s)
                               { return s.VaddModule3rdPartyConfig ((uint32_t) key, moduleObjectID, name, names, count); });
}

bool VDSPSchematicSet::VremoveThirdPartyControlConfig (uint16_t moduleObjectID, int64_t key)
{
    // Here the key keeps its 64 bits and its sign, so -1, which stands for all configurations of
    // the module, arrives unchanged.
    return VforEverySchematic ([&] (VSchematicContainer& s)
                               { return s.VremoveModule3rdPartyConfig (key, moduleObjectID, names, count); });
}

// Resets the registry, the ID counter and the count together; the schematics themselves are not
// touched.
void VDSPSchematicSet::Vclear()
{
    names.Vclear();
    ids.Vclear();
    count = 0;
}

//==============================================================================
VSchematicSetDSPFace::VSchematicSetDSPFace (VBaseDevice& owner, const VNamedComponent& named)
    : schematics (owner), device (owner), component (named)
{
}

VSchematicSetDSPFace::~VSchematicSetDSPFace()
{
    // Done without asking whether the device holds schematics, unlike the operations below.
    schematics.Vclear();
}

juce::String VSchematicSetDSPFace::VgetModuleName (uint16_t moduleObjectID)
{
    return vholdsSchematics() ? schematics.VgetModuleName (moduleObjectID) : juce::String();
}

juce::String VSchematicSetDSPFace::VgetModuleParameterName (uint16_t moduleObjectID, int32_t parameterID)
{
    return vholdsSchematics() ? schematics.VgetModuleParameterName (moduleObjectID, parameterID) : juce::String();
}

void VSchematicSetDSPFace::VobtainModuleParameterRange (uint16_t moduleObjectID, int32_t parameterID,
                                                        double& scaledMaximum, double& scaledMinimum, int32_t& maximum,
                                                        int32_t& minimum, juce::String& unit)
{
    if (vholdsSchematics())
        schematics.VobtainModuleParameterRange (moduleObjectID, parameterID, scaledMaximum, scaledMinimum, maximum,
                                                minimum, unit);
}

// Online, the result is that of the recall on the bound unit and the schematics are not touched
// here; offline, they apply the preset and the answer is true. A device that holds no schematics
// has nothing to recall and answers true in both cases.
bool VSchematicSetDSPFace::VapplyPreset (bool online, int32_t presetIndex)
{
    if (! vholdsSchematics())
        return true;
    if (online)
        return vrecallPresetOnUnit (device.VgetBoundPhysicalDevice(), presetIndex);
    schematics.VapplyPreset (presetIndex);
    return true;
}

bool VSchematicSetDSPFace::VhasPreset (int32_t presetIndex)
{
    return vholdsSchematics() && schematics.VhasPreset (presetIndex);
}

bool VSchematicSetDSPFace::VhasModule3rdPartyConfig()
{
    return vholdsSchematics() && schematics.VhasModule3rdPartyConfig();
}

bool VSchematicSetDSPFace::VsetCurrentValueToPreset (int32_t presetIndex)
{
    // Answers false for a device that holds no schematics, while copying and removing below answer
    // true. A device that may hold them but has none yet gets true from the empty walk.
    return vholdsSchematics() && schematics.VsetCurrentValueToPreset (presetIndex);
}

bool VSchematicSetDSPFace::VcopyPreset (int32_t sourceIndex, int32_t targetIndex)
{
    return ! vholdsSchematics() || schematics.VcopyPreset (sourceIndex, targetIndex);
}

bool VSchematicSetDSPFace::VremovePreset (int32_t presetIndex)
{
    return ! vholdsSchematics() || schematics.VremovePreset (presetIndex);
}

bool VSchematicSetDSPFace::VisThirdPartyControlNameFree (const juce::String& name)
{
    // Without schematics no name counts as free.
    return vholdsSchematics() && schematics.VisThirdPartyControlNameFree (name);
}

void VSchematicSetDSPFace::VcountThirdPartyControlIDs (int32_t& count)
{
    if (vholdsSchematics())
        schematics.VcountThirdPartyControlIDs (count);
}

void VSchematicSetDSPFace::VrebuildThirdPartyControlNames()
{
    if (vholdsSchematics())
        schematics.VrebuildThirdPartyControlNames();
}

void VSchematicSetDSPFace::VcollectModule3rdPartyConfigs (juce::Array<VDSP3rdPartyControlConfigEntry*>& rows,
                                                          int32_t& counter)
{
    // The rows are tagged with the component's current object ID and name, read at the time of the
    // call.
    if (vholdsSchematics())
        schematics.VcollectModule3rdPartyConfigs (rows, counter, component.VgetObjectID(), component.VgetName());
}

void VSchematicSetDSPFace::VcollectPresetValues (juce::Array<VDSPValue*>& values, int32_t presetIndex)
{
    if (vholdsSchematics())
        schematics.VcollectPresetValues (values, presetIndex, component.VgetName());
}

VUnique32BitID* VSchematicSetDSPFace::VgetThirdPartyControlIDCounter()
{
    // Callers have to expect null here, from a device that holds no schematics.
    return vholdsSchematics() ? schematics.VgetThirdPartyControlIDCounter() : nullptr;
}

bool VSchematicSetDSPFace::VaddThirdPartyControlConfig (uint16_t moduleObjectID, int64_t key,
                                                        VDSP3rdPartyControlConfigEntry* configuration)
{
    return vholdsSchematics() && schematics.VaddThirdPartyControlConfig (moduleObjectID, key, configuration);
}

bool VSchematicSetDSPFace::VremoveThirdPartyControlConfig (uint16_t moduleObjectID, int64_t key)
{
    // Adding and removing both report failure when the device holds no schematics, unlike the
    // removal of a preset.
    return vholdsSchematics() && schematics.VremoveThirdPartyControlConfig (moduleObjectID, key);
}
