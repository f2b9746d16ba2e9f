/*
 * Answers queries about the design and card setting a Marwen DSP device reports, both read from
 * the identity held by the line proxy, and passes a design load on to VloadDeviceDesign.
 */
#include "devices/physical/VBorelinePhysicalDevice.h"

#include "devices/marwen/VMarwenDeviceProxy.h"
#include "model/identity/VMarwenDeviceID.h"

bool VMarwenDSPPhysicalDevice::VgetReportedDesign (ReportedDesign& design) const
{
    // Cleared before the identity is looked up, so a caller that gets false is not left with
    // values from an earlier call.
    design = {};
    const auto* identity = vgetLineProxy() != nullptr ? vgetLineProxy()->VgetFirstLineIdentity() : nullptr;
    if (identity == nullptr)
        return false;
    design.netlistHash = identity->VgetNetlistHash();
    design.schematicHash = identity->VgetSchematicHash();
    design.touchConfigHash = identity->VgetTouchControllerHash();
    design.scheduler = identity->VhasScheduler();
    design.controller = identity->VhasController();
    design.schedulerHash = identity->VgetSchedulerHash();
    design.controllerHash = identity->VgetControllerHash();
    // Added in ascending order, so the hash of preset 5 follows that of preset 4.
    for (int number = 0; number < 200; ++number)
        design.presetHashes.add (identity->VgetPresetHash (number));
    return true;
}

int32_t VMarwenDSPPhysicalDevice::VgetDeviceCardSetting() const
{
    const auto* identity = vgetLineProxy() != nullptr ? vgetLineProxy()->VgetFirstLineIdentity() : nullptr;
    // The setting is the identity's sampling rate value; 0 also stands for no identity.
    return identity != nullptr ? identity->VgetSamplingRate() : 0;
}

bool VMarwenDSPPhysicalDevice::VloadDesignToDevice (const juce::var& netlist, const juce::var& presets,
                                                    const juce::var& schematic, const juce::var& thirdParty,
                                                    bool linkedControllers, const juce::String& name,
                                                    const juce::String& projectID, bool loadOption)
{
    // Schematic goes before presets here, the reverse of this method's own parameters. All are
    // juce::var, so the compiler would not notice a mix-up.
    return VloadDeviceDesign (netlist, schematic, presets, thirdParty, linkedControllers, name, projectID, loadOption);
}
