/*
 * Keeps the list of DSP parameter IDs that a control is bound to: adding, merging and removing
 * IDs, pointing them at other devices or modules, and describing them as text. What an edit may do
 * depends on the flags of the control's family, which many methods test first and return early on.
 * Edits that change an ID's address finish by rebuilding the list's keys, while appending
 * refreshes the parameter cache and marks the control modified. The attachment caches a pointer to
 * the first ID, so it has to forget that ID before the list destroys it. The preset and
 * third-party name calls at the end are passed on to a helper built for each call.
 */
#include "control/panel/VControlBaseComponent.h"

#include "core/VLog.h"
#include "project/VProjectContainer.h"
#include "model/definitions/VParameterDefinition.h"
#include "model/devices/frame/VDeviceMaps.h"
#include "model/devices/frame/VDeviceProject.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VParameterBindingFactory.h"
#include "texts/VTextTables.h"

#include <typeinfo>

namespace
{
/** Permanent device IDs that stand for the project's scheduler (-1) and controller
    (-2) first-line processors. */
constexpr uint16_t parametersSchedulerPermID = 0xFFFF;
// In 16 bits -1 wraps to 65535 and -2 to 65534, so these two values are markers to be resolved
// through the project before any map lookup.
constexpr uint16_t parametersControllerPermID = 0xFFFE;

/** A parameter takes the key attributes the maps hold for a permanent ID, if any. */
void parametersTakeKeyAttributes (VDSPParameterID& parameter, const VDeviceMaps& maps, uint16_t permID)
{
    // A missing entry and a null entry are treated alike: the parameter keeps the attributes it
    // already has.
    const auto attributes = maps.keyAttributes.find (permID);
    if (attributes != maps.keyAttributes.end() && attributes->second != nullptr)
        parameter.VtakeDeviceKeyAttributes (*attributes->second);
}

/** The first ID's protocol, once, for a control of the family. */
void parametersCollectProtocol (int32_t controlType, int32_t family, const VDSPParameterID* first, juce::Array<int32_t>& protocols)
{
    if (controlType == family && first != nullptr && first->VholdsProtocol())
        protocols.addIfNotAlreadyThere (first->VgetProtocolID());
}

/** A single-ID edit of aux or channel; several IDs are logged and left alone. */
void parametersSetSingleAddressByte (VControlParameterList& list, bool aux, uint8_t value)
{
    auto& parameterIDs = list.VgetIDs();
    // One byte cannot be meant for several addresses at once, so a list of two or more is left
    // unchanged. An empty list returns without a log message.
    if (parameterIDs.size() > 1)
    {
        VUtility::VlogMessage (1, aux ? "VControlBaseComponent::VsetDSPParameterAuxID: Cannot setup Aux ID for multiple DSP paremeter"
                                      : "VControlBaseComponent::VsetDSPParameterChannelID: Cannot setup Channel ID for multiple DSP paremeter");
        return;
    }
    if (parameterIDs.empty())
        return;
    auto& parameter = *parameterIDs.front();
    if (aux)
        parameter.VsetAuxID (value);
    else
        parameter.VsetChannelID (value);
    // The ID's own key comes first, because the list's keys are rebuilt from the IDs and would
    // otherwise still reflect the old aux or channel.
    parameter.VcomputeParameterKey();
    list.VrebuildKeys();
}

/** Appends an ID of a create operation, refreshes the cache and marks the control modified. */
void parametersAppendAndCache (VControlBaseComponent& control, VControlParameterList& list, std::unique_ptr<VDSPParameterID> parameter)
{
    // The ID has to be in the list before the cache is refreshed, or the refresh would miss it.
    // Unlike VaddDSPParameterID, there is no family check here; the callers set the control type
    // themselves beforehand.
    list.Vappend (std::move (parameter));
    control.VupdateDSPParameterCache();
    control.VsetModified (true);
}
} // namespace

//==============================================================================
// Adding and removing

bool VControlBaseComponent::VaddDSPParameterID (std::unique_ptr<VDSPParameterID> parameter)
{
    // The parameter is taken by value, so a refused one is destroyed on return and the caller does
    // not get it back.
    if (parameter == nullptr || ! vfamily().definitionBased)
        return false;
    parameterList.Vappend (std::move (parameter));
    VupdateDSPParameterCache();
    VsetModified (true);
    return true;
}

