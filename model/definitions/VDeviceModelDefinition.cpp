/*
 * Loads a device model from XML on top of the manufacturer fields and answers IO-board lookups
 * from a table that each load rewrites in full, so a second load leaves no older values behind.
 */
#include "model/definitions/VDeviceModelDefinition.h"

#include "model/definitions/VDefinitionXml.h"

int VDeviceModelDefinition::VloadXML (const juce::XmlElement* element)
{
    const int definitionID = VManufacturerDefinition::VloadXML (element);
    if (definitionID == 0)
        return 0;

    using namespace VDefinitionXml;
    const auto& e = *element;
    cpuFirmware = VreadText (e, "CPU_FW");
    analogFirmware = VreadText (e, "ANALOG_FW");
    panelFirmware = VreadText (e, "PANEL_FW");
    // Skipping other characters lets "0x1A2B" read as 0x1A2B; "1F0A3" keeps only 0xF0A3.
    bootID = VparseHexBootID (e.getStringAttribute ("BOOT_ID"));
    proxyID = VreadInt (e, "PROXY_ID", 0);
    networkViewGUIID = VreadInt (e, "NV_GUI", 0);

    modelNames.clear();
    for (int n = 1; n <= maxModelNames; ++n)
    {
        // Gaps close up: T_1 and T_3 alone give entries 0 and 1.
        const auto modelName = e.getStringAttribute ("T_" + juce::String (n));
        if (modelName.isNotEmpty())
            modelNames.add (modelName);
    }

    for (int n = 0; n < numIOBoardTypes; ++n)
        ioBoardTypes[n] = VreadInt (e, "IO_BOARD_T_" + juce::String (n), 0);
    return definitionID;
}

int VDeviceModelDefinition::VgetIOBoardType (int typeNumber) const noexcept
{
    return typeNumber >= 0 && typeNumber < numIOBoardTypes ? ioBoardTypes[typeNumber] : 0;
}
