/*
 * Implements what components share: definition lookup, cloning, XML attributes, change tracking
 * and requests handed up the parent chain. The definition follows the type ID and is looked up
 * again on initialisation and in VsetObjectTypeID. A change of the modified flag climbs from
 * parent to parent and stops at the first component whose flag already has that value. Questions
 * about control names, addresses and IO labels climb the same way until an override answers, with
 * a fixed default at the top.
 */
#include "model/object/VComponent.h"

#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/definitions/VObjectDefinition.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/object/VObjectTypeTable.h"
#include "model/object/VXmlAttribute.h"

VComponent::VComponent()                { VjoinFamily (family); }

VComponent::~VComponent()
{
    // Listeners may remove themselves (or others) during the call: go on from the
    // list's current end each time.
    for (int i = destroyedListeners.size(); --i >= 0;)
    {
        // If the list shrinks from 5 entries to 2 while entry 4 is called, i arrives here as 3 and
        // is set to 1. An emptied list gives -1, which ends the loop below.
        if (i >= destroyedListeners.size())
            i = destroyedListeners.size() - 1;
        if (i < 0)
            break;
        // The derived parts of the object are already destroyed here, so a listener may use the
        // pointer only as a VComponent, and virtual calls on it reach this class's versions.
        destroyedListeners.getUnchecked (i)->VcomponentDestroyed (this);
    }
    destroyedListeners.clear();
    // Left only after the listeners have run, so that a VfamilyCast to VComponent still works
    // during their calls.
    VleaveFamily (family);
}

//==============================================================================
void VComponent::vlookUpDefinition()
{
    const auto type = VgetObjectTypeID();
    definition = VObjectTypeTable::VmayHaveDefinition (type) ? VDefinitionLibraryManager::VgetInstance().VgetDefinition ((int) type)
                                                             : nullptr;
}

VComponent* VComponent::vgetParentAsComponent() const
{
    // The answer is nullptr both without a parent and when the parent is not a component; either
    // case ends an upward request.
    return VfamilyCast<VComponent> (VgetParent());
}

void VComponent::VobjectInitialize()
{
    // The factory can store the type ID without passing through VsetObjectTypeID, so the lookup is
    // made here too.
    vlookUpDefinition();
    // Taken once from the virtual getter. A later VsetParent does not refresh it;
    // VsetParentComponent does.
    cachedParentComponent = VgetParentComponent();
    nonEditable = false;
    modified = false;
    model.clear();
    manufacturer.clear();
    VBaseObject::VobjectInitialize();
}

void VComponent::VsetObjectTypeID (int32_t typeID)
{
    // The ID has to be stored first, because the lookup reads it back through VgetObjectTypeID.
    VBaseObject::VsetObjectTypeID (typeID);
    vlookUpDefinition();
}

void VComponent::VobjectClone (VBaseObject* target, bool deep)
{
    // The base fields are copied before the class check, so a target of another class still
    // receives them. A null target passes through the base silently and is logged below.
    VBaseObject::VobjectClone (target, deep);
    auto* other = dynamic_cast<VComponent*> (target);
    if (other == nullptr)
    {
        VUtility::VlogMessage (1, "VComponent::VobjectClone: Invalid object type!");
        return;
    }
    // The modified flag, the cached parent component and the listeners stay out of the copy, as
    // they belong to the single object.
    other->definition = definition;
    other->nonEditable = nonEditable;
    other->model = model;
    other->manufacturer = manufacturer;
}

bool VComponent::VloadXML (const juce::XmlElement& element)
{
    return VloadXMLAttribute (element);
}

bool VComponent::VloadXMLAttribute (const juce::XmlElement& element)
{
    // An absent COMP_ID reads as 0 and an absent DISPLAY_ORDER as -1, the values for which saving
    // leaves the attribute out. Only 16 bits of the ID are kept: 65537 would become 1.
    VsetObjectID ((uint32_t) VXmlAttribute::VreadInt (element, "COMP_ID", 0));
    VsetDisplayOrder (VXmlAttribute::VreadInt (element, "DISPLAY_ORDER", -1));
    nonEditable = VXmlAttribute::VreadFlag (element, "NON_EDITABLE");
    model = VXmlAttribute::VreadOwnText (element, "O_MODEL");
    manufacturer = VXmlAttribute::VreadOwnText (element, "O_MANUFACTURER");
    return true;
}

