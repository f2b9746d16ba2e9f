#pragma once

#include "model/definitions/VCardBasedDeviceDefinition.h"
#include "model/definitions/VDeviceProcessorDefinition.h"
#include "model/definitions/VFamilyDeviceTraits.h"

class VDeviceModelDefinition;

/**
    A device of the first product line, and every other card-based device the user
    can place (devices of other makers, Dante devices, second-line devices defined
    here, devices added by Lua drivers). Adds the processor, IO counts, channel
    limits and panel names, online checks, features and firmware type, and links to
    its processor definition and device-model definition, resolved while loading
    (processors by name, device models by boot ID), so those libraries load first.
*/
class VMarwenDeviceDefinition : public VCardBasedDeviceDefinition,
                                public VFamilyDeviceTraits
{
public:
    const VMarwenDeviceDefinition* VasFirstLineDeviceDefinition() const noexcept override { return this; }
    static constexpr int noIOBoard = 9999999;

    int VloadXML (const juce::XmlElement* element) override;

    //==============================================================================
    bool VisNetworkGPIOAvailable() const noexcept               { return networkGPIOAvailable; }
    const juce::String& VgetNetworkLogicType() const noexcept   { return networkLogicType; }
    const juce::String& VgetNetworkVoltageType() const noexcept { return networkVoltageType; }
    const juce::StringArray& VgetSeriesModels() const noexcept  { return seriesModels; }
    int VgetMaxHardwareMicPreChannels() const noexcept   { return maxHwMicPre; }
    int VgetMaxHardwareLogicOutChannels() const noexcept { return maxHwLogicOut; }
    int VgetMaxAnalogIn() const noexcept          { return maxAnalogIn; }
    int VgetMaxAnalogOut() const noexcept         { return maxAnalogOut; }
    int VgetMaxPhantom() const noexcept           { return maxPhantom; }
    /** `INSTALL_ONLY`: a model the user installs but does not configure. */
    bool VisInstallOnly() const noexcept    { return installOnly; }
    bool VhasScheduler() const noexcept     { return scheduler; }
    bool VisController() const noexcept     { return controller; }
    bool VhasCAN() const noexcept           { return can; }
    bool VhasPresetTrigger() const noexcept { return presetTrigger; }
    bool VcanRecoverOverNetwork() const noexcept        { return networkRecovery; }
    bool VsupportsMarwenControls() const noexcept override { return VFamilyDeviceTraits::VsupportsMarwenControls(); }
    VDeviceFamily VgetDefinitionFamily() const noexcept override { return VDeviceFamily::firstLine; }
    bool VgetLuaDriverID (int& driverID) const noexcept override;
    bool VhasUserChosenCards() const noexcept override           { return VisIOCardConfigurable(); }
    int VgetUserCardSlotCount() const noexcept override          { return VgetIOCardMax(); }
    bool VkeepsFixedSchematic() const noexcept override          { return VisFixedArchitecture(); }
    bool VlimitsAnalogChannels() const noexcept override { return maxAnalogIn > 0 || maxAnalogOut > 0; }
    const juce::String& VgetExcludedProjectTypes() const noexcept { return excludedProjectTypes; }

    const VDeviceProcessorDefinition* VgetProcessorDefinition() const noexcept { return processorDefinition; }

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

    /** Figures of the device model: `PROXY_ID` (0), firmware texts
        (empty) and the IO board of a reported type number (9999999) without a link. */
    int VgetProxyID() const noexcept;
    juce::String VgetCPUFirmware() const;
    juce::String VgetAnalogFirmware() const;
    int VgetIOBoardType (int typeNumber) const noexcept;

private:
    void vloadLineAttributes (const juce::XmlElement& element) override;
    juce::uint16 vgetLineBootID() const noexcept override { return VgetBootID(); }

    bool networkGPIOAvailable = false;
    juce::String networkLogicType, networkVoltageType;
    juce::StringArray seriesModels;
    juce::uint16 maxHwMicPre = 0, maxHwLogicOut = 0;
    juce::uint16 maxAnalogIn = 0, maxAnalogOut = 0, maxPhantom = 0;
    bool installOnly = false;
    bool scheduler = false, controller = false, can = false, presetTrigger = false;
    bool networkRecovery = false;
    juce::String excludedProjectTypes;
    const VDeviceProcessorDefinition* processorDefinition = nullptr;
};
