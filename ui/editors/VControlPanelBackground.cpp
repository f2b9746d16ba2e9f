#include "ui/editors/VControlPanelBackground.h"

#include "control/panel/VControlPanelContainer.h"
#include "core/VLog.h"
#include "core/VPictureDecoder.h"

#include <limits>

VControlPanelBackground::Fill VControlPanelBackground::VderiveFill (const juce::String& colourText, bool pictureLoaded)
{
    static const juce::String exactTransparent (VControlPanelContainer::initialBackgroundColour);

    Fill fill;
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
    if (bytes.getSize() > (size_t) std::numeric_limits<int>::max())
        return;
    // The decoder allocates the size the header declares before it reads a pixel:
    // a picture from a project file is measured first.
    int declaredWidth = 0, declaredHeight = 0;
    if (! VUtility::VpeekPictureSize (bytes.getData(), bytes.getSize(), declaredWidth, declaredHeight)
        || declaredWidth <= 0 || declaredHeight <= 0 || (juce::int64) declaredWidth * declaredHeight > VUtility::maxDecodedPicturePixels)
    {
        VUtility::VlogMessageString (1, "VControlPanelBackground::Vreload: Picture refused, " + juce::String (declaredWidth)
                                            + " x " + juce::String (declaredHeight) + " pixels: "
                                            + page.VgetBackgroundImageName());
        return;
    }
    juce::ImageCache::releaseUnusedImages();
    auto decoded = VUtility::VdecodeCheckedPicture (bytes.getData(), bytes.getSize(), true);
    if (decoded.isValid() && ! pageSize.isEmpty()
        && (juce::int64) pageSize.getWidth() * pageSize.getHeight() <= maxRescaledPixels)
        decoded = decoded.rescaled (pageSize.getWidth(), pageSize.getHeight());

    image = decoded;
    width = image.isValid() ? image.getWidth() : 0;
    height = image.isValid() ? image.getHeight() : 0;
}
