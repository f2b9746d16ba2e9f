/*
 * Looks after the CAN panel pages held as children: it opens their editors, finds a free bus ID
 * and builds pages from templates. Creation runs in two stages. `vmakePage` does the steps that
 * can fail while the page is still outside the child list, and `VcreateSpecificChild` adds the
 * page only once it is complete. The free ID query reserves nothing and creation checks just the
 * range, so a caller asks for an ID right before it creates the page.
 */
#include "control/panel/VCANControllerContainer.h"

#include "control/panel/VControlPanelCANContainer.h"
#include "core/VLog.h"
#include "core/VXmlEnvelope.h"

#include <memory>

namespace
{
void logCANController (const juce::String& text)
{
    VUtility::VlogMessageString (1, text);
}
} // namespace

VCANControllerContainer::VCANControllerContainer()
{
    vsetAcceptedChildElementNames ({ "CAN_PANEL" });
}

VCANControllerContainer::~VCANControllerContainer() = default;

//==============================================================================
VControlPanelCANContainer* VCANControllerContainer::vfindPage (const VComponent* child) const
{
    if (child == nullptr)
        return nullptr;
    // The pointer is only compared with the children, so one that is not among them is never
    // dereferenced. A child that is no CAN page gives null through the cast.
    for (int i = 0; i < VgetChildCount(); ++i)
        if (VgetChild (i) == child)
            return dynamic_cast<VControlPanelCANContainer*> (VgetChild (i));
    return nullptr;
}

VBaseObject* VCANControllerContainer::vcreateEditor (VBaseObject* editorParent, VControlPanelCANContainer* page)
{
    return VBaseObject::VcreateObject (pageEditorTypeID, editorParent, static_cast<VBaseContainer*> (page));
}

bool VCANControllerContainer::VcreateObjectEditor (VBaseObject* editorParent, int& value, juce::Array<VBaseObject*>& editors)
{
    value = 1;
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* page = dynamic_cast<VControlPanelCANContainer*> (VgetChild (i)))
            if (auto* editor = vcreateEditor (editorParent, page))
                editors.add (editor);
    return true;
}

VBaseObject* VCANControllerContainer::VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child)
{
    auto* page = vfindPage (child);
    if (page == nullptr)
    {
        logCANController ("VCANControllerContainer->VcreateObjectEditorForChild: Child not found!");
        return nullptr;
    }
    return vcreateEditor (editorParent, page);
}

bool VCANControllerContainer::VcreateDefaultChild()
{
    logCANController ("VCANControllerContainer::VcreateDefaultChild: CAN Controller does not support create default child");
    return false;
}

bool VCANControllerContainer::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    return VUtility::VwriteToStream (stream, "\n<CAN_CONTROLLER")
        && VNamedContainer::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, "\n</CAN_CONTROLLER>");
}

//==============================================================================
int VCANControllerContainer::VgetFreeCANBusID() const
{
    // With pages on 0, 1 and 3 the answer is 2. The full-bus answer 99 lies above `maxBusID`, so
    // `vmakePage` refuses it if it is passed on unchecked.
    for (int busID = 0; busID <= maxBusID; ++busID)
        if (VisCANBusIDFree ((uint8_t) busID))
            return busID;
    return noFreeBusID;
}

std::unique_ptr<VControlPanelCANContainer> VCANControllerContainer::vmakePage (const juce::String& templateResource,
                                                                           const juce::String& pageName, int busID)
{
    // The bus ID is taken as a plain int and checked whole: a narrowing on the way in
    // would turn 256 into a valid 0.
    if (busID < 0 || busID > maxBusID)
        return {};
    // The base pointer owns the new object until its type is known, so an object of another type
    // is deleted on the early return.
    std::unique_ptr<VBaseObject> object (vcreateObject (pageTypeID, this));
    auto* made = dynamic_cast<VControlPanelCANContainer*> (object.get());
    if (made == nullptr)
        return {};
    object.release();
    std::unique_ptr<VControlPanelCANContainer> page (made);
    if (! page->VloadContainerXMLFromResource (templateResource))
        return {};
    // The name goes in before the bus ID because setting the ID adds its suffix to the name. Both
    // follow the template load, so the template cannot replace them.
    page->VsetName (pageName);
    page->VsetBusID ((uint8_t) busID);
    page->VsetTemplateResource (templateResource);
    return page;
}

VControlPanelCANContainer* VCANControllerContainer::VcreateSpecificChild (const juce::String& templateResource,
                                                                          const juce::String& pageName, int busID)
{
    auto page = vmakePage (templateResource, pageName, busID);
    if (page == nullptr)
    {
        logCANController ("VCANControllerContainer::VcreateSpecificChild: Error creating child web panel :" + templateResource
                          + " ID :" + juce::String (busID));
        return nullptr;
    }
    // Ownership passes to the container here; the caller gets a plain pointer that it must not
    // delete.
    auto* added = page.release();
    VaddChild (added);
    return added;
}
