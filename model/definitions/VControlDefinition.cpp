/*
 * Loads a control kind: the shared dragable loading runs first, and two further attributes are
 * read only if it returns a nonzero ID.
 */
#include "model/definitions/VControlDefinition.h"

#include "model/definitions/VDefinitionXml.h"

int VControlDefinition::VloadXML (const juce::XmlElement* element)
{
    const int definitionID = VDragableDefinition::VloadXML (element);
    if (definitionID == 0)
        return 0;

    templateName = VDefinitionXml::VreadText (*element, "TEMPLATE");
    marwenOnly = VDefinitionXml::VreadFlag (*element, "MARWEN_ONLY");
    return definitionID;
}
