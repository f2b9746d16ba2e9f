/*
 * Keeps the Dante part of a device identity and moves it to and from XML attributes. Visitor
 * templates pair attribute names with fields, and a writer, reader, comparer or copier is passed
 * through them, so saving, loading, comparing and copying share one table of names. The base class
 * handles the common attributes first, on both load and save. The interface count decides how many
 * entries of the fixed interface array take part, so it must be known and clamped before a loop
 * over them starts.
 */
#include "model/identity/VDanteDeviceID.h"

#include "core/VAddressUtil.h"
#include "core/VLog.h"
#include "model/identity/VIdentityAttributes.h"

#include <cstring>

namespace
{
// Keeps a count usable as a loop bound over the interface array: -1 gives 0, 5 gives 2.
int32_t clampInterfaceCount (int32_t count) noexcept
{
    return juce::jlimit (0, VDanteDeviceID::maxInterfaces, (int) count);
}

/** Splits at blanks, line feeds, carriage returns and tabs; an empty token reads as 0. */
juce::Array<uint64_t> parseValueList (const juce::String& text)
{
    // An empty text has to return early, because the loop below would otherwise close one empty
    // token and give a list holding a single 0.
    juce::Array<uint64_t> values;
    if (text.isEmpty())
        return values;

    // Start marks the first character of the current token; for "8 16" the tokens closed are
    // characters 0 to 1 and 2 to 4, giving 8 and 16.
    int start = 0;
    for (int i = 0; i <= text.length(); ++i)
    {
        // The loop runs one step past the end and sees a blank there, so the last token is closed
        // without a separate step after the loop.
        const auto c = i < text.length() ? text[i] : ' ';
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
        {
            // Separators are not merged: "8  16" with two blanks gives 8, 0 and 16.
            values.add (VXmlAttribute::VparseUInt64 (text.substring (start, i)));
            start = i + 1;
        }
    }
    return values;
}

// Joins the values with single blanks, the form parseValueList splits again. Values beyond the
// list limit are not written, so a longer list comes back shortened; an empty list gives an empty
// text and comes back empty.
juce::String valueListText (const juce::Array<uint64_t>& values)
{
    juce::StringArray parts;
    for (int i = 0; i < juce::jmin (values.size(), VIdentityText::listLength); ++i)
        parts.add (juce::String (values.getUnchecked (i)));
    return parts.joinIntoString (" ");
}
} // namespace

VDanteDeviceID::VDanteDeviceID() : VFamilyDeviceID ("DEVICE_DANTE") {}
VDanteDeviceID::~VDanteDeviceID() = default;

void VDanteDeviceID::VsetDanteDeviceNumInterfaces (int32_t count) noexcept
{
    // Lowering the count does not clear the records above it. They keep their bytes and stay
    // reachable through the per-interface accessors.
    numInterfaces = clampInterfaceCount (count);
}

//==============================================================================
bool VDanteDeviceID::vcheckInterface (int interfaceNumber, const char* operation)
{
    // The number is checked against the array's two entries, not against the current count, so an
    // interface may be filled before the count is raised.
    if (interfaceNumber == 0 || interfaceNumber == 1)
        return true;
    VUtility::VlogMessageString (1, "VDanteDeviceID->" + juce::String (operation)
                                        + ": Invalid interface Number " + juce::String (interfaceNumber));
    return false;
}

// The byte count is deduced from the field's array type: 6 for the MAC, 4 for the addresses. The
// caller's buffer must hold at least that many. The number is checked first, so a wrong one is
// logged even when the pointer is null; a null pointer with a valid number changes nothing and
// logs nothing.
template <size_t numBytes>
void VDanteDeviceID::vsetInterfaceBytes (int interfaceNumber, uint8_t (Interface::*field)[numBytes], const uint8_t* bytes,
                                         const char* operation)
{
    if (vcheckInterface (interfaceNumber, operation) && bytes != nullptr)
        std::memcpy (interfaces[interfaceNumber].*field, bytes, numBytes);
}

// The pointer leads into this identity's own record, so it is valid only while the identity lives
// and shows later changes to that field.
template <size_t numBytes>
const uint8_t* VDanteDeviceID::vgetInterfaceBytes (int interfaceNumber, uint8_t (Interface::*field)[numBytes],
                                                   const char* operation) const
{
    return vcheckInterface (interfaceNumber, operation) ? interfaces[interfaceNumber].*field : nullptr;
}

void VDanteDeviceID::VsetDanteDeviceMac (int n, const uint8_t* mac)           { vsetInterfaceBytes (n, &Interface::mac, mac, "VsetDanteDeviceMac"); }
void VDanteDeviceID::VsetDanteDeviceIP (int n, const uint8_t* address)        { vsetInterfaceBytes (n, &Interface::ip, address, "VsetDanteDeviceIP"); }
void VDanteDeviceID::VsetDanteDeviceSubnetMask (int n, const uint8_t* mask)   { vsetInterfaceBytes (n, &Interface::subnet, mask, "VsetDanteDeviceSubnetMask"); }
void VDanteDeviceID::VsetDanteDeviceGateway (int n, const uint8_t* address)   { vsetInterfaceBytes (n, &Interface::gateway, address, "VsetDanteDeviceGateway"); }
void VDanteDeviceID::VsetDanteDeviceDNS (int n, const uint8_t* address)       { vsetInterfaceBytes (n, &Interface::dns, address, "VsetDanteDeviceDNS"); }

