#include "model/identity/VDanteDeviceID.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "model/object/VXmlAttribute.h"

#include <cstring>

namespace
{
int32_t clampInterfaceCount (int32_t count) noexcept
{
    return juce::jlimit (0, VDanteDeviceID::maxInterfaces, (int) count);
}

/** Splits at blanks, line feeds, carriage returns and tabs; an empty token reads as 0. */
juce::Array<uint64_t> parseValueList (const juce::String& text)
{
    juce::Array<uint64_t> values;
    if (text.isEmpty())
        return values;

    int start = 0;
    for (int i = 0; i <= text.length(); ++i)
    {
        const auto c = i < text.length() ? text[i] : ' ';
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
        {
            values.add (VXmlAttribute::VparseUInt64 (text.substring (start, i)));
            start = i + 1;
        }
    }
    return values;
}

juce::String valueListText (const juce::Array<uint64_t>& values)
{
    juce::StringArray parts;
    for (auto v : values)
        parts.add (juce::String (v));
    return parts.joinIntoString (" ");
}

bool bytesEqual (const uint8_t* a, const uint8_t* b, size_t n)
{
    return std::memcmp (a, b, n) == 0;
}
} // namespace

VDanteDeviceID::VDanteDeviceID() = default;
VDanteDeviceID::~VDanteDeviceID() = default;

void VDanteDeviceID::VsetDanteDeviceNumInterfaces (int32_t count) noexcept
{
    numInterfaces = clampInterfaceCount (count);
}

//==============================================================================
bool VDanteDeviceID::vcheckInterface (int interfaceNumber, const char* operation)
{
    if (interfaceNumber == 0 || interfaceNumber == 1)
        return true;
    VUtility::VlogMessageString (1, "VDanteDeviceID->" + juce::String (operation)
                                        + ": Invalid interface Number " + juce::String (interfaceNumber));
    return false;
}

void VDanteDeviceID::VsetDanteDeviceMac (int interfaceNumber, const uint8_t* mac)
{
    if (vcheckInterface (interfaceNumber, "VsetDanteDeviceMac") && mac != nullptr)
        std::memcpy (interfaceMac[interfaceNumber], mac, 6);
}

void VDanteDeviceID::VsetDanteDeviceIP (int interfaceNumber, const uint8_t* address)
{
    if (vcheckInterface (interfaceNumber, "VsetDanteDeviceIP") && address != nullptr)
        std::memcpy (interfaceIP[interfaceNumber], address, 4);
}

void VDanteDeviceID::VsetDanteDeviceSubnetMask (int interfaceNumber, const uint8_t* mask)
{
    if (vcheckInterface (interfaceNumber, "VsetDanteDeviceSubnetMask") && mask != nullptr)
        std::memcpy (interfaceSubnet[interfaceNumber], mask, 4);
}

void VDanteDeviceID::VsetDanteDeviceGateway (int interfaceNumber, const uint8_t* address)
{
    if (vcheckInterface (interfaceNumber, "VsetDanteDeviceGateway") && address != nullptr)
        std::memcpy (interfaceGateway[interfaceNumber], address, 4);
}

void VDanteDeviceID::VsetDanteDeviceDNS (int interfaceNumber, const uint8_t* address)
{
    if (vcheckInterface (interfaceNumber, "VsetDanteDeviceDNS") && address != nullptr)
        std::memcpy (interfaceDNS[interfaceNumber], address, 4);
}

void VDanteDeviceID::VsetDanteDeviceDHCP (int interfaceNumber, bool on)
{
    if (vcheckInterface (interfaceNumber, "VsetDanteDeviceDHCP"))
        interfaceDHCP[interfaceNumber] = on;
}

const uint8_t* VDanteDeviceID::VgetDanteDeviceMac (int interfaceNumber) const
{
    return vcheckInterface (interfaceNumber, "VgetDanteDeviceMac") ? interfaceMac[interfaceNumber] : nullptr;
}

const uint8_t* VDanteDeviceID::VgetDanteDeviceIP (int interfaceNumber) const
{
    return vcheckInterface (interfaceNumber, "VgetDanteDeviceIP") ? interfaceIP[interfaceNumber] : nullptr;
}

const uint8_t* VDanteDeviceID::VgetDanteDeviceSubnetMask (int interfaceNumber) const
{
    return vcheckInterface (interfaceNumber, "VgetDanteDeviceSubnetMask") ? interfaceSubnet[interfaceNumber] : nullptr;
}

const uint8_t* VDanteDeviceID::VgetDanteDeviceGateway (int interfaceNumber) const
{
    return vcheckInterface (interfaceNumber, "VgetDanteDeviceGateway") ? interfaceGateway[interfaceNumber] : nullptr;
}

