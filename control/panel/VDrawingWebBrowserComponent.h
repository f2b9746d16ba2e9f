#pragma once

#include "control/panel/VDrawingComponent.h"

/**
    A web browser embedded in a panel page, 300 x 200 when new: the address it
    shows and an optional menu bar with reload, back and forward buttons. Switching
    the menu off in the property display clears the three button flags; a file is
    read as it stands.

    A web panel cannot show it: it writes nothing into a web panel page and takes no
    entry of the page's object list. Nothing in a drawing export either. Owns its
    texts; message thread only.
*/
class VDrawingWebBrowserComponent : public VDrawingComponent
{
public:
    VDrawingWebBrowserComponent() = default;
    ~VDrawingWebBrowserComponent() override = default;

    void VobjectInitialize() override;
    void VobjectClone (VBaseObject* target, bool deep) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    /** A flag equal to its current value is refused (false, nothing marked). */
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;
    /** Writes nothing and leaves the object index alone; true. */
    bool VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script,
                            void* contextA, void* contextB, void* contextC) override;

    const juce::String& VgetWebURL() const noexcept         { return webURL; }
    bool VisMenuShown() const noexcept                      { return showMenu; }
    bool VisReloadShown() const noexcept                    { return showReload; }
    bool VisBackShown() const noexcept                      { return showBack; }
    bool VisForwardShown() const noexcept                   { return showForward; }
    void VsetWebURL (const juce::String& url)               { webURL = url; }

private:
    juce::String webURL;
    bool showMenu = false;
    bool showReload = false;
    bool showBack = false;
    bool showForward = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDrawingWebBrowserComponent)
};
