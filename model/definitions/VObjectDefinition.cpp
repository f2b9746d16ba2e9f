/*
 * Reads, writes and copies the attributes that all definitions share. Loading gives back the ID,
 * which derived loaders and libraries test for zero before they go on. Saving writes a run of
 * attributes only, so the caller supplies the element around them.
 */
#include "model/definitions/VObjectDefinition.h"

#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/definitions/VDefinitionXml.h"

int VObjectDefinition::VloadXML (const juce::XmlElement* element)
{
    if (element == nullptr)
    {
        VUtility::VlogMessage (1, "VObjectDeifnition->VloadXML: XML element is null. Definition Skipped!");
        return 0;
    }

    definitionID = VDefinitionXml::VreadInt (*element, "ID", 0);
    // The ID field is already overwritten at this point, even if the element is refused. A
    // permitted zero ID goes on to fill the other fields and still returns 0.
    if (definitionID == 0 && ! zeroIDAllowed)
    {
        VUtility::VlogMessage (1, "VObjectDeifnition->VloadXML: Cannot find definition ID. Definition Skipped!");
        return 0;
    }

    hidden = VDefinitionXml::VreadFlag (*element, "HIDDEN");
    name = VDefinitionXml::VreadText (*element, "NAME");
    description = VDefinitionXml::VreadText (*element, "DESC");
    category1 = VDefinitionXml::VreadText (*element, "CAT1");
    category2 = VDefinitionXml::VreadText (*element, "CAT2");
    return definitionID;
}

bool VObjectDefinition::VsaveXML (juce::OutputStream& stream) const
{
    using VDefinitionXml::VformatAttribute;
    return VUtility::VwriteToStream (stream, " ID=\"" + juce::String (definitionID) + "\"")
        && VUtility::VwriteToStream (stream, VformatAttribute ("NAME", name))
        && VUtility::VwriteToStream (stream, VformatAttribute ("DESC", description))
        && VUtility::VwriteToStream (stream, VformatAttribute ("CAT1", category1))
        && VUtility::VwriteToStream (stream, VformatAttribute ("CAT2", category2));
}

void VObjectDefinition::VcopyTo (VObjectDefinition* target) const
{
    if (target == nullptr)
        return;

    // The atomic deleted mark rules out the implicit copy assignment, so the fields are copied one
    // by one; a new field has to be added here too.
    target->definitionID = definitionID;
    target->name = name;
    target->description = description;
    target->zeroIDAllowed = zeroIDAllowed;
    target->hidden = hidden;
    target->category1 = category1;
    target->category2 = category2;
}

void VObjectDefinition::VtakeOverReloadState (const VObjectDefinition& replaced)
{
    // The mark is only ever set, so a replacement that is already marked stays so.
    if (replaced.VisDeleted())
        VmarkDeleted();
}

void VObjectDefinition::VmarkCustomDefined()
{
    category1 = "Custom Defined";
    category2 = "Others";
    hidden = false;
}