const uint8_t* VDanteDeviceID::VgetDanteDeviceDNS (int interfaceNumber) const
{
    return vcheckInterface (interfaceNumber, "VgetDanteDeviceDNS") ? interfaceDNS[interfaceNumber] : nullptr;
}

bool VDanteDeviceID::VgetDanteDeviceDHCP (int interfaceNumber) const
{
    return vcheckInterface (interfaceNumber, "VgetDanteDeviceDHCP") && interfaceDHCP[interfaceNumber];
}

//==============================================================================
bool VDanteDeviceID::VwriteXML (juce::OutputStream& stream)
{
    return vwriteElement (stream, "DEVICE_DANTE");
}

bool VDanteDeviceID::VwriteXMLAttributes (juce::OutputStream& stream)
{
    using A = VXmlAttribute;
    if (! VDeviceID::VwriteXMLAttributes (stream))
        return false;

    if (manufacturerID != 0 && ! A::VwriteUInt (stream, "DANTE_MANUFACTURER_ID", manufacturerID))
        return false;
    if (modelID != 0 && ! A::VwriteUInt (stream, "DANTE_MODEL_ID", modelID))
        return false;

    const std::pair<const char*, const juce::String*> texts[] = {
        { "DANTE_VENDOR_NAME", &vendorName },         { "DANTE_PRODUCT_TYPE", &productType },
        { "DANTE_PRODUCT_VERSION", &productVersion }, { "DANTE_MODEL_NAME", &danteModelName },
        { "DANTE_SW_VERSION", &softwareVersion },     { "DANTE_FW_VERSION", &firmwareVersion },
    };
    for (const auto& [attribute, text] : texts)
        if (text->isNotEmpty() && ! A::VwriteEscaped (stream, attribute, *text))
            return false;

    if (! A::VwriteUInt (stream, "DANTE_SRATE", sampleRate)
        || ! A::VwriteUInt (stream, "DANTE_ENC", encoding)
        || ! A::VwriteUInt (stream, "DANTE_CAP_MASK", capabilityMask))
        return false;
    if (clockPreferredMaster && ! A::Vwrite (stream, "DANTE_CLOCK_PREFERRED_MASTER", "TRUE"))
        return false;
    if (clockSlaveOnly && ! A::Vwrite (stream, "DANTE_CLOCK_SLAVE_ONLY", "TRUE"))
        return false;

    const int count = clampInterfaceCount (numInterfaces);
    if (! A::VwriteInt (stream, "DANTE_NUM_IN", numInputs)
        || ! A::VwriteInt (stream, "DANTE_NUM_OUT", numOutputs)
        || ! A::VwriteInt (stream, "DANTE_NUM_INTERFACE", count))
        return false;

    for (int i = 0; i < count; ++i)
    {
        const juce::String n (i);
        if (! A::Vwrite (stream, "DANTE_MAC_ADDRESS_" + n, VUtility::VgetMACAddressString (interfaceMac[i]))
            || ! A::Vwrite (stream, "DANTE_IP_ADDRESS_" + n, VUtility::VgetIPAddressString (interfaceIP[i]))
            || ! A::Vwrite (stream, "DANTE_SUBNET_" + n, VUtility::VgetIPAddressString (interfaceSubnet[i]))
            || ! A::Vwrite (stream, "DANTE_GATEWAY_" + n, VUtility::VgetIPAddressString (interfaceGateway[i]))
            || ! A::Vwrite (stream, "DANTE_DNS_" + n, VUtility::VgetIPAddressString (interfaceDNS[i]))
            || ! A::VwriteTrueFalse (stream, "DANTE_DHCP_" + n, interfaceDHCP[i]))
            return false;
    }

    return A::Vwrite (stream, "DANTE_AVAIL_SRATE", valueListText (availableSampleRates))
        && A::Vwrite (stream, "DANTE_AVAIL_ENC", valueListText (availableEncodings));
}

