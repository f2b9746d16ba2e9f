/*
 * Holds the part of an identity that device kinds share, and loads, writes, compares and copies
 * it. Loading and writing run through the virtual attribute methods, so a derived class adds its
 * own attributes inside the same element. The IP text and the broadcast address and text are
 * derived from the address and mask and are refreshed whenever those change. Status bits, mode
 * bits and the runtime entry live in memory only: they are not written, loaded, compared or copied
 * here.
 */
#include "model/identity/VDeviceID.h"

#include "core/VAddressUtil.h"
#include "core/VXmlEnvelope.h"
#include "model/identity/VIdentityAttributes.h"
#include "model/object/VXmlAttribute.h"

#include <cstring>

VDeviceID::VDeviceID() = default;
// The tag is kept as a pointer, so its text must outlive the identity; a string literal does.
VDeviceID::VDeviceID (const char* tag) noexcept : elementTag (tag) {}
VDeviceID::~VDeviceID() = default;

//==============================================================================
bool VDeviceID::VloadXML (const juce::XmlElement& element)
{
    // The call is virtual, so a derived identity loads its own attributes too.
    return VloadXMLAttributes (element);
}

bool VDeviceID::VloadXMLAttributes (const juce::XmlElement& element)
{
    deviceID = VXmlAttribute::VreadUInt64 (element, "ID");
    name = element.getStringAttribute ("NAME");
    modelName = element.getStringAttribute ("MODEL_NAME");
    version = element.getStringAttribute ("VERSION");

    VUtility::VparseMACAddress (element.getStringAttribute ("MAC"), mac);
    VUtility::VparseIPAddress (element.getStringAttribute ("IP"), ipAddress);
    VUtility::VparseIPAddress (element.getStringAttribute ("GATEWAY"), gateway);
    VUtility::VparseIPAddress (element.getStringAttribute ("SUBNET_MASK"), subnetMask);
    dhcp = (uint8_t) VXmlAttribute::VreadInt (element, "DHCP") != 0;
    // Built from the parsed bytes, not from the attribute, so the text matches the stored address
    // whatever the file held.
    ipText = VUtility::VgetIPAddressString (ipAddress);

    for (int n = 0; n < maxPresets; ++n)
    {
        // Each preset number is visited, and one without a hash is erased, so loading into a used
        // identity leaves no old hashes behind.
        const auto hash = element.getStringAttribute ("PRESET_HASH_" + juce::String (n));
        if (hash.isNotEmpty())
            presetHashes[(uint16_t) n] = hash;
        else
            presetHashes.erase ((uint16_t) n);
    }

    // Needs both the address and the mask, so it has to follow their parsing.
    VupdateBroadcastAddress();
    return true;
}

bool VDeviceID::VwriteXML (juce::OutputStream& stream)
{
    return vwriteElement (stream, elementTag);
}

bool VDeviceID::VwriteXMLWithFlag (juce::OutputStream& stream, juce::StringRef flagName)
{
    return vwriteElement (stream, elementTag, flagName);
}

bool VDeviceID::vwriteElement (juce::OutputStream& stream, const char* tag, juce::StringRef flagName)
{
    // The start tag stays open here because the attributes and the optional flag still belong
    // inside it; the last write closes it. A failure in between leaves the unfinished element in
    // the stream.
    if (! VUtility::VwriteToStream (stream, "\n<" + juce::String (tag)))
        return false;
    if (! VwriteXMLAttributes (stream))
        return false;
    if (flagName.isNotEmpty() && ! VXmlAttribute::VwriteTrueFalse (stream, flagName, true))
        return false;
    return VUtility::VwriteToStream (stream, ">\n</" + juce::String (tag) + ">");
}

