#include "model/definitions/VMarwenDeviceDefinition.h"

#include "core/VLog.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VDefinitionXml.h"
#include "model/definitions/VDeviceModelDefinition.h"

int VMarwenDeviceDefinition::VparseFirmwareType (const juce::String& text)
{
    if (text == "Boreline_img") return 1;
    if (text == "Boreline_zip") return 2;
    if (text == "Android_zip")  return 3;
    if (text == "Marwen_vfw")   return 4;
    return 0;
}

int VMarwenDeviceDefinition::VloadXML (const juce::XmlElement* element)
{
    const int definitionID = VCardBasedDeviceDefinition::VloadXML (element);
    if (definitionID == 0)
        return 0;

    using namespace VDefinitionXml;
    const auto& e = *element;
    processor = VreadText (e, "PROCESSOR", "NO_PROCESSOR");
    networkGPIOAvailable = VreadFlag (e, "NETWORK_GPIO_AVAILABLE");
    networkLogicType = VreadText (e, "NETWORK_LOGIC_TYPE");
    networkVoltageType = VreadText (e, "NETWORK_VOLTAGE_TYPE");
    seriesModels.clear();
    const auto series = e.getStringAttribute ("SERIES_MODEL");
    if (series.isNotEmpty())
        seriesModels = VsplitTokens (series, true);
    childTemplate = VreadText (e, "CHILD");
    numIn = VreadUInt16 (e, "NUM_IN");
    numOut = VreadUInt16 (e, "NUM_OUT");
    numNetIn = VreadUInt16 (e, "NUM_NET_IN");
    numNetOut = VreadUInt16 (e, "NUM_NET_OUT");
    numLogicIn = VreadUInt16 (e, "NUM_LOG_IN");
    numLogicOut = VreadUInt16 (e, "NUM_LOG_OUT");
    maxHwMicPre = VreadUInt16 (e, "MAX_HW_MIC_PRE_CHNL");
    maxHwLogicOut = VreadUInt16 (e, "MAX_HW_LOGIC_OUT_CHNL");
    maxHwChannels = VreadUInt16 (e, "MAX_HW_CHNL");
    hwPanelName = VreadText (e, "HW_PANEL_NAME");
    maxSysChannels = VreadUInt16 (e, "MAX_SYS_CHNL");
    sysPanelName = VreadText (e, "SYS_PANEL_NAME");
    maxCpuChannels = VreadUInt16 (e, "MAX_CPU_CHNL");
    maxAnalogIn = VreadUInt16 (e, "MAX_ANALOG_IN");
    maxAnalogOut = VreadUInt16 (e, "MAX_ANALOG_OUT");
    maxPhantom = VreadUInt16 (e, "MAX_PHANTOM");
    cpuPanelName = VreadText (e, "CPU_PANEL_NAME");
    checkSchematic = VreadFlag (e, "CHECK_SCHEMATIC");
    checkMini = VreadFlag (e, "CHECK_MINI");
    checkTouch = VreadFlag (e, "CHECK_TOUCH");
    checkClock = VreadFlag (e, "CHECK_CLOCK");
    needInit = VreadFlag (e, "NEED_INIT");
    fixedArchitecture = VreadFlag (e, "FIXED_ARCHI");
    fixedModules = VreadFlag (e, "FIXED_MODS");
    childDragType = VreadText (e, "DEVICE_CHILD_DRAG_TYPE");
    hideMIPS = VreadFlag (e, "HIDE_MIPS");
    installOnly = VreadFlag (e, "INSTALL_ONLY");
    clearData = VreadFlag (e, "CLEAR_DATA");
    exportDesign = VreadFlag (e, "EXPORT_DSG");
    importDesign = VreadFlag (e, "IMPORT_DSG");
    flash = VreadFlag (e, "FLASH");
    mute = VreadFlag (e, "MUTE");
    scheduler = VreadFlag (e, "SCHEDULER");
    controller = VreadFlag (e, "CONTROLLER");
    can = VreadFlag (e, "CAN");
    presetTrigger = VreadFlag (e, "PRESET_TRIGGER");
    fwUpgrade = VreadFlag (e, "FWUPGRADE");
    fpFwUpgrade = VreadFlag (e, "FPFWUPGRADE");
    ioFwUpgrade = VreadFlag (e, "IOFWUPGRADE");
    networkRecovery = VreadFlag (e, "DEZUD_RECOVERY");
    setNet = VreadFlag (e, "SET_NET");
    netTest = VreadFlag (e, "NET_TEST");
    setName = VreadFlag (e, "SET_NAME");
    setPass = VreadFlag (e, "SET_PASS");
    remoteReset = VreadFlag (e, "REMOTE_RST");
    marwenControls = VreadFlag (e, "MARWEN_CTL");
    dspType = VreadInt (e, "DSP_D_TYPE", 0);
    excludedProjectTypes = VreadText (e, "EXCLUDE_PROJECT_TYPE");
    firmwareType = VparseFirmwareType (e.getStringAttribute ("FWTYPE"));

    auto& manager = VDefinitionLibraryManager::VgetInstance();
    deviceModelDefinition = nullptr;
    if (VgetBootID() != 0)
    {
        deviceModelDefinition = manager.VgetDeviceModelDefinitionByBootID (VgetBootID());
        if (deviceModelDefinition == nullptr)
            VUtility::VlogMessageString (2, "VMarwenDeviceDefinition->VloadXML: cannot locate BootID for device= " + juce::String (definitionID)
                                                + " ID=" + juce::String ((int) VgetBootID()));
    }

    processorDefinition = nullptr;
    if (processor.isNotEmpty())
    {
        processorDefinition = dynamic_cast<const VDeviceProcessorDefinition*> (manager.VgetDefinition (processor));
        if (processorDefinition == nullptr)
            VUtility::VlogMessageString (2, "VMarwenDeviceDefinition->VloadXML: cannot locate Device Processor for device. Processor=" + processor);
    }
    return definitionID;
}

