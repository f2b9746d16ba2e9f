#pragma once

#include "model/containers/VNamedContainer.h"

#include <cstdint>

class VControlPanelPage;

/**
    The web server of a site-master or console device (`WEB_SERVER`, object type
    130014): its children are the web panel pages (`WEB_PANEL`, object type 130015)
    the device's unit serves, with unique names. Not undoable. It gives the editor one
    panel editor (220013) per page and a new device its first page.

    A child is a web panel page when it is a `VControlPanelPage` that names a page
    file (only web pages do); other children are kept, saved and skipped by every
    page operation. Owns its children. Message thread only.
*/
class VProjectWebServerContainer : public VNamedContainer
{
public:
    static constexpr int32_t objectTypeID = 130014;
    static constexpr int32_t webPageTypeID = 130015;
    static constexpr int32_t pageEditorTypeID = 220013;

    VProjectWebServerContainer();
    ~VProjectWebServerContainer() override;

    /** Editor kind 1 and a panel editor for every web page in child order; a page
        whose editor cannot be built is skipped. Always true. */
    bool VcreateObjectEditor (VBaseObject* editorParent, int& value, juce::Array<VBaseObject*>& editors) override;
    /** A panel editor when the child is one of the web pages; otherwise logged and none. */
    VBaseObject* VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child) override;
    /** Adds a new web page; false (logged) when the factory builds none. */
    bool VcreateDefaultChild() override;
    /** "\n<WEB_SERVER", the attributes, ">", the pages, "\n</WEB_SERVER>". */
    bool VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB) override;

    /** The child's web page face, or nullptr when the child is no web page. */
    static VControlPanelPage* VasWebPage (VBaseObject* child);
    /** The children that are web pages, in child order. */
    juce::Array<VBaseObject*> VgetWebPages() const;

protected:
    /** Builds a page's editor through the object factory; its context is the page, as
        the page's own editor creation passes it. */
    virtual VBaseObject* vcreateEditor (int32_t editorType, VBaseObject* editorParent, VBaseContainer* page);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VProjectWebServerContainer)
};
