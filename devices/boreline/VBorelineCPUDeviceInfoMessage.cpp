/*
 * Translates between device identity objects and the fixed-offset records that carry them in
 * frames. VloadDeviceInfo and VreadDeviceInfo are mirror images over one offset table, so a field
 * changed in one has to change in the other. Both need a bound payload and a record that yields a
 * second-line identity. The site-manager payload is only read here, through its own offsets and a
 * pair of parallel tables for its further texts.
 */
#include "devices/boreline/VBorelineCPUDeviceInfoMessage.h"

#include "core/VAddressUtil.h"
#include "model/identity/VBorelineDeviceID.h"

#include <cstring>

using VBorelineField::VreadNumber;
using VBorelineField::VreadText;
using VBorelineField::VwriteNumber;
using VBorelineField::VwriteText;

namespace
{
// Frame offsets of the device information record.
enum DeviceInfoField
{
    // Offsets count from the start of the frame, not of the payload, which begins at 19. The
    // distance to the next entry is the field's width: modelName takes 59 - 27 = 32 bytes and
    // version 75 - 59 = 16. Moving one entry therefore shifts or resizes its neighbours.
    analogID = 25,
    analogVersion = 26,
    modelName = 27,
    version = 59,
    password = 75,
    furtherPasswords = 83,
    macAddress = 139,
    ipAddress = 145,
    gatewayAddress = 149,
    subnetMask = 153,
    deviceName = 157,
    dhcpFlag = 189,
    lastRecalledPreset = 190,
    uninitialised = 191,
    bootID = 192,
    panelID = 194,
    panelVersion = 195,
    statusBytes = 196,
    danteGroups = 198, // two groups of 13: address, gateway, mask, DHCP
    consoleApp = 224,
    firmwareUpgrade = 225,
    unusedTail = 226,
    recordEnd = 19 + 1030
};

// Three 4-byte addresses and one DHCP byte; two groups fill 198 to 223, right up to consoleApp.
constexpr int danteGroupLength = 13;
// Clear is written as 255, but reading compares with the set value alone, so 0 and other bytes
// count as clear as well.
constexpr uint8_t firmwareUpgradeSet = 1;
constexpr uint8_t firmwareUpgradeClear = 255;
} // namespace

//==============================================================================
VBorelineCPUDeviceInfoPayload::VBorelineCPUDeviceInfoPayload() : VBorelineCPUPayload (1030) {}

bool VBorelineCPUDeviceInfoPayload::VloadDeviceInfo (const VDeviceID& record)
{
    // Gives null for a record of another kind. The header test belongs beside it because the
    // fields below are dereferenced directly.
    const auto* device = record.VasSecondLineIdentity();
    if (device == nullptr || header == nullptr)
        return false;

    *vfield (analogID) = device->VgetAnalogBoardID();
    *vfield (analogVersion) = device->VgetAnalogBoardVersion();
    VwriteText (vfield (modelName), 32, device->VgetModelName());
    VwriteText (vfield (version), 16, device->VgetVersion());
    VwriteText (vfield (password), 8, device->VgetDevicePassword());
    // Clears 139 - 83 = 56 bytes, seven slots of 8. Without this, whatever the buffer held before
    // would stay in the record.
    std::memset (vfield (furtherPasswords), 0, macAddress - furtherPasswords);
    std::memcpy (vfield (macAddress), device->VgetMAC(), 6);
    std::memcpy (vfield (ipAddress), device->VgetIPAddress(), 4);
    std::memcpy (vfield (gatewayAddress), device->VgetGateway(), 4);
    std::memcpy (vfield (subnetMask), device->VgetSubnetMask(), 4);
    VwriteText (vfield (deviceName), 32, device->VgetDeviceName());
    *vfield (dhcpFlag) = device->VgetDHCP() ? 1 : 0;
    *vfield (lastRecalledPreset) = device->VgetLastRecalledPreset();
    *vfield (uninitialised) = device->VgetUninitialisedMark();
    VwriteNumber (vfield (bootID), device->VgetBootID(), 2);
    *vfield (panelID) = device->VgetPanelID();
    *vfield (panelVersion) = device->VgetPanelVersion();
    vfield (statusBytes)[0] = device->VgetStatusByte (0);
    vfield (statusBytes)[1] = device->VgetStatusByte (1);
    for (int k = 0; k < 2; ++k)
    {
        const auto& dante = device->VgetDanteInterface (k);
        // Group 0 starts at 198 and group 1 at 211, which puts their DHCP bytes at 210 and 223.
        uint8_t* group = vfield (danteGroups + k * danteGroupLength);
        std::memcpy (group, dante.ipAddress, 4);
        std::memcpy (group + 4, dante.gateway, 4);
        std::memcpy (group + 8, dante.subnetMask, 4);
        group[12] = dante.VgetDHCP() ? 1 : 0;
    }
    *vfield (consoleApp) = (uint8_t) device->VgetConsoleApp();
    *vfield (firmwareUpgrade) = device->VisFirmwareUpgradeMode() ? firmwareUpgradeSet : firmwareUpgradeClear;
    // Clears 1049 - 226 = 823 bytes, offsets 226 to 1048. recordEnd is exclusive, so the byte
    // after the payload is not touched.
    std::memset (vfield (unusedTail), 0, recordEnd - unusedTail);
    return true;
}

