#include "ui/views/controls/VGUIControlPendrelComponent.h"

#include "control/panel/VControlButtonComponent.h"
#include "control/panel/VControlDialComponent.h"
#include "control/panel/VControlPendrelControlComponent.h"
#include "core/VPictureDecoder.h"
#include "model/containers/VProjectPresetContainer.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/views/controls/VControlItemDrop.h"
#include "ui/widgets/VDragAndDropData.h"

VBaseObject* VcreateGUIControlPendrelComponentObject (void* context)
{
    return new VGUIControlPendrelComponent (static_cast<VComponent*> (context));
}

namespace
{
const juce::Colour paleGreen (0xff98fb98);
const juce::Colour lightGrey (0xffd3d3d3);
const juce::Colour darkGrey (0xff555555);
constexpr float sketchFontHeight = 18.0f;

/** The dial type of an option box. */
constexpr int optionBoxDial = 7;

/** Packs an image's pixels into a picture block, the image placed at (x, y). */
juce::MemoryBlock packPendrelBitmap (const juce::Image& image, int x, int y)
{
    juce::MemoryBlock block ((size_t) VGUIControlPendrelComponent::bitmapBytes, true);
    auto* bytes = static_cast<uint8_t*> (block.getData());
    if (! image.isValid())
        return block;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int r = 0; r < VGUIControlPendrelComponent::bitmapHeight; ++r)
        for (int c = 0; c < VGUIControlPendrelComponent::bitmapWidth; ++c)
        {
            const int ix = c - x;
            const int iy = r - y;
            if (ix < 0 || iy < 0 || ix >= image.getWidth() || iy >= image.getHeight())
                continue;
            if (pixels.getPixelColour (ix, iy).getBrightness() < 0.5f)
                bytes[r * 16 + c / 8] |= (uint8_t) (0x80 >> (c % 8));
        }
    return block;
}

} // namespace

//==============================================================================
// Bitmaps

bool VGUIControlPendrelComponent::VrenderPendrelLabelBitmap (const juce::String& text, juce::MemoryBlock& block)
{
    juce::Image image (juce::Image::ARGB, bitmapWidth, bitmapHeight, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.fillRect (0, 0, bitmapWidth, bitmapHeight);
        g.setColour (juce::Colours::black);
        g.setFont (24.0f);
        g.drawFittedText (text, 0, 0, bitmapWidth, bitmapHeight, juce::Justification::centred, 1, 0.0f);
    }
    block = packPendrelBitmap (image, 0, 0);
    return true;
}

bool VGUIControlPendrelComponent::VpeekImageSize (const void* data, size_t size, int& width, int& height)
{
    return VUtility::VpeekPictureSize (data, size, width, height);
}

bool VGUIControlPendrelComponent::VconvertPendrelImageFile (const juce::String& fileName, juce::MemoryBlock& block,
                                                           juce::String& error)
{
    const juce::File file = fileName.isNotEmpty() && juce::File::isAbsolutePath (fileName) ? juce::File (fileName) : juce::File();
    if (fileName.isEmpty() || ! file.existsAsFile())
    {
        error = VUtility::VgetMessageText (80) + fileName;
        return false;
    }
    const auto fileSize = file.getSize();
    if (fileSize > maxImageFileSize)
    {
        error = VUtility::VgetMessageText (81) + juce::String (fileSize);
        return false;
    }

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || (int64_t) bytes.getSize() > maxImageFileSize)
    {
        error = VUtility::VgetMessageText (80) + fileName;
        return false;
    }

    const juce::String tooLarge = VUtility::VgetMessageText (476) + "128" + " X " + "24";
    int declaredWidth = 0, declaredHeight = 0;
    if (VpeekImageSize (bytes.getData(), bytes.getSize(), declaredWidth, declaredHeight)
        && (declaredWidth > bitmapWidth || declaredHeight > bitmapHeight))
    {
        error = tooLarge;
        return false;
    }

    juce::Image image;
    if (declaredWidth > 0 && declaredHeight > 0)
        image = VUtility::VdecodeCheckedPicture (bytes.getData(), bytes.getSize(), false);
    if (image.isValid() && (image.getWidth() > bitmapWidth || image.getHeight() > bitmapHeight))
    {
        error = tooLarge;
        return false;
    }

    const int x = image.isValid() ? (bitmapWidth - image.getWidth()) / 2 : 0;
    const int y = image.isValid() ? (bitmapHeight - image.getHeight()) / 2 : 0;
    block = packPendrelBitmap (image, x, y);
    return true;
}

