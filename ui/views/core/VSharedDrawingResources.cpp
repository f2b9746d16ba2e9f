/*
 * Builds, holds and hands out one process-wide set of point shapes, images, a cursor and colours.
 * A build first empties the set, then fills shapes and palette from constants and decodes the
 * images through a lookup; the cursor comes last because it is made from one of those images. The
 * static getters read the same state object without building anything, so before a build they give
 * null, empty or transparent values. Release empties the contents but keeps the state object
 * itself, which decides what a caller may hold on to.
 */
#include "ui/views/core/VSharedDrawingResources.h"

#include "core/VEmbeddedResources.h"
#include "ui/views/core/VViewMath.h"

#include <array>

namespace
{
struct SharedDrawingImageRow
{
    const char* resourceName;
    // When false, the image is still decoded but its recorded size stays 0 x 0, so users of such
    // an image must ask the image itself for its dimensions.
    bool recordSize;
};

// Indexed by VSharedDrawingResources::ImageID.
const SharedDrawingImageRow sharedDrawingImageRows[] = {
    { "NetworkPortOn_png", true },
    { "NetworkPortOff_png", false },
    { "ReadyIcon_png", true },
    { "NetworkInterface_png", true },
    { "RS232_png", true },
    { "RS485_png", true },
    { "Pot_png", true },
    { "Usb_png", true },
    { "PleaseWait_png", true },
    { "MuteIcon_png", true },
    { "ClockOkIcon_png", true },
    { "ClockWarningIcon_png", true },
    { "LockIcon_png", true },
    { "UnlockIcon_png", true },
    { "WarningIcon_png", true },
    { "ErrorIcon_png", true },
    { "HeatInfoIcon_png", true },
    { "HeatWarningIcon_png", true },
    { "HeatErrorIcon_png", true },
    { "DanteIcon_png", true },
    { "DanteErrorIcon_png", true },
    { "Tile_png", false },
    { "TransparentTileBlack_png", false },
    { "StopCursor_png", false },
};
// Catches a missing or surplus row, but not two rows in the wrong order: a new image needs its
// enumerator and its row at the same position.
static_assert (std::size (sharedDrawingImageRows) == VSharedDrawingResources::numImages);

struct SharedDrawingState
{
    std::array<std::unique_ptr<juce::Path>, VSharedDrawingResources::numShapes> shapes;
    std::array<juce::Image, VSharedDrawingResources::numImages> images;
    // Filled only for rows that ask for it and whose image decoded; 0 x 0 therefore does not prove
    // that the image is missing.
    std::array<juce::Point<int>, VSharedDrawingResources::numImages> sizes;
    // A pointer, so that "no cursor" can be told apart from a default cursor.
    std::unique_ptr<juce::MouseCursor> stopCursor;
    VSharedDrawingResources::Palette palette;
    bool built = false;
};

SharedDrawingState& sharedDrawingState()
{
    // Constructed on the first call, so it does not depend on the order in which globals of
    // different source files are initialised. It lives until the process exits; its contents are
    // meant to go earlier, through the release function.
    static SharedDrawingState state;
    return state;
}

// The image getter returns a reference, so an out-of-range ID needs a lasting object to refer to.
const juce::Image emptySharedImage;

//==============================================================================
std::unique_ptr<juce::Path> polygonShape (std::initializer_list<juce::Point<float>> points)
{
    auto path = std::make_unique<juce::Path>();
    bool first = true;
    for (auto p : points)
    {
        // The first point only sets the start; each later one adds an edge from the point before
        // it.
        if (first)
            path->startNewSubPath (p);
        else
            path->lineTo (p);
        first = false;
    }
    // Adds the edge from the last point back to the first, so callers list each corner once.
    path->closeSubPath();
    return path;
}

std::unique_ptr<juce::Path> ellipseShape (float width, float height)
{
    auto path = std::make_unique<juce::Path>();
    path->addEllipse (0.0f, 0.0f, width, height);
    return path;
}

std::unique_ptr<juce::Path> rectangleShape()
{
    // Each call makes a new 15 x 8 path, because every slot owns its shape alone and one path
    // cannot be put into several slots.
    return polygonShape ({ { 0, 0 }, { 15, 0 }, { 15, 8 }, { 0, 8 } });
}

// Slots are addressed by enumerator, so the order of the statements does not matter. A new
// enumerator that gets no assignment here would leave its slot null even after a build.
void buildSharedShapes (SharedDrawingState& state)
{
    using S = VSharedDrawingResources;
    auto& shapes = state.shapes;

    auto audioInput = std::make_unique<juce::Path>();
    audioInput->startNewSubPath (0.0f, 0.0f);
    audioInput->lineTo (11.25f, 0.0f);
    // (15, 4) is the control point, which the curve does not reach: halfway it is at x = 0.25 *
    // 11.25 + 0.5 * 15 + 0.25 * 11.25 = 13.125. The visible shape is thus narrower than 15.
    audioInput->quadraticTo (15.0f, 4.0f, 11.25f, 8.0f);
    audioInput->lineTo (0.0f, 8.0f);
    audioInput->closeSubPath();
    shapes[S::dspAudioInputShape] = std::move (audioInput);

    auto audioOutput = std::make_unique<juce::Path>();
    audioOutput->startNewSubPath (15.0f, 0.0f);
    audioOutput->lineTo (15.0f, 8.0f);
    audioOutput->lineTo (3.75f, 8.0f);
    // The mirror image of the input's curve: with the control point at x = 0 the outline reaches
    // only x = 1.875.
    audioOutput->quadraticTo (0.0f, 4.0f, 3.75f, 0.0f);
    audioOutput->closeSubPath();
    shapes[S::dspAudioOutputShape] = std::move (audioOutput);

    auto audioInOut = std::make_unique<juce::Path>();
    audioInOut->startNewSubPath (7.5f, 0.0f);
    audioInOut->lineTo (11.25f, 0.0f);
    audioInOut->quadraticTo (15.0f, 4.0f, 11.25f, 8.0f);
    audioInOut->lineTo (3.75f, 8.0f);
    audioInOut->quadraticTo (0.0f, 4.0f, 3.75f, 0.0f);
    audioInOut->closeSubPath();
    shapes[S::dspAudioInOutShape] = std::move (audioInOut);

    shapes[S::dspLogicInputShape] = polygonShape ({ { 0, 0 }, { 15, 4 }, { 0, 8 } });
    shapes[S::dspLogicOutputShape] = polygonShape ({ { 0, 4 }, { 15, 0 }, { 15, 8 } });
    shapes[S::dspLogicInOutShape] = polygonShape ({ { 0, 4 }, { 7.5f, 0 }, { 15, 4 }, { 7.5f, 8 } });
    shapes[S::dspControlInputShape] = ellipseShape (15.0f, 8.0f);
    shapes[S::dspControlOutputShape] = ellipseShape (15.0f, 8.0f);
    // This diamond is 10 high, while the other two control shapes are 8, so code that centres a
    // shape should take the height from the path's bounds.
    shapes[S::dspControlInOutShape] = polygonShape ({ { 7.5f, 0 }, { 0, 5 }, { 7.5f, 10 }, { 15, 5 } });
    shapes[S::numericInputShape] = polygonShape ({ { 0, 0 }, { 15, 2 }, { 15, 7 }, { 0, 9 } });
    shapes[S::numericOutputShape] = polygonShape ({ { 0, 2 }, { 15, 0 }, { 15, 9 }, { 0, 7 } });
    shapes[S::numericInOutShape] = polygonShape ({ { 7.5f, 0 }, { 0, 5 }, { 7.5f, 10 }, { 15, 5 } });
    shapes[S::byteStreamInputShape] = rectangleShape();
    shapes[S::byteStreamOutputShape] = rectangleShape();
    shapes[S::byteStreamInOutShape] = rectangleShape();
    shapes[S::physicalInputShape] = rectangleShape();
    shapes[S::physicalOutputShape] = rectangleShape();
    shapes[S::physicalInOutShape] = rectangleShape();

    // 40/3 and 20/3 in single precision.
    const float twoThirdsOfTwenty = 40.0f / 3.0f;
    const float oneThirdOfTwenty = 20.0f / 3.0f;
    // A 12 x 20 tag pointing down: the sides run straight to y = 13.33, then meet in the tip at
    // (6, 20).
    shapes[S::danteTagVerticalShape] = polygonShape ({ { 12, 0 }, { 12, twoThirdsOfTwenty }, { 6, 20 },
                                                       { 0, twoThirdsOfTwenty }, { 0, 0 } });
    // The same tag lying on its side with the tip at the left, (0, 6); its slanted part ends at x
    // = 6.67, a third of the length.
    shapes[S::danteTagHorizontalShape] = polygonShape ({ { 20, 0 }, { 20, 12 }, { oneThirdOfTwenty, 12 },
                                                         { 0, 6 }, { oneThirdOfTwenty, 0 } });
    shapes[S::graphPointShape] = ellipseShape (15.0f, 8.0f);
    // The coordinates already contain an offset: the tip is at (257, 50) and the upright edge at x
    // = 267, from y = 40 to 60. Filled without a transform, it appears there and not at the
    // origin.
    shapes[S::overviewArrowShape] = polygonShape ({ { 257, 50 }, { 267, 40 }, { 267, 60 } });
}

// Sets each entry separately, even where values agree: the three link selection colours are all
// 0xffffa500, yet one can change without the others. An entry added to the struct but not set here
// stays transparent black and so paints nothing.
void buildSharedPalette (VSharedDrawingResources::Palette& p)
{
    auto c = [] (juce::uint32 argb) { return juce::Colour (argb); };
    // Takes an opaque colour and a separate alpha, so a faded entry can be compared directly with
    // its full-strength partner, as with ioPink and ioPinkUnconnected.
    auto at = [] (juce::uint32 argb, float alpha) { return VViewMath::VwithAlpha (juce::Colour (argb), alpha); };

    // These five equal the initial member values of VGUISizableComponent, which are written there
    // as their own constants; a change here does not alter those.
    p.componentColour = c (0xff000000);
    p.textColour = c (0xffffffff);
    p.borderColour = c (0xff2f4f4f);
    p.gradientColour = c (0xff000000);
    p.bodyFill = c (0x00000000);

    p.ioPink = c (0xffffc0cb);
    p.ioPinkUnconnected = at (0xffffc0cb, 0.4f);
    p.ioGreen = c (0xff009000);
    p.ioGreenUnconnected = at (0xff009000, 0.4f);
    p.ioDarkGrey = c (0xff202020);
    p.ioDarkGreyUnconnected = at (0xff202020, 0.4f);
    p.ioBlue = c (0xff2020a0);
    p.ioBlueUnconnected = at (0xff2020a0, 0.4f);
    p.ioOrangeUnconnected = at (0xffffa500, 0.4f);
    p.ioSelected = c (0xffc6802f);
    p.ioDropMark = c (0xffff0000);
    p.systemIOGreen = c (0xff4ab436);
    p.systemIOBlue = c (0xff1187d4);
    p.systemIOLightBlueUnconnected = at (0xff84a0e8, 0.4f);

    p.dspLink = c (0xff00008b);
    p.dspLinkSelected = c (0xffffa500);
    p.systemLink = c (0xff2020a0);
    p.systemLinkDark = c (0xff202020);
    p.systemLinkSelected = c (0xffffa500);
    p.danteLinkConnected = c (0xff00ff00);
    p.danteLinkSelected = c (0xffffa500);
    p.danteLinkErrorFaded = at (0xffff0000, 0.4f);

    p.body555555 = c (0xff555555);
    p.bodyDarkRedFaded = at (0xff5a0a0a, 0.7f);
    p.body808080 = c (0xff808080);
    p.bodyA0A0A0 = c (0xffa0a0a0);
    p.bodyC0C0C0 = c (0xffc0c0c0);
    p.body8A8A8A = c (0xff8a8a8a);
    p.bodyA0A0FF = c (0xffa0a0ff);
    p.card6060FF = c (0xff6060ff);
    p.card60A060 = c (0xff60a060);
    p.card8273FF = c (0xff8273ff);
    p.cardE0A050 = c (0xffe0a050);
    p.cardD06A3E = c (0xffd06a3e);
    p.cardC0C0FF = c (0xffc0c0ff);
    p.cardE4CD05 = c (0xffe4cd05);

    p.buttonDarkRed = c (0xff630000);
    p.buttonRed = c (0xffff0000);
    p.buttonBlackHalf = at (0xff000000, 0.5f);
    p.buttonPinkFaded = at (0xffffc0cb, 0.4f);
    p.buttonRedFaded = at (0xffff0000, 0.3f);
    p.buttonRedHalf = at (0xffff0000, 0.5f);
    p.meterBlue = c (0xff00a0dc);
    p.meterDark = c (0xff003232);
    p.meterRed = c (0xffff0000);
    p.selectThumbWhite = at (0xffffffff, 0.7f);
    p.selectThumbClear = c (0x00000000);
    p.selectThumbOrange = at (0xffffa500, 0.3f);
    p.selectThumbGreen = at (0xff008000, 0.7f);
    p.controlGreenHalf = at (0xff008000, 0.5f);
    p.controlPinkFaded = at (0xffffc0cb, 0.3f);
    p.controlBrightGreen = c (0xff33ff33);
    p.controlBlackShade = at (0xff000000, 0.6f);

    p.paletteBackground = c (0xff323232);
    p.paletteDark = c (0xff121212);
    p.paletteMid = c (0xff262626);
    p.paletteLight = c (0xffbfc6cd);
    p.pageSelectorDark = c (0xff262626);
    p.pageSelectorMid = c (0xff828282);
    p.pageSelectorLight = c (0xffd2d2d2);
    p.pageSelectorShade = at (0xff000000, 0.6f);
    p.propertyBackground = c (0xffbfc6cd);
    p.propertyGroup = c (0xffdddddd);
    p.propertyCaption = c (0xff323232);
    p.propertyLabel = c (0xff4d4d4d);

    p.editor606060 = c (0xff606060);
    p.editorD06060 = c (0xffd06060);
    p.editorEAEAEA = c (0xffeaeaea);
    p.editorCDCDCD = c (0xffcdcdcd);
    p.editorA0A0A0 = c (0xffa0a0a0);

    p.dialogBackground = c (0xff323232);
    p.dialogEEEEEE = c (0xffeeeeee);
    p.dialogEDEDED = c (0xffededed);
    p.dialogAAAAAA = c (0xffaaaaaa);
    p.dialogBFC6CD = c (0xffbfc6cd);
    p.dialogDDDDDD = c (0xffdddddd);
    p.dialog5D5D5D = c (0xff5d5d5d);
    p.dialog494949 = c (0xff494949);
    p.dialog9A9A9A = c (0xff9a9a9a);
    p.protocol87A7FF = c (0xff87a7ff);
    p.protocol3757FF = c (0xff3757ff);
    p.protocol37FFFF = c (0xff37ffff);

    p.dante828282 = c (0xff828282);
    p.danteD2D2D2 = c (0xffd2d2d2);
    p.danteA2A2A2 = c (0xffa2a2a2);
    p.danteE2E2E2 = c (0xffe2e2e2);
    p.dante404040 = c (0xff404040);
    p.dante606060 = c (0xff606060);
    p.danteWhite = c (0xffffffff);
    p.dante999999 = c (0xff999999);
    p.overviewBlue = c (0xff57578e);
    p.overviewRed = c (0xffff0000);
    p.overviewGreen = c (0xff008000);
    p.overviewBlack = c (0xff000000);

    p.networkViewBlue = c (0xff57578e);
    p.networkViewGrey = c (0xffcbcbcb);
}

// Gives an invalid image when the lookup finds nothing or reports no bytes, so one missing picture
// does not stop the build.
juce::Image decodeSharedImage (const VSharedDrawingResources::ResourceLookup& find, const char* name)
{
    int size = 0;
    const void* data = find (name, size);
    if (data == nullptr || size <= 0)
        return {};
    // JUCE images are shared handles: this one refers to the same pixels as the cache's entry, so
    // drawing into it would change the picture for every user.
    return juce::ImageCache::getFromMemory (data, size);
}
} // namespace

