#pragma once

#include <juce_graphics/juce_graphics.h>

class VControlPanelContainer;

/**
    The background of a control panel page as its editor and its control display
    show it: the page's picture (decoded from the bytes the page keeps, loaded by
    the page when they are missing or marked for reloading) and the fill its colour
    text asks for.

    A picture that cannot be loaded leaves the previous one in place, and so does one
    the checked decoding (`VUtility::VdecodeCheckedPicture`) refuses, logged with
    the reason: its bytes come from a project file. An empty picture name releases
    it. The display rescales the picture to the page size,
    but only up to `maxRescaledPixels`: a page size from a project file must not
    decide how much memory a picture takes, so a larger page keeps the picture at
    its own size and the painting scales it instead.

    Owns the picture (shared pixel data). Message thread only.
*/
class VControlPanelBackground
{
public:
    /** The largest picture a page size rescales to (4096 x 4096 pixels). */
    static constexpr juce::int64 maxRescaledPixels = (juce::int64) 4096 * 4096;

    /** What the colour text asks of the display. */
    struct Fill
    {
        bool colourSet = false;                     ///< the display fills with `colour`
        juce::Colour colour { 0x00000000u };
        bool darkTile = false;                      ///< the editor's grid uses the dark tile
    };

    /** The fill for the colour text, with or without a picture loaded:
        - empty, or exactly "transparentBlack": no colour; the dark tile only over a picture;
        - with a picture: no colour, the dark tile;
        - "transparentBlack", "transparentWhite" or "transparent" in any other letter
          case: transparent black as colour, the light tile;
        - otherwise the named colour (transparent black for an unknown name), the dark tile. */
    static Fill VderiveFill (const juce::String& colourText, bool pictureLoaded);

    /** Reloads the picture of the page; a `pageSize` that is not empty rescales it to
        that size (within `maxRescaledPixels`). */
    void Vreload (VControlPanelContainer& page, juce::Rectangle<int> pageSize = {});
    void Vrelease();

    bool VisLoaded() const noexcept                     { return image.isValid(); }
    const juce::Image& VgetImage() const noexcept       { return image; }
    int VgetWidth() const noexcept                      { return width; }
    int VgetHeight() const noexcept                     { return height; }

private:
    juce::Image image;
    int width = 0, height = 0;
};
