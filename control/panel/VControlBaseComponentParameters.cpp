#include "control/panel/VControlBaseComponent.h"

#include "compiler/modules/VDSP3rdPartyControlList.h"
#include "compiler/modules/VDSPModuleComponent.h"
#include "core/VLog.h"
#include "project/VProjectContainer.h"
#include "model/definitions/VParameterDefinition.h"
#include "model/devices/VDeviceMaps.h"
#include "model/devices/VDeviceProject.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "model/params/VDSPGrenmoorParameterID.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "protocols/VDSPGenericParameterID.h"
#include "protocols/VParameterBindingFactory.h"
#include "texts/VTextTables.h"

#include <typeinfo>

namespace
{
/** Permanent device IDs that stand for the project's scheduler (-1) and controller
    (-2) first-line processors. */
constexpr uint16_t parametersSchedulerPermID = 0xFFFF;
constexpr uint16_t parametersControllerPermID = 0xFFFE;

bool parametersIsValidPreset (int index) noexcept
{
    return index >= 0 && index < VCompilableComponent::numPresets;
}
} // namespace

//==============================================================================
// Adding and removing

bool VControlBaseComponent::VaddDSPParameterID (std::unique_ptr<VDSPParameterID> parameter)
{
    if (parameter == nullptr || (controlType != dspControl && controlType != grenmoorControl))
        return false;
    vappendParameterID (std::move (parameter));
    VupdateDSPParameterCache();
    VsetModified (true);
    return true;
}

bool VControlBaseComponent::VmergeDSPParameterIDs (const VControlBaseComponent* other)
{
    if (other == nullptr || other == this || controlType == thirdPartyControl || controlType < dspControl
        || controlType > grenmoorControl)
        return false;

    bool added = false;
    for (auto& dropped : other->parameterIDs)
    {
        std::unique_ptr<VDSPParameterID> copy;
        if (! parameterIDs.empty())
        {
            const bool bound = std::any_of (parameterIDs.begin(), parameterIDs.end(),
                                            [&] (auto& own) { return own->VisSameParameter (dropped.get()); });
            if (bound)
                continue;
            copy = vcreateParameterIDForType();
            // An ID of another kind would copy only its description: an ID addressing nothing.
            if (copy == nullptr)
                continue;
            const auto& made = *copy;
            const auto& given = *dropped;
            if (typeid (made) != typeid (given))
                continue;
        }
        else if (dynamic_cast<const VDSPPeloraParameterID*> (dropped.get()) != nullptr)
        {
            controlType = dspControl;
            copy = std::make_unique<VDSPPeloraParameterID>();
        }
        else if (dynamic_cast<const VDSPGrenmoorParameterID*> (dropped.get()) != nullptr)
        {
            controlType = grenmoorControl;
            copy = std::make_unique<VDSPGrenmoorParameterID>();
        }
        else if (auto* generic = dynamic_cast<const VDSPGenericParameterID*> (dropped.get()))
        {
            const auto protocol = generic->VgetProtocolID();
            if (protocol >= 2000000 && protocol <= 3999999)
                controlType = genericControl;
            else if (protocol >= 4000000 && protocol <= 5999999)
                controlType = luaDriverControl;
            copy = std::make_unique<VDSPGenericParameterID>();
        }
        else
        {
            continue;
        }

        copy->VcopyFrom (dropped.get());
        vappendParameterID (std::move (copy));
        added = true;
    }

    if (! added && ! parameterIDs.empty())
        return false;
    VupdateDSPParameterCache();
    if (added)
        VsetModified (true);
    return added;
}

