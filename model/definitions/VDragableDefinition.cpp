/*
 * Adds the palette fields to a manufacturer definition once the base has accepted the element and
 * given a definition ID other than 0. Absent attributes overwrite the fields with empty text, 0 or
 * false.
 */
#include "model/definitions/VDragableDefinition.h"

#include "model/definitions/VDefinitionXml.h"

int VDragableDefinition::VloadXML (const juce::XmlElement* element)
{
    const int definitionID = VManufacturerDefinition::VloadXML (element);
    if (definitionID == 0)
        return 0;

    image = VDefinitionXml::VreadText (*element, "IMAGE");
    dragCursor = VDefinitionXml::VreadText (*element, "DRAG_CUR");
    dragType = VDefinitionXml::VreadText (*element, "DRAG_TYPE");
    displayOrder = VDefinitionXml::VreadInt (*element, "DISPLAY_ORDER", 0);
    limited = VDefinitionXml::VreadFlag (*element, "LIMITED_OBJ");
    // Read whether or not the limited flag is set, so a total can be present on an unlimited
    // definition.
    totalLimit = VDefinitionXml::VreadInt (*element, "TOTAL_LIMIT", 0);
    return definitionID;
}
