#pragma once

#include "model/definitions/VManufacturerDefinition.h"

/**
    One family of networked devices as the network sees it, keyed by the 16-bit boot
    ID a device reports: the object types of its proxy and network-view object, its
    expected firmware texts, the model names that share the boot ID and the map from
    the IO-board type numbers the hardware reports to IO-board definitions.
*/
class VDeviceModelDefinition : public VManufacturerDefinition
{
public:
    static constexpr int numIOBoardTypes = 23;
    static constexpr int maxModelNames = 16;

    int VloadXML (const juce::XmlElement* element) override;

    juce::uint16 VgetBootID() const noexcept             { return bootID; }
    int VgetProxyID() const noexcept                     { return proxyID; }
    int VgetNetworkViewGUIID() const noexcept            { return networkViewGUIID; }
    const juce::String& VgetCPUFirmware() const noexcept { return cpuFirmware; }
    const juce::String& VgetAnalogFirmware() const noexcept { return analogFirmware; }
    const juce::String& VgetPanelFirmware() const noexcept  { return panelFirmware; }
    /** The IO-board definition ID for a reported type number 0..22; 0 for none. */
    int VgetIOBoardType (int typeNumber) const noexcept;
    juce::StringArray VgetTypeList() const               { return modelNames; }

private:
    juce::StringArray modelNames;
    juce::String cpuFirmware, analogFirmware, panelFirmware;
    juce::uint16 bootID = 0;
    int proxyID = 0;
    int networkViewGUIID = 0;
    int ioBoardTypes[numIOBoardTypes] {};
};