// Copies the other control's IDs into this one and leaves the other untouched. Returns true only
// if at least one ID was added; duplicates and IDs of a different kind are skipped without
// stopping the loop.
bool VControlBaseComponent::VmergeDSPParameterIDs (const VControlBaseComponent* other)
{
    if (other == nullptr || other == this || ! vfamily().editsParameterList)
        return false;

    bool added = false;
    for (auto& dropped : other->parameterIDs)
    {
        std::unique_ptr<VDSPParameterID> copy;
        if (! parameterIDs.empty())
        {
            // Copies appended earlier in this loop are compared too, so an ID that occurs twice in
            // the other control is added once. An empty control takes its first ID by the other
            // branch, and the IDs after it come through here.
            const bool bound = std::any_of (parameterIDs.begin(), parameterIDs.end(),
                                            [&] (auto& own) { return own->VisSameParameter (dropped.get()); });
            if (bound)
                continue;
            copy = VParameterBindingFactory::VcreateParameterID (controlType);
            // An ID of another kind would copy only its description: an ID addressing nothing.
            if (copy == nullptr)
                continue;
            // Applied to references to the objects, typeid compares their actual classes rather
            // than the common base class.
            const auto& made = *copy;
            const auto& given = *dropped;
            if (typeid (made) != typeid (given))
                continue;
        }
        else
        {
            // An empty control takes the family of the first parameter dropped on it.
            copy = dropped->VcreateEmptyOfFamily (controlType);
            if (copy == nullptr)
                continue;
        }

        copy->VcopyFrom (dropped.get());
        parameterList.Vappend (std::move (copy));
        added = true;
    }

    // With nothing added, a control that already had IDs is left as it was. One that was and stays
    // empty still refreshes its cache, but is not marked modified and returns false.
    if (! added && ! parameterIDs.empty())
        return false;
    VupdateDSPParameterCache();
    if (added)
        VsetModified (true);
    return added;
}

bool VControlBaseComponent::VremoveDSPParameterID (VDSPParameterID* parameter)
{
    if (parameter == nullptr || ! vfamily().editsParameterList)
        return false;
    // The size before the erase is how a pointer that is not in the list is noticed: nothing is
    // erased, the sizes match and the method returns false.
    const auto before = parameterIDs.size();
    // The cached generic parameter is the first ID itself: forget it before it goes.
    if (parameter == parameterList.VgetFirst())
        attachment.VforgetParameter (parameter, controlType);
    // Matching is by object identity, not by address on the device, so an equal ID elsewhere in
    // the list stays. Erasing destroys the object, and the caller's pointer must not be used after
    // a successful removal.
    parameterIDs.erase (std::remove_if (parameterIDs.begin(), parameterIDs.end(),
                                        [parameter] (auto& own) { return own.get() == parameter; }),
                        parameterIDs.end());
    if (parameterIDs.size() == before)
        return false;
    // Rebuilt whole: another ID may share the hash (the same address on another device).
    VrebuildParameterKeys();
    VsetModified (true);
    return true;
}

// Besides the IDs, this drops the all-devices mode and its two arrays, so a later remap does not
// treat the control as bound to all devices. It marks the control modified and returns true even
// if there was nothing to clear.
bool VControlBaseComponent::VclearDSPParameters()
{
    VdeleteParameterIDs();
    toAllDevices = false;
    allDeviceIDs.clear();
    allDSPTypes.clear();
    VsetModified (true);
    return true;
}

// Everything that may refer to the IDs is released before the list is cleared. The first ID in
// particular must be read and forgotten while it still exists. The control is not marked modified
// here; VclearDSPParameters does that itself.
void VControlBaseComponent::VdeleteParameterIDs()
{
    VreleaseDSPProxies();
    VdetachDSPModuleObject();
    moduleLink.Vforget();
    attachment.VforgetParameter (parameterList.VgetFirst(), controlType);
    parameterList.Vclear();
}

// Only the first IDs are compared. A null control or an empty list on either side counts as the
// same, so true does not prove that both controls are bound.
bool VControlBaseComponent::VisSameDSPParameter (const VControlBaseComponent* other) const
{
    if (other == nullptr || parameterIDs.empty() || other->parameterIDs.empty())
        return true;
    return parameterIDs.front()->VisSameModuleParameter (other->parameterIDs.front().get());
}

void VControlBaseComponent::VsyncGenericParameterRange()
{
    if (attachment.VgetBinding().VsyncDeviceRange (vownRange()))
        VsetModified (true);
}

