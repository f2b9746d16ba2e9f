#pragma once

#include "control/panel/VDrawingComponent.h"
#include "control/panel/VDrawingPicture.h"
#include "control/panel/VPanelImageElement.h"

/**
    A picture on a panel page, 60 x 60 when new. The picture (`VDrawingPicture`) is
    a name and the bytes kept with the project; its view asks `VloadImageData` for
    the bytes when it has none or the name was edited, and shows the embedded blank
    picture when that fails.

    Emptying the name in the property display drops the bytes as well. In a drawing
    export the picture is registered under the name's file name with ".png" and
    placed at the element's position; in a web panel the entry names the picture,
    escaped for its JavaScript string. Owns its picture; message thread only.
*/
class VDrawingImageComponent : public VDrawingComponent,
                               public VPanelImageElement
{
public:
    VDrawingImageComponent() = default;
    ~VDrawingImageComponent() override = default;

    void VobjectInitialize() override;
    void VobjectClone (VBaseObject* target, bool deep) override;
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;
    bool VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin, juce::Point<int> secondPoint,
                                 int* handleCounter, uint32_t colour) override;
    bool VgenerateWebFiles (juce::OutputStream* html, juce::OutputStream* script,
                            void* contextA, void* contextB, void* contextC) override;

    /** Fills the bytes from the name (see `VDrawingPicture::Vload`). */
    bool VloadImageData (juce::String& message)             { return picture.Vload (message); }
    /** Reads one picture file, at most 2 MiB, into the bytes. */
    bool VreadImageFile (const juce::String& path, juce::String& message) { return picture.VreadFile (path, message); }
    /** Always true; see `VDrawingPicture::Vregister`. */
    bool VregisterPanelImage (VBorelinePanelImageConfig& images, int32_t& warning, juce::String& report) override;

    const juce::String& VgetImageName() const noexcept      { return picture.name; }
    const juce::MemoryBlock& VgetImageData() const noexcept { return picture.data; }
    bool VisSystemImage() const noexcept                    { return picture.systemImage; }
    bool VisImageLoadPending() const noexcept               { return picture.loadPending; }
    void VsetImageData (const juce::MemoryBlock& bytes)     { picture.data = bytes; }
    void VsetImageName (const juce::String& name)           { picture.name = name; }

private:
    VDrawingPicture picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDrawingImageComponent)
};
