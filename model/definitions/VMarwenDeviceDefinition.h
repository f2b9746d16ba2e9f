#pragma once

#include "model/definitions/VCardBasedDeviceDefinition.h"
#include "model/definitions/VDeviceProcessorDefinition.h"

class VDeviceModelDefinition;

/**
    A device of the first product line, and every other card-based device the user
    can place (devices of other makers, Dante devices, second-line devices defined
    here, devices added by Lua drivers). Adds the processor, IO counts, channel
    limits and panel names, online checks, features and firmware type, and links to
    its processor definition and device-model definition, resolved while loading
    (processors by name, device models by boot ID), so those libraries load first.
*/
class VMarwenDeviceDefinition : public VCardBasedDeviceDefinition
{
public:
    /** Network-view object type of a device without a device model. */
    static constexpr int genericNetworkViewGUIID = 410000;
    static constexpr int noIOBoard = 9999999;

    int VloadXML (const juce::XmlElement* element) override;

    //==============================================================================
    const juce::String& VgetProcessor() const noexcept          { return processor; }
    bool VisNetworkGPIOAvailable() const noexcept               { return networkGPIOAvailable; }
    const juce::String& VgetNetworkLogicType() const noexcept   { return networkLogicType; }
    const juce::String& VgetNetworkVoltageType() const noexcept { return networkVoltageType; }
    const juce::StringArray& VgetSeriesModels() const noexcept  { return seriesModels; }
    const juce::String& VgetChildTemplate() const noexcept      { return childTemplate; }
    int VgetNumIn() const noexcept                { return numIn; }
    int VgetNumOut() const noexcept               { return numOut; }
    int VgetNumNetIn() const noexcept             { return numNetIn; }
    int VgetNumNetOut() const noexcept            { return numNetOut; }
    int VgetNumLogicIn() const noexcept           { return numLogicIn; }
    int VgetNumLogicOut() const noexcept          { return numLogicOut; }
    int VgetMaxHardwareMicPreChannels() const noexcept   { return maxHwMicPre; }
    int VgetMaxHardwareLogicOutChannels() const noexcept { return maxHwLogicOut; }
    int VgetMaxHardwareChannels() const noexcept  { return maxHwChannels; }
    const juce::String& VgetHardwarePanelName() const noexcept { return hwPanelName; }
    int VgetMaxSystemChannels() const noexcept    { return maxSysChannels; }
    const juce::String& VgetSystemPanelName() const noexcept { return sysPanelName; }
    int VgetMaxCPUChannels() const noexcept       { return maxCpuChannels; }
    int VgetMaxAnalogIn() const noexcept          { return maxAnalogIn; }
    int VgetMaxAnalogOut() const noexcept         { return maxAnalogOut; }
    int VgetMaxPhantom() const noexcept           { return maxPhantom; }
    const juce::String& VgetCPUPanelName() const noexcept { return cpuPanelName; }
    bool VcheckSchematic() const noexcept   { return checkSchematic; }
    bool VcheckMini() const noexcept        { return checkMini; }
    bool VcheckTouch() const noexcept       { return checkTouch; }
    bool VcheckClock() const noexcept       { return checkClock; }
    bool VneedsInit() const noexcept        { return needInit; }
    bool VisFixedArchitecture() const noexcept { return fixedArchitecture; }
    bool VhasFixedModules() const noexcept  { return fixedModules; }
    const juce::String& VgetDeviceChildDragType() const noexcept { return childDragType; }
    bool VhideMIPS() const noexcept         { return hideMIPS; }
    /** `INSTALL_ONLY`: a model the user installs but does not configure. */
    bool VisInstallOnly() const noexcept    { return installOnly; }
    bool VcanClearData() const noexcept     { return clearData; }
    bool VcanExportDesign() const noexcept  { return exportDesign; }
    bool VcanImportDesign() const noexcept  { return importDesign; }
    bool VcanFlash() const noexcept         { return flash; }
    bool VcanMute() const noexcept          { return mute; }
    bool VhasScheduler() const noexcept     { return scheduler; }
    bool VisController() const noexcept     { return controller; }
    bool VhasCAN() const noexcept           { return can; }
    bool VhasPresetTrigger() const noexcept { return presetTrigger; }
    bool VcanUpgradeFirmware() const noexcept           { return fwUpgrade; }
    bool VcanUpgradeFrontPanelFirmware() const noexcept { return fpFwUpgrade; }
    bool VcanUpgradeIOFirmware() const noexcept         { return ioFwUpgrade; }
    bool VcanRecoverOverNetwork() const noexcept        { return networkRecovery; }
    bool VcanSetNetwork() const noexcept    { return setNet; }
    bool VcanTestNetwork() const noexcept   { return netTest; }
    bool VcanSetName() const noexcept       { return setName; }
    bool VcanSetPassword() const noexcept   { return setPass; }
    bool VcanRemoteReset() const noexcept   { return remoteReset; }
    bool VsupportsMarwenControls() const noexcept override { return marwenControls; }
    VDeviceFamily VgetDefinitionFamily() const noexcept override { return VDeviceFamily::firstLine; }
    bool VlimitsAnalogChannels() const noexcept override { return maxAnalogIn > 0 || maxAnalogOut > 0; }
    int VgetDSPType() const noexcept        { return dspType; }
    const juce::String& VgetExcludedProjectTypes() const noexcept { return excludedProjectTypes; }
    int VgetFirmwareType() const noexcept   { return firmwareType; }