//==============================================================================
int VMarwenDeviceDefinition::VgetMaxAudioIO() const noexcept       { return processorDefinition != nullptr ? processorDefinition->VgetMaxAudioIO() : 0; }
int VMarwenDeviceDefinition::VgetMaxNetworkIO() const noexcept     { return processorDefinition != nullptr ? processorDefinition->VgetMaxNetworkIO() : 0; }
int VMarwenDeviceDefinition::VgetMaxReservedIO() const noexcept    { return processorDefinition != nullptr ? processorDefinition->VgetMaxReservedIO() : 0; }
int VMarwenDeviceDefinition::VgetMaxLogicIO() const noexcept       { return processorDefinition != nullptr ? processorDefinition->VgetMaxLogicIO() : 0; }
int VMarwenDeviceDefinition::VgetMaxControlIO() const noexcept     { return processorDefinition != nullptr ? processorDefinition->VgetMaxControlIO() : 0; }
int VMarwenDeviceDefinition::VgetMaxTriggerIO() const noexcept     { return processorDefinition != nullptr ? processorDefinition->VgetMaxTriggerIO() : 0; }
int VMarwenDeviceDefinition::VgetHardwareModuleID() const noexcept { return processorDefinition != nullptr ? processorDefinition->VgetHardwareModuleID() : 0; }
int VMarwenDeviceDefinition::VgetSystemModuleID() const noexcept   { return processorDefinition != nullptr ? processorDefinition->VgetSystemModuleID() : 0; }
int VMarwenDeviceDefinition::VgetCPUModuleID() const noexcept      { return processorDefinition != nullptr ? processorDefinition->VgetCPUModuleID() : 0; }
int VMarwenDeviceDefinition::VgetMaxMIPS() const noexcept          { return processorDefinition != nullptr ? processorDefinition->VgetMaxMIPS() : 0; }

VDeviceProcessorDefinition::MemoryBudgets VMarwenDeviceDefinition::VgetMaxMemory() const noexcept
{
    return processorDefinition != nullptr ? processorDefinition->VgetMaxMemory() : VDeviceProcessorDefinition::MemoryBudgets {};
}

juce::Array<int> VMarwenDeviceDefinition::VgetSampleRates() const
{
    return processorDefinition != nullptr ? processorDefinition->VgetSampleRates() : juce::Array<int>();
}

int VMarwenDeviceDefinition::VgetProxyID() const noexcept
{
    return deviceModelDefinition != nullptr ? deviceModelDefinition->VgetProxyID() : 0;
}

int VMarwenDeviceDefinition::VgetNetworkViewGUIID() const noexcept
{
    return deviceModelDefinition != nullptr ? deviceModelDefinition->VgetNetworkViewGUIID() : genericNetworkViewGUIID;
}

juce::String VMarwenDeviceDefinition::VgetCPUFirmware() const
{
    return deviceModelDefinition != nullptr ? deviceModelDefinition->VgetCPUFirmware() : juce::String();
}

juce::String VMarwenDeviceDefinition::VgetAnalogFirmware() const
{
    return deviceModelDefinition != nullptr ? deviceModelDefinition->VgetAnalogFirmware() : juce::String();
}

int VMarwenDeviceDefinition::VgetIOBoardType (int typeNumber) const noexcept
{
    return deviceModelDefinition != nullptr ? deviceModelDefinition->VgetIOBoardType (typeNumber) : noIOBoard;
}
