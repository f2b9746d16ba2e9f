#include "model/identity/VBorelineDeviceID.h"

#include "model/object/VXmlAttribute.h"

VBorelineDeviceID::VBorelineDeviceID() = default;
VBorelineDeviceID::~VBorelineDeviceID() = default;

//==============================================================================
bool VBorelineDeviceID::VwriteXML (juce::OutputStream& stream)
{
    return vwriteElement (stream, "DEVICE_BORELINE");
}

bool VBorelineDeviceID::VwriteXMLAttributes (juce::OutputStream& stream)
{
    using A = VXmlAttribute;
    if (! VDeviceID::VwriteXMLAttributes (stream))
        return false;

    if (! vwritePasswords (stream))
        return false;

    if (! A::VwriteUInt (stream, "BOOT_ID", bootID)
        || ! A::VwriteUInt (stream, "ANALOG_ID", analogBoardID)
        || ! A::VwriteUInt (stream, "ANALOG_VERSION", analogBoardVersion)
        || ! A::VwriteUInt (stream, "PANEL_ID", panelID)
        || ! A::VwriteUInt (stream, "PANEL_VERSION", panelVersion)
        || ! A::VwriteUInt (stream, "LAST_RECALLED_PRESET", lastRecalledPreset)
        || ! A::VwriteUInt (stream, "UNINIT", uninitialisedMark)
        || ! vwriteInterfacesAndDNS (stream, false)
        || ! vwriteTime (stream)
        || ! A::VwriteInt (stream, "CONSOLE_APP", consoleApp)
        || ! vwriteDesignStamps (stream))
        return false;

    if (firmwareUpgradeMode && ! A::Vwrite (stream, "FW_UPGRADE", "TRUE"))
        return false;
    if (upgrading && ! A::Vwrite (stream, "UPGRADING", "TRUE"))
        return false;
    return true;
}

bool VBorelineDeviceID::VloadXMLAttributes (const juce::XmlElement& element)
{
    if (! VDeviceID::VloadXMLAttributes (element))
        return false;

    vloadFamilyFields (element, false);
    bootID = (uint16_t) VXmlAttribute::VreadInt (element, "BOOT_ID");
    analogBoardID = (uint8_t) VXmlAttribute::VreadInt (element, "ANALOG_ID");
    analogBoardVersion = (uint8_t) VXmlAttribute::VreadInt (element, "ANALOG_VERSION");
    panelID = (uint8_t) VXmlAttribute::VreadInt (element, "PANEL_ID");
    panelVersion = (uint8_t) VXmlAttribute::VreadInt (element, "PANEL_VERSION");
    lastRecalledPreset = (uint8_t) VXmlAttribute::VreadInt (element, "LAST_RECALLED_PRESET");
    uninitialisedMark = (uint8_t) VXmlAttribute::VreadInt (element, "UNINIT");
    consoleApp = VXmlAttribute::VreadInt (element, "CONSOLE_APP");
    firmwareUpgradeMode = VXmlAttribute::VreadFlag (element, "FW_UPGRADE");
    upgrading = VXmlAttribute::VreadFlag (element, "UPGRADING");
    return true;
}

//==============================================================================
bool VBorelineDeviceID::VisEqual (const VDeviceID& other) const
{
    const auto* o = dynamic_cast<const VBorelineDeviceID*> (&other);
    if (o == nullptr || ! VDeviceID::VisEqual (other))
        return false;

    return vhasSameNetworkSettings (*o, false)
        && bootID == o->bootID
        && analogBoardID == o->analogBoardID
        && analogBoardVersion == o->analogBoardVersion
        && panelID == o->panelID
        && panelVersion == o->panelVersion
        && consoleApp == o->consoleApp
        && firmwareUpgradeMode == o->firmwareUpgradeMode
        && upgrading == o->upgrading;
}

void VBorelineDeviceID::VcopyFrom (const VDeviceID& other, bool skipPresetHashes)
{
    VDeviceID::VcopyFrom (other, skipPresetHashes);

    const auto* o = dynamic_cast<const VBorelineDeviceID*> (&other);
    if (o == nullptr || o == this)
        return;

    if (! skipPresetHashes)
        localPassword = o->localPassword;

    devicePassword = o->devicePassword;
    bootID = o->bootID;
    analogBoardID = o->analogBoardID;
    analogBoardVersion = o->analogBoardVersion;
    panelID = o->panelID;
    panelVersion = o->panelVersion;
    lastRecalledPreset = o->lastRecalledPreset;
    uninitialisedMark = o->uninitialisedMark;
    statusBytes[0] = o->statusBytes[0];
    statusBytes[1] = o->statusBytes[1];
    vcopyNetworkSettings (*o);
    consoleApp = o->consoleApp;
    vcopyDesignStamps (*o);
    firmwareUpgradeMode = o->firmwareUpgradeMode;
    upgrading = o->upgrading;
}