//==============================================================================
// Painting

void VGUIControlPendrelComponent::VdrawPendrelLabel (juce::Graphics& g, int width, int height)
{
    auto* item = dynamic_cast<VControlPendrelControlComponent*> (VgetControlModel());
    if (item == nullptr)
        return;
    const auto& data = item->VgetImageData();
    if (item->VisLabelImage() && data.getSize() > 0)
    {
        const auto* bytes = static_cast<const uint8_t*> (data.getData());
        const size_t available = std::min<size_t> (data.getSize(), (size_t) bitmapBytes);
        for (size_t index = 0; index < available; ++index)
            for (int bit = 0; bit < 8; ++bit)
                if ((bytes[index] & (0x80 >> bit)) != 0)
                    g.fillRect ((int) (index % 16) * 8 + bit, (int) (index / 16), 1, 1);
        return;
    }
    g.setFont (sketchFontHeight);
    g.drawText (item->VgetPendrelLabel(), juce::Rectangle<int> (5, 0, width, height),
                juce::Justification::centredLeft, true);
}

void VGUIControlPendrelComponent::vdrawSketch (juce::Graphics& g, int actionType)
{
    const int w = getWidth();
    const int h = getHeight();
    const int d = h / 2;

    auto box = [&g] (juce::Colour colour, int x, int y, int bw, int bh, float corner) {
        g.setColour (colour);
        g.fillRoundedRectangle (juce::Rectangle<int> (x, y, bw, bh).toFloat(), corner);
    };
    auto text = [&g] (const juce::String& caption, int x, int y, int tw, int th) {
        g.setColour (juce::Colours::grey);
        g.drawText (caption, juce::Rectangle<int> (x, y, tw, th), juce::Justification::centred, true);
    };

    g.setColour (paleGreen);
    g.fillRect (0, 0, w, h);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (juce::Rectangle<int> (1, 1, w - 2, h - 2).toFloat(), 2.0f, 2.0f);
    g.setColour (juce::Colours::black);
    VdrawPendrelLabel (g, w - 10, d);
    g.setFont (sketchFontHeight);

    switch (actionType)
    {
        case VControlPendrelControlComponent::toggleAction:
            box (lightGrey, 65, d, 60, d - 2, 10.0f);
            box (juce::Colours::white, 67, d + 2, 25, d - 6, 10.0f);
            text ("On", 67, d + 2, 25, d - 6);
            text ("Off", 95, d + 2, 30, d - 6);
            break;
        case VControlPendrelControlComponent::buttonAction:
            box (lightGrey, 65, d, 60, d - 4, 10.0f);
            text ("Action", 67, d + 2, 56, d - 8);
            break;
        case VControlPendrelControlComponent::momentaryAction:
            box (lightGrey, 55, d, 80, d - 4, 10.0f);
            text ("Momentary", 57, d + 2, 76, d - 8);
            break;
        case VControlPendrelControlComponent::sliderAction:
            box (darkGrey, 10, d, 174, d - 4, 1.0f);
            box (juce::Colours::white, 12, d + 2, 120, d - 8, 1.0f);
            text ("Slider", 12, d + 2, 120, d - 8);
            break;
        case VControlPendrelControlComponent::selectionListAction:
            box (lightGrey, 65, d, 60, d - 4, 10.0f);
            text ("List", 67, d + 2, 56, d - 8);
            break;
        default:
            break;
    }
}

