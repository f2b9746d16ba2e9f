/*
 * Holds a parameter address of four byte-sized parts and converts it between a packed 32-bit
 * number, four raw bytes and XML attributes. All these forms keep the order module type, channel,
 * aux, parameter, with the module type as the highest byte of the packed number.
 */
#include "model/params/VDSPParameterAddress.h"

#include "model/object/VXmlAttribute.h"
#include "model/params/VParamXml.h"

uint32_t VDSPParameterAddress::VgetPackedValue() const noexcept
{
    // Parts 1, 2, 3 and 4 give 0x01020304. Widening to uint32_t before the shift keeps a module
    // type of 0x80 or more out of a sign bit.
    return ((uint32_t)moduleType << 24) | ((uint32_t)channel << 16) | ((uint32_t)aux << 8) | parameter;
}

void VDSPParameterAddress::VsetFromPackedValue (uint32_t packed) noexcept
{
    moduleType = (uint8_t)(packed >> 24);
    channel = (uint8_t)(packed >> 16);
    aux = (uint8_t)(packed >> 8);
    parameter = (uint8_t)packed;
}

void VDSPParameterAddress::VsetFromBytes (const uint8_t* bytes) noexcept
{
    // Null leaves the address as it was. Otherwise the caller must supply at least four readable
    // bytes, as no size is passed in.
    if (bytes == nullptr)
        return;
    moduleType = bytes[0];
    channel = bytes[1];
    aux = bytes[2];
    parameter = bytes[3];
}

bool VDSPParameterAddress::VisSameParamID (const VDSPParameterAddress* other) const noexcept
{
    return other != nullptr && parameter == other->parameter;
}

bool VDSPParameterAddress::VisSameAuxID (const VDSPParameterAddress* other) const noexcept
{
    return other != nullptr && aux == other->aux;
}

bool VDSPParameterAddress::VisSameChannel (const VDSPParameterAddress* other) const noexcept
{
    return other != nullptr && channel == other->channel;
}

bool VDSPParameterAddress::VisSameModuleTypeAndParameter (const VDSPParameterAddress* other) const noexcept
{
    return other != nullptr && moduleType == other->moduleType && parameter == other->parameter;
}

bool VDSPParameterAddress::VisEqual (const VDSPParameterAddress* other) const noexcept
{
    // One comparison of the packed numbers covers all four parts.
    return other != nullptr && VgetPackedValue() == other->VgetPackedValue();
}

bool VDSPParameterAddress::VwriteXML (juce::OutputStream& stream) const
{
    return VXmlAttribute::VwriteInt (stream, "MT", moduleType) && VXmlAttribute::VwriteInt (stream, "C", channel) && VXmlAttribute::VwriteInt (stream, "A", aux) && VXmlAttribute::VwriteInt (stream, "P", parameter);
}

void VDSPParameterAddress::VloadXML (const juce::XmlElement& element, bool longForm)
{
    // The cast keeps the low 8 bits, so a stored 300 becomes 44. The caller picks the name set
    // through longForm; elements written by VwriteXML need false.
    auto read = [&element] (const char* name)
    { return (uint8_t)VParamXml::VgetInt64Attribute (element, name); };
    moduleType = read (longForm ? "MOD_TYPE" : "MT");
    channel = read (longForm ? "CHNL_ID" : "C");
    aux = read (longForm ? "AUX_ID" : "A");
    parameter = read (longForm ? "PARAM_ID" : "P");
}
