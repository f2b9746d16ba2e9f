/*
 * Supplies the default behaviour of objects built from a numeric type ID: initialising, cloning,
 * XML, properties and drawing. The defaults are mostly neutral, so a derived class overrides only
 * what it needs. Saving writes the attributes and the closing ">" of the start tag, so the
 * element's name has to be on the stream beforehand.
 */
#include "model/object/VBaseObject.h"

#include "core/VXmlEnvelope.h"
#include "model/object/VObjectFactory.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VXmlAttribute.h"

VBaseObject::VBaseObject() = default;
VBaseObject::~VBaseObject() = default;

void VBaseObject::VobjectInitialize()
{
    displayOrder = -1;
    guiObjectTypeID = noObjectType;
    heldByUndo = false;
}

void VBaseObject::VobjectClone (VBaseObject* target, bool /*deep*/)
{
    // A null target is ignored without a log entry. The target keeps its own type ID, parent and
    // undo flag.
    if (target == nullptr)
        return;
    target->guiObjectTypeID = guiObjectTypeID;
    target->objectID = objectID;
    target->displayOrder = displayOrder;
}

bool VBaseObject::VloadXML (const juce::XmlElement& element)
{
    // This is a virtual call, so a class that overrides only the attribute reader is still loaded
    // through here.
    return VloadXMLAttribute (element);
}

bool VBaseObject::VloadXMLAttribute (const juce::XmlElement&)
{
    return true;
}

bool VBaseObject::VsaveXML (juce::OutputStream& stream, int /*mode*/, void* contextA, void* contextB)
{
    if (! VsaveXMLAttribute (stream, contextA, contextB))
        return false;
    return VUtility::VwriteToStream (stream, ">");
}

bool VBaseObject::VsaveXMLAttribute (juce::OutputStream& stream, void*, void*)
{
    return VXmlAttribute::VwriteInt (stream, "DEF_ID", objectTypeID);
}

bool VBaseObject::VfillObjectProperties (VObjectPropertyTable& table, bool, bool)
{
    table.VsetPropertyValue (0, true, (int) objectID);
    return true;
}

bool VBaseObject::VupdateObjectProperty (int, const juce::var&)
{
    return false;
}

bool VBaseObject::VgenerateDXF (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                int* handleCounter)
{
    // A class that overrides only the coloured version is drawn in black through this call as
    // well.
    return VgenerateDXFWithColour (stream, origin, secondPoint, handleCounter, 0xFF000000u);
}

bool VBaseObject::VgenerateDXFWithColour (juce::OutputStream&, juce::Point<int>, juce::Point<int>, int*, uint32_t)
{
    // Having nothing to draw counts as success, so a caller that stops at false carries on.
    return true;
}

void VBaseObject::VsetObjectTypeID (int32_t typeID)
{
    objectTypeID = typeID;
}

VBaseObject* VBaseObject::VcreateObject (int32_t objectTypeID, VBaseObject* parent, void* context)
{
    return VObjectFactory::VcreateObject (objectTypeID, parent, context);
}

int32_t VBaseObject::VgetObjectTypeIDFromXML (const juce::XmlElement& element)
{
    return VXmlAttribute::VreadInt (element, "DEF_ID", noObjectType);
}