void VGUIControlPendrelComponent::paint (juce::Graphics& g)
{
    VGUIControlComponent::paint (g);
    auto* item = dynamic_cast<VControlPendrelControlComponent*> (VgetControlModel());
    if (item == nullptr)
        return;

    const int actionType = item->VgetActionType();
    if (actionType >= 1 && actionType <= 5)
    {
        vdrawSketch (g, actionType);
        return;
    }
    g.setColour (lightGrey);
    g.fillRect (g.getClipBounds());
    g.setColour (juce::Colours::grey);
    g.drawRoundedRectangle (juce::Rectangle<int> (1, 1, getWidth() - 2, getHeight() - 2).toFloat(), 2.0f, 3.0f);
    g.setFont (sketchFontHeight);
    g.drawText (item->VgetPendrelLabel(), getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
// Properties

bool VGUIControlPendrelComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VGUIControlComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    auto* item = dynamic_cast<VControlPendrelControlComponent*> (VgetControlModel());
    if (item == nullptr)
        return true;
    const bool readOnly = ! allowEdit;
    table.VsetPropertyValue (labelImageRow, readOnly, item->VisLabelImage());
    if (item->VisLabelImage())
    {
        table.VclearEntry (labelTextRow);
        table.VsetPropertyValue (bitmapLabelRow, readOnly, item->VgetPendrelLabel());
        table.VsetPropertyValue (imageFileRow, readOnly, item->VgetImage());
    }
    else
    {
        table.VsetPropertyValue (labelTextRow, readOnly, item->VgetPendrelLabel());
    }
    return true;
}

bool VGUIControlPendrelComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    if (VGUIControlComponent::VupdateObjectProperty (propertyNumber, value))
        return true;
    auto* item = dynamic_cast<VControlPendrelControlComponent*> (VgetControlModel());
    if (item == nullptr)
        return false;

    switch (propertyNumber)
    {
        case labelImageRow:
        {
            const bool flag = (bool) value;
            if (flag == item->VisLabelImage())
                return false;
            item->VsetLabelImage (flag);
            item->VsetModified (true);
            repaint();
            return true;
        }
        case bitmapLabelRow:
        {
            const auto label = value.toString();
            if (label.length() > VControlPendrelControlComponent::maxLabelLength)
            {
                VshowWarningOkCancelBox (VUtility::VgetMessageText (473)
                                         + juce::String (VControlPendrelControlComponent::maxLabelLength));
                return false;
            }
            if (label.isEmpty())
            {
                VshowWarningOkCancelBox (VUtility::VgetMessageText (474));
                return false;
            }
            juce::MemoryBlock block;
            if (! VrenderPendrelLabelBitmap (label, block))
                return false;
            item->VsetImageData (block);
            item->VsetPendrelLabel (label);
            item->VsetModified (true);
            repaint();
            return true;
        }
        case imageFileRow:
        {
            const auto fileName = value.toString();
            if (fileName.isEmpty() && fileName != item->VgetImage())
            {
                item->VsetImageData ({});
                item->VsetPendrelImageFile (fileName);
                repaint();
                return true;
            }
            juce::MemoryBlock block;
            juce::String error;
            if (! VconvertPendrelImageFile (fileName, block, error))
            {
                VshowWarningOkCancelBox (error);
                return false;
            }
            item->VsetImageData (block);
            item->VsetPendrelImageFile (fileName);
            repaint();
            return true;
        }
        default:
            return false;
    }
}

//==============================================================================
// Menu

bool VGUIControlPendrelComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    VControlItemDrop::VaddClearControlItem (menu, VgetDisplayMode(), VgetControlModel());
    return VGUIControlComponent::VaddPopupMenuItems (menu);
}

