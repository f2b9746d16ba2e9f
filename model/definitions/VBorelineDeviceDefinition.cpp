/*
 * Reads the attributes of a second-line device definition into plain fields. VloadXML passes the
 * ID from the connectivity load on to the shared family loader, while vloadLineAttributes holds
 * what is particular to this line. Absent numbers and texts get fixed defaults, so a repeated read
 * leaves no earlier values behind.
 */
#include "model/definitions/VBorelineDeviceDefinition.h"

#include "model/definitions/VDefinitionXml.h"

// The comparison is case-sensitive, so a lower-case spelling ends as compileNone, just like an
// absent attribute.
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
    // The base load runs first, as its result is an argument of the family load.
    return vloadFamilyDefinition (VConnectivityObjectDefinition::VloadXML (element), element, "VBorelineDeviceDefinition");
}

void VBorelineDeviceDefinition::vloadLineAttributes (const juce::XmlElement& e)
{
    using namespace VDefinitionXml;
    physicalModel = VreadText (e, "PHYSICAL_MODEL");
    bootID = VparseHexBootID (e.getStringAttribute ("BOOT_ID"));
    maxMIPS = VreadInt (e, "MAX_MIPS", 0);
    // All seven budgets are zeroed first, since only 0, 2 and 6 are read below and the others must
    // stay 0.
    maxMemory = {};
    maxMemory[0] = VreadInt (e, "MAX_DM", 0);
    maxMemory[2] = VreadInt (e, "MAX_PM", 0);
    maxMemory[6] = VreadInt (e, "MAX_EM", 0);
    maxIO = VreadUInt16 (e, "MAX_IO");
    maxNetworkIO = VreadUInt16 (e, "MAX_NETWORK_IO");
    maxReservedIO = VreadUInt16 (e, "MAX_RESERVED_IO");
    maxLogicIO = VreadUInt16 (e, "MAX_LOGIC_IO");
    hwModuleID = VreadUInt16 (e, "HW_MOD_ID");
    hwModuleDefinition = VreadUInt16 (e, "HW_MOD_DEF");
    sysModuleID = VreadUInt16 (e, "SYS_MOD_ID");
    sysModuleDefinition = VreadUInt16 (e, "SYS_MOD_DEF");
    cpuModuleID = VreadUInt16 (e, "CPU_MOD_ID");
    cpuModuleDefinition = VreadUInt16 (e, "CPU_MOD_DEF");
    dante = VreadFlag (e, "DANTE");
    baseName = VreadText (e, "BASE_NAME");
    configurationMap = VreadFlag (e, "CONF_MAP");
    controlMap = VreadFlag (e, "CTL_MAP");
    controlDriverType = VreadInt (e, "CTL_DRIVER_TYPE", 0);
    // A missing protocol becomes noProtocol rather than 0, so a 0 given in the XML stays
    // distinguishable from none.
    controlProtocol = VreadInt (e, "CTL_PCOL", noProtocol);
    compileType = VparseCompileType (e.getStringAttribute ("COMPILE_TYPE"));
}