const uint8_t* VDanteDeviceID::VgetDanteDeviceMac (int n) const               { return vgetInterfaceBytes (n, &Interface::mac, "VgetDanteDeviceMac"); }
const uint8_t* VDanteDeviceID::VgetDanteDeviceIP (int n) const                { return vgetInterfaceBytes (n, &Interface::ip, "VgetDanteDeviceIP"); }
const uint8_t* VDanteDeviceID::VgetDanteDeviceSubnetMask (int n) const        { return vgetInterfaceBytes (n, &Interface::subnet, "VgetDanteDeviceSubnetMask"); }
const uint8_t* VDanteDeviceID::VgetDanteDeviceGateway (int n) const           { return vgetInterfaceBytes (n, &Interface::gateway, "VgetDanteDeviceGateway"); }
const uint8_t* VDanteDeviceID::VgetDanteDeviceDNS (int n) const               { return vgetInterfaceBytes (n, &Interface::dns, "VgetDanteDeviceDNS"); }

void VDanteDeviceID::VsetDanteDeviceDHCP (int interfaceNumber, bool on)
{
    if (vcheckInterface (interfaceNumber, "VsetDanteDeviceDHCP"))
        interfaces[interfaceNumber].dhcp = on;
}

bool VDanteDeviceID::VgetDanteDeviceDHCP (int interfaceNumber) const
{
    // The check must stand first: its false result stops the expression before the array is
    // indexed.
    return vcheckInterface (interfaceNumber, "VgetDanteDeviceDHCP") && interfaces[interfaceNumber].dhcp;
}

//==============================================================================
template <class Visit, class... Identity>
void VDanteDeviceID::vvisitTexts (Visit&& visit, Identity&... id)
{
    // The pack expands to one field per identity. With one identity the visitor gets a name and a
    // field, as in saving and loading; with two it gets the name and both fields, as in comparing
    // and copying.
    visit ("DANTE_VENDOR_NAME", id.vendorName...);
    visit ("DANTE_PRODUCT_TYPE", id.productType...);
    visit ("DANTE_PRODUCT_VERSION", id.productVersion...);
    visit ("DANTE_MODEL_NAME", id.danteModelName...);
    visit ("DANTE_SW_VERSION", id.softwareVersion...);
    visit ("DANTE_FW_VERSION", id.firmwareVersion...);
}

template <class Visit, class... Identity>
void VDanteDeviceID::vvisitFigures (Visit&& visit, Identity&... id)
{
    // The capability mask has 32 bits and the other two have 64, so a visitor must accept both
    // types.
    visit ("DANTE_SRATE", id.sampleRate...);
    visit ("DANTE_ENC", id.encoding...);
    visit ("DANTE_CAP_MASK", id.capabilityMask...);
}

template <class Visit, class... Record>
void VDanteDeviceID::vvisitInterface (Visit&& visit, const juce::String& n, Record&... record)
{
    // A visitor must take byte arrays of 6 and 4 bytes as well as a bool. The suffix is only text,
    // so the caller picks the matching record: "1" with interfaces[1] gives DANTE_IP_ADDRESS_1.
    visit ("DANTE_MAC_ADDRESS_" + n, record.mac...);
    visit ("DANTE_IP_ADDRESS_" + n, record.ip...);
    visit ("DANTE_SUBNET_" + n, record.subnet...);
    visit ("DANTE_GATEWAY_" + n, record.gateway...);
    visit ("DANTE_DNS_" + n, record.dns...);
    visit ("DANTE_DHCP_" + n, record.dhcp...);
}

