// The schematic's processor configuration of its modules, the requests it passes to
// all of its modules (presets, current values, third-party configurations) and its
// property rows.
#include "compiler/VSchematicContainer.h"

#include "compiler/modules/VDSPIOModuleComponent.h"
#include "model/object/VObjectPropertyTable.h"

namespace
{
// The number is used three times: VfillObjectProperties sets the row and merges its choices, and
// VupdateObjectProperty compares against it to recognise an edit.
constexpr int samplingRateProperty = 43;
constexpr int firstMIPSProperty = 44;      // 44 core 1, 45 core 2
// With k the memory kind and c the core, the row is 46 + 2k + c: kind 1 on core 2 gives 46 + 2 + 1
// = 49. The step of 2 leaves room for exactly two cores; a third MIPS row would already land on
// 46.
constexpr int firstMemoryProperty = 46;    // 46 + 2k core 1, 47 + 2k core 2
constexpr int phantomProperty = 210;

// The empty text for an unknown index doubles as the validity test in VupdateObjectProperty, so a
// rate added here is accepted as an edit there too.
juce::String schematicRateText (int32_t index)
{
    switch (index)
    {
        case 0:  return "48KHz";
        case 1:  return "96KHz";
        case 2:  return "192KHz";
        default: return {};
    }
}
} // namespace

//==============================================================================
void VSchematicContainer::VsetIOModuleSizes (uint16_t hardwareChannels, uint16_t systemChannels, uint16_t cpuChannels,
                                             uint16_t micPreChannels, uint16_t logicOutChannels)
{
    // Shared steps for the built-in modules; one that does not exist is skipped, so a schematic
    // may have just some of them.
    auto resize = [] (VDSPCompilableComponent* module, uint16_t channels)
    {
        if (module == nullptr)
            return;
        // The group count is set first, because the points are then rebuilt from the definition
        // and have to follow the new count.
        module->VsetInputGroupCount (channels);
        module->VreConstructIOPointsFromDefinition();
    };
    resize (hardwareModule.get(), hardwareChannels);
    // Only the hardware module gets the microphone and logic limits, and only after it was
    // resized.
    if (hardwareModule != nullptr)
        hardwareModule->VsetChannelLimits (micPreChannels, logicOutChannels);
    resize (systemModule.get(), systemChannels);
    // Both system modules get the same channel count.
    resize (secondSystemModule.get(), systemChannels);
    resize (cpuModule.get(), cpuChannels);
}

void VSchematicContainer::VgetSystemModules (VDSPCompilableComponent*& ioModule, VDSPCompilableComponent*& hardware,
                                             VDSPCompilableComponent*& system, VDSPCompilableComponent*& cpu,
                                             juce::String& panelName) const
{
    // Takes the first child whose type ID is 3: the loop condition ends the search as soon as one
    // is found. The pointer stays null when there is none, so the caller has to check it.
    ioModule = nullptr;
    for (int i = 0; i < VgetChildCount() && ioModule == nullptr; ++i)
        if (auto* module = dynamic_cast<VDSPCompilableComponent*> (VgetChild (i)))
            if (module->VgetObjectTypeID() == 3)
                ioModule = module;
    // The pointers are plain views of modules the schematic keeps holding; each may be null.
    hardware = hardwareModule.get();
    system = systemModule.get();
    cpu = cpuModule.get();
    panelName = hardwarePanelName;
}

//==============================================================================
// Operations over all modules

juce::Array<VDSPModuleComponent*> VSchematicContainer::vallModules() const
{
    // Builds a new list on every call, system modules first and then the children in their order.
    // The cast drops children that are not modules. The callers use the entries without a null
    // check, so no null may be added here.
    juce::Array<VDSPModuleComponent*> modules;
    for (auto* module : vsystemModulesInOrder())
        modules.add (module);
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* module = dynamic_cast<VDSPModuleComponent*> (VgetChild (i)))
            modules.add (module);
    return modules;
}

// Linear search in the order of vallModules, so a system module wins over a child with the same
// ID. Null when no module matches; callers test for that.
VDSPModuleComponent* VSchematicContainer::vfindModule (uint16_t componentID) const
{
    for (auto* module : vallModules())
        if (module->VgetObjectID() == componentID)
            return module;
    return nullptr;
}

