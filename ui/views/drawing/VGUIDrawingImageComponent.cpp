/*
 * Finds the picture of an image item and draws it stretched over the view. Initialization looks
 * for the model's image name in the data folder, then among the embedded pictures, and last takes
 * the blank one; a later reading of the model uses the image bytes the model holds or can load.
 */
#include "ui/views/drawing/VGUIDrawingImageComponent.h"

#include "control/panel/VDrawingImageComponent.h"
#include "core/VFileUtil.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "ui/widgets/VEmbeddedImage.h"

namespace
{
const char* const blankPictureName = "BlankImage_png";
} // namespace

VGUIDrawingImageComponent::VGUIDrawingImageComponent (VComponent* model) : VGUIDrawingInactiveComponent (model) {}

juce::File VGUIDrawingImageComponent::VgetPictureFile (const juce::File& dataFolder, const juce::String& name)
{
    // Keeps what follows the last separator of either kind, so "pics\old/logo.png" gives
    // "logo.png". With no separator, cut is -1 and the whole name stays.
    const int cut = juce::jmax (name.lastIndexOfChar ('/'), name.lastIndexOfChar ('\\'));
    const auto baseName = name.substring (cut + 1);
    if (! VUtility::VisPlainFileName (baseName) || dataFolder == juce::File())
        return {};
    const auto file = dataFolder.getChildFile (baseName);
    // getChildFile resolves parent steps and absolute paths, so the result is checked again to lie
    // below the folder. A refusal returns an empty File, which does not exist as a file, and the
    // caller moves on to the embedded pictures.
    if (! file.isAChildOf (dataFolder))
        return {};
    return file;
}

void VGUIDrawingImageComponent::VobjectInitialize()
{
    VGUIDrawingInactiveComponent::VobjectInitialize();
    auto* image = dynamic_cast<VDrawingImageComponent*> (VgetModelObject());
    if (image == nullptr)
        return;

    const auto& name = image->VgetImageName();
    bool tooLarge = false;
    if (name.isNotEmpty())
    {
        const auto file = VgetPictureFile (VSystemSettings::get().VgetApplicationDataFolder(), name);
        if (file.existsAsFile())
        {
            // Read no more than the limit allows, also when the file grows meanwhile,
            // and decode through the checked decoding: the toolkit's own readers
            // trust a file's header.
            juce::MemoryBlock bytes;
            juce::FileInputStream in (file);
            // One byte beyond the limit is enough to tell a file that is too large from one
            // exactly at the limit.
            if (in.openedOk())
                in.readIntoMemoryBlock (bytes, (ssize_t) maximumPictureFileSize + 1);
            if ((juce::int64) bytes.getSize() <= maximumPictureFileSize)
            {
                VsetIconImage (vdecodePicture (bytes));
                return;
            }
            tooLarge = true;
        }
    }

    auto picture = name.isNotEmpty() ? VUtility::VgetEmbeddedImage (name.toRawUTF8()) : juce::Image();
    if (! picture.isValid())
    {
        // Logged only when no embedded picture of that name stands in for the file.
        if (tooLarge)
            VUtility::VlogMessage (2, "VGUIDrawingImageComponent::VobjectInitialize: Image file too large.");
        picture = VUtility::VgetEmbeddedImage (blankPictureName);
        if (! picture.isValid())
            return;
    }
    vtakePicture (picture);
}

void VGUIDrawingImageComponent::VobtainDataFromModel()
{
    VGUIDrawingInactiveComponent::VobtainDataFromModel();
    auto* image = dynamic_cast<VDrawingImageComponent*> (VgetModelObject());
    if (image == nullptr)
        return;

    juce::Image picture;
    juce::String message;
    // Bytes already held are used unless a load is still pending; then, or when there are none,
    // the model is asked to load them.
    if (! image->VgetImageData().isEmpty() && ! image->VisImageLoadPending())
        picture = vdecodePicture (image->VgetImageData());
    else if (image->VloadImageData (message))
        picture = vdecodePicture (image->VgetImageData());
    else
    {
        picture = VUtility::VgetEmbeddedImage (blankPictureName);
        if (! picture.isValid())
            return;
    }
    vtakePicture (picture);
}

void VGUIDrawingImageComponent::paint (juce::Graphics& g)
{
    // The picture goes over the tint, which shows only where the picture is transparent.
    // Proportions are not kept: 200 x 100 in a square view is squeezed to half its relative width.
    vpaintDrawingBase (g);
    const auto& icon = VgetIconImage();
    if (icon.isValid())
        g.drawImage (icon, 0, 0, getWidth(), getHeight(), 0, 0, icon.getWidth(), icon.getHeight());
}
