// Pictures from outside are measured by their header before they are decoded, so a
// header of a few bytes cannot make the decoder allocate gigabytes.
#include "core/VPictureDecoder.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace
{
/** A PNG with a valid header declaring the size and, when given, the compressed rows. */
juce::MemoryBlock pngDeclaring (uint32_t width, uint32_t height, const juce::MemoryBlock& rows = {})
{
    juce::MemoryOutputStream out;
    const uint8_t signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    out.write (signature, sizeof (signature));
    auto chunk = [&out] (const char* type, const juce::MemoryBlock& body) {
        out.writeIntBigEndian ((int) body.getSize());
        juce::MemoryBlock typed (type, 4);
        typed.append (body.getData(), body.getSize());
        out.write (typed.getData(), typed.getSize());
        out.writeIntBigEndian ((int) crc32 (0, static_cast<const Bytef*> (typed.getData()), (uInt) typed.getSize()));
    };
    juce::MemoryOutputStream header;
    header.writeIntBigEndian ((int) width);
    header.writeIntBigEndian ((int) height);
    const uint8_t rest[] = { 8, 6, 0, 0, 0 };
    header.write (rest, sizeof (rest));
    chunk ("IHDR", header.getMemoryBlock());
    if (! rows.isEmpty())
        chunk ("IDAT", rows);
    chunk ("IEND", {});
    return out.getMemoryBlock();
}

juce::MemoryBlock truncated (const juce::MemoryBlock& bytes, size_t keep)
{
    return juce::MemoryBlock (bytes.getData(), juce::jmin (keep, bytes.getSize()));
}

/** The picture with the bytes after its header flipped (the chunk checksums no longer match). */
juce::MemoryBlock corrupted (juce::MemoryBlock bytes)
{
    for (size_t i = 40; i < bytes.getSize(); i += 3)
        bytes[i] = (char) (bytes[i] ^ 0x5a);
    return bytes;
}

juce::MemoryBlock encodedPicture (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), juce::Colours::green);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}
} // namespace