bool VDanteDeviceID::VloadXMLAttributes (const juce::XmlElement& element)
{
    using A = VXmlAttribute;
    if (! VDeviceID::VloadXMLAttributes (element))
        return false;

    manufacturerID = A::VreadUInt64 (element, "DANTE_MANUFACTURER_ID");
    modelID = A::VreadUInt64 (element, "DANTE_MODEL_ID");
    sampleRate = A::VreadUInt64 (element, "DANTE_SRATE");
    encoding = A::VreadUInt64 (element, "DANTE_ENC");
    vendorName = element.getStringAttribute ("DANTE_VENDOR_NAME");
    productType = element.getStringAttribute ("DANTE_PRODUCT_TYPE");
    productVersion = element.getStringAttribute ("DANTE_PRODUCT_VERSION");
    danteModelName = element.getStringAttribute ("DANTE_MODEL_NAME");
    softwareVersion = element.getStringAttribute ("DANTE_SW_VERSION");
    firmwareVersion = element.getStringAttribute ("DANTE_FW_VERSION");
    availableSampleRates = parseValueList (element.getStringAttribute ("DANTE_AVAIL_SRATE"));
    availableEncodings = parseValueList (element.getStringAttribute ("DANTE_AVAIL_ENC"));
    capabilityMask = (uint32_t) A::VreadInt (element, "DANTE_CAP_MASK");
    numInputs = A::VreadInt (element, "DANTE_NUM_IN");
    numOutputs = A::VreadInt (element, "DANTE_NUM_OUT");
    clockPreferredMaster = A::VreadFlag (element, "DANTE_CLOCK_PREFERRED_MASTER");
    clockSlaveOnly = A::VreadFlag (element, "DANTE_CLOCK_SLAVE_ONLY");

    // A count from a file cannot exceed the two interfaces the identity holds.
    numInterfaces = clampInterfaceCount (A::VreadInt (element, "DANTE_NUM_INTERFACE"));
    for (int i = 0; i < numInterfaces; ++i)
    {
        const juce::String n (i);
        VUtility::VparseMACAddress (element.getStringAttribute ("DANTE_MAC_ADDRESS_" + n), interfaceMac[i]);
        VUtility::VparseIPAddress (element.getStringAttribute ("DANTE_IP_ADDRESS_" + n), interfaceIP[i]);
        VUtility::VparseIPAddress (element.getStringAttribute ("DANTE_SUBNET_" + n), interfaceSubnet[i]);
        VUtility::VparseIPAddress (element.getStringAttribute ("DANTE_GATEWAY_" + n), interfaceGateway[i]);
        VUtility::VparseIPAddress (element.getStringAttribute ("DANTE_DNS_" + n), interfaceDNS[i]);
        interfaceDHCP[i] = A::VreadFlag (element, "DANTE_DHCP_" + n);
    }
    return true;
}

//==============================================================================
bool VDanteDeviceID::VisEqual (const VDeviceID& other) const
{
    const auto* o = dynamic_cast<const VDanteDeviceID*> (&other);
    if (o == nullptr || ! VDeviceID::VisEqual (other))
        return false;

    if (numInputs != o->numInputs || numOutputs != o->numOutputs || numInterfaces != o->numInterfaces
        || vendorName != o->vendorName || productType != o->productType || productVersion != o->productVersion
        || danteModelName != o->danteModelName || softwareVersion != o->softwareVersion
        || firmwareVersion != o->firmwareVersion || sampleRate != o->sampleRate || encoding != o->encoding
        || capabilityMask != o->capabilityMask || clockPreferredMaster != o->clockPreferredMaster
        || clockSlaveOnly != o->clockSlaveOnly)
        return false;

    for (int i = 0; i < clampInterfaceCount (numInterfaces); ++i)
        if (! bytesEqual (interfaceMac[i], o->interfaceMac[i], 6) || ! bytesEqual (interfaceIP[i], o->interfaceIP[i], 4)
            || ! bytesEqual (interfaceSubnet[i], o->interfaceSubnet[i], 4)
            || ! bytesEqual (interfaceGateway[i], o->interfaceGateway[i], 4)
            || ! bytesEqual (interfaceDNS[i], o->interfaceDNS[i], 4) || interfaceDHCP[i] != o->interfaceDHCP[i])
            return false;

    return true;
}

void VDanteDeviceID::VcopyFrom (const VDeviceID& other, bool skipPresetHashes)
{
    VDeviceID::VcopyFrom (other, skipPresetHashes);

    const auto* o = dynamic_cast<const VDanteDeviceID*> (&other);
    if (o == nullptr || o == this)
        return;

    vendorName = o->vendorName;
    numInputs = o->numInputs;
    numOutputs = o->numOutputs;
    numInterfaces = clampInterfaceCount (o->numInterfaces);
    productType = o->productType;
    productVersion = o->productVersion;
    danteModelName = o->danteModelName;
    softwareVersion = o->softwareVersion;
    firmwareVersion = o->firmwareVersion;
    sampleRate = o->sampleRate;
    availableSampleRates = o->availableSampleRates;
    encoding = o->encoding;
    availableEncodings = o->availableEncodings;
    capabilityMask = o->capabilityMask;
    clockPreferredMaster = o->clockPreferredMaster;
    clockSlaveOnly = o->clockSlaveOnly;

    for (int i = 0; i < numInterfaces; ++i)
    {
        std::memcpy (interfaceMac[i], o->interfaceMac[i], 6);
        std::memcpy (interfaceIP[i], o->interfaceIP[i], 4);
        std::memcpy (interfaceSubnet[i], o->interfaceSubnet[i], 4);
        std::memcpy (interfaceGateway[i], o->interfaceGateway[i], 4);
        std::memcpy (interfaceDNS[i], o->interfaceDNS[i], 4);
        interfaceDHCP[i] = o->interfaceDHCP[i];
    }
}
