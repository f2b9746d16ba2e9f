// The shared drawing resources: exact point shapes, decoded images with their
// recorded sizes, the stop cursor only when its picture exists, the palette's alpha
// rule, and a release that is harmless twice or before any build.
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"
#include "support/VViewRenderHarness.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/views/core/VViewMath.h"

#include "core/VEmbeddedResources.h"

#include <gtest/gtest.h>

namespace
{
using R = VSharedDrawingResources;

// Fixture whose tests share one process-wide set of resources. Each test starts with nothing built
// and calls the build itself, so the state before a build can be checked too, and log() gives
// whatever was logged since SetUp.
class SharedDrawingResources : public VTempDataFolder
{
protected:
    void TearDown() override
    {
        // The resources are static and would outlive the test. Without this release the next test
        // would start with them built, and the check that the tile image is invalid before a build
        // would fail.
        VreleaseSharedDrawingResources();
        VTempDataFolder::TearDown();
    }

    // Made after the fixture's fresh settings, which would turn file logging off again.
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        capture = std::make_unique<VLogCapture>();
    }

    VLogCapture& log() { return *capture; }
    // Held by pointer because it can only be made inside SetUp, after the base has run; log()
    // dereferences it, so it must not be called earlier.
    std::unique_ptr<VLogCapture> capture;
};

juce::Image fillInto (const juce::Path& path, int width, int height)
{
    // The image starts cleared to transparent, so a pixel's alpha tells how much of it the path
    // covered: 0 untouched, 255 fully inside.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.fillPath (path);
    return image;
}

