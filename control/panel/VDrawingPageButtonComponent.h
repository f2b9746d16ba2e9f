#pragma once

#include "control/panel/VDrawingComponent.h"
#include "control/panel/VDrawingPicture.h"
#include "control/panel/VPanelImageElement.h"

/**
    A button of a panel page that switches the panel to another page, 80 x 40 when
    new. Type 1 shows its text, type 2 its picture; the property display offers the
    one the type shows and keeps both. The picture is handled as the image
    element's (`VDrawingPicture`), except that emptying its name keeps the bytes.

    Web panel: the entry links the login page with the target page's file name as
    the web panel pages name their files, percent-encoded in the address; the label
    and the picture name are escaped for their JavaScript strings. Owns its texts
    and picture; message thread only.
*/
class VDrawingPageButtonComponent : public VDrawingComponent,
                                    public VPanelImageElement
{
public:
    enum ButtonType
    {
        textButton = 1,
        pictureButton = 2
    };

    VDrawingPageButtonComponent() = default;
    ~VDrawingPageButtonComponent() override = default;

    void VobjectInitialize() override;
    /** Into any page or logout button; another class is refused with a log line. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    /** A type equal to the current one is refused (false, nothing marked). */
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;
    bool VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script,
                            void* contextA, void* contextB, void* contextC) override;

    /** The link of the web panel entry: the login page with the target page's file. */
    static juce::String VgetWebPageLink (const juce::String& pageName);
    /** The link to the target page as its site names the page's file (see
        `VControlPanelWebContainer::VfindWebPageFileName`). */
    juce::String vgetSiteWebPageLink() const;

    bool VloadImageData (juce::String& message)             { return picture.Vload (message); }
    bool VreadImageFile (const juce::String& path, juce::String& message) { return picture.VreadFile (path, message); }
    /** Always true; see `VDrawingPicture::Vregister`. */
    bool VregisterPanelImage (VBorelinePanelImageConfig& images, int32_t& warning, juce::String& report) override;

    int32_t VgetButtonType() const noexcept                 { return buttonType; }
    const juce::String& VgetPageName() const noexcept       { return pageName; }
    const juce::String& VgetButtonLabel() const noexcept    { return buttonLabel; }
    const juce::String& VgetImageName() const noexcept      { return picture.name; }
    const juce::MemoryBlock& VgetImageData() const noexcept { return picture.data; }
    bool VisSystemImage() const noexcept                    { return picture.systemImage; }
    bool VisImageLoadPending() const noexcept               { return picture.loadPending; }
    void VsetButtonType (int32_t type) noexcept             { buttonType = type; }
    void VsetPageName (const juce::String& name)            { pageName = name; }
    void VsetButtonLabel (const juce::String& label)        { buttonLabel = label; }
    void VsetImageData (const juce::MemoryBlock& bytes)     { picture.data = bytes; }

private:
    int32_t buttonType = textButton;
    juce::String pageName;
    juce::String buttonLabel;
    VDrawingPicture picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDrawingPageButtonComponent)
};

/** A page button whose view logs the user out of the page; it has no target page. */
class VDrawingPageLogoutButtonComponent : public VDrawingPageButtonComponent
{
public:
    VDrawingPageLogoutButtonComponent() = default;
    ~VDrawingPageLogoutButtonComponent() override = default;

    /** The page button's rows without the target page. */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDrawingPageLogoutButtonComponent)
};

/** A page button whose view logs the user out of the whole panel; no target page. */
class VDrawingPanelLogoutButtonComponent : public VDrawingPageButtonComponent
{
public:
    VDrawingPanelLogoutButtonComponent() = default;
    ~VDrawingPanelLogoutButtonComponent() override = default;

    /** The page button's rows without the target page. */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDrawingPanelLogoutButtonComponent)
};
