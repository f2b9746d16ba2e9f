/*
 * Supplies the behaviour the identifier kinds share and the neutral answers of a kind that
 * overrides nothing. Loading and writing go through virtual attribute methods, so a kind adds its
 * own attributes while the base handles the description. The key methods here only hand out the
 * cache, and the comparisons answer false; a kind that has an identity overrides both.
 */
#include "model/params/VDSPParameterID.h"

#include "core/VXmlEnvelope.h"
#include "model/object/VXmlAttribute.h"

bool VDSPParameterID::VloadXML (const juce::XmlElement& element)
{
    return VloadDSPParamXMLAttribute (element);
}

bool VDSPParameterID::VloadDSPParamXMLAttribute (const juce::XmlElement& element)
{
    description = element.getStringAttribute ("DESC_NAME");
    return true;
}

bool VDSPParameterID::VwriteXML (juce::OutputStream& stream)
{
    if (! VwriteDSPParamXMLAttribute (stream))
        return false;
    if (description.isNotEmpty() && ! VXmlAttribute::VwriteEscaped (stream, "DESC_NAME", description))
        return false;
    // This closes the start tag, so the attributes must all be written before it.
    return VUtility::VwriteToStream (stream, ">");
}

bool VDSPParameterID::VwriteDSPParamXMLAttribute (juce::OutputStream&)
{
    return true;
}

bool VDSPParameterID::vwriteElement (juce::OutputStream& stream, const char* tag)
{
    // The qualified call is needed: a kind's VwriteXML calls this method, and a virtual call would
    // recurse without end. The attribute method it reaches is still virtual and brings in the
    // kind's attributes.
    return VUtility::VwriteToStream (stream, "\n<" + juce::String (tag)) && VDSPParameterID::VwriteXML (stream) && VUtility::VwriteToStream (stream, "\n</" + juce::String (tag) + ">");
}

bool VDSPParameterID::VisSameParameter (VDSPParameterID*)
{
    return false;
}
bool VDSPParameterID::VisSameModuleName (const VDSPParameterID*) const
{
    return false;
}
bool VDSPParameterID::VisSameDevice (const VDSPParameterID*) const
{
    return false;
}
bool VDSPParameterID::VisSameModuleID (const VDSPParameterID*) const
{
    return false;
}
bool VDSPParameterID::VisSameModuleParameter (const VDSPParameterID*) const
{
    return false;
}
bool VDSPParameterID::VisSameChannel (const VDSPParameterID*) const
{
    return false;
}
bool VDSPParameterID::VisSameAuxID (const VDSPParameterID*) const
{
    return false;
}
bool VDSPParameterID::VisSameParamID (const VDSPParameterID*) const
{
    return false;
}

void VDSPParameterID::VcopyFrom (const VDSPParameterID* other)
{
    if (other != nullptr)
        description = other->description;
}

int64_t VDSPParameterID::VgetParameterKey()
{
    return parameterKey;
}

int64_t VDSPParameterID::VcomputeParameterKey()
{
    return parameterKey;
}

bool VDSPParameterID::vkeysMatch (VDSPParameterID& a, VDSPParameterID& b)
{
    const auto keyA = a.VgetParameterKey();
    const auto keyB = b.VgetParameterKey();
    // Once keyA is known not to be -1, equality rules out -1 for keyB too.
    return keyA != keyNotComputed && keyA == keyB;
}

VDSPParameterID::ProcessorRoute VDSPParameterID::VgetProcessorRoute() const
{
    const auto line = VgetDSPType();
    if (line == 0)
        return ProcessorRoute::secondLineDSP;
    if (line != 1)
        return ProcessorRoute::none;
    switch (VgetProcessorType())
    {
        case 0:  return ProcessorRoute::firstLineDSP;
        case 1:  return ProcessorRoute::firstLineCTL;
        case 2:  return ProcessorRoute::firstLineDSPBin;
        default: return ProcessorRoute::firstLineUnknown;
    }
}
