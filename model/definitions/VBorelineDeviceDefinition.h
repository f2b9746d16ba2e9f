#pragma once

#include "model/definitions/VConnectivityObjectDefinition.h"
#include "model/definitions/VDeviceProcessorDefinition.h"

class VDeviceModelDefinition;

/**
    A device of the second product line (DSP processors, touch, PC and wall panels,
    site managers, console devices). It has no cards: its IO points come from its
    connectivity data and IO counts, and it carries its own DSP budgets (MIPS, the
    seven memory budgets, IO buffers) instead of naming a processor definition. Its
    boot ID is resolved to a device-model definition while loading.
*/
class VBorelineDeviceDefinition : public VConnectivityObjectDefinition
{
public:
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
    const juce::String& VgetProcessor() const noexcept      { return processor; }
    const juce::String& VgetPhysicalModel() const noexcept  { return physicalModel; }
    juce::uint16 VgetBootID() const noexcept                { return bootID; }
    int VgetCompileType() const noexcept                    { return compileType; }
    const juce::String& VgetChildTemplate() const noexcept  { return childTemplate; }
    int VgetNumIn() const noexcept            { return numIn; }
    int VgetNumOut() const noexcept           { return numOut; }
    int VgetNumNetIn() const noexcept         { return numNetIn; }
    int VgetNumNetOut() const noexcept        { return numNetOut; }
    int VgetNumLogicIn() const noexcept       { return numLogicIn; }
    int VgetNumLogicOut() const noexcept      { return numLogicOut; }
    int VgetMaxMIPS() const noexcept          { return maxMIPS; }
    /** Budget 0 from `MAX_DM`, 2 from `MAX_PM`, 6 from `MAX_EM`; the others 0. */
    const VDeviceProcessorDefinition::MemoryBudgets& VgetMaxMemory() const noexcept { return maxMemory; }
    int VgetMaxAudioIO() const noexcept       { return maxIO; }
    int VgetMaxNetworkIO() const noexcept     { return maxNetworkIO; }
    int VgetMaxReservedIO() const noexcept    { return maxReservedIO; }
    int VgetMaxLogicIO() const noexcept       { return maxLogicIO; }
    int VgetHardwareModuleID() const noexcept { return hwModuleID; }
    int VgetMaxHardwareChannels() const noexcept { return maxHwChannels; }
    int VgetHardwareModuleDefinition() const noexcept { return hwModuleDefinition; }
    const juce::String& VgetHardwarePanelName() const noexcept { return hwPanelName; }
    int VgetSystemModuleID() const noexcept   { return sysModuleID; }
    int VgetMaxSystemChannels() const noexcept { return maxSysChannels; }
    int VgetSystemModuleDefinition() const noexcept { return sysModuleDefinition; }
    const juce::String& VgetSystemPanelName() const noexcept { return sysPanelName; }
    int VgetCPUModuleID() const noexcept      { return cpuModuleID; }
    int VgetMaxCPUChannels() const noexcept   { return maxCpuChannels; }
    int VgetCPUModuleDefinition() const noexcept { return cpuModuleDefinition; }
    const juce::String& VgetCPUPanelName() const noexcept { return cpuPanelName; }
    bool VcheckSchematic() const noexcept     { return checkSchematic; }
    bool VcheckMini() const noexcept          { return checkMini; }
    bool VcheckTouch() const noexcept         { return checkTouch; }
    bool VcheckClock() const noexcept         { return checkClock; }
    bool VneedsInit() const noexcept          { return needInit; }
    bool VisDante() const noexcept            { return dante; }
    bool VisFixedArchitecture() const noexcept { return fixedArchitecture; }
    bool VhasFixedModules() const noexcept    { return fixedModules; }
    const juce::String& VgetDeviceChildDragType() const noexcept { return childDragType; }
    const juce::String& VgetBaseName() const noexcept { return baseName; }
    bool VhideMIPS() const noexcept           { return hideMIPS; }
    bool VcanClearData() const noexcept       { return clearData; }
    bool VcanExportDesign() const noexcept    { return exportDesign; }
    bool VcanImportDesign() const noexcept    { return importDesign; }
    bool VcanFlash() const noexcept           { return flash; }
    bool VcanMute() const noexcept            { return mute; }
    bool VcanUpgradeFirmware() const noexcept           { return fwUpgrade; }
    bool VcanUpgradeFrontPanelFirmware() const noexcept { return fpFwUpgrade; }
    bool VcanUpgradeIOFirmware() const noexcept         { return ioFwUpgrade; }
    bool VcanSetNetwork() const noexcept      { return setNet; }
    bool VcanTestNetwork() const noexcept     { return netTest; }
    bool VcanSetName() const noexcept         { return setName; }
    bool VcanSetPassword() const noexcept     { return setPass; }
    bool VcanRemoteReset() const noexcept     { return remoteReset; }
    bool VsupportsMarwenControls() const noexcept override { return marwenControls; }
    VDeviceFamily VgetDefinitionFamily() const noexcept override { return VDeviceFamily::secondLine; }
    bool VhasConfMap() const noexcept         { return configurationMap; }
    bool VhasCtlMap() const noexcept          { return controlMap; }
    int VgetControlDriverType() const noexcept { return controlDriverType; }
    int VgetControlProtocol() const noexcept  { return controlProtocol; }
    int VgetDSPType() const noexcept          { return dspType; }
    int VgetFirmwareType() const noexcept     { return firmwareType; }
    const VDeviceModelDefinition* VgetDeviceModelDefinition() const noexcept { return deviceModelDefinition; }
    /** Always the single sampling-rate setting 0. */
    const juce::Array<int>& VgetSampleRates() const noexcept { return sampleRates; }
    /** `NV_GUI` of the device model; the generic network-view object 410000 without one. */
    int VgetNetworkViewGUIID() const noexcept;

private:
    juce::String processor { "NO_PROCESSOR" };
    juce::String physicalModel;
    juce::uint16 bootID = 0;
    int compileType = compileNone;
    juce::String childTemplate;
    juce::uint16 numIn = 0, numOut = 0, numNetIn = 0, numNetOut = 0, numLogicIn = 0, numLogicOut = 0;
    int maxMIPS = 0;
    VDeviceProcessorDefinition::MemoryBudgets maxMemory {};
    juce::uint16 maxIO = 0, maxNetworkIO = 0, maxReservedIO = 0, maxLogicIO = 0;
    juce::uint16 hwModuleID = 0, maxHwChannels = 0, hwModuleDefinition = 0;
    juce::String hwPanelName;
    juce::uint16 sysModuleID = 0, maxSysChannels = 0, sysModuleDefinition = 0;
    juce::String sysPanelName;
    juce::uint16 cpuModuleID = 0, maxCpuChannels = 0, cpuModuleDefinition = 0;
    juce::String cpuPanelName;
    bool checkSchematic = false, checkMini = false, checkTouch = false, checkClock = false, needInit = false;
    bool dante = false, fixedArchitecture = false, fixedModules = false;
    juce::String childDragType;
    juce::String baseName;
    bool hideMIPS = false, clearData = false, exportDesign = false, importDesign = false, flash = false, mute = false;
    bool fwUpgrade = false, fpFwUpgrade = false, ioFwUpgrade = false;
    bool setNet = false, netTest = false, setName = false, setPass = false, remoteReset = false, marwenControls = false;
    bool configurationMap = false, controlMap = false;
    int controlDriverType = 0;
    int controlProtocol = noProtocol;
    int dspType = 0;
    int firmwareType = 0;
    const VDeviceModelDefinition* deviceModelDefinition = nullptr;
    juce::Array<int> sampleRates { 0 };
};
