/*
 * Carries a module's current values out as a parameter file and reads back the layout such a file
 * was made for. Writing nests the values between header, start tag, end tag and footer in that
 * order, and the first step that fails ends it with its own code. The shape that is read can then
 * be compared with a module's own.
 */
#include "compiler/modules/VDSPParameterFile.h"

#include "compiler/modules/VModulePreset.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/object/VXmlAttribute.h"

// A failure leaves the bytes already written on the stream, so the caller has to discard the
// partial output. On success `failureCode` keeps whatever it held before.
bool VDSPParameterFile::Vwrite (juce::OutputStream& stream, const Shape& shape, VModulePreset& values,
                                juce::String& failureCode)
{
    using VUtility::VwriteToStream;
    using A = VXmlAttribute;

    if (! VUtility::VwriteXMLHeader (stream, xmlType))
    {
        VUtility::VlogMessage (1, "VCompilableComponent::VexportCurrentValueToFile: Error writing header");
        failureCode = "DSP0003";
        return false;
    }

    // The name is escaped like every attribute text: a name holding a quote or an
    // ampersand would otherwise make a file that no reader accepts.
    if (! VwriteToStream (stream, juce::String ("\n<") + elementTag)
        || ! A::VwriteEscaped (stream, "DSP_DEF_NAME", shape.definitionName)
        || ! A::VwriteInt (stream, "NUM_IN_GROUP", shape.inputGroups)
        || ! A::VwriteInt (stream, "NUM_OUT_GROUP", shape.outputGroups)
        || ! A::VwriteInt (stream, "NUM_AUX", shape.auxCount)
        || ! VwriteToStream (stream, ">"))
    {
        failureCode = "DSP0004";
        return false;
    }

    if (! values.VsaveXML (stream, 1, nullptr, nullptr))
    {
        failureCode = "DSP0005";
        return false;
    }

    if (! VwriteToStream (stream, juce::String ("\n</") + elementTag + ">\n"))
    {
        failureCode = "DSP0006";
        return false;
    }

    if (! VUtility::VwriteXMLFooter (stream))
    {
        VUtility::VlogMessage (1, "VCompilableComponent::VexportCurrentValueToFile: Error writing footer");
        failureCode = "DSP0007";
        return false;
    }
    return true;
}

// Fills gaps with defaults instead of failing. An element without `DSP_DEF_NAME` therefore
// compares unequal to a module whose definition has a name.
VDSPParameterFile::Shape VDSPParameterFile::VreadShape (const juce::XmlElement& element)
{
    Shape shape;
    shape.definitionName = element.getStringAttribute ("DSP_DEF_NAME");
    shape.inputGroups = VXmlAttribute::VreadInt (element, "NUM_IN_GROUP", 0);
    shape.outputGroups = VXmlAttribute::VreadInt (element, "NUM_OUT_GROUP", 0);
    shape.auxCount = VXmlAttribute::VreadInt (element, "NUM_AUX", 0);
    return shape;
}
