/*
 * Saves, loads, compares and copies the settings that processor identities have in common. Writing
 * is split into small groups so that a derived identity can place its own attributes between them,
 * while loading takes all groups in one call because attributes are looked up by name. Each group
 * reports false once a write fails and skips what is left of it. Comparing and copying cover
 * different sets of fields, and the upgrading mark is in none of them, so a derived identity has
 * to handle the rest itself.
 */
#include "model/identity/VFamilyIdentityFields.h"

#include "core/VAddressUtil.h"
#include "model/identity/VIdentityAttributes.h"
#include "model/object/VXmlAttribute.h"

#include <cstring>

bool VDanteInterfacePair::vwriteInterfaces (juce::OutputStream& stream, bool withMacs) const
{
    // Array index 0 is saved as record 1 and index 1 as record 2. vloadInterfaces uses the same
    // numbers, so the two must change together.
    return danteInterfaces[0].VwriteXMLAttributes (stream, 1, withMacs)
        && danteInterfaces[1].VwriteXMLAttributes (stream, 2, withMacs);
}

void VDanteInterfacePair::vloadInterfaces (const juce::XmlElement& element, bool withMacs)
{
    danteInterfaces[0].VloadXMLAttributes (element, 1, withMacs);
    danteInterfaces[1].VloadXMLAttributes (element, 2, withMacs);
}

//==============================================================================
void VFamilyIdentityFields::VsetDNSServer (const uint8_t* address)
{
    if (address != nullptr)
        std::memcpy (dnsServer, address, sizeof (dnsServer));
}

//==============================================================================
bool VFamilyIdentityFields::vwritePasswords (juce::OutputStream& stream) const
{
    using A = VXmlAttribute;
    // An empty password gets no attribute. Loading turns the missing attribute back into an empty
    // text, so the value survives the round trip.
    if (localPassword.isNotEmpty() && ! VIdentityText::Vwrite (stream, "LOCAL_PASS", localPassword))
        return false;
    return devicePassword.isEmpty() || VIdentityText::Vwrite (stream, "PASSWORD0", devicePassword);
}

bool VFamilyIdentityFields::vwriteInterfacesAndDNS (juce::OutputStream& stream, bool withMacs) const
{
    return vwriteInterfaces (stream, withMacs)
        && VXmlAttribute::Vwrite (stream, "DNS_IP", VUtility::VgetIPAddressString (dnsServer));
}

bool VFamilyIdentityFields::vwriteTime (juce::OutputStream& stream) const
{
    if (! VXmlAttribute::VwriteTrueFalse (stream, "NTP", ntpEnabled))
        return false;
    return timeZone.isEmpty() || VIdentityText::Vwrite (stream, "TIMEZONE", timeZone);
}

bool VFamilyIdentityFields::vwriteDesignStamps (juce::OutputStream& stream) const
{
    using A = VXmlAttribute;
    return A::VwriteUInt (stream, "NETLIST_SIZE", netlistSize)
        && VIdentityText::Vwrite (stream, "NETLIST_HASH", netlistHash)
        && A::VwriteUInt (stream, "SCHEMATIC_SIZE", schematicSize)
        && VIdentityText::Vwrite (stream, "SCHEMATIC_HASH", schematicHash);
}

void VFamilyIdentityFields::vloadFamilyFields (const juce::XmlElement& element, bool withMacs)
{
    // A missing attribute replaces the old text with an empty one, so loading into an object
    // already in use does not keep its previous password.
    localPassword = element.getStringAttribute ("LOCAL_PASS");
    devicePassword = element.getStringAttribute ("PASSWORD0");
    vloadInterfaces (element, withMacs);
    VUtility::VparseIPAddress (element.getStringAttribute ("DNS_IP"), dnsServer);
    ntpEnabled = VXmlAttribute::VreadFlag (element, "NTP");
    timeZone = element.getStringAttribute ("TIMEZONE");
    netlistSize = (uint32_t) VXmlAttribute::VreadInt (element, "NETLIST_SIZE");
    netlistHash = element.getStringAttribute ("NETLIST_HASH");
    schematicSize = (uint32_t) VXmlAttribute::VreadInt (element, "SCHEMATIC_SIZE");
    schematicHash = element.getStringAttribute ("SCHEMATIC_HASH");
}

//==============================================================================
bool VFamilyIdentityFields::vhasSameNetworkSettings (const VFamilyIdentityFields& o, bool withMacs) const
{
    // The local password does not count here. The device password does, but vcopyNetworkSettings
    // leaves it alone, so two identities can still differ after that copy.
    return devicePassword == o.devicePassword
        && danteInterfaces[0].VisEqual (o.danteInterfaces[0], withMacs)
        && danteInterfaces[1].VisEqual (o.danteInterfaces[1], withMacs)
        && std::memcmp (dnsServer, o.dnsServer, sizeof (dnsServer)) == 0
        && ntpEnabled == o.ntpEnabled
        && timeZone == o.timeZone;
}

void VFamilyIdentityFields::vcopyNetworkSettings (const VFamilyIdentityFields& o)
{
    danteInterfaces[0] = o.danteInterfaces[0];
    danteInterfaces[1] = o.danteInterfaces[1];
    std::memcpy (dnsServer, o.dnsServer, sizeof (dnsServer));
    ntpEnabled = o.ntpEnabled;
    timeZone = o.timeZone;
}

void VFamilyIdentityFields::vcopyDesignStamps (const VFamilyIdentityFields& o)
{
    // Size and hash describe the same stored design, so they are copied together; otherwise one
    // design's size could stand beside another's hash.
    netlistSize = o.netlistSize;
    netlistHash = o.netlistHash;
    schematicSize = o.schematicSize;
    schematicHash = o.schematicHash;
}