bool VComponent::VsaveXML (juce::OutputStream& stream, int, void* contextA, void* contextB)
{
    return VsaveXMLAttribute (stream, contextA, contextB) && VUtility::VwriteToStream (stream, ">");
}

bool VComponent::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    using A = VXmlAttribute;
    if (! VBaseObject::VsaveXMLAttribute (stream, contextA, contextB))
        return false;
    if (VgetObjectID() != 0 && ! A::VwriteInt (stream, "COMP_ID", VgetObjectID()))
        return false;
    if (VgetDisplayOrder() >= 0 && ! A::VwriteInt (stream, "DISPLAY_ORDER", VgetDisplayOrder()))
        return false;
    if (nonEditable && ! A::Vwrite (stream, "NON_EDITABLE", "TRUE"))
        return false;
    // Model and manufacturer are free text, so they go through the escaping writer, unlike the
    // numbers and the fixed flag text above.
    if (model.isNotEmpty() && ! A::VwriteEscaped (stream, "O_MODEL", model))
        return false;
    if (manufacturer.isNotEmpty() && ! A::VwriteEscaped (stream, "O_MANUFACTURER", manufacturer))
        return false;
    return true;
}

bool VComponent::VfillObjectProperties (VObjectPropertyTable& table, bool, bool)
{
    table.VsetPropertyValue (0, true, (int) VgetObjectID());
    // "Unknown" stands for a missing definition only; a definition with an empty description shows
    // empty text.
    table.VsetPropertyValue (2, true, definition != nullptr ? VgetDefinitionDescription() : juce::String ("Unknown"));
    return true;
}

bool VComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // Picks the field behind the property number, so that the comparison and the assignment below
    // serve both texts.
    juce::String* text = propertyNumber == 42 ? &model : propertyNumber == 20 ? &manufacturer : nullptr;
    if (text == nullptr)
        return false;

    const auto newText = value.toString();
    // Entering the same text again must not mark the component and its parents as modified.
    if (newText == *text)
        return false;
    *text = newText;
    VsetModified (true);
    return true;
}

//==============================================================================
void VComponent::VfillBOMList (VBOMData* entry, bool create, bool& added, juce::OwnedArray<VBOMData>& list,
                               bool counterChoice, int32_t& counterA, int32_t& counterB)
{
    if (entry == nullptr)
    {
        VUtility::VlogMessage (1, "VComponent::VfillBOMList: null bomData");
        added = false;
        return;
    }

    // One counter advances per call, but the row receives both. With counters 4 and 7, a true
    // choice stores item 5 and cable 7, a false one item 4 and cable 8.
    if (counterChoice)
        ++counterA;
    else
        ++counterB;

    entry->itemNumber = counterA;
    entry->cableNumber = counterB;

    if (create)
    {
        // The list owns the row from here on, so the caller must not delete it. Without create,
        // the row stays with the caller and added keeps its earlier value.
        added = true;
        list.add (entry);
    }
}

bool VComponent::VisDeletable()  { return true; }
bool VComponent::VisCopyable()   { return true; }

bool VComponent::VsetModifiedFlag (bool flag)
{
    const bool changed = flag != modified;
    modified = flag;
    // Setting the flag sends a message even if it was set before, while clearing it sends none.
    // The return value reports only a real change.
    if (flag)
        VsendChangeMessage();
    return changed;
}

void VComponent::VsetModified (bool flag)
{
    // An unchanged flag ends the climb, so the parents of an already modified component are not
    // told again. Clearing climbs by the same rule.
    if (! VsetModifiedFlag (flag))
        return;
    if (auto* parent = vgetParentAsComponent())
        parent->VsetModified (flag);
}

bool VComponent::VsetModifiedWithChildren (bool flag)
{
    // Only this component's own flag is set, and unlike VsetModified the parent is not told.
    return VsetModifiedFlag (flag);
}

void VComponent::VsendChangeMessage()
{
    // The broadcaster only posts a message when it has listeners.
    sendChangeMessage();
}

//==============================================================================
bool VComponent::VisThirdPartyControlNameFree (int32_t deviceObjectID, const juce::String& name)
{
    auto* parent = vgetParentAsComponent();
    // Without a component above, the name counts as not free.
    return parent != nullptr && parent->VisThirdPartyControlNameFree (deviceObjectID, name);
}