// The control type is set before the append, so that the cache refresh already runs under the new
// type. The range is synchronised last, once the new ID is in the list. An ID already present is
// kept, as this appends and does not replace.
void VControlBaseComponent::VcreateDefaultLuaDriverParameter()
{
    controlType = luaDriverControl;
    auto parameter = std::make_unique<VDSPGenericParameterID>();
    parameter->VaddKeyAttributeString ("Default");
    parametersAppendAndCache (*this, parameterList, std::move (parameter));
    VsyncGenericParameterRange();
}

void VControlBaseComponent::VcreateGenericParameter()
{
    controlType = genericControl;
    parametersAppendAndCache (*this, parameterList, std::make_unique<VDSPGenericParameterID>());
}

void VControlBaseComponent::VcreateThirdPartyParameter()
{
    controlType = thirdPartyControl;
    parametersAppendAndCache (*this, parameterList, std::make_unique<VDSP3rdPartyParameterID>());
}

//==============================================================================
// Re-pointing

void VControlBaseComponent::VremapParameterDevices (const VDeviceMaps& maps)
{
    // A control bound to all devices ignores each ID's own device and gathers the devices afresh
    // from the maps. Other controls resolve every ID separately below.
    if (toAllDevices)
    {
        allDeviceIDs.clear();
        allDSPTypes.clear();
        for (const auto& [permID, deviceID] : maps.dspDeviceAddresses)
        {
            // The two arrays run in parallel: the type at an index belongs to the device at the
            // same index. A device without a known type gets 0 instead of being skipped, which
            // would shift every later pair.
            const auto type = maps.dspTypes.find (permID);
            allDeviceIDs.add (deviceID);
            allDSPTypes.add (type != maps.dspTypes.end() ? type->second : 0);
        }
        for (auto& parameter : parameterIDs)
        {
            // The IDs start from the first device found. If the maps hold none, each keeps the
            // device ID it had.
            if (! allDeviceIDs.isEmpty())
                parameter->VsetDeviceID (allDeviceIDs[0]);
            parametersTakeKeyAttributes (*parameter, maps, parameter->VgetDevicePermID());
        }
        // The expansion replaces every ID, so it runs once, after the loop, from the
        // first ID that expands.
        for (auto& parameter : parameterIDs)
            if (VexpandToAllDevices (*parameter))
                break;
        VrebuildParameterKeys();
        return;
    }

    auto* project = VgetProjectContainer<VProjectContainer>();
    for (auto& parameter : parameterIDs)
    {
        // A permanent ID of 0 names no device, so such a parameter keeps its device ID, attributes
        // and key.
        auto permID = parameter->VgetDevicePermID();
        if (permID == 0)
            continue;
        // A marker is swapped for the device the project has chosen for that role, in the local
        // variable only. The parameter keeps the marker, so a later remap follows a changed
        // choice. For example, 65535 is looked up as the scheduler option, and without a project
        // it becomes 0.
        if (permID == parametersSchedulerPermID || permID == parametersControllerPermID)
            permID = project != nullptr ? project->VgetOptionDeviceCompID (permID == parametersSchedulerPermID
                                                                               ? VDeviceProject::schedulerOption
                                                                               : VDeviceProject::controllerOption)
                                        : 0;
        // A device absent from the maps gives device ID 0. The parameter stays in the list with
        // its permanent ID, so a later remap can find the device again.
        const auto device = maps.deviceAddresses.find (permID);
        parameter->VsetDeviceID (device != maps.deviceAddresses.end() ? device->second : 0);
        parametersTakeKeyAttributes (*parameter, maps, permID);
        // Computed after the device ID and attributes are in place, and for every ID before the
        // list's keys are rebuilt once at the end.
        parameter->VcomputeParameterKey();
    }
    VrebuildParameterKeys();
}

void VControlBaseComponent::VsetParameterDSPType (int32_t dspType)
{
    if (! vfamily().bindsDesignModule)
        return;
    for (auto& parameter : parameterIDs)
        parameter->VchangeDSPType (dspType);
    VrebuildParameterKeys();
}

// Changes only the permanent ID. The device ID and the key stay as they are until
// VremapParameterDevices looks the new permanent ID up in the maps.
void VControlBaseComponent::VsetParameterDevicePermID (uint16_t permID)
{
    for (auto& parameter : parameterIDs)
        parameter->VsetDevicePermID (permID);
}

