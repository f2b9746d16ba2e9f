#include "model/identity/VBorelineDeviceID.h"

#include "core/VAddressUtil.h"
#include "model/object/VXmlAttribute.h"

#include <cstring>

VBorelineDeviceID::VBorelineDeviceID() = default;
VBorelineDeviceID::~VBorelineDeviceID() = default;

void VBorelineDeviceID::VsetDNSServer (const uint8_t* address)
{
    if (address != nullptr)
        std::memcpy (dnsServer, address, sizeof (dnsServer));
}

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

    if (localPassword.isNotEmpty() && ! A::VwriteEscaped (stream, "LOCAL_PASS", localPassword))
        return false;
    if (devicePassword.isNotEmpty() && ! A::VwriteEscaped (stream, "PASSWORD0", devicePassword))
        return false;

    if (! A::VwriteUInt (stream, "BOOT_ID", bootID)
        || ! A::VwriteUInt (stream, "ANALOG_ID", analogBoardID)
        || ! A::VwriteUInt (stream, "ANALOG_VERSION", analogBoardVersion)
        || ! A::VwriteUInt (stream, "PANEL_ID", panelID)
        || ! A::VwriteUInt (stream, "PANEL_VERSION", panelVersion)
        || ! A::VwriteUInt (stream, "LAST_RECALLED_PRESET", lastRecalledPreset)
        || ! A::VwriteUInt (stream, "UNINIT", uninitialisedMark)
        || ! danteInterfaces[0].VwriteXMLAttributes (stream, 1, false)
        || ! danteInterfaces[1].VwriteXMLAttributes (stream, 2, false)
        || ! A::Vwrite (stream, "DNS_IP", VUtility::VgetIPAddressString (dnsServer))
        || ! A::VwriteTrueFalse (stream, "NTP", ntpEnabled))
        return false;

    if (timeZone.isNotEmpty() && ! A::VwriteEscaped (stream, "TIMEZONE", timeZone))
        return false;

    if (! A::VwriteInt (stream, "CONSOLE_APP", consoleApp)
        || ! A::VwriteUInt (stream, "NETLIST_SIZE", netlistSize)
        || ! A::VwriteEscaped (stream, "NETLIST_HASH", netlistHash)
        || ! A::VwriteUInt (stream, "SCHEMATIC_SIZE", schematicSize)
        || ! A::VwriteEscaped (stream, "SCHEMATIC_HASH", schematicHash))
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

    localPassword = element.getStringAttribute ("LOCAL_PASS");
    devicePassword = element.getStringAttribute ("PASSWORD0");
    bootID = (uint16_t) VXmlAttribute::VreadInt (element, "BOOT_ID");
    analogBoardID = (uint8_t) VXmlAttribute::VreadInt (element, "ANALOG_ID");
    analogBoardVersion = (uint8_t) VXmlAttribute::VreadInt (element, "ANALOG_VERSION");
    panelID = (uint8_t) VXmlAttribute::VreadInt (element, "PANEL_ID");
    panelVersion = (uint8_t) VXmlAttribute::VreadInt (element, "PANEL_VERSION");
    lastRecalledPreset = (uint8_t) VXmlAttribute::VreadInt (element, "LAST_RECALLED_PRESET");
    uninitialisedMark = (uint8_t) VXmlAttribute::VreadInt (element, "UNINIT");
    danteInterfaces[0].VloadXMLAttributes (element, 1, false);
    danteInterfaces[1].VloadXMLAttributes (element, 2, false);
    VUtility::VparseIPAddress (element.getStringAttribute ("DNS_IP"), dnsServer);
    ntpEnabled = VXmlAttribute::VreadFlag (element, "NTP");
    timeZone = element.getStringAttribute ("TIMEZONE");
    consoleApp = VXmlAttribute::VreadInt (element, "CONSOLE_APP");
    netlistSize = (uint32_t) VXmlAttribute::VreadInt (element, "NETLIST_SIZE");
    netlistHash = element.getStringAttribute ("NETLIST_HASH");
    schematicSize = (uint32_t) VXmlAttribute::VreadInt (element, "SCHEMATIC_SIZE");
    schematicHash = element.getStringAttribute ("SCHEMATIC_HASH");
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

    return devicePassword == o->devicePassword
        && bootID == o->bootID
        && analogBoardID == o->analogBoardID
        && analogBoardVersion == o->analogBoardVersion
        && panelID == o->panelID
        && panelVersion == o->panelVersion
        && danteInterfaces[0].VisEqual (o->danteInterfaces[0], false)
        && danteInterfaces[1].VisEqual (o->danteInterfaces[1], false)
        && std::memcmp (dnsServer, o->dnsServer, sizeof (dnsServer)) == 0
        && ntpEnabled == o->ntpEnabled
        && timeZone == o->timeZone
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
    danteInterfaces[0] = o->danteInterfaces[0];
    danteInterfaces[1] = o->danteInterfaces[1];
    std::memcpy (dnsServer, o->dnsServer, sizeof (dnsServer));
    ntpEnabled = o->ntpEnabled;
    timeZone = o->timeZone;
    consoleApp = o->consoleApp;
    netlistSize = o->netlistSize;
    netlistHash = o->netlistHash;
    schematicSize = o->schematicSize;
    schematicHash = o->schematicHash;
    firmwareUpgradeMode = o->firmwareUpgradeMode;
    upgrading = o->upgrading;
}
