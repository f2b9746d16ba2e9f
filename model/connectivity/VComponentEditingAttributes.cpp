/*
 * Moves an editor's window position, size and zoom between public fields and the attributes of one
 * `EDIT_ATTR` element. Saving leaves out values at their defaults, so loading assigns all five
 * fields again instead of keeping old ones.
 */
#include "model/connectivity/VComponentEditingAttributes.h"

#include "core/VXmlEnvelope.h"
#include "model/object/VXmlAttribute.h"

VComponentEditingAttributes::VComponentEditingAttributes() = default;
VComponentEditingAttributes::~VComponentEditingAttributes() = default;

bool VComponentEditingAttributes::VloadXMLAttribute (const juce::XmlElement& element)
{
    x = VXmlAttribute::VreadCoordinate (element, "X", 0);
    y = VXmlAttribute::VreadCoordinate (element, "Y", 0);
    width = VXmlAttribute::VreadCoordinate (element, "WIDTH", 0);
    height = VXmlAttribute::VreadCoordinate (element, "HEIGHT", 0);
    scale = element.getDoubleAttribute ("SCALE", 1.0);
    return true;
}

bool VComponentEditingAttributes::VsaveXML (juce::OutputStream& stream, int, void* contextA, void* contextB)
{
    // The chain stops at the first failed write and returns false. The element has no children, so
    // the closing tag follows the attributes directly.
    return VUtility::VwriteToStream (stream, juce::String ("\n<") + elementTag)
        && VsaveXMLAttribute (stream, contextA, contextB)
        && VUtility::VwriteToStream (stream, ">")
        && VUtility::VwriteToStream (stream, juce::String ("\n</") + elementTag + ">");
}

bool VComponentEditingAttributes::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    if (! VBaseObject::VsaveXMLAttribute (stream, contextA, contextB))
        return false;

    const std::pair<const char*, int32_t> numbers[] = { { "X", x }, { "Y", y }, { "WIDTH", width }, { "HEIGHT", height } };
    // A 0 can be left out because loading gives 0 for a missing attribute: x 0 with width 800
    // writes `WIDTH` alone.
    for (const auto& [attribute, value] : numbers)
        if (value > 0 && ! VXmlAttribute::VwriteInt (stream, attribute, value))
            return false;

    // At scale 1.0 nothing is written and the result is true; 0.5 is written.
    return scale >= 1.0 || VXmlAttribute::Vwrite (stream, "SCALE", juce::String (scale));
}

VContainerEditingAttributes::VContainerEditingAttributes() = default;
VContainerEditingAttributes::~VContainerEditingAttributes() = default;