// Every ID moves to the same module while its other address parts stay. Each key is recomputed
// before the list's keys are rebuilt from them.
void VControlBaseComponent::VsetParameterModuleID (uint16_t moduleID)
{
    for (auto& parameter : parameterIDs)
    {
        parameter->VsetModuleID (moduleID);
        parameter->VcomputeParameterKey();
    }
    VrebuildParameterKeys();
}

// The value counts from zero, whereas VgetParameterInfoText shows it plus one: 0 here reads as
// "Aux: 1" there.
void VControlBaseComponent::VsetDSPParameterAuxID (uint8_t aux)
{
    parametersSetSingleAddressByte (parameterList, true, aux);
}

void VControlBaseComponent::VsetDSPParameterChannelID (uint8_t channel)
{
    parametersSetSingleAddressByte (parameterList, false, channel);
}

void VControlBaseComponent::VsetPlatformParameterOffset (int32_t offset)
{
    for (auto& parameter : parameterIDs)
        parameter->VchangePlatformOffset (offset);
    VrebuildParameterKeys();
}

void VControlBaseComponent::VsetPlatformParameterModuleName (const juce::String& name)
{
    for (auto& parameter : parameterIDs)
        parameter->VchangePlatformModule (name);
    VrebuildParameterKeys();
}

void VControlBaseComponent::VsetFirstLineParameterDevice (uint16_t permID, uint64_t deviceID)
{
    if (! vfamily().bindsDesignModule)
        return;
    for (auto& parameter : parameterIDs)
        parameter->VsetFirstLineDevice (permID, deviceID);
}

// Only the first ID is re-pointed, and only if its permanent ID is in the map; otherwise its
// protocol stays. The changed flag is there for the call's sake and is not passed on, so the
// control is not marked modified here.
void VControlBaseComponent::VremapGenericParameterDevice (const std::map<uint16_t, int32_t>& protocols)
{
    auto* first = VgetFirstParameterID();
    if (first == nullptr)
        return;
    const auto found = protocols.find (first->VgetDevicePermID());
    bool changed = false;
    if (found != protocols.end())
        first->VsetProtocolID (found->second, changed);
}

void VControlBaseComponent::VsetLuaDriverProtocol (int32_t protocolID)
{
    auto* first = VgetFirstParameterID();
    if (first == nullptr || ! first->VholdsProtocol())
        return;
    // Set before the binding is remade, because Vbind chooses by control type. A binding that
    // holds some other parameter is left alone.
    controlType = luaDriverControl;
    // The same parameter, now read as a Lua driver's.
    if (attachment.VgetBinding().VholdsParameter (first))
        attachment.VsetBinding (VParameterBindingFactory::Vbind (controlType, *first, moduleTypeOne));
    bool changed = false;
    first->VsetProtocolID (protocolID, changed);
}

//==============================================================================
// Collections and texts

void VControlBaseComponent::VcollectDeviceIDs (juce::Array<uint64_t>& deviceIDs) const
{
    // Only IDs that have a processor address contribute a device, and each device is listed once
    // however many IDs share it.
    if (! vfamily().bindsDesignModule)
        return;
    for (auto& parameter : parameterIDs)
        if (parameter->VgetProcessorAddress() != nullptr)
            deviceIDs.addIfNotAlreadyThere (parameter->VgetDevicePhysicalID());
}

void VControlBaseComponent::VcollectLuaDriverProtocols (juce::Array<int32_t>& protocols) const
{
    parametersCollectProtocol (controlType, luaDriverControl, VgetFirstParameterID(), protocols);
}

void VControlBaseComponent::VcollectGenericProtocols (juce::Array<int32_t>& protocols) const
{
    parametersCollectProtocol (controlType, genericControl, VgetFirstParameterID(), protocols);
}

