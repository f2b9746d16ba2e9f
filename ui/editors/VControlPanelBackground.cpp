/*
 * Keeps a page's decoded picture with its size and works out the fill that goes with it. The two
 * halves do not call each other: VderiveFill is static and learns of the picture only through its
 * flag, so a caller runs Vreload first and then passes on what VisLoaded says. A reload replaces
 * the members only after loading, decoding and any rescaling are done; the failure paths return
 * before touching them.
 */
#include "ui/editors/VControlPanelBackground.h"

#include "control/panel/VControlPanelContainer.h"
#include "core/VLog.h"
#include "core/VPictureDecoder.h"

#include <limits>

VControlPanelBackground::Fill VControlPanelBackground::VderiveFill (const juce::String& colourText, bool pictureLoaded)
{
    static const juce::String exactTransparent (VControlPanelContainer::initialBackgroundColour);

    Fill fill;
    // The exact spelling is tested before the case-blind one below. In the other order
    // transparentBlack would set a colour instead of leaving it unset.
    if (colourText.isEmpty() || colourText == exactTransparent)
    {
        fill.darkTile = pictureLoaded;
        return fill;
    }
    if (pictureLoaded)
    {
        fill.darkTile = true;
        return fill;
    }
    fill.colourSet = true;
    if (colourText.equalsIgnoreCase (exactTransparent) || colourText.equalsIgnoreCase ("transparentWhite")
        || colourText.equalsIgnoreCase ("transparent"))
    {
        fill.colour = juce::Colours::transparentBlack;
        fill.darkTile = false;
        return fill;
    }
    fill.colour = juce::Colours::findColourForName (colourText, juce::Colours::transparentBlack);
    fill.darkTile = true;
    return fill;
}

void VControlPanelBackground::Vrelease()
{
    image = {};
    width = height = 0;
}

void VControlPanelBackground::Vreload (VControlPanelContainer& page, juce::Rectangle<int> pageSize)
{
    if (page.VgetBackgroundImageName().isEmpty())
    {
        Vrelease();
        return;
    }

    if (! page.VisBackgroundImageReady())
    {
        // The page logs why; the picture shown so far stays.
        juce::String errorText;
        if (! page.VloadBackgroundImage (errorText))
            return;
    }

    const auto& bytes = page.VgetBackgroundImageData();
    // The bytes come from a project file: the checked decoding measures them before
    // it allocates anything for them, and a picture it refuses leaves the one shown.
    juce::ImageCache::releaseUnusedImages();
    VUtility::VPictureDecodeReport report;
    auto decoded = VUtility::VdecodeCheckedPicture (bytes.getData(), bytes.getSize(), VUtility::VPictureDecodeLimits(), &report);
    if (! decoded.isValid())
    {
        VUtility::VlogMessageString (1, "VControlPanelBackground::Vreload: Picture refused, "
                                            + VUtility::VgetPictureRefusalText (report.refusal) + " "
                                            + page.VgetBackgroundImageName());
        return;
    }
    // The product is taken in 64 bits, since 65536 x 65536 would overflow an int before the
    // comparison. A page of 5000 x 4000 has 20,000,000 pixels, above the limit of 16,777,216, so
    // the picture keeps its size.
    if (! pageSize.isEmpty()
        && (juce::int64) pageSize.getWidth() * pageSize.getHeight() <= maxRescaledPixels)
        decoded = decoded.rescaled (pageSize.getWidth(), pageSize.getHeight());

    image = decoded;
    // Read back from the image, not from pageSize, so the size matches the pixels whether or not
    // the rescaling ran.
    width = image.getWidth();
    height = image.getHeight();
}
