/*
 * Checks that picture files become a one-bit logo of 112 x 112 pixels, that picture sizes are read
 * from raw header bytes, and that a stored logo is painted inside its block. The conversion tests
 * write a file into a temporary folder, hand its path to VconvertLogoImage and look at the
 * returned bitmap as hex rows, as raw bytes or through VisDarkPixel. The bitmap holds 112 rows of
 * 14 bytes, 1568 in all, with the highest bit of a byte leftmost and a set bit meaning dark. The
 * header and paint tests need no files and work on bytes in memory.
 */
#include "support/VTestEnvironment.h"
#include "support/VTestFiles.h"
#include "support/VTestGIF.h"

#include "texts/VTextTables.h"
#include "ui/views/devices/VPendrelLogo.h"

#include <gtest/gtest.h>

class VPendrelLogoTest : public VTempDataFolder
{
protected:
    /** A PNG file of that size, black unless a pixel function says otherwise. */
    juce::File writePng (const juce::String& name, int w, int h,
                         std::function<juce::Colour (int, int)> pixel = {}) const
    {
        juce::Image picture (juce::Image::ARGB, w, h, true);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                picture.setPixelAt (x, y, pixel ? pixel (x, y) : juce::Colours::black);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (picture, out);
        auto file = configRoot().getChildFile (name);
        // A failed write is reported with EXPECT, because the ASSERT macros return without a value
        // and so cannot be used in a function that returns a file.
        EXPECT_TRUE (VTestFiles::Vwrite (file, out.getData(), out.getDataSize()));
        return file;
    }

    // Gives the 14 bytes of one row as spaced upper-case hex pairs. The caller must have checked
    // the bitmap size first, since the row offset is not tested here.
    static juce::String rowHex (const juce::MemoryBlock& bitmap, int row)
    {
        return juce::String::toHexString (static_cast<const uint8_t*> (bitmap.getData()) + row * 14, 14).toUpperCase();
    }

    // Four known bytes to start a bitmap from, so that a conversion which writes to it can be told
    // from one which leaves it alone.
    juce::MemoryBlock untouched { "keep", 4 };
};

// The margins are (112 - 56) / 2 = 28 columns and (112 - 20) / 2 = 46 rows. Column 28 is the fifth
// bit of byte 3, which gives 0F, and the last dark column, 83, is the fourth bit of byte 10, which
// gives F0. The dark rows are 46 to 65.
TEST_F (VPendrelLogoTest, ABlackPictureIsCentredAndEveryOtherBitStaysClear)
{
    juce::MemoryBlock bitmap;
    juce::String error;
    ASSERT_TRUE (VPendrelLogo::VconvertLogoImage (writePng ("logo.png", 56, 20).getFullPathName(), bitmap, error)) << error;
    ASSERT_EQ (bitmap.getSize(), 1568u);
    for (int row = 0; row < 112; ++row)
        EXPECT_EQ (rowHex (bitmap, row), row >= 46 && row < 66 ? "00 00 00 0F FF FF FF FF FF FF F0 00 00 00"
                                                                : "00 00 00 00 00 00 00 00 00 00 00 00 00 00")
            << "row " << row;
}

TEST_F (VPendrelLogoTest, AFullSizePictureUsesItsFirstAndLastRowAndColumn)
{
    // A checkerboard of 112 x 112: bit (c, r) is dark when c + r is even, so an
    // offset of one in either direction would invert every byte. As a PNG and as
    // an interlaced GIF.
    auto png = writePng ("full.png", 112, 112, [] (int x, int y) {
        return (x + y) % 2 == 0 ? juce::Colours::black : juce::Colours::white;
    });
    VTestGIF::Picture checkerboard;
    checkerboard.width = checkerboard.height = 112;
    checkerboard.colours = { 0x000000, 0xffffff };
    VTestGIF::Frame frame;
    frame.width = frame.height = 112;
    // Interlaced GIF rows are stored in passes, starting with rows 0, 8, 16. A reader that left
    // them in stored order would put row 8 where row 1 belongs, and the checkerboard would show it
    // as inverted.
    frame.interlaced = true;
    for (int y = 0; y < 112; ++y)
        for (int x = 0; x < 112; ++x)
            frame.indices.push_back ((uint8_t) ((x + y) % 2));
    checkerboard.frames.push_back (frame);
    const auto gifBytes = VTestGIF::encode (checkerboard);
    const auto gif = configRoot().getChildFile ("full.gif");
    ASSERT_TRUE (VTestFiles::Vwrite (gif, gifBytes.data(), gifBytes.size()));

    for (const auto& file : { png, gif })
    {
        juce::MemoryBlock bitmap;
        juce::String error;
        ASSERT_TRUE (VPendrelLogo::VconvertLogoImage (file.getFullPathName(), bitmap, error)) << error;
        // ASSERT stops at the first wrong pixel; a shift by one would otherwise report 12544
        // failures for a single file.
        for (int r = 0; r < 112; ++r)
            for (int c = 0; c < 112; ++c)
                ASSERT_EQ (VPendrelLogo::VisDarkPixel (bitmap.getData(), bitmap.getSize(), c, r), (c + r) % 2 == 0)
                    << file.getFileName() << " " << c << ", " << r;
    }
}