    const VDeviceProcessorDefinition* VgetProcessorDefinition() const noexcept { return processorDefinition; }
    const VDeviceModelDefinition* VgetDeviceModelDefinition() const noexcept   { return deviceModelDefinition; }

    //==============================================================================
    /** Figures of the processor; 0 (or empty) without a processor link. */
    int VgetMaxAudioIO() const noexcept;
    int VgetMaxNetworkIO() const noexcept;
    int VgetMaxReservedIO() const noexcept;
    int VgetMaxLogicIO() const noexcept;
    int VgetMaxControlIO() const noexcept;
    int VgetMaxTriggerIO() const noexcept;
    int VgetHardwareModuleID() const noexcept;
    int VgetSystemModuleID() const noexcept;
    int VgetCPUModuleID() const noexcept;
    int VgetMaxMIPS() const noexcept;
    VDeviceProcessorDefinition::MemoryBudgets VgetMaxMemory() const noexcept;
    juce::Array<int> VgetSampleRates() const;

    /** Figures of the device model: `PROXY_ID` (0), `NV_GUI` (410000), firmware texts
        (empty) and the IO board of a reported type number (9999999) without a link. */
    int VgetProxyID() const noexcept;
    int VgetNetworkViewGUIID() const noexcept;
    juce::String VgetCPUFirmware() const;
    juce::String VgetAnalogFirmware() const;
    int VgetIOBoardType (int typeNumber) const noexcept;

    /** "Boreline_img" 1, "Boreline_zip" 2, "Android_zip" 3, "Marwen_vfw" 4, else 0. */
    static int VparseFirmwareType (const juce::String& text);

private:
    juce::String processor { "NO_PROCESSOR" };
    bool networkGPIOAvailable = false;
    juce::String networkLogicType, networkVoltageType;
    juce::StringArray seriesModels;
    juce::String childTemplate;
    juce::uint16 numIn = 0, numOut = 0, numNetIn = 0, numNetOut = 0, numLogicIn = 0, numLogicOut = 0;
    juce::uint16 maxHwMicPre = 0, maxHwLogicOut = 0, maxHwChannels = 0;
    juce::String hwPanelName;
    juce::uint16 maxSysChannels = 0;
    juce::String sysPanelName;
    juce::uint16 maxCpuChannels = 0, maxAnalogIn = 0, maxAnalogOut = 0, maxPhantom = 0;
    juce::String cpuPanelName;
    bool checkSchematic = false, checkMini = false, checkTouch = false, checkClock = false, needInit = false;
    bool fixedArchitecture = false, fixedModules = false;
    juce::String childDragType;
    bool installOnly = false;
    bool hideMIPS = false, clearData = false, exportDesign = false, importDesign = false, flash = false, mute = false;
    bool scheduler = false, controller = false, can = false, presetTrigger = false;
    bool fwUpgrade = false, fpFwUpgrade = false, ioFwUpgrade = false, networkRecovery = false;
    bool setNet = false, netTest = false, setName = false, setPass = false, remoteReset = false, marwenControls = false;
    int dspType = 0;
    juce::String excludedProjectTypes;
    int firmwareType = 0;
    const VDeviceProcessorDefinition* processorDefinition = nullptr;
    const VDeviceModelDefinition* deviceModelDefinition = nullptr;
};