// Builds the text for the first ID only, with the family's location deciding how much of the path
// is shown. Whatever cannot be resolved falls back to the "unknown" caption.
juce::String VControlBaseComponent::VgetParameterInfoText()
{
    const auto unknown = VUtility::VgetCaptionText (60);
    auto* first = VgetFirstParameterID();
    if (first == nullptr)
        return unknown;
    using Location = VParameterFamilyTraits::Location;
    const auto location = vfamily().location;
    // The description comes from the ID itself, so this case is answered before the project is
    // required.
    if (location == Location::description)
        return first->VgetDescription();

    auto* project = VgetProjectContainer<VProjectContainer>();
    if (project == nullptr || location == Location::unknown)
        return unknown;

    const auto permID = first->VgetDevicePermID();
    // Here an unset device replaces only the first line with the caption, and the description is
    // still shown.
    if (location == Location::deviceAndDescription)
        return (permID != 0 ? project->VgetChildNameByCompID (permID) : unknown) + "\n" + first->VgetDescription();

    const auto device = project->VgetChildNameByCompID (permID);
    const auto module = project->VgetDeviceModuleName (permID, first->VgetModuleID());
    const auto name = project->VgetDeviceModuleParameterName (permID, first->VgetModuleID(), first->VgetParamID());
    // A partly resolved path would mislead, so a single empty name turns the whole text into the
    // caption.
    if (device.isEmpty() || module.isEmpty() || name.isEmpty())
        return unknown;
    if (location == Location::deviceModuleName)
        return device + "\n" + module + " - " + name;
    // Channel and aux are stored from zero and shown from one: channel 0 with aux 1 reads "Ch: 1
    // Aux: 2".
    return device + "\n" + module + "\nCh: " + juce::String (first->VgetChannelID() + 1) + " Aux: "
         + juce::String (first->VgetAuxID() + 1) + " - " + name;
}

juce::String VControlBaseComponent::VgetDecimalChoiceText() const
{
    auto* first = VgetFirstParameterID();
    if (! vfamily().bindsDesignModule || first == nullptr || first->VgetProcessorAddress() == nullptr)
        return {};
    static const char* const texts[] = { "No decimal (value x 1)", "1 decimal place (value x 10)", "2 decimal places (value x 100)",
                                         "3 decimal places (value x 1000)", "4 decimal places (value x 10000)" };
    // The precision indexes the texts directly: 2 picks "2 decimal places (value x 100)", as 10 to
    // the power of 2 is 100. Without a definition it counts as 0, and a negative precision or one
    // of 5 and above gives an empty string.
    const auto precision = parameterDefinition != nullptr ? parameterDefinition->VgetPrecision() : 0;
    return juce::isPositiveAndBelow (precision, 5) ? juce::String (texts[precision]) : juce::String();
}

//==============================================================================
// Presets and third-party names kept by the module edited offline

VControlModulePresets VControlBaseComponent::vmodulePresets() const
{
    // Made anew for each call, so it reflects the present online mode and bound module. The first
    // value is true only while onlineMode is 0 and the family binds design modules.
    return { vfamily().bindsDesignModule && onlineMode == 0, moduleLink.VgetBound(), parameterList };
}

bool VControlBaseComponent::VhasPresetValue (int presetIndex) const
{
    return vmodulePresets().VhasValue (presetIndex);
}

bool VControlBaseComponent::VremoveValuesFromPreset (int presetIndex)
{
    return vmodulePresets().VremoveValues (presetIndex);
}

// True also means there was nothing to store, so a caller going through many controls need not
// treat those as failures. The copy is attempted only when VcanStoreInPreset holds.
bool VControlBaseComponent::VcopyCurrentValuesToPreset (int presetIndex)
{
    // A control whose values no preset keeps has nothing to store.
    return ! VcanStoreInPreset() || vmodulePresets().VcopyCurrentValues (presetIndex);
}

// Both conditions are needed: a family that binds design modules, and a definition that marks the
// bound parameter as kept in presets.
bool VControlBaseComponent::VcanStoreInPreset() const
{
    return vfamily().bindsDesignModule && attachment.VgetBinding().VgetDefinitionHints().inPresets;
}

bool VControlBaseComponent::VhasParameter3rdPartyName() const
{
    return vmodulePresets().VhasThirdPartyName();
}

juce::String VControlBaseComponent::VgetParameter3rdPartyName() const
{
    return vmodulePresets().VgetThirdPartyName();
}

bool VControlBaseComponent::VupdateParameter3rdPartyName (const juce::String& name, juce::String& message)
{
    return vmodulePresets().VupdateThirdPartyName (name, message);
}

bool VControlBaseComponent::VremoveParameter3rdPartyName()
{
    return vmodulePresets().VremoveThirdPartyName();
}

int32_t VControlBaseComponent::VgetThirdPartyControlIDCounter()
{
    return vmodulePresets().VgetThirdPartyControlIDCounter();
}

bool VControlBaseComponent::VisThirdPartyControlNameFree (const juce::String& name)
{
    return vmodulePresets().VisThirdPartyControlNameFree (name);
}
