/*
 * Joins one protocol description to the ID and name handling that library definitions share.
 * Loading, saving and copying run the manufacturer part first, then the custom flag, then the
 * description. The other methods pass a request on to the description or collect data from its
 * messages.
 */
#include "protocols/VGenericProtocolDefinition.h"

#include "core/VXmlEnvelope.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/object/VXmlAttribute.h"

int VGenericProtocolDefinition::VloadXML (const juce::XmlElement* element)
{
    // The element is dereferenced below, so the manufacturer part has to answer 0 for a null one.
    const int definitionID = VManufacturerDefinition::VloadXML (element);
    if (definitionID == 0)
        return 0;

    custom = VXmlAttribute::VreadFlag (*element, "CUSTOM");
    if (custom)
        VDefinitionLibraryManager::VgetInstance().VnoteCustomProtocolID (definitionID);

    description.VloadXML (*element);
    return definitionID;
}

bool VGenericProtocolDefinition::VsaveXML (juce::OutputStream& stream) const
{
    // The start tag stays open across several writers: the description adds its own attributes and
    // then the ">" itself, so CUSTOM must be written before it.
    return VUtility::VwriteToStream (stream, "\n<DEFINITION")
        && VManufacturerDefinition::VsaveXML (stream)
        && (! custom || VUtility::VwriteToStream (stream, " CUSTOM=\"TRUE\""))
        && description.VwriteXML (stream)
        && VUtility::VwriteToStream (stream, "\n</DEFINITION>");
}

void VGenericProtocolDefinition::VcopyTo (VObjectDefinition* target) const
{
    VManufacturerDefinition::VcopyTo (target);
    if (auto* other = dynamic_cast<VGenericProtocolDefinition*> (target); other != nullptr && other != this)
    {
        other->custom = custom;
        other->description.VcopyFrom (description);
    }
}

void VGenericProtocolDefinition::VinitializeDeviceKeyAttributes (VDeviceGenericParameterID* attributes) const
{
    description.VinitializeDeviceKeyAttributes (attributes);
}

void VGenericProtocolDefinition::VinitializeDSPKeyAttributes (VDSPGenericParameterID* parameter) const
{
    description.VinitializeDSPKeyAttributes (parameter);
}

void VGenericProtocolDefinition::VgetMessageIDAndNameLists (juce::Array<int>& ids, juce::StringArray& names) const
{
    ids.clear();
    names.clear();
    // Both lists grow in the same pass, so equal indexes belong to the same message.
    for (const auto& [messageID, message] : description.VgetMessages())
    {
        ids.add (messageID);
        names.add (message->VgetName());
    }
}

void VGenericProtocolDefinition::VgetMessageIDAndDescriptionLists (juce::Array<int>& ids, juce::StringArray& descriptions) const
{
    ids.clear();
    descriptions.clear();
    for (const auto& [messageID, message] : description.VgetMessages())
    {
        ids.add (messageID);
        descriptions.add (message->VgetDescription());
    }
}

const VGenericValueTable* VGenericProtocolDefinition::VgetValueTableForMessages (int writeMsgID, int writeReplyID,
                                                                                int readMsgID, int readReplyID) const
{
    // The order differs from the parameter list: the read message comes before the write reply. If
    // the write message names no table, a table of the read message wins over one of the write
    // reply.
    for (int messageID : { writeMsgID, readMsgID, writeReplyID, readReplyID })
    {
        if (messageID == 0)
            continue;
        // An unknown message, a negative table ID and an ID the protocol does not hold all just
        // lead on to the next message.
        if (auto* message = description.VfindMessage (messageID))
            if (message->VgetLookupTableID() >= 0)
                if (auto* table = description.VfindValueTable (message->VgetLookupTableID()))
                    return table;
    }
    return nullptr;
}