// Compares pixel by pixel over the size of the first image, so both must have the same size for
// the answer to mean equality.
bool sameImages (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST_F (SharedDrawingResources, TheLogicOutputShapeFillsExactlyItsTriangle)
{
    VbuildSharedDrawingResources();
    const auto* shape = R::VgetShape (R::dspLogicOutputShape);
    ASSERT_NE (shape, nullptr);

    juce::Path triangle;
    triangle.addTriangle (0.0f, 4.0f, 15.0f, 0.0f, 15.0f, 8.0f);
    // Both paths go through the same rasteriser, so even the anti-aliased edge pixels must agree
    // exactly.
    const auto painted = fillInto (*shape, 15, 8);
    EXPECT_TRUE (sameImages (painted, fillInto (triangle, 15, 8)));
    EXPECT_GT (painted.getPixelAt (14, 4).getAlpha(), 250);
    // The tip is at (0, 4): in the first column the triangle only spans about y 3.7 to 4.3, which
    // leaves both left corners empty.
    EXPECT_EQ (painted.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (painted.getPixelAt (0, 7).getAlpha(), 0);
}

TEST_F (SharedDrawingResources, EveryShapeHasItsSize)
{
    VbuildSharedDrawingResources();
    struct Case { R::Shape shape; juce::Rectangle<float> bounds; };
    const Case cases[] = {
        { R::dspAudioInputShape, { 0, 0, 15, 8 } },
        { R::dspAudioOutputShape, { 0, 0, 15, 8 } },
        { R::dspAudioInOutShape, { 0, 0, 15, 8 } },
        { R::dspLogicInputShape, { 0, 0, 15, 8 } },
        { R::dspLogicInOutShape, { 0, 0, 15, 8 } },
        { R::dspControlInputShape, { 0, 0, 15, 8 } },
        { R::dspControlInOutShape, { 0, 0, 15, 10 } },
        { R::numericInputShape, { 0, 0, 15, 9 } },
        { R::numericOutputShape, { 0, 0, 15, 9 } },
        { R::numericInOutShape, { 0, 0, 15, 10 } },
        { R::byteStreamInOutShape, { 0, 0, 15, 8 } },
        { R::physicalOutputShape, { 0, 0, 15, 8 } },
        { R::danteTagVerticalShape, { 0, 0, 12, 20 } },
        { R::danteTagHorizontalShape, { 0, 0, 20, 12 } },
        { R::graphPointShape, { 0, 0, 15, 8 } },
        { R::overviewArrowShape, { 257, 40, 10, 20 } },
    };
    for (const auto& c : cases)
    {
        // Must stop the test on null, since the next line dereferences the shape.
        ASSERT_NE (R::VgetShape (c.shape), nullptr) << c.shape;
        EXPECT_EQ (R::VgetShape (c.shape)->getBounds(), c.bounds) << c.shape;
    }

    // The audio input's curve: its tip at (15, 4) is reached only by the curve's pull.
    const auto audioInput = fillInto (*R::VgetShape (R::dspAudioInputShape), 15, 8);
    EXPECT_EQ (audioInput.getPixelAt (5, 4).getAlpha(), 255);
    EXPECT_EQ (audioInput.getPixelAt (14, 0).getAlpha(), 0);
    // Compares addresses, not outlines: the two directions must be separate entries.
    EXPECT_NE (R::VgetShape (R::byteStreamInputShape), R::VgetShape (R::byteStreamOutputShape));
    // The vertical tag's corners are the single-precision thirds.
    juce::Path::Iterator it (*R::VgetShape (R::danteTagVerticalShape));
    // The first step reads the starting point and the second the first corner after it, whose y is
    // 40/3, about 13.33. The comparison is exact, so a corner rounded to 13.33f would fail.
    it.next();
    it.next();
    EXPECT_EQ (it.y1, 40.0f / 3.0f);
}

TEST_F (SharedDrawingResources, ImagesAreDecodedWithTheirRecordedSizesAndTheStopCursorExists)
{
    EXPECT_FALSE (R::VgetImage (R::tileImage).isValid());
    VbuildSharedDrawingResources();
    EXPECT_TRUE (R::VisBuilt());

    EXPECT_EQ (R::VgetImage (R::tileImage).getWidth(), 50);
    EXPECT_EQ (R::VgetImage (R::tileImage).getHeight(), 50);
    // The recorded size is kept apart from the decoded one: this picture is 50 by 50, yet its
    // record stays (0, 0).
    EXPECT_EQ (R::VgetRecordedSize (R::tileImage), juce::Point<int>()); // not recorded
    EXPECT_EQ (R::VgetRecordedSize (R::usbImage), juce::Point<int> (26, 26));
    EXPECT_EQ (R::VgetRecordedSize (R::networkPortOnImage), juce::Point<int> (16, 12));
    EXPECT_EQ (R::VgetRecordedSize (R::networkPortOffImage), juce::Point<int>());
    for (int i = 0; i < R::numImages; ++i)
        EXPECT_TRUE (R::VgetImage ((R::ImageID) i).isValid()) << R::VgetImageResourceName ((R::ImageID) i);
    EXPECT_NE (R::VgetStopCursor(), nullptr);
    EXPECT_EQ (R::VgetPalette().borderColour.getARGB(), 0xff2f4f4fu);
    EXPECT_FALSE (log().hasErrorLine());
}

TEST_F (SharedDrawingResources, AMissingStopCursorPictureLeavesNoCursorAndNoError)
{
    // Stands in for the resource lookup: two names are reported as absent with null and size 0,
    // and all others go to the real embedded data.
    VbuildSharedDrawingResources ([] (const char* name, int& size) -> const void* {
        const juce::String text (name);
        if (text == "StopCursor_png" || text == "Usb_png")
        {
            size = 0;
            return nullptr;
        }
        return VUtility::VgetEmbeddedResource (name, size);
    });
    EXPECT_EQ (R::VgetStopCursor(), nullptr);
    EXPECT_FALSE (R::VgetImage (R::usbImage).isValid());
    // With its picture present this record is (26, 26), so it depends on the image having been
    // decoded.
    EXPECT_EQ (R::VgetRecordedSize (R::usbImage), juce::Point<int>());
    EXPECT_TRUE (R::VgetImage (R::tileImage).isValid());
    EXPECT_EQ (log().text(), "");
}

TEST_F (SharedDrawingResources, ReleasingTwiceOrBeforeBuildingIsHarmlessAndLeavesEverythingAbsent)
{
    // SetUp builds nothing, so this release meets an empty state.
    VreleaseSharedDrawingResources();
    EXPECT_FALSE (R::VisBuilt());

    VbuildSharedDrawingResources();
    VbuildSharedDrawingResources(); // a second build replaces the first
    VreleaseSharedDrawingResources();
    VreleaseSharedDrawingResources();

    for (int i = 0; i < R::numShapes; ++i)
        EXPECT_EQ (R::VgetShape ((R::Shape) i), nullptr);
    for (int i = 0; i < R::numImages; ++i)
    {
        EXPECT_FALSE (R::VgetImage ((R::ImageID) i).isValid());
        EXPECT_EQ (R::VgetRecordedSize ((R::ImageID) i), juce::Point<int>());
    }
    EXPECT_EQ (R::VgetStopCursor(), nullptr);
    // The palette can still be read after a release, but its colours fall back to fully
    // transparent zero.
    EXPECT_EQ (R::VgetPalette().textColour.getARGB(), 0x00000000u);
    EXPECT_EQ (R::VgetShape (R::numShapes), nullptr);
}

TEST_F (SharedDrawingResources, AColourAtAnAlphaTakesTheRoundedSinglePrecisionByte)
{
    struct Case { float alpha; juce::uint8 expected; };
    // Three products fall on a half and go to the even byte: 0.3 * 255 = 76.5 gives 76 (0x4c), 0.5
    // gives 127.5 and 128 (0x80), 0.7 gives 178.5 and 178 (0xb2). Always rounding halves up would
    // give 0x4d and 0xb3.
    const Case cases[] = { { 0.3f, 0x4c }, { 0.4f, 0x66 }, { 0.5f, 0x80 }, { 0.6f, 0x99 }, { 0.7f, 0xb2 } };
    for (const auto& c : cases)
    {
        const auto colour = VViewMath::VwithAlpha (juce::Colour (0xffffa500), c.alpha);
        EXPECT_EQ (colour.getAlpha(), c.expected) << c.alpha;
        EXPECT_EQ (colour.getARGB() & 0x00ffffffu, 0x00ffa500u);
    }

    VbuildSharedDrawingResources();
    const auto& p = R::VgetPalette();
    // The palette's faded colours must carry the same bytes as the table above: 0x66 for 0.4 here,
    // then 0xb2, 0x4c, 0x80 and 0x99.
    EXPECT_EQ (p.ioPinkUnconnected.getARGB(), 0x66ffc0cbu);
    EXPECT_EQ (p.bodyDarkRedFaded.getARGB(), 0xb25a0a0au);
    EXPECT_EQ (p.selectThumbOrange.getARGB(), 0x4cffa500u);
    EXPECT_EQ (p.buttonBlackHalf.getARGB(), 0x80000000u);
    EXPECT_EQ (p.controlBlackShade.getARGB(), 0x99000000u);
}