TEST (VPictureDecoderTest, OnlyPicturesWithinTheCapAreDecoded)
{
    juce::MemoryBlock zeros (4096, true);
    juce::MemoryOutputStream packed;
    {
        juce::GZIPCompressorOutputStream deflate (packed, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        deflate.write (zeros.getData(), zeros.getSize());
    }
    const uint8_t gifHuge[] = { 'G', 'I', 'F', '8', '9', 'a', 0xff, 0xff, 0xff, 0xff, 0, 0, 0 };

    struct Case { juce::MemoryBlock bytes; bool decodes; int width, height; const char* what; };
    const Case cases[] = {
        { encodedPicture (2, 1), true, 2, 1, "a small picture" },
        { encodedPicture (300, 200), true, 300, 200, "an ordinary picture" },
        { pngDeclaring (60000, 60000, packed.getMemoryBlock()), false, 0, 0, "a PNG declaring 60000 x 60000" },
        { pngDeclaring (8193, 8192), false, 0, 0, "just above the cap" },
        { pngDeclaring (0, 10), false, 0, 0, "no columns" },
        { juce::MemoryBlock (gifHuge, sizeof (gifHuge)), false, 0, 0, "a GIF declaring 65535 x 65535" },
        { juce::MemoryBlock ("BM not a known format", 21), false, 0, 0, "another format" },
        { {}, false, 0, 0, "nothing" },
        // Damaged pictures ran the toolkit's loader on past libpng's errors into a crash.
        { truncated (encodedPicture (300, 200), 60), false, 0, 0, "a picture cut short" },
        { truncated (pngDeclaring (100, 20), 29), false, 0, 0, "a header cut short" },
        { corrupted (encodedPicture (300, 200)), false, 0, 0, "damaged pixel data" },
    };
    for (const auto& c : cases)
    {
        for (bool cached : { false, true })
        {
            const auto image = VUtility::VdecodeCheckedPicture (c.bytes.getData(), c.bytes.getSize(), cached);
            EXPECT_EQ (image.isValid(), c.decodes) << c.what;
            if (c.decodes)
            {
                EXPECT_EQ (image.getWidth(), c.width) << c.what;
                EXPECT_EQ (image.getHeight(), c.height) << c.what;
            }
        }
    }
}

TEST (VPictureDecoderTest, AGIFIsDecodedOnlyWhenItsFirstImageIsOneTheReaderCanTakeSafely)
{
    // A 1 x 1 GIF: header, screen 1 x 1 with a two-colour table, a graphic control
    // extension, then the image descriptor, code size 2 and one data block.
    const std::vector<uint8_t> good = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0,
        '!', 0xf9, 4, 1, 0, 0, 0, 0,
        ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, ';' };
    auto with = [&good] (size_t at, std::initializer_list<uint8_t> bytes) {
        auto changed = good;
        std::copy (bytes.begin(), bytes.end(), changed.begin() + (long) at);
        return changed;
    };
    const size_t descriptor = 27, codeSize = 37;
    auto stray = good;
    stray.insert (stray.begin() + (long) descriptor, 0x00);

    struct Case { std::vector<uint8_t> bytes; bool decodes; const char* what; };
    const Case cases[] = {
        { good, true, "a plain 1 x 1 GIF" },
        // The code size was shifted by unchecked and ran the code tables out of bounds.
        { with (codeSize, { 127 }), false, "a code size of 127" },
        { with (codeSize, { 12 }), false, "a code size beyond what a GIF can have" },
        // The reader sizes the picture by the image, not by the screen measured first.
        { with (descriptor + 5, { 0x60, 0xea, 0x60, 0xea }), false, "an image of 60000 x 60000 on a 1 x 1 screen" },
        { with (descriptor + 5, { 0, 0 }), false, "an image without columns" },
        { stray, false, "a stray byte before the image" },
        { std::vector<uint8_t> (good.begin(), good.begin() + (long) codeSize), false, "cut off before the code size" },
        { std::vector<uint8_t> (good.begin(), good.begin() + 22), false, "cut off inside an extension" },
    };
    for (const auto& c : cases)
    {
        const auto image = VUtility::VdecodeCheckedPicture (c.bytes.data(), c.bytes.size(), false);
        EXPECT_EQ (image.isValid(), c.decodes) << c.what;
        if (c.decodes)
            EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 1, 1)) << c.what;
    }
}

TEST (VPictureDecoderTest, AJPEGIsReadWithErrorsThatEndTheRead)
{
    juce::Image picture (juce::Image::RGB, 40, 30, true);
    picture.clear (picture.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream out;
    ASSERT_TRUE (juce::JPEGImageFormat().writeImageToStream (picture, out));
    const auto good = out.getMemoryBlock();

    const auto read = VUtility::VdecodeCheckedPicture (good.getData(), good.getSize(), false);
    ASSERT_TRUE (read.isValid());
    EXPECT_EQ (read.getBounds(), picture.getBounds());
    EXPECT_NEAR (read.getPixelAt (20, 15).getRed(), juce::Colours::orange.getRed(), 8);

    // The toolkit's reader ran on past the library's errors, into a division by zero
    // on a damaged frame header; here every error ends the read.
    auto damaged = good;
    for (size_t i = 2; i < damaged.getSize(); ++i)
        if ((uint8_t) damaged[i - 1] == 0xff && (uint8_t) damaged[i] == 0xc0 && i + 9 < damaged.getSize())
            damaged[i + 8] = 0; // the first component's sampling factors
    for (const auto& bytes : { damaged, truncated (good, 200), truncated (good, 3) })
        EXPECT_FALSE (VUtility::VdecodeCheckedPicture (bytes.getData(), bytes.getSize(), false).isValid());
}
