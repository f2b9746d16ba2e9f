#pragma once

#include "ui/views/controls/VGUIControlComponent.h"

/**
    The view of a wall controller item: a sketch of the item (its label, or its
    label picture, above a picture of what the item does; grey while unbound), the
    label and picture rows, "Clear Control" in the editing menu, and the binding of
    the item by a dropped control or project preset.

    The label picture is 128 x 24 pixels, one bit a pixel (set for a dark pixel),
    16 bytes a row, the leftmost pixel in the highest bit. A picture block of
    another size (from a project file) is drawn only as far as it reaches.

    Image files are checked before they are decoded: at most 2 MiB, and a PNG, GIF
    or JPEG header declaring more than 128 x 24 pixels is refused before any pixel
    memory is taken. Stateless; message thread only.
*/
class VGUIControlPendrelComponent : public VGUIControlComponent
{
public:
    static constexpr int bitmapWidth = 128;
    static constexpr int bitmapHeight = 24;
    static constexpr int bitmapBytes = bitmapWidth / 8 * bitmapHeight;
    static constexpr int64_t maxImageFileSize = 2097152;
    static constexpr int labelImageRow = 205;
    static constexpr int bitmapLabelRow = 206;
    static constexpr int imageFileRow = 207;
    static constexpr int labelTextRow = 33;

    using VGUIControlComponent::VGUIControlComponent;

    void paint (juce::Graphics& g) override;
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;
    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    void VperformPopupAction (int actionID) override;
    bool VisInterestedInParameterDrop (VDragAndDropData* data) override;
    bool VparameterDropped (VDragAndDropData* data) override;

    /** The label part of the sketch in the current colour: the picture's set bits
        when the item shows its picture and has one, else the label text. */
    void VdrawPendrelLabel (juce::Graphics& g, int width, int height);

    /** Renders a text into a picture block (replacing its content). Always true. */
    static bool VrenderPendrelLabelBitmap (const juce::String& text, juce::MemoryBlock& block);
    /** Converts an image file into a picture block, centred; false with the error
        text for a missing, too large or oversized image. A file that is no image
        gives an empty picture. */
    static bool VconvertPendrelImageFile (const juce::String& fileName, juce::MemoryBlock& block, juce::String& error);
    /** The pixel size a PNG, GIF or JPEG header declares, or false when the bytes
        are none of these or the header is cut short. */
    static bool VpeekImageSize (const void* data, size_t size, int& width, int& height);

private:
    void vdrawSketch (juce::Graphics& g, int actionType);
};

/** The factory's creator (registered by `VregisterUIKinds`); the context is the model. */
VBaseObject* VcreateGUIControlPendrelComponentObject (void* context);
