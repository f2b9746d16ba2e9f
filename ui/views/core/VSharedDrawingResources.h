#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/**
    The drawing resources that every view shares: the point shapes, the icon images,
    the stop cursor and the colour palette.

    They are built once by `VbuildSharedDrawingResources` (the main component's
    start-up step 2, before any display or view exists) and released by
    `VreleaseSharedDrawingResources` (the main component's destructor, after every
    display is gone). Between the two they never change, so readers use them
    directly and take no lock. Before the build and after the release every shape
    and the cursor are absent, every image is empty, every recorded size is 0 x 0 and
    every palette entry is transparent black. Message thread only.

    Shapes are in their own space, (0, 0) at the top-left of the point they fill.
    Images are decoded from the embedded resources through the toolkit's image cache;
    a missing resource leaves its image empty and its size unrecorded, which is not
    an error. The stop cursor exists only when "StopCursor_png" was found.
*/
class VSharedDrawingResources
{
public:
    //==============================================================================
    /** The point shapes, in the order they are built. */
    enum Shape
    {
        dspAudioInputShape,
        dspAudioOutputShape,
        dspAudioInOutShape,
        dspLogicInputShape,
        dspLogicOutputShape,
        dspLogicInOutShape,
        dspControlInputShape,
        dspControlOutputShape,
        dspControlInOutShape,
        numericInputShape,
        numericOutputShape,
        numericInOutShape,
        byteStreamInputShape,
        byteStreamOutputShape,
        byteStreamInOutShape,
        physicalInputShape,
        physicalOutputShape,
        physicalInOutShape,
        danteTagVerticalShape,
        danteTagHorizontalShape,
        graphPointShape,
        overviewArrowShape,
        numShapes
    };

    /** The images, each from the embedded resource of the name `VgetImageResourceName` gives. */
    enum ImageID
    {
        networkPortOnImage,
        networkPortOffImage,
        readyIconImage,
        networkInterfaceImage,
        rs232Image,
        rs485Image,
        potImage,
        usbImage,
        pleaseWaitImage,
        muteIconImage,
        clockOkIconImage,
        clockWarningIconImage,
        lockIconImage,
        unlockIconImage,
        warningIconImage,
        errorIconImage,
        heatInfoIconImage,
        heatWarningIconImage,
        heatErrorIconImage,
        danteIconImage,
        danteErrorIconImage,
        tileImage,
        transparentTileBlackImage,
        stopCursorImage,
        numImages
    };

    /** The colour scheme, one entry per area that reads it (one value may stand in
        several entries). "x at a" values keep x's colour and take the alpha a. */
    struct Palette
    {
        // Sizable view defaults
        juce::Colour componentColour, textColour, borderColour, gradientColour, bodyFill;
        // IO points: connected and unconnected by kind, selected, drop mark, system view
        juce::Colour ioPink, ioPinkUnconnected, ioGreen, ioGreenUnconnected, ioDarkGrey, ioDarkGreyUnconnected,
                     ioBlue, ioBlueUnconnected, ioOrangeUnconnected, ioSelected, ioDropMark,
                     systemIOGreen, systemIOBlue, systemIOLightBlueUnconnected;
        // Links
        juce::Colour dspLink, dspLinkSelected, systemLink, systemLinkDark, systemLinkSelected,
                     danteLinkConnected, danteLinkSelected, danteLinkErrorFaded;
        // Module, card and device bodies; card colours
        juce::Colour body555555, bodyDarkRedFaded, body808080, bodyA0A0A0, bodyC0C0C0, body8A8A8A, bodyA0A0FF;
        juce::Colour card6060FF, card60A060, card8273FF, cardE0A050, cardD06A3E, cardC0C0FF, cardE4CD05;
        // Control widgets
        juce::Colour buttonDarkRed, buttonRed, buttonBlackHalf, buttonPinkFaded, buttonRedFaded, buttonRedHalf;
        juce::Colour meterBlue, meterDark, meterRed;
        juce::Colour selectThumbWhite, selectThumbClear, selectThumbOrange, selectThumbGreen;
        juce::Colour controlGreenHalf, controlPinkFaded, controlBrightGreen, controlBlackShade;
        // Side panels
        juce::Colour paletteBackground, paletteDark, paletteMid, paletteLight;
        juce::Colour pageSelectorDark, pageSelectorMid, pageSelectorLight, pageSelectorShade;
        juce::Colour propertyBackground, propertyGroup, propertyCaption, propertyLabel;
        // Editor and title-bar panels
        juce::Colour editor606060, editorD06060, editorEAEAEA, editorCDCDCD, editorA0A0A0;
        // Dialogs and set-up screens
        juce::Colour dialogBackground, dialogEEEEEE, dialogEDEDED, dialogAAAAAA, dialogBFC6CD, dialogDDDDDD,
                     dialog5D5D5D, dialog494949, dialog9A9A9A, protocol87A7FF, protocol3757FF, protocol37FFFF;
        // Dante views
        juce::Colour dante828282, danteD2D2D2, danteA2A2A2, danteE2E2E2, dante404040, dante606060,
                     danteWhite, dante999999, overviewBlue, overviewRed, overviewGreen, overviewBlack;
        // Network view and main component
        juce::Colour networkViewBlue, networkViewGrey;
    };

    /** Finds an embedded resource by name: its bytes and size, or null when there is
        none. The bytes must stay where they are for the life of the process (the
        toolkit's image cache knows a picture by the address of its bytes). */
    using ResourceLookup = std::function<const void* (const char* name, int& size)>;

    //==============================================================================
    /** The shape, or null before the build. */
    static const juce::Path* VgetShape (Shape shape);
    /** The image; empty before the build or when its resource is missing. */
    static const juce::Image& VgetImage (ImageID image);
    /** The recorded width and height (0 x 0 for images whose size is not recorded). */
    static juce::Point<int> VgetRecordedSize (ImageID image);
    /** The stop cursor, or null when it was not created. */
    static const juce::MouseCursor* VgetStopCursor();
    static const Palette& VgetPalette();

    static const char* VgetImageResourceName (ImageID image);
    static bool VisBuilt();
};

/** Builds everything: shapes, palette, images, recorded sizes, cursor. A second
    build first releases the first. The lookup is the embedded resources unless a
    test gives its own. */
void VbuildSharedDrawingResources (const VSharedDrawingResources::ResourceLookup& lookup = {});

/** Deletes every shape and the cursor, releases every image and clears the palette;
    harmless when nothing was built. */
void VreleaseSharedDrawingResources();
