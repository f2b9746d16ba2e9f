/*
 * Carries the graph range and the two curve switches of a DSP module's view to and from XML, on
 * top of what the base class stores. Loading and saving both run the base class first and stop
 * when it fails. Saving leaves out a value that equals its default and loading puts that same
 * default back for an absent attribute, so the names and defaults on both sides must stay in step.
 */
#include "compiler/modules/VDSPComponentEditingAttributes.h"

#include "core/VVarConversion.h"
#include "model/object/VXmlAttribute.h"

VDSPComponentEditingAttributes::VDSPComponentEditingAttributes() = default;
VDSPComponentEditingAttributes::~VDSPComponentEditingAttributes() = default;

bool VDSPComponentEditingAttributes::VloadXMLAttribute (const juce::XmlElement& element)
{
    // When the base class refuses the element, the four graph fields keep the values they had
    // before.
    if (! VComponentEditingAttributes::VloadXMLAttribute (element))
        return false;
    graphMaximum = element.getDoubleAttribute ("GRAPH_MAX", defaultGraphMaximum);
    graphMinimum = element.getDoubleAttribute ("GARPH_MIN", defaultGraphMinimum);
    showMagnitude = VXmlAttribute::VreadInt (element, "GRAPH_SHOW_MAG", 0);
    showPhase = VXmlAttribute::VreadInt (element, "GRAPH_SHOW_PHASE", 0);
    return true;
}

bool VDSPComponentEditingAttributes::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    using VUtility::VconvertVarToString;
    const auto general = VUtility::VBooleanForm::digit; // six significant digits
    // The chain stops at the first write that fails. A default counts as success without a write:
    // a maximum of 40 adds nothing, while 36 adds GRAPH_MAX.
    return VComponentEditingAttributes::VsaveXMLAttribute (stream, contextA, contextB)
        && (graphMaximum == defaultGraphMaximum || VXmlAttribute::Vwrite (stream, "GRAPH_MAX", VconvertVarToString (2, graphMaximum, general)))
        && (graphMinimum == defaultGraphMinimum || VXmlAttribute::Vwrite (stream, "GARPH_MIN", VconvertVarToString (2, graphMinimum, general)))
        && (showMagnitude == 0 || VXmlAttribute::VwriteInt (stream, "GRAPH_SHOW_MAG", showMagnitude))
        && (showPhase == 0 || VXmlAttribute::VwriteInt (stream, "GRAPH_SHOW_PHASE", showPhase));
}

bool VDSPComponentEditingAttributes::VsetGraphAttributes (double maximum, double minimum, int32_t magnitude, int32_t phase)
{
    if (maximum == graphMaximum && minimum == graphMinimum && magnitude == showMagnitude && phase == showPhase)
        return false;
    graphMaximum = maximum;
    graphMinimum = minimum;
    showMagnitude = magnitude;
    showPhase = phase;
    return true;
}

void VDSPComponentEditingAttributes::VgetGraphAttributes (double& maximum, double& minimum, int32_t& magnitude,
                                                          int32_t& phase) const noexcept
{
    maximum = graphMaximum;
    minimum = graphMinimum;
    magnitude = showMagnitude;
    phase = showPhase;
}
