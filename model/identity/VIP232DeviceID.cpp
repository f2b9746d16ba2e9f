#include "model/identity/VIP232DeviceID.h"

#include "core/VAddressUtil.h"
#include "model/object/VXmlAttribute.h"

#include <cstring>

VIP232DeviceID::VIP232DeviceID()
{
    name = "ETH-232";
    modelName = "ETH-232";
    dhcp = false;
}

VIP232DeviceID::~VIP232DeviceID() = default;

void VIP232DeviceID::VsetAdapterVersion (uint8_t value)
{
    adapterVersion = value;
    versionText = juce::String (value >> 4) + "." + juce::String (value & 0x0f);
}

void VIP232DeviceID::VsetTargetIP (const uint8_t* address)
{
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
bool VIP232DeviceID::VwriteXML (juce::OutputStream& stream)
{
    return vwriteElement (stream, "DEVICE_IP232");
}

bool VIP232DeviceID::VwriteXMLAttributes (juce::OutputStream& stream)
{
    using A = VXmlAttribute;
    return VDeviceID::VwriteXMLAttributes (stream)
        && A::VwriteUInt (stream, "IP232_VER", adapterVersion)
        && A::Vwrite (stream, "TARGET_IP", VUtility::VgetIPAddressString (targetIP))
        && A::VwriteUInt (stream, "TARGET_PORT", targetPort)
        && A::VwriteUInt (stream, "DEVICE_PORT", devicePort)
        && A::VwriteUInt (stream, "IP232_MODE", mode)
        && A::VwriteUInt (stream, "BAUDRATE", baudRate)
        && A::VwriteUInt (stream, "IP232_PARAM", serialParameters)
        && A::VwriteUInt (stream, "IP232_ID", adapterID)
        && A::VwriteUInt (stream, "IP232_IDTYPE", idType);
}

bool VIP232DeviceID::VloadXMLAttributes (const juce::XmlElement& element)
{
    using A = VXmlAttribute;
    if (! VDeviceID::VloadXMLAttributes (element))
        return false;

    adapterVersion = (uint8_t) A::VreadInt (element, "IP232_VER");
    VUtility::VparseIPAddress (element.getStringAttribute ("TARGET_IP"), targetIP);
    targetPort = (uint16_t) A::VreadInt (element, "TARGET_PORT");
    devicePort = (uint16_t) A::VreadInt (element, "DEVICE_PORT");
    mode = (uint8_t) A::VreadInt (element, "IP232_MODE");
    baudRate = (uint32_t) A::VreadInt (element, "BAUDRATE");
    serialParameters = (uint8_t) A::VreadInt (element, "IP232_PARAM");
    adapterID = (uint16_t) A::VreadInt (element, "IP232_ID");
    idType = (uint8_t) A::VreadInt (element, "IP232_IDTYPE");
    targetIPText = VUtility::VgetIPAddressString (targetIP);
    return true;
}

//==============================================================================
bool VIP232DeviceID::VisEqual (const VDeviceID& other) const
{
    const auto* o = dynamic_cast<const VIP232DeviceID*> (&other);
    return o != nullptr && VDeviceID::VisEqual (other)
        && adapterVersion == o->adapterVersion
        && std::memcmp (targetIP, o->targetIP, sizeof (targetIP)) == 0
        && targetPort == o->targetPort
        && devicePort == o->devicePort
        && mode == o->mode
        && baudRate == o->baudRate
        && serialParameters == o->serialParameters
        && adapterID == o->adapterID
        && idType == o->idType;
}

void VIP232DeviceID::VcopyFrom (const VDeviceID& other, bool skipPresetHashes)
{
    VDeviceID::VcopyFrom (other, skipPresetHashes);

    const auto* o = dynamic_cast<const VIP232DeviceID*> (&other);
    if (o == nullptr || o == this)
        return;

    adapterVersion = o->adapterVersion;
    versionText = o->versionText;
    targetIPText = o->targetIPText;
    std::memcpy (targetIP, o->targetIP, sizeof (targetIP));
    targetPort = o->targetPort;
    devicePort = o->devicePort;
    mode = o->mode;
    baudRate = o->baudRate;
    serialParameters = o->serialParameters;
    adapterID = o->adapterID;
    idType = o->idType;
}