// Modules without the preset keep their current values. The answer is true even for an index out
// of range, which changes nothing, so it does not tell whether a value was applied.
bool VSchematicContainer::VapplyPreset (int presetIndex)
{
    if (presetIndex >= 0 && presetIndex < VCompilableComponent::numPresets)
        for (auto* module : vallModules())
            if (module->VhasPreset ((uint16_t) presetIndex))
                module->VapplyPresetToCurrentValues ((uint16_t) presetIndex);
    return true;
}

// Unlike VapplyPreset, this asks every module without testing VhasPreset first.
bool VSchematicContainer::VremovePreset (int presetIndex)
{
    if (presetIndex >= 0 && presetIndex < VCompilableComponent::numPresets)
        for (auto* module : vallModules())
            module->VdeletePreset ((uint16_t) presetIndex);
    return true;
}

// The first module that refuses ends the loop: the modules before it keep their copy, and those
// after it are not asked.
bool VSchematicContainer::VcopyPreset (int sourceIndex, int targetIndex)
{
    for (auto* module : vallModules())
        if (! module->VcopyPreset (sourceIndex, targetIndex))
            return false;
    return true;
}

// An index out of range is refused before a module is touched. A refusal by a module stops the
// loop, with the earlier modules already changed.
bool VSchematicContainer::VsetCurrentValueToPreset (int presetIndex)
{
    if (presetIndex < 0 || presetIndex >= VCompilableComponent::numPresets)
        return false;
    for (auto* module : vallModules())
        if (! module->VsetCurrentValueToPreset ((uint16_t) presetIndex))
            return false;
    return true;
}

// One module holding the preset is enough; false means that none of them does.
bool VSchematicContainer::VhasPreset (int presetIndex) const
{
    if (presetIndex < 0 || presetIndex >= VCompilableComponent::numPresets)
        return false;
    for (auto* module : vallModules())
        if (module->VhasPreset ((uint16_t) presetIndex))
            return true;
    return false;
}

// True means that the index was in range and the module was found; whether the module took the
// value is not reported.
bool VSchematicContainer::VsetModulePresetValue (int presetIndex, uint16_t componentID, uint8_t moduleType, uint8_t channel,
                                                 uint8_t aux, uint8_t parameter, const juce::var& value)
{
    if (presetIndex < 0 || presetIndex >= VCompilableComponent::numPresets)
        return false;
    auto* module = vfindModule (componentID);
    if (module == nullptr)
        return false;
    module->VsetPresetValueByAddress ((uint16_t) presetIndex, moduleType, channel, aux, parameter, value);
    return true;
}

// Each module that has the preset is handed the same list, in the order of vallModules. An index
// out of range leaves the list as it was.
void VSchematicContainer::VcollectPresetValues (juce::Array<VDSPValue*>& list, int presetIndex, const juce::String& listText)
{
    if (presetIndex < 0 || presetIndex >= VCompilableComponent::numPresets)
        return;
    for (auto* module : vallModules())
        if (module->VhasPreset ((uint16_t) presetIndex))
            module->VcollectPresetValues ((uint16_t) presetIndex, list, listText);
}

bool VSchematicContainer::VreGenerateCurrentValueLists (uint32_t deviceIDLow, uint32_t deviceIDHigh)
{
    for (auto* module : vallModules())
        module->vreGenerateCurrentValueList (false, true, deviceIDLow, deviceIDHigh);
    return true;
}

// names and deviceCount are handed through by reference, so a module works on the caller's state.
// An unknown component ID gives false and leaves both alone.
bool VSchematicContainer::VaddModule3rdPartyConfig (uint32_t key, uint16_t componentID, const juce::String& name,
                                                    VUniqueName& names, int32_t& deviceCount)
{
    auto* module = vfindModule (componentID);
    return module != nullptr && module->VaddThirdPartyConfig (key, name, names, deviceCount);
}

bool VSchematicContainer::VremoveModule3rdPartyConfig (int64_t key, uint16_t componentID, VUniqueName& names,
                                                       int32_t& deviceCount)
{
    // Component ID 0 stands for all modules. The single answers are ignored then, so the result is
    // true even if no module held the key.
    if (componentID == 0)
    {
        for (auto* module : vallModules())
            module->VremoveThirdPartyConfig (key, names, deviceCount);
        return true;
    }
    auto* module = vfindModule (componentID);
    return module != nullptr && module->VremoveThirdPartyConfig (key, names, deviceCount);
}

