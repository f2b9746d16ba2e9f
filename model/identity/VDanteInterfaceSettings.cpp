/*
 * Writes, reads and compares the settings of one Dante interface, with the interface number as the
 * attribute suffix. Loading needs the same number and the same MAC choice as writing to get the
 * full record back.
 */
#include "model/identity/VDanteInterfaceSettings.h"

#include "core/VAddressUtil.h"
#include "model/object/VXmlAttribute.h"

#include <cstring>

namespace
{
// The stem "DANTE_IP_" with 1 gives "DANTE_IP_1".
juce::String attributeName (const char* stem, int k)
{
    return juce::String (stem) + juce::String (k);
}
} // namespace

bool VDanteInterfaceSettings::VwriteXMLAttributes (juce::OutputStream& stream, int k, bool withMac) const
{
    if (withMac && ! VXmlAttribute::Vwrite (stream, attributeName ("DANTE_MAC_", k), VUtility::VgetMACAddressString (mac)))
        return false;

    // The chain stops at the first failed write, and attributes already written stay in the
    // stream.
    return VXmlAttribute::Vwrite (stream, attributeName ("DANTE_IP_", k), VUtility::VgetIPAddressString (ipAddress))
        && VXmlAttribute::Vwrite (stream, attributeName ("DANTE_GATEWAY_", k), VUtility::VgetIPAddressString (gateway))
        && VXmlAttribute::Vwrite (stream, attributeName ("DANTE_SUBNET_", k), VUtility::VgetIPAddressString (subnetMask))
        && VXmlAttribute::VwriteOneZero (stream, attributeName ("DANTE_DHCP_", k), dhcp != 0);
}

void VDanteInterfaceSettings::VloadXMLAttributes (const juce::XmlElement& element, int k, bool withMac)
{
    // Without the MAC the record's MAC bytes are left as they were, not zeroed.
    if (withMac)
        VUtility::VparseMACAddress (element.getStringAttribute (attributeName ("DANTE_MAC_", k)), mac);
    VUtility::VparseIPAddress (element.getStringAttribute (attributeName ("DANTE_IP_", k)), ipAddress);
    VUtility::VparseIPAddress (element.getStringAttribute (attributeName ("DANTE_GATEWAY_", k)), gateway);
    VUtility::VparseIPAddress (element.getStringAttribute (attributeName ("DANTE_SUBNET_", k)), subnetMask);
    // A missing attribute turns DHCP off, although a new record starts with it on.
    dhcp = (uint8_t) VXmlAttribute::VreadInt (element, attributeName ("DANTE_DHCP_", k));
}

bool VDanteInterfaceSettings::VisEqual (const VDanteInterfaceSettings& other, bool withMac) const noexcept
{
    // Without the MAC, records that differ only there count as equal.
    return (! withMac || std::memcmp (mac, other.mac, sizeof (mac)) == 0)
        && std::memcmp (ipAddress, other.ipAddress, sizeof (ipAddress)) == 0
        && std::memcmp (gateway, other.gateway, sizeof (gateway)) == 0
        && std::memcmp (subnetMask, other.subnetMask, sizeof (subnetMask)) == 0
        && dhcp == other.dhcp;
}
