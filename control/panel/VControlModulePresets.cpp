/*
 * Answers and changes what a DSP module stores for a control's parameters, turning each parameter
 * into its hash and passing the call on. Preset calls work over the whole parameter list, while
 * most third-party name calls go through vsingleHash and need exactly one parameter. Without a
 * module, calls fail, or return an empty name or 0.
 */
#include "control/panel/VControlModulePresets.h"

#include "compiler/modules/VDSP3rdPartyControlList.h"
#include "compiler/modules/VDSPModuleComponent.h"
#include "control/panel/VControlParameterList.h"
#include "model/params/VDSPParameterID.h"

#include <algorithm>

bool VControlModulePresets::vhasPreset (int presetIndex) const noexcept
{
    return module != nullptr && presetIndex >= 0 && presetIndex < VCompilableComponent::numPresets;
}

bool VControlModulePresets::vsingleHash (uint32_t& hash) const
{
    const auto& ids = parameters.VgetIDs();
    // With two parameters there is no one name to speak of, so the hash stays unset and callers
    // must test the result first.
    if (module == nullptr || ids.size() != 1)
        return false;
    hash = VControlParameterList::VhashOf (*ids.front());
    return true;
}

bool VControlModulePresets::VhasValue (int presetIndex) const
{
    if (! vhasPreset (presetIndex))
        return false;
    const auto& ids = parameters.VgetIDs();
    return std::any_of (ids.begin(), ids.end(), [&] (auto& parameter)
                        { return module->VpresetHasValue ((uint16_t) presetIndex, VControlParameterList::VhashOf (*parameter)); });
}

bool VControlModulePresets::VremoveValues (int presetIndex) const
{
    // Checked before the empty list, so a control that edits online gets false even when it has no
    // parameters.
    if (! editsOffline)
        return false;
    if (parameters.VgetIDs().empty())
        return true;
    if (! vhasPreset (presetIndex))
        return false;
    bool all = true;
    // A missing value does not stop the loop: the remaining parameters are still removed and only
    // the result turns false.
    for (auto& parameter : parameters.VgetIDs())
        if (! module->VremovePresetValue ((uint16_t) presetIndex, VControlParameterList::VhashOf (*parameter))) // an emptied preset goes
            all = false;
    return all;
}

bool VControlModulePresets::VcopyCurrentValues (int presetIndex) const
{
    if (! vhasPreset (presetIndex))
        return false;
    // The preset is made before the loop, so it exists afterwards even when there are no
    // parameters or no value could be copied.
    if (! module->VhasPreset ((uint16_t) presetIndex))
        module->vcreateEmptyPreset ((uint16_t) presetIndex);
    bool all = true;
    for (auto& parameter : parameters.VgetIDs())
        if (! module->VcopyCurrentValueToPreset ((uint16_t) presetIndex, VControlParameterList::VhashOf (*parameter)))
            all = false;
    return all;
}

bool VControlModulePresets::VhasThirdPartyName() const
{
    uint32_t hash = 0;
    return vsingleHash (hash) && module->VhasThirdPartyConfig (hash);
}

juce::String VControlModulePresets::VgetThirdPartyName() const
{
    juce::String name;
    if (uint32_t hash = 0; vsingleHash (hash))
        module->VgetThirdPartyConfigName (hash, name);
    return name;
}

bool VControlModulePresets::VupdateThirdPartyName (const juce::String& name, juce::String& message) const
{
    const auto& ids = parameters.VgetIDs();
    // Naming needs the full processor address, not the hash, so a parameter without one is refused
    // and message stays untouched.
    auto* address = ids.size() == 1 ? ids.front()->VgetProcessorAddress() : nullptr;
    if (module == nullptr || address == nullptr)
        return false;
    VDSP3rdPartyControlConfigEntry entry (*address, name);
    return module->VupdateParameter3rdPartyName (&entry, message);
}

bool VControlModulePresets::VremoveThirdPartyName() const
{
    uint32_t hash = 0;
    return vsingleHash (hash) && module->VremoveParameter3rdPartyName (hash);
}

int32_t VControlModulePresets::VgetThirdPartyControlIDCounter() const
{
    return module != nullptr ? module->VgetThirdPartyControlIDCounter (0) : 0;
}

bool VControlModulePresets::VisThirdPartyControlNameFree (const juce::String& name) const
{
    return module != nullptr && module->VisThirdPartyControlNameFree (0, name);
}