void VGUIControlPendrelComponent::VperformPopupAction (int actionID)
{
    if (actionID != VControlItemDrop::clearControlItem)
    {
        VGUIControlComponent::VperformPopupAction (actionID);
        return;
    }
    auto* item = dynamic_cast<VControlPendrelControlComponent*> (VgetControlModel());
    if (item == nullptr || ! item->VclearDSPParameters())
        return;
    item->VsetPendrelLabel ("Item " + juce::String ((int) item->VgetControllerID() + 1));
    item->VsetActionType (VControlPendrelControlComponent::noAction);
    item->VsetAdvance (false);
    item->VclearDynamicDisplayNames();
    repaint();
}

//==============================================================================
// Drops

bool VGUIControlPendrelComponent::VisInterestedInParameterDrop (VDragAndDropData* data)
{
    auto* control = VgetControlModel();
    if (control == nullptr || data == nullptr)
        return false;
    if (data->VgetKind() == VDragAndDropData::projectPresetKind)
        return ! control->VhasParameters() && VControlItemDrop::VfindDroppedPreset (data, *control) != nullptr;

    const auto* views = VControlItemDrop::VgetDraggedViews (data);
    if (views == nullptr)
        return false;
    const VControlBaseComponent* reference = control->VhasParameters() ? control : nullptr;
    for (auto* view : *views)
    {
        auto* dropped = VControlItemDrop::VgetViewControl (view);
        if (dropped == nullptr)
            return false;
        if (reference == nullptr)
            reference = dropped;
        else if (! reference->VisSameDSPParameter (dropped))
            return false;
    }
    return true;
}

bool VGUIControlPendrelComponent::VparameterDropped (VDragAndDropData* data)
{
    auto* item = dynamic_cast<VControlPendrelControlComponent*> (VgetControlModel());
    if (item == nullptr || data == nullptr)
        return false;

    if (data->VgetKind() == VDragAndDropData::projectPresetKind)
    {
        auto* preset = VControlItemDrop::VfindDroppedPreset (data, *item);
        if (preset == nullptr || item->VhasParameters()
            || ! item->VaddDSPParameterID (VControlItemDrop::VmakePresetRecallParameter()))
            return false;
        item->VsetToAllDevices (true);
        item->VsetFixedValue ((int32_t) preset->VgetPresetNumber());
        item->VsetActionType (VControlPendrelControlComponent::buttonAction);
        repaint();
        return true;
    }

    const auto* views = VControlItemDrop::VgetDraggedViews (data);
    if (views == nullptr)
        return false;
    auto* dropped = views->isEmpty() ? nullptr : VControlItemDrop::VgetViewControl (views->getFirst());
    if (dropped != nullptr && ! item->VhasParameters())
    {
        item->VsetPendrelOptionStrings ({});
        auto* dial = dynamic_cast<VControlDialComponent*> (dropped);
        if (VControlItemDrop::VisToggleOrMomentaryButton (dropped))
        {
            item->VsetActionType (VControlPendrelControlComponent::toggleAction);
            item->VsetFixedValue (-1);
        }
        else if (dynamic_cast<VControlButtonComponent*> (dropped) != nullptr)
        {
            item->VsetActionType (VControlPendrelControlComponent::buttonAction);
            item->VsetFixedValue (dropped->VgetFixedValue());
        }
        else if (dial != nullptr && dial->VgetDialType() == optionBoxDial)
        {
            item->VsetActionType (VControlPendrelControlComponent::selectionListAction);
            item->VsetFixedValue (-1);
            if (dial->VisGenericControl())
                item->VsetPendrelOptionStrings (dial->VgetOptionLabelText());
        }
        else
        {
            item->VsetActionType (VControlPendrelControlComponent::sliderAction);
            item->VsetFixedValue (-1);
        }
        dropped->VcloneDynamicDisplayNames (item);
    }
    return VGUIControlComponent::VparameterDropped (data);
}