//==============================================================================
const juce::Path* VSharedDrawingResources::VgetShape (Shape shape)
{
    if (shape < 0 || shape >= numShapes)
        return nullptr;
    // Also null before a build. The pointer belongs to the shared state and dangles after a
    // release or a rebuild, so fetch it when painting and do not store it.
    return sharedDrawingState().shapes[(size_t) shape].get();
}

const juce::Image& VSharedDrawingResources::VgetImage (ImageID image)
{
    if (image < 0 || image >= numImages)
        return emptySharedImage;
    // Refers to the slot itself, which a release empties. Copy the image, which is cheap because
    // the pixels are shared, to keep it beyond that.
    return sharedDrawingState().images[(size_t) image];
}

juce::Point<int> VSharedDrawingResources::VgetRecordedSize (ImageID image)
{
    if (image < 0 || image >= numImages)
        return {};
    return sharedDrawingState().sizes[(size_t) image];
}

const juce::MouseCursor* VSharedDrawingResources::VgetStopCursor()
{
    return sharedDrawingState().stopCursor.get();
}

const VSharedDrawingResources::Palette& VSharedDrawingResources::VgetPalette()
{
    // The address stays the same across release and rebuild; only the colours behind it change.
    return sharedDrawingState().palette;
}

const char* VSharedDrawingResources::VgetImageResourceName (ImageID image)
{
    // Reads the constant table, so it works before a build too; an invalid ID gives an empty
    // string, not null.
    if (image < 0 || image >= numImages)
        return "";
    return sharedDrawingImageRows[image].resourceName;
}

