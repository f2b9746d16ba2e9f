/*
 * Extends the base definition with manufacturer, OEM and region texts, running the base step first
 * when loading, saving, copying or marking as custom.
 */
#include "model/definitions/VManufacturerDefinition.h"

#include "core/VXmlEnvelope.h"
#include "model/definitions/VDefinitionXml.h"

int VManufacturerDefinition::VloadXML (const juce::XmlElement* element)
{
    const int definitionID = VObjectDefinition::VloadXML (element);
    // A refused element leaves the three texts as they were.
    if (definitionID == 0)
        return 0;

    manufacturer = VDefinitionXml::VreadText (*element, "MANUFACTURER");
    oem = VDefinitionXml::VreadText (*element, "OEM");
    region = VDefinitionXml::VreadText (*element, "REGION");
    return definitionID;
}

bool VManufacturerDefinition::VsaveXML (juce::OutputStream& stream) const
{
    using VDefinitionXml::VformatAttribute;
    // Writing stops at the first failure and returns false, so the stream may then hold only some
    // of the attributes.
    return VObjectDefinition::VsaveXML (stream)
        && VUtility::VwriteToStream (stream, VformatAttribute ("MANUFACTURER", manufacturer))
        && VUtility::VwriteToStream (stream, VformatAttribute ("OEM", oem))
        && VUtility::VwriteToStream (stream, VformatAttribute ("REGION", region));
}

void VManufacturerDefinition::VcopyTo (VObjectDefinition* target) const
{
    VObjectDefinition::VcopyTo (target);
    // A target of another definition type receives only the base part, without an error.
    if (auto* other = dynamic_cast<VManufacturerDefinition*> (target))
    {
        other->manufacturer = manufacturer;
        other->oem = oem;
        other->region = region;
    }
}

void VManufacturerDefinition::VmarkCustomDefined()
{
    VObjectDefinition::VmarkCustomDefined();
    manufacturer = "User Defined";
}
