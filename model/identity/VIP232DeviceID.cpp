/*
 * Keeps the settings of a serial adapter and runs saving, loading, comparing and copying through
 * one shared list of named fields. Each operation hands vvisitSettings a different visitor, after
 * the base identity's part is done. The display texts are not in that list and are handled
 * separately.
 */
#include "model/identity/VIP232DeviceID.h"

#include "core/VAddressUtil.h"
#include "model/identity/VIdentityAttributes.h"

#include <cstring>

VIP232DeviceID::VIP232DeviceID() : VFamilyDeviceID ("DEVICE_IP232")
{
    name = "ETH-232";
    modelName = "ETH-232";
    dhcp = false;
}

VIP232DeviceID::~VIP232DeviceID() = default;

void VIP232DeviceID::VsetAdapterVersion (uint8_t value)
{
    adapterVersion = value;
    // The shift and the mask both give an int, so each half prints as a decimal number: 0x2F gives
    // "2.15".
    versionText = juce::String (value >> 4) + "." + juce::String (value & 0x0f);
}

void VIP232DeviceID::VsetTargetIP (const uint8_t* address)
{
    // Null leaves both the bytes and their text unchanged.
    if (address == nullptr)
        return;
    std::memcpy (targetIP, address, sizeof (targetIP));
    targetIPText = VUtility::VgetIPAddressString (targetIP);
}

juce::String VIP232DeviceID::VgetVersion() const
{
    return versionText;
}

//==============================================================================
template <class Visit, class... Identity>
void VIP232DeviceID::vvisitSettings (Visit&& visit, Identity&... id)
{
    // With one identity the pack expands to one field, with two to the own field and then the
    // other's. A field added here joins all four operations.
    visit ("IP232_VER", id.adapterVersion...);
    visit ("TARGET_IP", id.targetIP...);
    visit ("TARGET_PORT", id.targetPort...);
    visit ("DEVICE_PORT", id.devicePort...);
    visit ("IP232_MODE", id.mode...);
    visit ("BAUDRATE", id.baudRate...);
    visit ("IP232_PARAM", id.serialParameters...);
    visit ("IP232_ID", id.adapterID...);
    visit ("IP232_IDTYPE", id.idType...);
}

bool VIP232DeviceID::VwriteXMLAttributes (juce::OutputStream& stream)
{
    if (! VDeviceID::VwriteXMLAttributes (stream))
        return false;
    VIdentityAttributeWriter writer { stream };
    vvisitSettings (writer, *this);
    return writer.ok;
}

bool VIP232DeviceID::VloadXMLAttributes (const juce::XmlElement& element)
{
    if (! VDeviceID::VloadXMLAttributes (element))
        return false;

    vvisitSettings (VIdentityAttributeReader { element }, *this);
    // The reader fills the bytes directly, without VsetTargetIP, so the text must be rebuilt
    // afterwards.
    targetIPText = VUtility::VgetIPAddressString (targetIP);
    return true;
}

//==============================================================================
bool VIP232DeviceID::vhasSameFamilyFields (const VIP232DeviceID& o) const
{
    VIdentityFieldComparer comparer;
    vvisitSettings (comparer, *this, o);
    return comparer.same;
}

void VIP232DeviceID::vcopyFamilyFields (const VIP232DeviceID& o, bool)
{
    vvisitSettings (VIdentityFieldCopier {}, *this, o);
    versionText = o.versionText;
    targetIPText = o.targetIPText;
}
