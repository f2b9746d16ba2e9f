/*
 * Reads and writes a field proxy's XML, leaving the child elements to its hard-coded value list
 * and adding just the enclosing element.
 */
#include "protocols/VGenericFieldProxy.h"

#include "core/VXmlEnvelope.h"

bool VGenericFieldProxy::VloadXML (const juce::XmlElement& element)
{
    hardcoded.VloadXML (element, VGenericHardcodedValueList::WidthRule::clipsText);
    return true;
}

bool VGenericFieldProxy::VwriteXML (juce::OutputStream& stream) const
{
    return VUtility::VwriteToStream (stream, "\n<FIELD_PROXY>")
        && hardcoded.VwriteXML (stream)
        && VUtility::VwriteToStream (stream, "\n</FIELD_PROXY>");
}
