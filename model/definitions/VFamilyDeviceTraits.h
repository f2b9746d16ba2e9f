#pragma once

#include <juce_core/juce_core.h>

class VDeviceModelDefinition;

/**
    The attributes that the device definitions of both product lines read alike:
    processor name, child template, IO counts, channel limits and panel names, online
    checks, features, DSP and firmware types, and the device model their boot ID
    names. A line definition derives from its own definition base and from this; its
    VloadXML lets the base read the element and hands the result to
    `vloadFamilyDefinition`, which reads these, then what only the line has.

    The device model is resolved while loading (by boot ID), so the device-model
    library loads first.
*/
class VFamilyDeviceTraits
{
public:
    virtual ~VFamilyDeviceTraits() = default;

    /** Network-view object type of a device without a device model. */
    static constexpr int genericNetworkViewGUIID = 410000;

    const juce::String& VgetProcessor() const noexcept          { return processor; }
    const juce::String& VgetChildTemplate() const noexcept      { return childTemplate; }
    int VgetNumIn() const noexcept                { return numIn; }
    int VgetNumOut() const noexcept               { return numOut; }
    int VgetNumNetIn() const noexcept             { return numNetIn; }
    int VgetNumNetOut() const noexcept            { return numNetOut; }
    int VgetNumLogicIn() const noexcept           { return numLogicIn; }
    int VgetNumLogicOut() const noexcept          { return numLogicOut; }
    int VgetMaxHardwareChannels() const noexcept  { return maxHwChannels; }
    const juce::String& VgetHardwarePanelName() const noexcept { return hwPanelName; }
    int VgetMaxSystemChannels() const noexcept    { return maxSysChannels; }
    const juce::String& VgetSystemPanelName() const noexcept { return sysPanelName; }
    int VgetMaxCPUChannels() const noexcept       { return maxCpuChannels; }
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
    bool VcanClearData() const noexcept     { return clearData; }
    bool VcanExportDesign() const noexcept  { return exportDesign; }
    bool VcanImportDesign() const noexcept  { return importDesign; }
    bool VcanFlash() const noexcept         { return flash; }
    bool VcanMute() const noexcept          { return mute; }
    bool VcanUpgradeFirmware() const noexcept           { return fwUpgrade; }
    bool VcanUpgradeFrontPanelFirmware() const noexcept { return fpFwUpgrade; }
    bool VcanUpgradeIOFirmware() const noexcept         { return ioFwUpgrade; }
    bool VcanSetNetwork() const noexcept    { return setNet; }
    bool VcanTestNetwork() const noexcept   { return netTest; }
    bool VcanSetName() const noexcept       { return setName; }
    bool VcanSetPassword() const noexcept   { return setPass; }
    bool VcanRemoteReset() const noexcept   { return remoteReset; }
    bool VsupportsMarwenControls() const noexcept { return marwenControls; }
    int VgetDSPType() const noexcept        { return dspType; }
    int VgetFirmwareType() const noexcept   { return firmwareType; }
    const VDeviceModelDefinition* VgetDeviceModelDefinition() const noexcept { return deviceModelDefinition; }
    /** `NV_GUI` of the device model; the generic network-view object 410000 without one. */
    int VgetNetworkViewGUIID() const noexcept;

    /** "Boreline_img" 1, "Boreline_zip" 2, "Android_zip" 3, "Marwen_vfw" 4, else 0. */
    static int VparseFirmwareType (const juce::String& text);

protected:
    /** The load both lines share, once the definition base has read the element and
        given its definition ID (0 when it refused the element, which ends the load): the
        shared attributes (missing ones give their defaults), then the line's own
        (`vloadLineAttributes`), then the device model of the line's boot ID. A boot ID
        other than 0 whose model is not found is logged in the loader's words
        ("<loader>->VloadXML: cannot locate BootID ..."). Gives the definition ID. */
    int vloadFamilyDefinition (int definitionID, const juce::XmlElement* element, const char* loader);

    /** Reads what only the line has. */
    virtual void vloadLineAttributes (const juce::XmlElement& element) = 0;
    /** The boot ID naming the line's device model (0 for none), once its attributes are read. */
    virtual juce::uint16 vgetLineBootID() const noexcept = 0;

private:
    void vloadFamilyTraits (const juce::XmlElement& element);
    void vresolveDeviceModel (juce::uint16 bootID, int definitionID, const char* loader);

    juce::String processor { "NO_PROCESSOR" };
    juce::String childTemplate;
    juce::uint16 numIn = 0, numOut = 0, numNetIn = 0, numNetOut = 0, numLogicIn = 0, numLogicOut = 0;
    juce::uint16 maxHwChannels = 0;
    juce::String hwPanelName;
    juce::uint16 maxSysChannels = 0;
    juce::String sysPanelName;
    juce::uint16 maxCpuChannels = 0;
    juce::String cpuPanelName;
    bool checkSchematic = false, checkMini = false, checkTouch = false, checkClock = false, needInit = false;
    bool fixedArchitecture = false, fixedModules = false;
    juce::String childDragType;
    bool hideMIPS = false, clearData = false, exportDesign = false, importDesign = false, flash = false, mute = false;
    bool fwUpgrade = false, fpFwUpgrade = false, ioFwUpgrade = false;
    bool setNet = false, netTest = false, setName = false, setPass = false, remoteReset = false, marwenControls = false;
    int dspType = 0;
    int firmwareType = 0;
    const VDeviceModelDefinition* deviceModelDefinition = nullptr;
};