TEST_F (VPendrelLogoTest, BrightnessDecidesDarkness)
{
    // The greys sit on either side of the limit: 127 / 255 is about 0.498 and dark, 128 / 255
    // about 0.502 and light. Full blue looks dark to the eye but counts as light, because its
    // largest component is 255; blue at 127 is dark again.
    auto file = writePng ("grey.png", 4, 1, [] (int x, int) {
        const juce::Colour shades[] = { juce::Colour (0xff7f7f7fu), juce::Colour (0xff808080u),
                                        juce::Colour (0xff0000ffu), juce::Colour (0xff00007fu) };
        return shades[x];
    });
    juce::MemoryBlock bitmap;
    juce::String error;
    ASSERT_TRUE (VPendrelLogo::VconvertLogoImage (file.getFullPathName(), bitmap, error));
    // Centred at column 54, row 55: dark below brightness 0.5 (the brightest component).
    const bool expected[] = { true, false, false, true };
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ (VPendrelLogo::VisDarkPixel (bitmap.getData(), bitmap.getSize(), 54 + x, 55), expected[x]) << x;
}

TEST_F (VPendrelLogoTest, RefusalsLeaveTheBitmapAndNameTheReason)
{
    const auto tooLarge = VUtility::VgetMessageText (476) + "112 X 112";
    auto bigFile = configRoot().getChildFile ("big.bin");
    {
        // One byte over the limit, so the size quoted in the expected message is 2097152 + 1.
        juce::MemoryBlock bytes ((size_t) VPendrelLogo::maxFileSize + 1, true);
        ASSERT_TRUE (VTestFiles::Vwrite (bigFile, bytes.getData(), bytes.getSize()));
    }
    configRoot().getChildFile ("folder").createDirectory();
    // A 40-byte PNG header that claims 60000 x 60000 pixels: refused unread.
    auto claimsHuge = configRoot().getChildFile ("claims.png");
    {
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (juce::Image (juce::Image::ARGB, 1, 1, true), out);
        juce::MemoryBlock bytes (out.getData(), out.getDataSize());
        auto* p = static_cast<uint8_t*> (bytes.getData());
        // Both numbers are big-endian: 0xea60 is 60000. In a PNG the width starts at byte 16,
        // after the 8-byte signature and the length and type of the first chunk, and the height
        // follows at byte 20. Decoding such a picture at four bytes a pixel would take 14.4 GB, so
        // the size has to be judged from the header.
        const uint8_t huge[] = { 0, 0, 0xea, 0x60, 0, 0, 0xea, 0x60 };
        std::memcpy (p + 16, huge, 8);
        ASSERT_TRUE (VTestFiles::Vwrite (claimsHuge, bytes.getData(), bytes.getSize()));
    }

    struct Case { juce::String name; juce::String expected; };
    // The folder and the missing file share text 80 followed by their path. The 113-pixel pictures
    // exceed the limit by one in a single direction, so width and height are each shown to be
    // tested on their own.
    const Case cases[] = {
        { {}, VUtility::VgetMessageText (80) },
        { configRoot().getChildFile ("folder").getFullPathName(), VUtility::VgetMessageText (80) + configRoot().getChildFile ("folder").getFullPathName() },
        { configRoot().getChildFile ("missing.png").getFullPathName(), VUtility::VgetMessageText (80) + configRoot().getChildFile ("missing.png").getFullPathName() },
        { bigFile.getFullPathName(), VUtility::VgetMessageText (81) + "2097153" },
        { writePng ("wide.png", 113, 10).getFullPathName(), tooLarge },
        { writePng ("tall.png", 10, 113).getFullPathName(), tooLarge },
        { claimsHuge.getFullPathName(), tooLarge },
    };
    for (const auto& c : cases)
    {
        // A fresh copy for each case, so a change made by one case cannot hide or cause a failure
        // in the next.
        auto bitmap = untouched;
        juce::String error;
        EXPECT_FALSE (VPendrelLogo::VconvertLogoImage (c.name, bitmap, error)) << c.name;
        EXPECT_EQ (error, c.expected) << c.name;
        EXPECT_EQ (bitmap, untouched) << c.name;
    }
    // The expected messages are built from the same text table, so they would match even if text
    // 476 were wrong. This checks the text itself.
    EXPECT_TRUE (VUtility::VgetMessageText (476).endsWith (": "));
}

// Unlike the refusals above, the conversion succeeds here and replaces the four starting bytes
// with 1568 zero bytes.
TEST_F (VPendrelLogoTest, AFileThatIsNoPictureGivesABlankLogo)
{
    auto file = configRoot().getChildFile ("notes.png");
    ASSERT_TRUE (VTestFiles::VwriteText (file, "no picture here"));
    auto bitmap = untouched;
    juce::String error;
    ASSERT_TRUE (VPendrelLogo::VconvertLogoImage (file.getFullPathName(), bitmap, error));
    // Must stop the test on failure, because the next check reads 1568 bytes without looking at
    // the size.
    ASSERT_EQ (bitmap.getSize(), 1568u);
    EXPECT_TRUE (std::all_of (static_cast<const uint8_t*> (bitmap.getData()),
                              static_cast<const uint8_t*> (bitmap.getData()) + 1568, [] (uint8_t b) { return b == 0; }));
}