bool VDanteDeviceID::VwriteXMLAttributes (juce::OutputStream& stream)
{
    using A = VXmlAttribute;
    if (! VDeviceID::VwriteXMLAttributes (stream))
        return false;

    // An ID of 0 is left out of the element.
    if (manufacturerID != 0 && ! A::VwriteUInt (stream, "DANTE_MANUFACTURER_ID", manufacturerID))
        return false;
    if (modelID != 0 && ! A::VwriteUInt (stream, "DANTE_MODEL_ID", modelID))
        return false;

    // The visitors take the writer by reference, so its ok flag gathers the outcome of several
    // calls and can be tested once after them.
    VIdentityAttributeWriter writer { stream };
    // The lambda filters out empty texts before they reach the writer.
    vvisitTexts ([&writer] (juce::StringRef name, const juce::String& text) { if (text.isNotEmpty()) writer (name, text); }, *this);
    vvisitFigures (writer, *this);
    if (! writer.ok)
        return false;
    // The two clock flags are written only when set, so their absence in a file stands for off.
    if (clockPreferredMaster && ! A::Vwrite (stream, "DANTE_CLOCK_PREFERRED_MASTER", "TRUE"))
        return false;
    if (clockSlaveOnly && ! A::Vwrite (stream, "DANTE_CLOCK_SLAVE_ONLY", "TRUE"))
        return false;

    // The same clamped count is written and used as the loop bound, so the stored number agrees
    // with the interface attributes that follow.
    const int count = clampInterfaceCount (numInterfaces);
    writer ("DANTE_NUM_IN", numInputs);
    writer ("DANTE_NUM_OUT", numOutputs);
    writer ("DANTE_NUM_INTERFACE", count);
    for (int i = 0; i < count; ++i)
        vvisitInterface (writer, juce::String (i), interfaces[i]);

    // The ok test comes first, so a failure in any earlier writer call keeps the two lists from
    // being written. The lists are written even when empty.
    return writer.ok
        && A::Vwrite (stream, "DANTE_AVAIL_SRATE", valueListText (availableSampleRates))
        && A::Vwrite (stream, "DANTE_AVAIL_ENC", valueListText (availableEncodings));
}

bool VDanteDeviceID::VloadXMLAttributes (const juce::XmlElement& element)
{
    using A = VXmlAttribute;
    if (! VDeviceID::VloadXMLAttributes (element))
        return false;

    const VIdentityAttributeReader reader { element };
    manufacturerID = A::VreadUInt64 (element, "DANTE_MANUFACTURER_ID");
    modelID = A::VreadUInt64 (element, "DANTE_MODEL_ID");
    // Attributes are looked up by name, so this order may differ from the one used in writing.
    vvisitFigures (reader, *this);
    vvisitTexts (reader, *this);
    availableSampleRates = parseValueList (element.getStringAttribute ("DANTE_AVAIL_SRATE"));
    availableEncodings = parseValueList (element.getStringAttribute ("DANTE_AVAIL_ENC"));
    numInputs = A::VreadInt (element, "DANTE_NUM_IN");
    numOutputs = A::VreadInt (element, "DANTE_NUM_OUT");
    clockPreferredMaster = A::VreadFlag (element, "DANTE_CLOCK_PREFERRED_MASTER");
    clockSlaveOnly = A::VreadFlag (element, "DANTE_CLOCK_SLAVE_ONLY");

    // A count from a file cannot exceed the two interfaces the identity holds.
    numInterfaces = clampInterfaceCount (A::VreadInt (element, "DANTE_NUM_INTERFACE"));
    // Records at or above the loaded count are not reset; they keep what they held before the
    // load.
    for (int i = 0; i < numInterfaces; ++i)
        vvisitInterface (reader, juce::String (i), interfaces[i]);
    return true;
}

//==============================================================================
bool VDanteDeviceID::vhasSameFamilyFields (const VDanteDeviceID& o) const
{
    // The comparer collects the result over all calls, and a difference does not end the walk
    // early.
    VIdentityFieldComparer comparer;
    vvisitTexts (comparer, *this, o);
    vvisitFigures (comparer, *this, o);
    comparer ("DANTE_NUM_IN", numInputs, o.numInputs);
    comparer ("DANTE_NUM_OUT", numOutputs, o.numOutputs);
    comparer ("DANTE_NUM_INTERFACE", numInterfaces, o.numInterfaces);
    comparer ("DANTE_CLOCK_PREFERRED_MASTER", clockPreferredMaster, o.clockPreferredMaster);
    comparer ("DANTE_CLOCK_SLAVE_ONLY", clockSlaveOnly, o.clockSlaveOnly);
    // This identity's count alone bounds the loop. The index also fits the other identity, whose
    // array has the same fixed size.
    for (int i = 0; i < clampInterfaceCount (numInterfaces); ++i)
        vvisitInterface (comparer, juce::String (i), interfaces[i], o.interfaces[i]);
    return comparer.same;
}

// The unnamed flag has no effect here, since this class adds no preset hashes of its own.
void VDanteDeviceID::vcopyFamilyFields (const VDanteDeviceID& o, bool)
{
    const VIdentityFieldCopier copier;
    vvisitTexts (copier, *this, o);
    vvisitFigures (copier, *this, o);
    numInputs = o.numInputs;
    numOutputs = o.numOutputs;
    numInterfaces = clampInterfaceCount (o.numInterfaces);
    availableSampleRates = o.availableSampleRates;
    availableEncodings = o.availableEncodings;
    clockPreferredMaster = o.clockPreferredMaster;
    clockSlaveOnly = o.clockSlaveOnly;
    // Whole records are assigned, but only up to the copied count: with a count of 1 the second
    // record keeps its old bytes.
    for (int i = 0; i < numInterfaces; ++i)
        interfaces[i] = o.interfaces[i];
}
