#include "model/definitions/VBorelineDeviceDefinition.h"

#include "core/VLog.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VDefinitionXml.h"
#include "model/definitions/VDeviceModelDefinition.h"
#include "model/definitions/VMarwenDeviceDefinition.h"

int VBorelineDeviceDefinition::VparseCompileType (const juce::String& text)
{
    if (text == "BORELINE_DSP")          return compileBorelineDSP;
    if (text == "BORELINE_TOUCH")        return compileBorelineTouch;
    if (text == "BORELINE_MINI")         return compileBorelineMini;
    if (text == "BORELINE_PC")           return compileBorelinePC;
    if (text == "BORELINE_SITE_MANAGER") return compileBorelineSiteManager;
    if (text == "MARWEN_CONTROL")        return compileMarwenControl;
    if (text == "MARWEN_DSP")            return compileMarwenDSP;
    return compileNone;
}

int VBorelineDeviceDefinition::VloadXML (const juce::XmlElement* element)
{
    const int definitionID = VConnectivityObjectDefinition::VloadXML (element);
    if (definitionID == 0)
        return 0;

    using namespace VDefinitionXml;
    const auto& e = *element;
    processor = VreadText (e, "PROCESSOR", "NO_PROCESSOR");
    physicalModel = VreadText (e, "PHYSICAL_MODEL");
    bootID = VparseHexBootID (e.getStringAttribute ("BOOT_ID"));
    childTemplate = VreadText (e, "CHILD");
    numIn = VreadUInt16 (e, "NUM_IN");
    numOut = VreadUInt16 (e, "NUM_OUT");
    numNetIn = VreadUInt16 (e, "NUM_NET_IN");
    numNetOut = VreadUInt16 (e, "NUM_NET_OUT");
    numLogicIn = VreadUInt16 (e, "NUM_LOG_IN");
    numLogicOut = VreadUInt16 (e, "NUM_LOG_OUT");
    maxMIPS = VreadInt (e, "MAX_MIPS", 0);
    maxMemory = {};
    maxMemory[0] = VreadInt (e, "MAX_DM", 0);
    maxMemory[2] = VreadInt (e, "MAX_PM", 0);
    maxMemory[6] = VreadInt (e, "MAX_EM", 0);
    maxIO = VreadUInt16 (e, "MAX_IO");
    maxNetworkIO = VreadUInt16 (e, "MAX_NETWORK_IO");
    maxReservedIO = VreadUInt16 (e, "MAX_RESERVED_IO");
    maxLogicIO = VreadUInt16 (e, "MAX_LOGIC_IO");
    hwModuleID = VreadUInt16 (e, "HW_MOD_ID");
    maxHwChannels = VreadUInt16 (e, "MAX_HW_CHNL");
    hwModuleDefinition = VreadUInt16 (e, "HW_MOD_DEF");
    hwPanelName = VreadText (e, "HW_PANEL_NAME");
    sysModuleID = VreadUInt16 (e, "SYS_MOD_ID");
    maxSysChannels = VreadUInt16 (e, "MAX_SYS_CHNL");
    sysModuleDefinition = VreadUInt16 (e, "SYS_MOD_DEF");
    sysPanelName = VreadText (e, "SYS_PANEL_NAME");
    cpuModuleID = VreadUInt16 (e, "CPU_MOD_ID");
    maxCpuChannels = VreadUInt16 (e, "MAX_CPU_CHNL");
    cpuModuleDefinition = VreadUInt16 (e, "CPU_MOD_DEF");
    cpuPanelName = VreadText (e, "CPU_PANEL_NAME");
    checkSchematic = VreadFlag (e, "CHECK_SCHEMATIC");
    checkMini = VreadFlag (e, "CHECK_MINI");
    checkTouch = VreadFlag (e, "CHECK_TOUCH");
    checkClock = VreadFlag (e, "CHECK_CLOCK");
    needInit = VreadFlag (e, "NEED_INIT");
    dante = VreadFlag (e, "DANTE");
    fixedArchitecture = VreadFlag (e, "FIXED_ARCHI");
    fixedModules = VreadFlag (e, "FIXED_MODS");
    childDragType = VreadText (e, "DEVICE_CHILD_DRAG_TYPE");
    baseName = VreadText (e, "BASE_NAME");
    hideMIPS = VreadFlag (e, "HIDE_MIPS");
    clearData = VreadFlag (e, "CLEAR_DATA");
    exportDesign = VreadFlag (e, "EXPORT_DSG");
    importDesign = VreadFlag (e, "IMPORT_DSG");
    flash = VreadFlag (e, "FLASH");
    mute = VreadFlag (e, "MUTE");
    fwUpgrade = VreadFlag (e, "FWUPGRADE");
    fpFwUpgrade = VreadFlag (e, "FPFWUPGRADE");
    ioFwUpgrade = VreadFlag (e, "IOFWUPGRADE");
    setNet = VreadFlag (e, "SET_NET");
    netTest = VreadFlag (e, "NET_TEST");
    setName = VreadFlag (e, "SET_NAME");
    setPass = VreadFlag (e, "SET_PASS");
    remoteReset = VreadFlag (e, "REMOTE_RST");
    marwenControls = VreadFlag (e, "MARWEN_CTL");
    configurationMap = VreadFlag (e, "CONF_MAP");
    controlMap = VreadFlag (e, "CTL_MAP");
    controlDriverType = VreadInt (e, "CTL_DRIVER_TYPE", 0);
    controlProtocol = VreadInt (e, "CTL_PCOL", noProtocol);
    dspType = VreadInt (e, "DSP_D_TYPE", 0);
    firmwareType = VMarwenDeviceDefinition::VparseFirmwareType (e.getStringAttribute ("FWTYPE"));

    deviceModelDefinition = nullptr;
    if (bootID != 0)
    {
        deviceModelDefinition = VDefinitionLibraryManager::VgetInstance().VgetDeviceModelDefinitionByBootID (bootID);
        if (deviceModelDefinition == nullptr)
            VUtility::VlogMessageString (2, "VBorelineDeviceDefinition->VloadXML: cannot locate BootID for device= " + juce::String (definitionID)
                                                + " ID=" + juce::String ((int) bootID));
    }

    compileType = VparseCompileType (e.getStringAttribute ("COMPILE_TYPE"));
    return definitionID;
}

int VBorelineDeviceDefinition::VgetNetworkViewGUIID() const noexcept
{
    return deviceModelDefinition != nullptr ? deviceModelDefinition->VgetNetworkViewGUIID()
                                            : VMarwenDeviceDefinition::genericNetworkViewGUIID;
}