TEST (VPendrelLogoHeaders, PictureSizesAreReadFromEachFormatAndCutHeadersAreRefused)
{
    // GIF stores width before height, low byte first: 0x70 0x00 is 112 and 0x14 0x00 is 20. The
    // height ends at the tenth byte, so nine bytes are refused below.
    const uint8_t gif[] = { 'G', 'I', 'F', '8', '9', 'a', 0x70, 0x00, 0x14, 0x00 };
    // SOI, an APP0 segment of 4 bytes, then SOF0 with height 20 and width 300.
    const uint8_t jpeg[] = { 0xff, 0xd8, 0xff, 0xe0, 0x00, 0x04, 0x00, 0x00,
                             0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x14, 0x01, 0x2c };
    int w = 0, h = 0;
    ASSERT_TRUE (VPendrelLogo::VreadPictureSize (gif, sizeof (gif), w, h));
    EXPECT_EQ (w, 112);
    EXPECT_EQ (h, 20);
    ASSERT_TRUE (VPendrelLogo::VreadPictureSize (jpeg, sizeof (jpeg), w, h));
    EXPECT_EQ (w, 300);
    EXPECT_EQ (h, 20);
    for (size_t cut = 0; cut < sizeof (jpeg); ++cut)
        EXPECT_FALSE (VPendrelLogo::VreadPictureSize (jpeg, cut, w, h)) << cut;
    EXPECT_FALSE (VPendrelLogo::VreadPictureSize (gif, 9, w, h));
    // A segment length of 0 cannot loop for ever.
    const uint8_t stuck[] = { 0xff, 0xd8, 0xff, 0xe0, 0x00, 0x00, 0xff, 0xe0 };
    EXPECT_FALSE (VPendrelLogo::VreadPictureSize (stuck, sizeof (stuck), w, h));
}

TEST (VPendrelLogoPaint, TheBoxFollowsTheBlockAndPixelsStayInsideIt)
{
    struct Case { int w, h; juce::Rectangle<int> box; };
    // The boxes keep 15 pixels free at each side and 18 at top and bottom, and stop growing at
    // 112. For 120 x 100 that gives 120 - 30 = 90 by 100 - 36 = 64; at width 200 the spare room is
    // shared, (200 - 112) / 2 = 44, while the top stays at 18.
    const Case cases[] = {
        { 120, 100, { 15, 18, 90, 64 } },
        { 142, 148, { 15, 18, 112, 112 } },
        { 200, 200, { 44, 18, 112, 112 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VPendrelLogo::VgetLogoBox (c.w, c.h), c.box) << c.w << " x " << c.h;

    // All dark: in a 120 x 100 block the pixels end at x 104 and y 81.
    juce::MemoryBlock dark ((size_t) VPendrelLogo::bitmapSize);
    dark.fillWith (0xff);
    juce::Image image (juce::Image::ARGB, 120, 100, true);
    {
        juce::Graphics g (image);
        VPendrelLogo::VpaintLogo (g, dark.getData(), dark.getSize(), 120, 100, juce::Colours::white);
    }
    EXPECT_EQ (image.getPixelAt (104, 81).getARGB(), 0xff000000u);
    EXPECT_EQ (image.getPixelAt (15, 18).getARGB(), 0xff000000u);
    EXPECT_EQ (image.getPixelAt (105, 50).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (50, 82).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (14, 50).getAlpha(), 0);
}

TEST (VPendrelLogoPaint, ShortBitmapDataIsDrawnOnlyAsFarAsItReaches)
{
    // Three bytes from a project file: the first 24 pixels of row 0 and nothing else.
    const uint8_t shortData[] = { 0xff, 0xff, 0xff };
    juce::Image image (juce::Image::ARGB, 200, 200, true);
    {
        juce::Graphics g (image);
        VPendrelLogo::VpaintLogo (g, shortData, sizeof (shortData), 200, 200, juce::Colours::white);
    }
    // Counts over the whole image, so a dark pixel drawn from beyond the three bytes would raise
    // the total wherever it landed.
    int black = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (image.getPixelAt (x, y).getARGB() == 0xff000000u)
                ++black;
    EXPECT_EQ (black, 24);
    // The box starts at x 44 in a block 200 wide, so the 24th pixel lies at x 67. Column 24 would
    // need a fourth byte and therefore reads as not dark, as does a null bitmap of size 0.
    EXPECT_EQ (image.getPixelAt (44 + 23, 18).getARGB(), 0xff000000u);
    EXPECT_FALSE (VPendrelLogo::VisDarkPixel (shortData, sizeof (shortData), 24, 0));
    EXPECT_FALSE (VPendrelLogo::VisDarkPixel (nullptr, 0, 0, 0));
}
