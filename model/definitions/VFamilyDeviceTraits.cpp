/*
 * Runs the shared part of loading a device definition in a fixed order: common attributes, the
 * line's own attributes, then the device model that the line's boot ID names. The last step asks
 * the definition library manager, so it depends on the models loaded by then. A model that is not
 * found is logged but does not fail the load, and later queries fall back to generic values.
 */
#include "model/definitions/VFamilyDeviceTraits.h"

#include "core/VLog.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VDefinitionXml.h"
#include "model/definitions/VDeviceModelDefinition.h"

int VFamilyDeviceTraits::VparseFirmwareType (const juce::String& text)
{
    // The comparison is exact, so "boreline_img" or a missing attribute gives 0.
    if (text == "Boreline_img") return 1;
    if (text == "Boreline_zip") return 2;
    if (text == "Android_zip")  return 3;
    if (text == "Marwen_vfw")   return 4;
    return 0;
}

int VFamilyDeviceTraits::vloadFamilyDefinition (int definitionID, const juce::XmlElement* element, const char* loader)
{
    // The base's refusal must be handled before the element is dereferenced below.
    if (definitionID == 0)
        return 0;
    vloadFamilyTraits (*element);
    vloadLineAttributes (*element);
    // Has to come after vloadLineAttributes, which reads the fields that vgetLineBootID answers
    // from.
    vresolveDeviceModel (vgetLineBootID(), definitionID, loader);
    return definitionID;
}

void VFamilyDeviceTraits::vloadFamilyTraits (const juce::XmlElement& e)
{
    using namespace VDefinitionXml;
    // The fallback applies only when the attribute is absent; PROCESSOR="" leaves an empty name.
    processor = VreadText (e, "PROCESSOR", "NO_PROCESSOR");
    childTemplate = VreadText (e, "CHILD");
    // Counts and channel limits keep the low 16 bits, so "-1" reads as 65535.
    numIn = VreadUInt16 (e, "NUM_IN");
    numOut = VreadUInt16 (e, "NUM_OUT");
    numNetIn = VreadUInt16 (e, "NUM_NET_IN");
    numNetOut = VreadUInt16 (e, "NUM_NET_OUT");
    numLogicIn = VreadUInt16 (e, "NUM_LOG_IN");
    numLogicOut = VreadUInt16 (e, "NUM_LOG_OUT");
    maxHwChannels = VreadUInt16 (e, "MAX_HW_CHNL");
    hwPanelName = VreadText (e, "HW_PANEL_NAME");
    maxSysChannels = VreadUInt16 (e, "MAX_SYS_CHNL");
    sysPanelName = VreadText (e, "SYS_PANEL_NAME");
    maxCpuChannels = VreadUInt16 (e, "MAX_CPU_CHNL");
    cpuPanelName = VreadText (e, "CPU_PANEL_NAME");
    // Only the exact text "TRUE" switches a check or feature on; "true" and "1" leave it off.
    checkSchematic = VreadFlag (e, "CHECK_SCHEMATIC");
    checkMini = VreadFlag (e, "CHECK_MINI");
    checkTouch = VreadFlag (e, "CHECK_TOUCH");
    checkClock = VreadFlag (e, "CHECK_CLOCK");
    needInit = VreadFlag (e, "NEED_INIT");
    fixedArchitecture = VreadFlag (e, "FIXED_ARCHI");
    fixedModules = VreadFlag (e, "FIXED_MODS");
    childDragType = VreadText (e, "DEVICE_CHILD_DRAG_TYPE");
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
    dspType = VreadInt (e, "DSP_D_TYPE", 0);
    firmwareType = VparseFirmwareType (e.getStringAttribute ("FWTYPE"));
}

void VFamilyDeviceTraits::vresolveDeviceModel (juce::uint16 bootID, int definitionID, const char* loader)
{
    // Cleared first so that a reload with no boot ID or an unknown one does not keep the earlier
    // model.
    deviceModelDefinition = nullptr;
    if (bootID == 0)
        return;
    // Kept as a plain pointer, which does not keep the model alive; it must not be used after the
    // library has dropped that model.
    deviceModelDefinition = VDefinitionLibraryManager::VgetInstance().VgetDeviceModelDefinitionByBootID (bootID);
    if (deviceModelDefinition == nullptr)
        VUtility::VlogMessageString (2, juce::String (loader) + "->VloadXML: cannot locate BootID for device= "
                                            + juce::String (definitionID) + " ID=" + juce::String ((int) bootID));
}

int VFamilyDeviceTraits::VgetNetworkViewGUIID() const noexcept
{
    // The generic type stands in only for a missing model. A model without NV_GUI returns its own
    // 0, not 410000.
    return deviceModelDefinition != nullptr ? deviceModelDefinition->VgetNetworkViewGUIID() : genericNetworkViewGUIID;
}