bool VDeviceID::VwriteXMLAttributes (juce::OutputStream& stream)
{
    if (! VXmlAttribute::VwriteUInt (stream, "ID", deviceID))
        return false;
    // Empty texts are left out; loading reads a missing attribute as an empty text, so nothing is
    // lost.
    if (name.isNotEmpty() && ! VIdentityText::Vwrite (stream, "NAME", name, VIdentityText::nameLength))
        return false;
    if (modelName.isNotEmpty() && ! VIdentityText::Vwrite (stream, "MODEL_NAME", modelName))
        return false;
    if (version.isNotEmpty() && ! VIdentityText::Vwrite (stream, "VERSION", version))
        return false;

    if (! VXmlAttribute::Vwrite (stream, "MAC", VUtility::VgetMACAddressString (mac))
        || ! VXmlAttribute::Vwrite (stream, "IP", VUtility::VgetIPAddressString (ipAddress))
        || ! VXmlAttribute::Vwrite (stream, "GATEWAY", VUtility::VgetIPAddressString (gateway))
        || ! VXmlAttribute::Vwrite (stream, "SUBNET_MASK", VUtility::VgetIPAddressString (subnetMask))
        || ! VXmlAttribute::VwriteOneZero (stream, "DHCP", dhcp))
        return false;

    // Hash texts come from the device: escaped, so a quote cannot break the element.
    for (const auto& [number, hash] : presetHashes)
    {
        const auto attribute = "PRESET_HASH_" + juce::String (number);
        if (! VIdentityText::Vwrite (stream, attribute, hash))
            return false;
    }
    return true;
}

//==============================================================================
bool VDeviceID::VisEqual (const VDeviceID& other) const
{
    // The IP and broadcast texts need no test because they follow from the bytes compared here.
    // Preset hashes do not count: identities that differ only in them are equal.
    return deviceID == other.deviceID
        && name == other.name
        && modelName == other.modelName
        && version == other.version
        && std::memcmp (mac, other.mac, sizeof (mac)) == 0
        && std::memcmp (ipAddress, other.ipAddress, sizeof (ipAddress)) == 0
        && std::memcmp (gateway, other.gateway, sizeof (gateway)) == 0
        && std::memcmp (subnetMask, other.subnetMask, sizeof (subnetMask)) == 0
        && dhcp == other.dhcp;
}

void VDeviceID::VcopyFrom (const VDeviceID& other, bool skipPresetHashes)
{
    // Copying onto itself must stop here, since memcpy is not defined for overlapping memory.
    if (&other == this)
        return;

    deviceID = other.deviceID;
    name = other.name;
    modelName = other.modelName;
    version = other.version;
    // The derived texts are taken over along with the bytes they were built from, so nothing has
    // to be computed again.
    ipText = other.ipText;
    broadcastText = other.broadcastText;
    std::memcpy (mac, other.mac, sizeof (mac));
    std::memcpy (ipAddress, other.ipAddress, sizeof (ipAddress));
    std::memcpy (gateway, other.gateway, sizeof (gateway));
    std::memcpy (subnetMask, other.subnetMask, sizeof (subnetMask));
    std::memcpy (broadcastAddress, other.broadcastAddress, sizeof (broadcastAddress));
    dhcp = other.dhcp;

    if (! skipPresetHashes)
        presetHashes = other.presetHashes;
}

juce::String VDeviceID::VgetVersion() const
{
    return version;
}

bool VDeviceID::VhasNetworkSettings (const juce::String& ipTextToMatch, const juce::String& gatewayText,
                                     const juce::String& maskText, bool dhcpFlag) const
{
    // Addresses are matched as text, so the caller must pass them in the form VgetIPAddressString
    // gives.
    return ipText == ipTextToMatch
        && VUtility::VgetIPAddressString (gateway) == gatewayText
        && VUtility::VgetIPAddressString (subnetMask) == maskText
        && dhcp == dhcpFlag;
}

//==============================================================================
void VDeviceID::VsetMAC (const uint8_t* newMac)
{
    if (newMac != nullptr)
        std::memcpy (mac, newMac, sizeof (mac));
}

