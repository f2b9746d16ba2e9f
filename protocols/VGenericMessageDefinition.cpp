/*
 * Holds one message description: its header values, its fields and its process proxies, read from
 * XML, written back or copied. Loading and copying both add children through the same two add
 * methods and finish by rebuilding the proxy field list. That list holds pointers to the objects
 * in the field list, so it has to be rebuilt whenever fields change.
 */
#include "protocols/VGenericMessageDefinition.h"

#include "core/VXmlEnvelope.h"
#include "protocols/VProtocolXml.h"

int VGenericMessageDefinition::VloadXML (const juce::XmlElement& element)
{
    using namespace VProtocolXml;

    messageID = VgetInt (element, "ID", 0);
    name = element.getStringAttribute ("NAME");
    description = element.getStringAttribute ("DESC");
    lookupTableID = VgetInt (element, "LOOKUP_TABLE", -1);
    direction = VgetInt (element, "IN_OUT", directionOut);

    for (auto* child : element.getChildIterator())
        if (VhasTag (*child, "FIELD"))
            VaddField()->VloadXML (*child);

    // A proxy's ID is its position among the child elements; text between them is
    // no element and is not counted.
    int position = 0;
    // With children FIELD, FIELD, PROCESS_PROXY the proxy gets ID 2, because fields and unknown
    // elements count too.
    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            continue;
        if (VhasTag (*child, "PROCESS_PROXY"))
        {
            auto* proxy = VaddProcessProxy();
            proxy->VloadXML (*child);
            // Set after loading, so the position replaces any ID the load has set. The cast keeps
            // the low eight bits: position 256 would give 0.
            proxy->VsetID ((uint8_t) position);
        }
        ++position;
    }

    VupdateProxyFieldList();
    return messageID;
}

bool VGenericMessageDefinition::VwriteXML (juce::OutputStream& stream) const
{
    using namespace VProtocolXml;

    // The chain stops at the first failed write, leaving what was already written in the stream. A
    // negative table ID is left out and loads back as -1.
    if (! (VUtility::VwriteToStream (stream, "\n<MSG")
           && VwriteInt (stream, "ID", messageID)
           && VwriteText (stream, "NAME", name)
           && VwriteText (stream, "DESC", description)
           && (lookupTableID < 0 || VwriteInt (stream, "LOOKUP_TABLE", lookupTableID))
           && VwriteInt (stream, "IN_OUT", direction)
           && VUtility::VwriteToStream (stream, ">")))
        return false;

    for (auto* field : fields)
        if (! field->VwriteXML (stream))
            return false;
    for (auto* proxy : processProxies)
        if (! proxy->VwriteXML (stream))
            return false;

    return VUtility::VwriteToStream (stream, "\n</MSG>");
}

void VGenericMessageDefinition::VcopyTo (VGenericMessageDefinition* other) const
{
    // Copying onto itself would clear the source before it is read.
    if (other == nullptr || other == this)
        return;

    other->VclearMessage();
    other->messageID = messageID;
    other->name = name;
    other->description = description;
    other->lookupTableID = lookupTableID;
    other->direction = direction;

    for (auto* field : fields)
        if (field != nullptr)
            field->VcopyTo (other->VaddField());
    for (auto* proxy : processProxies)
        if (proxy != nullptr)
            proxy->VcopyTo (other->VaddProcessProxy());

    other->VupdateProxyFieldList();
}

void VGenericMessageDefinition::VclearMessage()
{
    // The pointers go before the fields they refer to. ID, name, description, table and direction
    // stay as they are.
    proxyFields.clear();
    fields.clear();
    processProxies.clear();
}

void VGenericMessageDefinition::VupdateProxyFieldList()
{
    proxyFields.clear();
    for (auto* field : fields)
        if (field->VisProxy())
            proxyFields.add (field);
}

// Does not touch the proxy field list; call VupdateProxyFieldList once the new field is filled in.
VGenericMessageField* VGenericMessageDefinition::VaddField()
{
    return fields.add (new VGenericMessageField());
}

VGenericProcessProxy* VGenericMessageDefinition::VaddProcessProxy()
{
    return processProxies.add (new VGenericProcessProxy());
}
