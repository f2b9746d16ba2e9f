/*
 * Stores, loads, compares and copies the identity data of one device family. The board figures
 * pass through a single visiting function shared by writer and reader, so their attribute names
 * exist once. Comparing and copying likewise share vcomparedFields.
 */
#include "model/identity/VBorelineDeviceID.h"

#include "model/identity/VIdentityAttributes.h"

VBorelineDeviceID::VBorelineDeviceID() : VFamilyDeviceID ("DEVICE_BORELINE") {}
VBorelineDeviceID::~VBorelineDeviceID() = default;

// Calls visit once per figure with its attribute name and that field from each identity passed in.
// One identity gives visit (name, value); two would give visit (name, first, second). A figure
// added here is both saved and loaded.
template <class Visit, class... Identity>
void VBorelineDeviceID::vvisitBoardFigures (Visit&& visit, Identity&... id)
{
    visit ("BOOT_ID", id.bootID...);
    visit ("ANALOG_ID", id.analogBoardID...);
    visit ("ANALOG_VERSION", id.analogBoardVersion...);
    visit ("PANEL_ID", id.panelID...);
    visit ("PANEL_VERSION", id.panelVersion...);
    visit ("LAST_RECALLED_PRESET", id.lastRecalledPreset...);
    visit ("UNINIT", id.uninitialisedMark...);
}

//==============================================================================
bool VBorelineDeviceID::VwriteXMLAttributes (juce::OutputStream& stream)
{
    using A = VXmlAttribute;
    if (! VDeviceID::VwriteXMLAttributes (stream) || ! vwritePasswords (stream))
        return false;

    VIdentityAttributeWriter writer { stream };
    vvisitBoardFigures (writer, *this);
    // The visitor's calls return nothing to this method, so a failed write among the board figures
    // shows up only in writer.ok, tested before more is written.
    if (! writer.ok
        || ! vwriteInterfacesAndDNS (stream, false)
        || ! vwriteTime (stream)
        || ! A::VwriteInt (stream, "CONSOLE_APP", consoleApp)
        || ! vwriteDesignStamps (stream))
        return false;

    // Both flags are written only when set; a missing attribute stands for false.
    if (firmwareUpgradeMode && ! A::Vwrite (stream, "FW_UPGRADE", "TRUE"))
        return false;
    return ! upgrading || A::Vwrite (stream, "UPGRADING", "TRUE");
}

bool VBorelineDeviceID::VloadXMLAttributes (const juce::XmlElement& element)
{
    if (! VDeviceID::VloadXMLAttributes (element))
        return false;

    vloadFamilyFields (element, false);
    vvisitBoardFigures (VIdentityAttributeReader { element }, *this);
    consoleApp = VXmlAttribute::VreadInt (element, "CONSOLE_APP");
    firmwareUpgradeMode = VXmlAttribute::VreadFlag (element, "FW_UPGRADE");
    upgrading = VXmlAttribute::VreadFlag (element, "UPGRADING");
    return true;
}

//==============================================================================
bool VBorelineDeviceID::vhasSameFamilyFields (const VBorelineDeviceID& o) const
{
    return vhasSameNetworkSettings (o, false) && vcomparedFields (*this) == vcomparedFields (o);
}

void VBorelineDeviceID::vcopyFamilyFields (const VBorelineDeviceID& o, bool skipPresetHashes)
{
    // With skipPresetHashes set, this identity keeps its own localPassword; devicePassword is
    // copied either way.
    if (! skipPresetHashes)
        localPassword = o.localPassword;

    devicePassword = o.devicePassword;
    // Assigns through the same field group that vhasSameFamilyFields compares, so the two cannot
    // drift apart.
    vcomparedFields (*this) = vcomparedFields (o);
    lastRecalledPreset = o.lastRecalledPreset;
    uninitialisedMark = o.uninitialisedMark;
    std::copy (std::begin (o.statusBytes), std::end (o.statusBytes), statusBytes);
    vcopyNetworkSettings (o);
    vcopyDesignStamps (o);
}