void VDeviceID::VsetIPAddress (const uint8_t* address)
{
    if (address == nullptr)
        return;
    // The bytes come first, since both the text and the broadcast address are built from them.
    std::memcpy (ipAddress, address, sizeof (ipAddress));
    ipText = VUtility::VgetIPAddressString (ipAddress);
    VupdateBroadcastAddress();
}

void VDeviceID::VsetGateway (const uint8_t* address)
{
    if (address != nullptr)
        std::memcpy (gateway, address, sizeof (gateway));
}

void VDeviceID::VsetSubnetMask (const uint8_t* mask)
{
    if (mask == nullptr)
        return;
    std::memcpy (subnetMask, mask, sizeof (subnetMask));
    // The broadcast address depends on the mask as well; the IP text does not.
    VupdateBroadcastAddress();
}

void VDeviceID::VupdateBroadcastAddress()
{
    // Sets every host bit of the address. An address byte of 20 under a mask byte of 240 gives 20
    // | 15 = 31, and a mask byte of 255 leaves the address byte unchanged. The inner cast cuts the
    // inverted mask, widened to int, back to 8 bits.
    for (int i = 0; i < 4; ++i)
        broadcastAddress[i] = (uint8_t) (ipAddress[i] | (uint8_t) ~subnetMask[i]);
    broadcastText = VUtility::VgetIPAddressString (broadcastAddress);
}

//==============================================================================
juce::String VDeviceID::VgetPresetHash (int presetNumber) const
{
    // An unknown number gives an empty text and adds no entry.
    const auto found = presetHashes.find ((uint16_t) presetNumber);
    return found != presetHashes.end() ? found->second : juce::String();
}

void VDeviceID::VsetPresetHash (int presetNumber, const juce::String& hash)
{
    // The limit is tested after the conversion to 16 bits, where -1 becomes 65535. A number that
    // fails the test is ignored silently.
    const auto number = (uint16_t) presetNumber;
    if (number < maxPresets)
        presetHashes[number] = hash;
}

//==============================================================================
bool VDeviceID::VsetStatusBit6 (bool on) noexcept
{
    // The result tells whether the bit changed, so setting it twice gives true, then false.
    const auto old = statusFlags;
    statusFlags = on ? (statusFlags | (1u << 6)) : (statusFlags & ~(1u << 6));
    return statusFlags != old;
}

bool VDeviceID::VsetModeBits (uint32_t bits) noexcept
{
    // One bit already set refuses the whole request: with flags 2 and bits 6 the result is false
    // and bit 2 stays clear. Passing 0 gets past this test but changes nothing and also gives
    // false.
    if ((modeFlags & bits) != 0)
        return false;
    const auto old = modeFlags;
    modeFlags |= bits;
    return modeFlags != old;
}

bool VDeviceID::VclearModeBits (uint32_t bits) noexcept
{
    // Here one matching bit is enough: with flags 2 and bits 6 the flags become 0 and the result
    // is true.
    if ((modeFlags & bits) == 0)
        return false;
    modeFlags &= ~bits;
    return true;
}

void VDeviceID::VgetModeBits1And4 (bool& bit1, bool& bit4) const noexcept
{
    // Bits are counted from 0, so flags of 18 give true for both.
    bit1 = (modeFlags >> 1) & 1u;
    bit4 = (modeFlags >> 4) & 1u;
}

void VDeviceID::VsetRuntimeEntry (const juce::String& text, double value)
{
    // Bit 0 marks that an entry is present. It is set directly, not through VsetModeBits, so a
    // second call replaces the text and value.
    modeFlags |= 1u;
    runtimeText = text;
    runtimeValue = value;
}

void VDeviceID::VclearRuntimeEntry()
{
    // The mark, text and value are reset together, so no old entry remains behind a cleared mark.
    modeFlags &= ~1u;
    runtimeText.clear();
    runtimeValue = 0.0;
}
