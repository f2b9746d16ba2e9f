#pragma once

#include <juce_core/juce_core.h>

class VControlParameterList;
class VDSPModuleComponent;

/**
    What the DSP module a control edits offline keeps for the control's parameters:
    their values in presets 0 to 199, and the third-party name of a control bound to
    a single parameter. Each parameter is known to the module by its hash.

    A short-lived view: made by the control for one question with the module it
    edits offline (null when it edits none: online, or a family without design
    modules) and its parameter list, neither owned. Message thread only.
*/
class VControlModulePresets
{
public:
    VControlModulePresets (bool editsOffline, VDSPModuleComponent* module, const VControlParameterList& parameters) noexcept
        : editsOffline (editsOffline), module (editsOffline ? module : nullptr), parameters (parameters)
    {
    }

    /** The module edited offline, or null. */
    VDSPModuleComponent* VgetModule() const noexcept { return module; }

    /** Whether one of the parameters has a value in the preset. */
    bool VhasValue (int presetIndex) const;
    /** Removes the parameters' values from the preset (a preset left empty goes); true
        when every parameter had one, and for a control without parameters. */
    bool VremoveValues (int presetIndex) const;
    /** Stores the current values in the preset, made when missing; true when every
        value was found. */
    bool VcopyCurrentValues (int presetIndex) const;

    bool VhasThirdPartyName() const;
    juce::String VgetThirdPartyName() const;
    /** Names the single parameter (the device keeps names unique); the message says
        why a name was refused. */
    bool VupdateThirdPartyName (const juce::String& name, juce::String& message) const;
    bool VremoveThirdPartyName() const;
    int32_t VgetThirdPartyControlIDCounter() const;
    bool VisThirdPartyControlNameFree (const juce::String& name) const;

private:
    bool vhasPreset (int presetIndex) const noexcept;
    /** The hash of the single parameter; false with none or several. */
    bool vsingleHash (uint32_t& hash) const;

    const bool editsOffline;
    VDSPModuleComponent* const module;
    const VControlParameterList& parameters;
};