// The count is not reset here: the modules work on the caller's running value, which therefore
// needs a starting value.
void VSchematicContainer::VcountModule3rdPartyConfigs (int32_t& count) const
{
    for (auto* module : vallModules())
        module->VaddThirdPartyConfigCount (count);
}

bool VSchematicContainer::VhasModule3rdPartyConfig() const
{
    for (auto* module : vallModules())
        if (module->VhasThirdPartyConfigs())
            return true;
    return false;
}

// One counter runs through all modules, so it carries on from one module to the next instead of
// starting again.
void VSchematicContainer::VcollectModule3rdPartyConfigs (juce::Array<VDSP3rdPartyControlConfigEntry*>& rows, int32_t& counter,
                                                         uint16_t deviceValue, const juce::String& deviceName) const
{
    for (auto* module : vallModules())
        module->VcollectThirdPartyConfigs (rows, counter, deviceValue, deviceName);
}

void VSchematicContainer::VcollectModule3rdPartyConfigNames (VUniqueName& names) const
{
    for (auto* module : vallModules())
        module->VcollectThirdPartyConfigNames (names);
}

//==============================================================================
// Properties

bool VSchematicContainer::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    // The base class fills its rows first; if it refuses, none of the schematic's rows are added.
    if (! VDocumentContainer::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;

    // The resource figures are worked out only when something marked them stale. The two totals
    // are needed just for the call; the rows below read the usage members.
    if (usageStale)
    {
        uint32_t totalMIPS = 0;
        MemoryBudgets totals {};
        vcalculateDesignResources (false, audioIOBufferCount, logicIOBufferCount, totalMIPS, totals);
    }

    const bool readOnly = VisReadOnlyRow (allowEdit, allowEdit2);
    // The limit keeps the index inside the usage arrays, whatever coreCount says.
    for (uint32_t c = 0; c < juce::jmin (coreCount, (uint32_t) maxCores); ++c)
    {
        table.VsetPropertyValue (firstMIPSProperty + (int) c, readOnly, mipsUsage[c]);
        for (int k = 0; k < numMemoryKinds; ++k)
            table.VsetPropertyValue (firstMemoryProperty + 2 * k + (int) c, readOnly, memoryUsage[c][(size_t) k]);
    }
    // A negative figure means there is nothing to show, and the row is left out.
    if (phantomUsage >= 0.0)
        table.VsetPropertyValue (phantomProperty, readOnly, phantomUsage);
    if (! samplingRates.isEmpty())
    {
        // Rows and choices carry the rate index plus 1: index 1, "96KHz", is shown as value 2.
        // VupdateObjectProperty takes the 1 off again, so the two must change together.
        table.VsetPropertyValue (samplingRateProperty, readOnly, samplingRateIndex + 1);
        juce::StringArray texts;
        juce::Array<int32_t> values;
        for (auto index : samplingRates)
        {
            texts.add (schematicRateText (index));
            values.add (index + 1);
        }
        table.VmergeChoices (samplingRateProperty, texts, values);
    }
    return true;
}

bool VSchematicContainer::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // The base class is asked first; only a property it did not take is compared with the sampling
    // rate row.
    if (VDocumentContainer::VupdateObjectProperty (propertyNumber, value))
        return true;
    if (propertyNumber != samplingRateProperty)
        return false;

    // Value 3 becomes index 2, "192KHz"; value 4 becomes index 3, which has no text and is
    // refused. Choosing the present rate also answers false, so it neither recalculates nor marks
    // the schematic as modified.
    const int32_t index = (int32_t) value - 1;
    if (index == samplingRateIndex || schematicRateText (index).isEmpty())
        return false;
    // The new index is stored before the calculation runs, so that the calculation can work with
    // the new rate.
    samplingRateIndex = index;
    usageStale = true;
    uint32_t totalMIPS = 0;
    MemoryBudgets totals {};
    vcalculateDesignResources (true, audioIOBufferCount, logicIOBufferCount, totalMIPS, totals);
    VsetModified (true);
    return true;
}