bool VControlBaseComponent::VremoveDSPParameterID (VDSPParameterID* parameter)
{
    if (parameter == nullptr || controlType == thirdPartyControl || controlType < dspControl || controlType > grenmoorControl)
        return false;
    const auto before = parameterIDs.size();
    // The cached generic parameter is the first ID itself: forget it before it goes.
    if (! parameterIDs.empty() && parameterIDs.front().get() == parameter)
    {
        if (binding->VholdsParameter (parameter))
            vunbind();
    }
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

bool VControlBaseComponent::VclearDSPParameters()
{
    VdeleteParameterIDs();
    toAllDevices = false;
    allDeviceIDs.clear();
    allDSPTypes.clear();
    VsetModified (true);
    return true;
}

void VControlBaseComponent::VdeleteParameterIDs()
{
    VreleaseDSPProxies();
    VdetachDSPModuleObject();
    vforgetRememberedModule();
    vdeleteParameterIDs();
}

bool VControlBaseComponent::VisSameDSPParameter (const VControlBaseComponent* other) const
{
    if (other == nullptr || parameterIDs.empty() || other->parameterIDs.empty())
        return true;
    return parameterIDs.front()->VisSameModuleParameter (other->parameterIDs.front().get());
}

void VControlBaseComponent::VsyncGenericParameterRange()
{
    if (binding->VsyncDeviceRange (vownRange()))
        VsetModified (true);
}

void VControlBaseComponent::vappendAndCache (std::unique_ptr<VDSPParameterID> parameter)
{
    vappendParameterID (std::move (parameter));
    VupdateDSPParameterCache();
    VsetModified (true);
}

void VControlBaseComponent::VcreateDefaultLuaDriverParameter()
{
    controlType = luaDriverControl;
    auto parameter = std::make_unique<VDSPGenericParameterID>();
    parameter->VaddKeyAttributeString ("Default");
    vappendAndCache (std::move (parameter));
    VsyncGenericParameterRange();
}

void VControlBaseComponent::VcreateGenericParameter()
{
    controlType = genericControl;
    vappendAndCache (std::make_unique<VDSPGenericParameterID>());
}

void VControlBaseComponent::VcreateThirdPartyParameter()
{
    controlType = thirdPartyControl;
    vappendAndCache (std::make_unique<VDSP3rdPartyParameterID>());
}

//==============================================================================
// Re-pointing

void VControlBaseComponent::VremapParameterDevices (const VDeviceMaps& maps)
{
    if (toAllDevices)
    {
        allDeviceIDs.clear();
        allDSPTypes.clear();
        for (const auto& [permID, deviceID] : maps.dspDeviceAddresses)
        {
            const auto type = maps.dspTypes.find (permID);
            allDeviceIDs.add (deviceID);
            allDSPTypes.add (type != maps.dspTypes.end() ? type->second : 0);
        }
        VDSPPeloraParameterID* pattern = nullptr;
        for (auto& parameter : parameterIDs)
        {
            if (! allDeviceIDs.isEmpty())
                parameter->VsetDeviceID (allDeviceIDs[0]);
            if (auto* generic = dynamic_cast<VDSPGenericParameterID*> (parameter.get()))
            {
                const auto attributes = maps.keyAttributes.find (generic->VgetDevicePermID());
                if (attributes != maps.keyAttributes.end() && attributes->second != nullptr)
                    generic->VgetDeviceKeyAttributes().VcopyFrom (attributes->second);
            }
            if (pattern == nullptr)
                pattern = dynamic_cast<VDSPPeloraParameterID*> (parameter.get());
        }
        // The expansion replaces every ID, so it runs once, after the loop.
        if (pattern != nullptr)
            VexpandToAllDevices (*pattern);
        VrebuildParameterKeys();
        return;
    }

    auto* project = VgetProjectContainer<VProjectContainer>();
    for (auto& parameter : parameterIDs)
    {
        auto permID = parameter->VgetDevicePermID();
        if (permID == 0)
            continue;
        if (permID == parametersSchedulerPermID || permID == parametersControllerPermID)
            permID = project != nullptr ? project->VgetOptionDeviceCompID (permID == parametersSchedulerPermID
                                                                               ? VDeviceProject::schedulerOption
                                                                               : VDeviceProject::controllerOption)
                                        : 0;
        const auto device = maps.deviceAddresses.find (permID);
        parameter->VsetDeviceID (device != maps.deviceAddresses.end() ? device->second : 0);
        if (auto* generic = dynamic_cast<VDSPGenericParameterID*> (parameter.get()))
        {
            const auto attributes = maps.keyAttributes.find (permID);
            if (attributes != maps.keyAttributes.end() && attributes->second != nullptr)
                generic->VgetDeviceKeyAttributes().VcopyFrom (attributes->second);
        }
        parameter->VcomputeParameterKey();
    }
    VrebuildParameterKeys();
}

void VControlBaseComponent::VsetParameterDSPType (int32_t dspType)
{
    if (controlType != dspControl)
        return;
    for (auto& parameter : parameterIDs)
        if (auto* own = dynamic_cast<VDSPPeloraParameterID*> (parameter.get()); own != nullptr && own->VgetDSPType() != dspType)
            own->VsetDSPType (dspType); // recomputes the key
    VrebuildParameterKeys();
}

void VControlBaseComponent::VsetParameterDevicePermID (uint16_t permID)
{
    for (auto& parameter : parameterIDs)
        parameter->VsetDevicePermID (permID);
}

void VControlBaseComponent::VsetParameterModuleID (uint16_t moduleID)
{
    for (auto& parameter : parameterIDs)
    {
        parameter->VsetModuleID (moduleID);
        parameter->VcomputeParameterKey();
    }
    VrebuildParameterKeys();
}

void VControlBaseComponent::vsetSingleAddressByte (bool aux, uint8_t value)
{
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
    parameter.VcomputeParameterKey();
    VrebuildParameterKeys();
}

void VControlBaseComponent::VsetDSPParameterAuxID (uint8_t aux)
{
    vsetSingleAddressByte (true, aux);
}

void VControlBaseComponent::VsetDSPParameterChannelID (uint8_t channel)
{
    vsetSingleAddressByte (false, channel);
}

void VControlBaseComponent::VsetPlatformParameterOffset (int32_t offset)
{
    for (auto& parameter : parameterIDs)
        if (auto* platform = dynamic_cast<VDSPGrenmoorParameterID*> (parameter.get()); platform != nullptr && platform->VgetOffset() != offset)
        {
            platform->VsetOffset (offset); // rebuilds the control path
            platform->VcomputeParameterKey();
        }
    VrebuildParameterKeys();
}

void VControlBaseComponent::VsetPlatformParameterModuleName (const juce::String& name)
{
    for (auto& parameter : parameterIDs)
        if (auto* platform = dynamic_cast<VDSPGrenmoorParameterID*> (parameter.get()); platform != nullptr && platform->VgetModule() != name)
        {
            platform->VsetModule (name);
            platform->VcomputeParameterKey();
        }
    VrebuildParameterKeys();
}

void VControlBaseComponent::VsetFirstLineParameterDevice (uint16_t permID, uint64_t deviceID)
{
    if (controlType != dspControl)
        return;
    for (auto& parameter : parameterIDs)
        if (auto* own = dynamic_cast<VDSPPeloraParameterID*> (parameter.get()); own != nullptr && own->VgetDSPType() == 1)
        {
            own->VsetDevicePermID (permID);
            own->VsetDeviceID (deviceID);
        }
}

void VControlBaseComponent::VremapGenericParameterDevice (const std::map<uint16_t, int32_t>& protocols)
{
    auto* generic = dynamic_cast<VDSPGenericParameterID*> (VgetFirstParameterID());
    if (generic == nullptr)
        return;
    const auto found = protocols.find (generic->VgetDevicePermID());
    bool changed = false;
    if (found != protocols.end())
        generic->VsetProtocolID (found->second, changed);
}

void VControlBaseComponent::VsetLuaDriverProtocol (int32_t protocolID)
{
    auto* generic = dynamic_cast<VDSPGenericParameterID*> (VgetFirstParameterID());
    if (generic == nullptr)
        return;
    controlType = luaDriverControl;
    // The same parameter, now read as a Lua driver's.
    if (binding->VholdsParameter (generic))
        binding = VParameterBindingFactory::Vbind (controlType, *generic, moduleTypeOne);
    bool changed = false;
    generic->VsetProtocolID (protocolID, changed);
}

//==============================================================================
// Collections and texts

void VControlBaseComponent::VcollectDeviceIDs (juce::Array<uint64_t>& deviceIDs) const
{
    if (controlType != dspControl)
        return;
    for (auto& parameter : parameterIDs)
        if (dynamic_cast<const VDSPPeloraParameterID*> (parameter.get()) != nullptr)
            deviceIDs.addIfNotAlreadyThere (parameter->VgetDevicePhysicalID());
}

void VControlBaseComponent::VcollectLuaDriverProtocols (juce::Array<int32_t>& protocols) const
{
    if (controlType == luaDriverControl)
        if (auto* generic = dynamic_cast<const VDSPGenericParameterID*> (VgetFirstParameterID()))
            protocols.addIfNotAlreadyThere (generic->VgetProtocolID());
}

void VControlBaseComponent::VcollectGenericProtocols (juce::Array<int32_t>& protocols) const
{
    if (controlType == genericControl)
        if (auto* generic = dynamic_cast<const VDSPGenericParameterID*> (VgetFirstParameterID()))
            protocols.addIfNotAlreadyThere (generic->VgetProtocolID());
}

juce::String VControlBaseComponent::VgetParameterInfoText()
{
    const auto unknown = VUtility::VgetCaptionText (60);
    auto* first = VgetFirstParameterID();
    if (first == nullptr)
        return unknown;
    if (controlType == thirdPartyControl)
        return first->VgetDescription();

    auto* project = VgetProjectContainer<VProjectContainer>();
    if (project == nullptr)
        return unknown;

    if (controlType == genericControl || controlType == luaDriverControl)
    {
        const auto permID = first->VgetDevicePermID();
        const auto device = permID != 0 ? project->VgetChildNameByCompID (permID) : unknown;
        return device + "\n" + first->VgetDescription();
    }

    const auto device = project->VgetChildNameByCompID (first->VgetDevicePermID());
    const auto module = project->VgetDeviceModuleName (first->VgetDevicePermID(), first->VgetModuleID());
    if (controlType == grenmoorControl)
    {
        const auto name = project->VgetDeviceModuleParameterName (first->VgetDevicePermID(), first->VgetModuleID(), first->VgetParamID());
        if (device.isEmpty() || module.isEmpty() || name.isEmpty())
            return unknown;
        return device + "\n" + module + " - " + name;
    }
    if (controlType != dspControl)
        return unknown;
    const auto name = project->VgetDeviceModuleParameterName (first->VgetDevicePermID(), first->VgetModuleID(), first->VgetParamID());
    if (device.isEmpty() || module.isEmpty() || name.isEmpty())
        return unknown;
    return device + "\n" + module + "\nCh: " + juce::String (first->VgetChannelID() + 1) + " Aux: "
         + juce::String (first->VgetAuxID() + 1) + " - " + name;
}

juce::String VControlBaseComponent::VgetDecimalChoiceText() const
{
    if (controlType != dspControl || dynamic_cast<const VDSPPeloraParameterID*> (VgetFirstParameterID()) == nullptr)
        return {};
    static const char* const texts[] = { "No decimal (value x 1)", "1 decimal place (value x 10)", "2 decimal places (value x 100)",
                                         "3 decimal places (value x 1000)", "4 decimal places (value x 10000)" };
    const auto precision = parameterDefinition != nullptr ? parameterDefinition->VgetPrecision() : 0;
    return juce::isPositiveAndBelow (precision, 5) ? juce::String (texts[precision]) : juce::String();
}

//==============================================================================
// Presets

VDSPModuleComponent* VControlBaseComponent::vofflineModule() const
{
    return controlType == dspControl && onlineMode == 0 ? dspModule : nullptr;
}

bool VControlBaseComponent::VhasPresetValue (int presetIndex) const
{
    auto* module = vofflineModule();
    if (module == nullptr || ! parametersIsValidPreset (presetIndex))
        return false;
    return std::any_of (parameterIDs.begin(), parameterIDs.end(), [&] (auto& parameter)
                        { return module->VpresetHasValue ((uint16_t) presetIndex, vhashOf (*parameter)); });
}

bool VControlBaseComponent::VremoveValuesFromPreset (int presetIndex)
{
    if (controlType != dspControl || onlineMode != 0)
        return false;
    if (parameterIDs.empty())
        return true;
    auto* module = vofflineModule();
    if (module == nullptr || ! parametersIsValidPreset (presetIndex))
        return false;
    bool all = true;
    for (auto& parameter : parameterIDs)
        if (! module->VremovePresetValue ((uint16_t) presetIndex, vhashOf (*parameter))) // an emptied preset goes
            all = false;
    return all;
}

bool VControlBaseComponent::VcopyCurrentValuesToPreset (int presetIndex)
{
    if (! VcanStoreInPreset())
        return true;
    auto* module = vofflineModule();
    if (module == nullptr || ! parametersIsValidPreset (presetIndex))
        return false;
    if (! module->VhasPreset ((uint16_t) presetIndex))
        module->vcreateEmptyPreset ((uint16_t) presetIndex);
    bool all = true;
    for (auto& parameter : parameterIDs)
        if (! module->VcopyCurrentValueToPreset ((uint16_t) presetIndex, vhashOf (*parameter)))
            all = false;
    return all;
}

bool VControlBaseComponent::VcanStoreInPreset() const
{
    return controlType == dspControl && parameterDefinition != nullptr && ! parameterDefinition->VisNotInPresets();
}

//==============================================================================
// Third-party names

bool VControlBaseComponent::VhasParameter3rdPartyName() const
{
    auto* module = vofflineModule();
    return module != nullptr && parameterIDs.size() == 1 && module->VhasThirdPartyConfig (vhashOf (*parameterIDs.front()));
}

juce::String VControlBaseComponent::VgetParameter3rdPartyName() const
{
    juce::String name;
    if (auto* module = vofflineModule(); module != nullptr && parameterIDs.size() == 1)
        module->VgetThirdPartyConfigName (vhashOf (*parameterIDs.front()), name);
    return name;
}

bool VControlBaseComponent::VupdateParameter3rdPartyName (const juce::String& name, juce::String& message)
{
    auto* module = vofflineModule();
    auto* own = parameterIDs.size() == 1 ? dynamic_cast<VDSPPeloraParameterID*> (parameterIDs.front().get()) : nullptr;
    if (module == nullptr || own == nullptr)
        return false;
    VDSP3rdPartyControlConfigEntry entry (own->VgetParameterAddress(), name);
    return module->VupdateParameter3rdPartyName (&entry, message);
}

bool VControlBaseComponent::VremoveParameter3rdPartyName()
{
    auto* module = vofflineModule();
    if (module == nullptr || parameterIDs.size() != 1)
        return false;
    return module->VremoveParameter3rdPartyName (vhashOf (*parameterIDs.front()));
}

int32_t VControlBaseComponent::VgetThirdPartyControlIDCounter()
{
    auto* module = vofflineModule();
    return module != nullptr ? module->VgetThirdPartyControlIDCounter (0) : 0;
}

bool VControlBaseComponent::VisThirdPartyControlNameFree (const juce::String& name)
{
    auto* module = vofflineModule();
    return module != nullptr && module->VisThirdPartyControlNameFree (0, name);
}
