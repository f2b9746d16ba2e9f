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

TEST (VPictureDecoderTest, GIFsFromOutsideAreNotDecoded)
{
    // The toolkit's GIF reader sized the picture from the image descriptor (a 1 x 1
    // screen could carry 60000 x 60000), shifted by the code size unchecked and let a
    // crafted code chain overflow its decoding stack; no GIF reaches it, a plain one
    // included.
    const std::vector<uint8_t> plain = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0,
        '!', 0xf9, 4, 1, 0, 0, 0, 0,
        ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, ';' };
    auto hugeImage = plain;
    hugeImage[32] = hugeImage[34] = 0x60;
    hugeImage[33] = hugeImage[35] = 0xea;
    auto codeSize = plain;
    codeSize[37] = 127;
    for (const auto& bytes : { plain, hugeImage, codeSize })
        for (bool cached : { false, true })
            EXPECT_FALSE (VUtility::VdecodeCheckedPicture (bytes.data(), bytes.size(), cached).isValid());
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