bool VSharedDrawingResources::VisBuilt()
{
    return sharedDrawingState().built;
}

//==============================================================================
void VbuildSharedDrawingResources (const VSharedDrawingResources::ResourceLookup& lookup)
{
    // Needed for correctness as well as for memory: sizes and the cursor are written below only on
    // success, so without this a second build with fewer pictures would keep stale ones.
    VreleaseSharedDrawingResources();

    // Calling an empty std::function throws, so an omitted lookup is replaced by the embedded
    // resources before the loop uses it.
    const auto find = lookup ? lookup : VSharedDrawingResources::ResourceLookup ([] (const char* name, int& size) {
        return VUtility::VgetEmbeddedResource (name, size);
    });

    auto& state = sharedDrawingState();
    buildSharedShapes (state);
    buildSharedPalette (state.palette);

    for (int i = 0; i < VSharedDrawingResources::numImages; ++i)
    {
        const auto& row = sharedDrawingImageRows[i];
        state.images[(size_t) i] = decodeSharedImage (find, row.resourceName);
        // An invalid image is skipped, which leaves its size at the 0 x 0 set by the release
        // above.
        if (row.recordSize && state.images[(size_t) i].isValid())
            state.sizes[(size_t) i] = { state.images[(size_t) i].getWidth(), state.images[(size_t) i].getHeight() };
    }

    // Must follow the loop, which fills this slot. With the hot spot at (10, 10), an 11 x 11
    // picture is the smallest that gives a cursor.
    const auto& cursorImage = state.images[VSharedDrawingResources::stopCursorImage];
    // The hot spot must lie inside the picture; a smaller picture gets no cursor.
    if (cursorImage.isValid() && cursorImage.getWidth() > 10 && cursorImage.getHeight() > 10)
        state.stopCursor = std::make_unique<juce::MouseCursor> (cursorImage, 10, 10);

    // Set last and regardless of the pictures found: it tells that a build has run to its end, not
    // that every image or the cursor exists.
    state.built = true;
}

// Shapes and the cursor are destroyed here, so nothing may still hold their pointers. References
// to images and the palette stay valid but then read empty values.
void VreleaseSharedDrawingResources()
{
    auto& state = sharedDrawingState();
    for (auto& shape : state.shapes)
        shape.reset();
    state.stopCursor.reset();
    // Drops only this handle; the pixels are freed once the image cache and any other copies let
    // go as well.
    for (auto& image : state.images)
        image = {};
    for (auto& size : state.sizes)
        size = {};
    // Default JUCE colours are transparent black, so painting with the palette after this leaves
    // no mark.
    state.palette = {};
    state.built = false;
}
