#pragma once

#include "model/definitions/VConnectivityObjectDefinition.h"
#include "model/definitions/VDeviceProcessorDefinition.h"
#include "model/definitions/VFamilyDeviceTraits.h"

class VDeviceModelDefinition;

/**
    A device of the second product line (DSP processors, touch, PC and wall panels,
    site managers, console devices). It has no cards: its IO points come from its
    connectivity data and IO counts, and it carries its own DSP budgets (MIPS, the
    seven memory budgets, IO buffers) instead of naming a processor definition. Its
    boot ID is resolved to a device-model definition while loading.
*/
class VBorelineDeviceDefinition : public VConnectivityObjectDefinition,
                                  public VFamilyDeviceTraits
{
public:
    const VBorelineDeviceDefinition* VasSecondLineDeviceDefinition() const noexcept override { return this; }
    enum CompileType
    {
        compileNone = 0,
        compileBorelineDSP = 1,
        compileBorelineTouch = 2,
        compileBorelineMini = 3,
        compileBorelinePC = 4,
        compileBorelineSiteManager = 5,
        compileMarwenControl = 6,
        compileMarwenDSP = 7
    };

    static constexpr int noProtocol = 9999999;

    int VloadXML (const juce::XmlElement* element) override;

    /** The compile type of a `COMPILE_TYPE` text (exact); 0 for anything else. */
    static int VparseCompileType (const juce::String& text);

    //==============================================================================
    const juce::String& VgetPhysicalModel() const noexcept  { return physicalModel; }
    juce::uint16 VgetBootID() const noexcept                { return bootID; }
    int VgetCompileType() const noexcept                    { return compileType; }
    int VgetMaxMIPS() const noexcept          { return maxMIPS; }
    /** Budget 0 from `MAX_DM`, 2 from `MAX_PM`, 6 from `MAX_EM`; the others 0. */
    const VDeviceProcessorDefinition::MemoryBudgets& VgetMaxMemory() const noexcept { return maxMemory; }
    int VgetMaxAudioIO() const noexcept       { return maxIO; }
    int VgetMaxNetworkIO() const noexcept     { return maxNetworkIO; }
    int VgetMaxReservedIO() const noexcept    { return maxReservedIO; }
    int VgetMaxLogicIO() const noexcept       { return maxLogicIO; }
    int VgetHardwareModuleID() const noexcept { return hwModuleID; }
    int VgetHardwareModuleDefinition() const noexcept { return hwModuleDefinition; }
    int VgetSystemModuleID() const noexcept   { return sysModuleID; }
    int VgetSystemModuleDefinition() const noexcept { return sysModuleDefinition; }
    int VgetCPUModuleID() const noexcept      { return cpuModuleID; }
    int VgetCPUModuleDefinition() const noexcept { return cpuModuleDefinition; }
    bool VisDante() const noexcept            { return dante; }
    const juce::String& VgetBaseName() const noexcept { return baseName; }
    bool VsupportsMarwenControls() const noexcept override { return VFamilyDeviceTraits::VsupportsMarwenControls(); }
    VDeviceFamily VgetDefinitionFamily() const noexcept override { return VDeviceFamily::secondLine; }
    bool VhasConfMap() const noexcept         { return configurationMap; }
    bool VhasCtlMap() const noexcept          { return controlMap; }
    int VgetControlDriverType() const noexcept { return controlDriverType; }
    int VgetControlProtocol() const noexcept  { return controlProtocol; }
    /** Always the single sampling-rate setting 0. */
    const juce::Array<int>& VgetSampleRates() const noexcept { return sampleRates; }

private:
    void vloadLineAttributes (const juce::XmlElement& element) override;
    juce::uint16 vgetLineBootID() const noexcept override   { return bootID; }

    juce::String physicalModel;
    juce::uint16 bootID = 0;
    int compileType = compileNone;
    int maxMIPS = 0;
    VDeviceProcessorDefinition::MemoryBudgets maxMemory {};
    juce::uint16 maxIO = 0, maxNetworkIO = 0, maxReservedIO = 0, maxLogicIO = 0;
    juce::uint16 hwModuleID = 0, hwModuleDefinition = 0;
    juce::uint16 sysModuleID = 0, sysModuleDefinition = 0;
    juce::uint16 cpuModuleID = 0, cpuModuleDefinition = 0;
    bool dante = false;
    juce::String baseName;
    bool configurationMap = false, controlMap = false;
    int controlDriverType = 0;
    int controlProtocol = noProtocol;
    juce::Array<int> sampleRates { 0 };
};