// The result is the upgrade flag, not a success flag: false means either that nothing was read or
// that the record was read with the flag clear. A caller that must tell these apart has to check
// the identity's kind itself.
bool VBorelineCPUDeviceInfoPayload::VreadDeviceInfo (VDeviceID& record) const
{
    auto* device = record.VasSecondLineIdentity();
    if (device == nullptr || header == nullptr)
        return false;

    // The ID is computed from the MAC address bytes, which are also stored in their raw form
    // further down.
    device->VsetID (VUtility::VgetMACAddressValue (vfield (macAddress)));
    device->VsetDeviceName (VreadText (vfield (deviceName), 32));
    device->VsetModelName (VreadText (vfield (modelName), 32));
    device->VsetVersion (VreadText (vfield (version), 16));
    device->VsetDevicePassword (VreadText (vfield (password), 8));
    device->VsetMAC (vfield (macAddress));
    device->VsetIPAddress (vfield (ipAddress));
    device->VsetGateway (vfield (gatewayAddress));
    device->VsetSubnetMask (vfield (subnetMask));
    // A broadcast address depends on the IP address and the subnet mask, so this comes after both
    // have been set.
    device->VupdateBroadcastAddress();
    device->VsetDHCP (*vfield (dhcpFlag) != 0);
    device->VsetBootID ((uint16_t) VreadNumber (vfield (bootID), 2));
    device->VsetAnalogBoardID (*vfield (analogID));
    device->VsetAnalogBoardVersion (*vfield (analogVersion));
    device->VsetPanelID (*vfield (panelID));
    device->VsetPanelVersion (*vfield (panelVersion));
    device->VsetStatusByte (0, vfield (statusBytes)[0]);
    device->VsetStatusByte (1, vfield (statusBytes)[1]);
    device->VsetLastRecalledPreset (*vfield (lastRecalledPreset));
    device->VsetUninitialisedMark (*vfield (uninitialised));
    for (int k = 0; k < 2; ++k)
    {
        // Taken by reference, so the copies below land in the device's own interface record.
        auto& dante = device->VgetDanteInterface (k);
        const uint8_t* group = vfield (danteGroups + k * danteGroupLength);
        std::memcpy (dante.ipAddress, group, 4);
        std::memcpy (dante.gateway, group + 4, 4);
        std::memcpy (dante.subnetMask, group + 8, 4);
        // Reduces the byte to 1 or 0, so a received 255 is stored as 1.
        dante.dhcp = group[12] != 0 ? 1 : 0;
    }
    device->VsetConsoleApp (*vfield (consoleApp));
    const bool upgrade = *vfield (firmwareUpgrade) == firmwareUpgradeSet;
    device->VsetFirmwareUpgradeMode (upgrade);
    return upgrade;
}

//==============================================================================
namespace
{
constexpr int ambrelNTP = 25;
constexpr int ambrelTimeZone = 26;
constexpr int ambrelDNS = 106;
// Each offset is the previous one plus its width, starting right after the 4 DNS bytes: 110 + 33 =
// 143, and 209 + 6 = 215 after the short text. The last text ends before 281.
constexpr int furtherTextOffsets[VBorelineCPUDeviceAmbrelInfoPayload::numFurtherTexts] = { 110, 143, 176, 209, 215, 248 };
// Indexed together with the offsets above, so both tables need the same order and length.
constexpr int furtherTextWidths[VBorelineCPUDeviceAmbrelInfoPayload::numFurtherTexts] = { 33, 33, 33, 6, 33, 33 };
} // namespace

VBorelineCPUDeviceAmbrelInfoPayload::VBorelineCPUDeviceAmbrelInfoPayload() : VBorelineCPUPayload (1030) {}

// The caller supplies room for 4 bytes.
void VBorelineCPUDeviceAmbrelInfoPayload::VreadDNSServer (uint8_t* address) const
{
    VBorelineField::VreadBytes (vfield (ambrelDNS), address, 4);
}

void VBorelineCPUDeviceAmbrelInfoPayload::VreadTimeZone (uint8_t& ntpSwitch, juce::String& timeZone) const
{
    ntpSwitch = (uint8_t) VreadNumber (vfield (ambrelNTP), 1);
    timeZone = VreadText (vfield (ambrelTimeZone), 80);
}

juce::String VBorelineCPUDeviceAmbrelInfoPayload::VreadFurtherText (int index) const
{
    // Guards both table lookups; index 3, for example, reads the 6 bytes at 209, while -1 and 6
    // give an empty string.
    if (index < 0 || index >= numFurtherTexts)
        return {};
    return VreadText (vfield (furtherTextOffsets[index]), furtherTextWidths[index]);
}

//==============================================================================
VBorelineCPUShortDeviceInfoPayload::VBorelineCPUShortDeviceInfoPayload() : VBorelineCPUPayload (134) {}