int32_t VComponent::VgetThirdPartyControlIDCounter (int32_t deviceObjectID)
{
    auto* parent = vgetParentAsComponent();
    return parent != nullptr ? parent->VgetThirdPartyControlIDCounter (deviceObjectID) : 0;
}

bool VComponent::VaddThirdPartyControlConfig (VDSP3rdPartyControlConfigEntry* configuration, int32_t deviceObjectID,
                                              int32_t moduleComponentID, juce::String& message)
{
    auto* parent = vgetParentAsComponent();
    // At the top of the chain the answer is false and the message is left as it was, so a refusal
    // can come without a text.
    return parent != nullptr && parent->VaddThirdPartyControlConfig (configuration, deviceObjectID, moduleComponentID, message);
}

bool VComponent::VremoveThirdPartyControlConfig (int64_t parameterKey, int32_t deviceObjectID, int32_t moduleComponentID)
{
    auto* parent = vgetParentAsComponent();
    return parent != nullptr && parent->VremoveThirdPartyControlConfig (parameterKey, deviceObjectID, moduleComponentID);
}

bool VComponent::VcheckDeviceAddressConflict (const juce::String& addressText, juce::String& message)
{
    auto* parent = vgetParentAsComponent();
    return parent != nullptr && parent->VcheckDeviceAddressConflict (addressText, message);
}

void VComponent::VnotifyChange()
{
    if (auto* parent = vgetParentAsComponent())
        parent->VnotifyChange();
}

bool VComponent::VvalidateIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                         const juce::String& newLabel, juce::String& refusal)
{
    auto* parent = vgetParentAsComponent();
    return parent != nullptr && parent->VvalidateIOLabelChange (propagate, origin, point, newLabel, refusal);
}

bool VComponent::VapplyIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                      const juce::String& newLabel, int32_t value)
{
    auto* parent = vgetParentAsComponent();
    return parent != nullptr && parent->VapplyIOLabelChange (propagate, origin, point, newLabel, value);
}

bool VComponent::VpublishIOLabelChange (bool propagate, VComponent* origin, VComponent* point, const juce::String& newLabel)
{
    auto* parent = vgetParentAsComponent();
    // Reaching the top counts as success here, whereas validating and applying a label answer
    // false there.
    return parent == nullptr || parent->VpublishIOLabelChange (propagate, origin, point, newLabel);
}

VComponent* VComponent::VgetParentComponent()
{
    return nullptr;
}

int32_t VComponent::VgetOwnerDeviceID()
{
    // Follows the cached parent component, not VgetParent, and answers 0 when none is cached.
    return cachedParentComponent != nullptr ? cachedParentComponent->VgetOwnerDeviceID() : 0;
}

void VComponent::VdisconnectAll() {}

void VComponent::VsetParentComponent (VComponent* component)
{
    cachedParentComponent = component;
}

//==============================================================================
juce::String VComponent::VgetDefinitionDescription() const
{
    return definition != nullptr ? definition->VgetDescription() : juce::String();
}

VBaseObject* VComponent::vcreateViewObject (VBaseObject* viewParent)
{
    if (VgetGUIObjectTypeID() == noObjectType)
        return nullptr;
    // This component is handed over as the context, while viewParent becomes the parent of the new
    // view. The caller owns the result.
    return VBaseObject::VcreateObject (VgetGUIObjectTypeID(), viewParent, this);
}

void VComponent::VaddDestroyedListener (VComponentDestroyedListener* listener)
{
    // A listener added twice is called once, and one removal is enough to take it off. It must
    // remove itself if it is destroyed before the component.
    destroyedListeners.addIfNotAlreadyThere (listener);
}

void VComponent::VremoveDestroyedListener (VComponentDestroyedListener* listener)
{
    destroyedListeners.removeFirstMatchingValue (listener);
}

void VComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The flag is set directly, so a change reported by a broadcaster marks this component without
    // climbing to its parents.
    modified = true;
    VsendChangeMessage();
}

void VComponent::actionListenerCallback (const juce::String& message)
{
    VUtility::VlogMessageString (1, "VComponent::actionListenerCallback: Unhandled Action:" + message);
}
