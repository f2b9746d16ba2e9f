/*
 * Manages the web pages among a container's children and creates their editors. VasWebPage is the
 * single test of what counts as a page, and both listing and editor creation rely on it. Editors
 * and new pages are built through overridable factory calls that may return null, which each
 * caller handles in its own way.
 */
#include "model/devices/frame/VProjectWebServerContainer.h"

#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/devices/frame/VControlPanelPage.h"

VProjectWebServerContainer::VProjectWebServerContainer()
{
    vsetAcceptedChildElementNames ({ "WEB_PANEL" });
}

VProjectWebServerContainer::~VProjectWebServerContainer() = default;

VControlPanelPage* VProjectWebServerContainer::VasWebPage (VBaseObject* child)
{
    auto* page = dynamic_cast<VControlPanelPage*> (child);
    // The null test guards the file name call, so a null child or one of another type simply gives
    // nullptr.
    return page != nullptr && page->VgetPageFileName().isNotEmpty() ? page : nullptr;
}

juce::Array<VBaseObject*> VProjectWebServerContainer::VgetWebPages() const
{
    juce::Array<VBaseObject*> pages;
    // Positions in the result are not child indices: for page, other child, page, the second page
    // is at 1 here but is child 2.
    for (int i = 0; i < VgetChildCount(); ++i)
        if (VasWebPage (VgetChild (i)) != nullptr)
            pages.add (VgetChild (i));
    return pages;
}

VBaseObject* VProjectWebServerContainer::vcreateEditor (int32_t editorType, VBaseObject* editorParent, VBaseContainer* page)
{
    return VBaseObject::VcreateObject (editorType, editorParent, page);
}

bool VProjectWebServerContainer::VcreateObjectEditor (VBaseObject* editorParent, int& value,
                                                      juce::Array<VBaseObject*>& editors)
{
    value = 1;
    // Without pages the loop adds nothing, and the call still succeeds with editor kind 1.
    for (auto* page : VgetWebPages())
        if (auto* editor = vcreateEditor (pageEditorTypeID, editorParent, dynamic_cast<VBaseContainer*> (page)))
            editors.add (editor);
    return true;
}

VBaseObject* VProjectWebServerContainer::VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child)
{
    for (int i = 0; i < VgetChildCount(); ++i)
        if (VgetChild (i) == child && VasWebPage (child) != nullptr)
            return vcreateEditor (pageEditorTypeID, editorParent, dynamic_cast<VBaseContainer*> (VgetChild (i)));
    VUtility::VlogMessage (1, "VProjectWebServerContainer->VcreateObjectEditorForChild: Child not found!");
    return nullptr;
}

bool VProjectWebServerContainer::VcreateDefaultChild()
{
    auto* page = vcreateObject (webPageTypeID, static_cast<VBaseObject*> (this));
    // Tested before adding, so a failed build leaves the children unchanged.
    if (page == nullptr)
    {
        VUtility::VlogMessage (1, "VProjectWebServerContainer::VcreateDefaultChild: Error creating child web panel");
        return false;
    }
    VaddChild (page);
    return true;
}

bool VProjectWebServerContainer::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    return VUtility::VwriteToStream (stream, "\n<WEB_SERVER")
        && VNamedContainer::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, "\n</WEB_SERVER>");
}
