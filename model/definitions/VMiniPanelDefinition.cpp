/*
 * Adds the panel's size to what the base class reads; when the base returns 0, width and height
 * keep their values.
 */
#include "model/definitions/VMiniPanelDefinition.h"

#include "model/definitions/VDefinitionXml.h"

int VMiniPanelDefinition::VloadXML (const juce::XmlElement* element)
{
    const int definitionID = VConnectivityObjectDefinition::VloadXML (element);
    if (definitionID == 0)
        return 0;

    width = VDefinitionXml::VreadInt (*element, "WIDTH", 0);
    height = VDefinitionXml::VreadInt (*element, "HEIGHT", 0);
    return definitionID;
}
