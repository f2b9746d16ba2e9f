// Pictures from outside are measured by their header before they are decoded, so a
// header of a few bytes cannot make the decoder allocate gigabytes.
#include "support/VAllocationCount.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"
#include "support/VTestGIF.h"
#include "support/VTestJPEG.h"

#include "core/VPictureDecoder.h"

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <jpeglib.h>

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

//==============================================================================
namespace
{
using Bytes = std::vector<uint8_t>;

Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

/** A marker segment: the marker, its length (two bytes, counting themselves) and
    the payload. */
Bytes segment (uint8_t marker, const Bytes& payload)
{
    const auto length = payload.size() + 2;
    return Bytes { 0xff, marker, (uint8_t) (length >> 8), (uint8_t) length } + payload;
}

/** A frame header of one component (or three) declaring the size. */
Bytes frame (uint8_t marker, int width, int height, int components = 1)
{
    Bytes payload { 8, (uint8_t) (height >> 8), (uint8_t) height, (uint8_t) (width >> 8), (uint8_t) width, (uint8_t) components };
    for (int c = 0; c < components; ++c)
        payload = payload + Bytes { (uint8_t) (c + 1), 0x11, 0 };
    return segment (marker, payload);
}

const Bytes startOfImage { 0xff, 0xd8 };
const Bytes endOfImage { 0xff, 0xd9 };
const Bytes quantTable = segment (0xdb, Bytes (1, 0) + Bytes (64, 1));
/** One Huffman table of DC class 0: a single code of one bit for the value 0. */
const Bytes huffmanTable = segment (0xc4, Bytes { 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
/** The first DC scan of component 1, and two bytes of its data. */
const Bytes firstScan = segment (0xda, Bytes { 1, 1, 0x00, 0, 0, 0x00 }) + Bytes { 0x00, 0x00 };

/** SOI, RST0 and two bytes, a progressive 65,500 x 65,500 frame with its tables and
    a scan, then a baseline 1 x 1 frame. A reader that takes RST0 for a marker with a
    length reads the two bytes as one and lands on the 1 x 1 frame; the library steps
    over RST0 and the two bytes and decodes the large frame. */
Bytes restartMarkerHidingALargeFrame()
{
    const auto hidden = frame (0xc2, 65500, 65500) + quantTable + huffmanTable + firstScan;
    const auto skipped = hidden.size();
    return startOfImage + Bytes { 0xff, 0xd0, (uint8_t) (skipped >> 8), (uint8_t) skipped } + hidden
         + frame (0xc0, 1, 1) + endOfImage;
}

/** A picture of gradients encoded by the JPEG library: baseline, progressive with
    the library's simple progression, or with the scan script given. */
Bytes encodedJPEG (int width, int height, int components, bool progressive, const std::vector<jpeg_scan_info>& scans = {})
{
    VTestJPEG::Options options;
    options.width = width;
    options.height = height;
    options.components = components;
    options.progressive = progressive;
    options.scans = scans;
    return VTestJPEG::encode (options);
}

/** A grey progressive script of many scans: the DC coefficient in two steps of
    precision, then each AC coefficient alone, first and refined. */
std::vector<jpeg_scan_info> manyScans()
{
    std::vector<jpeg_scan_info> scans;
    scans.push_back ({ 1, { 0 }, 0, 0, 0, 1 });
    scans.push_back ({ 1, { 0 }, 0, 0, 1, 0 });
    for (int refine = 0; refine < 2; ++refine)
        for (int k = 1; k < 64; ++k)
            scans.push_back ({ 1, { 0 }, k, k, refine, 1 - refine });
    return scans;
}

/** The library's own RGB rows of a JPEG, three bytes a pixel, at `eighths` of its size. */
Bytes libraryRows (const Bytes& jpeg, int& width, int& height, int eighths = 8)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error (&errors);
    jpeg_create_decompress (&info);
    jpeg_mem_src (&info, jpeg.data(), (unsigned long) jpeg.size());
    jpeg_read_header (&info, TRUE);
    info.out_color_space = JCS_RGB;
    info.scale_num = (unsigned int) eighths;
    info.scale_denom = 8;
    jpeg_start_decompress (&info);
    width = (int) info.output_width;
    height = (int) info.output_height;
    Bytes rows ((size_t) width * (size_t) height * 3);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row[] = { rows.data() + (size_t) info.output_scanline * (size_t) width * 3 };
        jpeg_read_scanlines (&info, row, 1);
    }
    jpeg_finish_decompress (&info);
    jpeg_destroy_decompress (&info);
    return rows;
}
} // namespace

TEST (VPictureDecoderTest, JPEGMarkersWithoutALengthAreSteppedOverWhenTheSizeIsMeasured)
{
    // The size check walks the segments to the first frame header. RST0 to RST7 and
    // TEM carry no length: read as if they had one, the two bytes after them sent
    // the walk to a frame the decoder never uses.
    const auto app0 = segment (0xe0, Bytes { 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0 });
    const auto commentWithAFrameInside = segment (0xfe, frame (0xc0, 1, 1));
    struct Case { const char* layout; Bytes bytes; bool measured; int width, height; };
    const Case cases[] = {
        { "SOI SOF0", startOfImage + frame (0xc0, 40, 30), true, 40, 30 },
        { "SOI APP0 DQT DHT SOF0", startOfImage + app0 + quantTable + huffmanTable + frame (0xc0, 40, 30, 3), true, 40, 30 },
        { "fill bytes before the frame", startOfImage + Bytes { 0xff, 0xff, 0xff } + frame (0xc0, 40, 30), true, 40, 30 },
        { "SOI RST0 SOF2", startOfImage + Bytes { 0xff, 0xd0 } + frame (0xc2, 40, 30), true, 40, 30 },
        { "SOI RST7 TEM SOF1", startOfImage + Bytes { 0xff, 0xd7, 0xff, 0x01 } + frame (0xc1, 40, 30), true, 40, 30 },
        { "every RST then SOF0", startOfImage + Bytes { 0xff, 0xd0, 0xff, 0xd1, 0xff, 0xd2, 0xff, 0xd3, 0xff, 0xd4, 0xff, 0xd5, 0xff, 0xd6, 0xff, 0xd7 }
                                 + frame (0xc0, 7, 9), true, 7, 9 },
        { "a frame inside a comment", startOfImage + commentWithAFrameInside + frame (0xc0, 40, 30), true, 40, 30 },
        { "DHT, DAC and JPG are no frames", startOfImage + huffmanTable + segment (0xcc, Bytes { 0, 0x11 }) + segment (0xc8, Bytes { 1 })
                                            + frame (0xc3, 40, 30), true, 40, 30 },
        { "RST0, two bytes, a large frame, a 1 x 1 frame", restartMarkerHidingALargeFrame(), false, 0, 0 },
        { "bytes between segments", startOfImage + app0 + Bytes { 0x00, 0x12 } + frame (0xc0, 40, 30), false, 0, 0 },
        { "a stuffed zero", startOfImage + Bytes { 0xff, 0x00 } + frame (0xc0, 40, 30), false, 0, 0 },
        { "a second SOI", startOfImage + startOfImage + frame (0xc0, 40, 30), false, 0, 0 },
        { "EOI before the frame", startOfImage + endOfImage + frame (0xc0, 40, 30), false, 0, 0 },
        { "a scan before the frame", startOfImage + firstScan + frame (0xc0, 40, 30), false, 0, 0 },
        { "a frame cut short", startOfImage + Bytes { 0xff, 0xc0, 0x00, 0x0b, 8, 0, 30 }, false, 0, 0 },
        { "a frame shorter than its fields", startOfImage + segment (0xc0, Bytes { 8, 0, 30, 0, 40 }) + frame (0xc0, 40, 30), false, 0, 0 },
        { "a segment running past the end", startOfImage + Bytes { 0xff, 0xe0, 0x01, 0x00, 0, 0 }, false, 0, 0 },
        { "a length below its own two bytes", startOfImage + Bytes { 0xff, 0xe0, 0x00, 0x01 } + frame (0xc0, 40, 30), false, 0, 0 },
        { "RST0 at the end", startOfImage + Bytes { 0xff, 0xd0 }, false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        int width = -1, height = -1;
        const bool measured = VUtility::VpeekPictureSize (c.bytes.data(), c.bytes.size(), width, height);
        EXPECT_EQ (measured, c.measured) << c.layout;
        if (measured && c.measured)
        {
            EXPECT_EQ (width, c.width) << c.layout;
            EXPECT_EQ (height, c.height) << c.layout;
        }
    }
}

TEST (VPictureDecoderTest, AJPEGIsRefusedAtTheSizeTheLibraryReadsBeforeItAllocatesForIt)
{
    // The library reads the 65,500 x 65,500 frame that the 1 x 1 frame stood in for
    // in the size check; decompressing it would allocate the coefficients of the
    // whole picture (8 GB). Its size is checked as the library read it, before it
    // decompresses anything.
    const auto hostile = restartMarkerHidingALargeFrame();
    VUtility::VPictureDecodeReport report;
    VAllocationCount allocated;
    EXPECT_FALSE (VUtility::VdecodeCheckedJPEG (hostile.data(), hostile.size(), {}, &report).isValid());
    EXPECT_EQ (report.libraryWidth, 65500);
    EXPECT_EQ (report.libraryHeight, 65500);
    EXPECT_FALSE (report.decompressStarted);
    if (VAllocationCount::VisCounting())
        EXPECT_LT (allocated.VgetTotalBytes(), (size_t) 1024 * 1024);

    // Through the whole check the size walk refuses it first.
    EXPECT_FALSE (VUtility::VdecodeCheckedPicture (hostile.data(), hostile.size(), false).isValid());
    EXPECT_FALSE (VUtility::VdecodeCheckedPicture (hostile.data(), hostile.size(), {}, &report).isValid());
    EXPECT_EQ (report.libraryWidth, 0);
    if (VAllocationCount::VisCounting())
        EXPECT_LT (allocated.VgetTotalBytes(), (size_t) 2 * 1024 * 1024);

    // A picture within the caps goes on to decompress.
    const auto small = encodedJPEG (24, 16, 3, false);
    EXPECT_TRUE (VUtility::VdecodeCheckedJPEG (small.data(), small.size(), {}, &report).isValid());
    EXPECT_EQ (report.libraryWidth, 24);
    EXPECT_TRUE (report.decompressStarted);
}

TEST (VPictureDecoderTest, ProgressiveScansAndTheLibrarysMemoryAreBounded)
{
    // Each scan of a progressive picture is a pass over the whole picture, and a
    // few bytes can declare one: past the limit the library is stopped.
    const auto scripted = encodedJPEG (64, 48, 1, true, manyScans());
    VUtility::VPictureDecodeReport report;
    EXPECT_FALSE (VUtility::VdecodeCheckedPicture (scripted.data(), scripted.size(), {}, &report).isValid());
    EXPECT_EQ (report.scans, VUtility::VPictureDecodeLimits().maxScans + 1);
    EXPECT_EQ (report.refusal, VUtility::VPictureRefusal::tooManyScans);

    VUtility::VPictureDecodeLimits wider;
    wider.maxScans = (int) manyScans().size();
    EXPECT_TRUE (VUtility::VdecodeCheckedPicture (scripted.data(), scripted.size(), wider, &report).isValid());
    EXPECT_EQ (report.scans, (int) manyScans().size());

    // An ordinary progressive picture has ten scans.
    const auto simple = encodedJPEG (40, 30, 3, true);
    ASSERT_TRUE (VUtility::VdecodeCheckedPicture (simple.data(), simple.size(), {}, &report).isValid());
    EXPECT_EQ (report.scans, 10);
    VUtility::VPictureDecodeLimits nine;
    nine.maxScans = 9;
    EXPECT_FALSE (VUtility::VdecodeCheckedPicture (simple.data(), simple.size(), nine, &report).isValid());

    // A progressive picture keeps the coefficients of the whole picture, two bytes
    // each: 1024 x 1024 grey needs 2 MiB, counted and refused under 1 MiB before the
    // library allocates any of it, and decoded under 4 MiB.
    const auto large = encodedJPEG (1024, 1024, 1, true);
    VUtility::VPictureDecodeLimits oneMiB, fourMiB;
    oneMiB.maxDecoderMemory = 1024 * 1024;
    fourMiB.maxDecoderMemory = 4 * 1024 * 1024;
    {
        VAllocationCount allocated;
        EXPECT_FALSE (VUtility::VdecodeCheckedPicture (large.data(), large.size(), oneMiB, &report).isValid());
        EXPECT_EQ (report.refusal, VUtility::VPictureRefusal::decoderMemory);
        EXPECT_EQ (report.decoderMemory, 2 * 1024 * 1024);
        EXPECT_FALSE (report.decompressStarted);
        if (VAllocationCount::VisCounting())
            EXPECT_LT (allocated.VgetTotalBytes(), (size_t) 1024 * 1024);
    }
    EXPECT_TRUE (VUtility::VdecodeCheckedPicture (large.data(), large.size(), fourMiB, &report).isValid());
    EXPECT_EQ (report.decoderMemory, 2 * 1024 * 1024);

    // A hundred bytes of a progressive 22,591 x 2,880 picture (within the pixel cap)
    // held the library to seconds over an all but empty picture: its 130 MB of
    // coefficients are within the bound, but its 1,016,640 blocks need a bit each of
    // its data, so it is refused before any of them is allocated.
    const auto wide = startOfImage + frame (0xc2, 22591, 2880) + quantTable + huffmanTable + firstScan + endOfImage;
    {
        VAllocationCount allocated;
        EXPECT_FALSE (VUtility::VdecodeCheckedPicture (wide.data(), wide.size(), {}, &report).isValid());
        EXPECT_EQ (report.libraryWidth, 22591);
        EXPECT_EQ (report.refusal, VUtility::VPictureRefusal::compressedDataTooShort);
        EXPECT_FALSE (report.decompressStarted);
        if (VAllocationCount::VisCounting())
            EXPECT_LT (allocated.VgetLargestBytes(), (size_t) 1024 * 1024);
    }
}

TEST (VPictureDecoderTest, DecodedRowsLandWholeAndInPlaceInThePicture)
{
    // The rows go straight into the picture's memory: every pixel is the library's,
    // also for widths whose rows the picture pads.
    for (const auto& jpeg : { encodedJPEG (33, 21, 3, false), encodedJPEG (17, 11, 1, false), encodedJPEG (41, 9, 3, true) })
    {
        int width = 0, height = 0;
        const auto rows = libraryRows (jpeg, width, height);
        const auto image = VUtility::VdecodeCheckedPicture (jpeg.data(), jpeg.size(), false);
        ASSERT_TRUE (image.isValid());
        ASSERT_EQ (image.getWidth(), width);
        ASSERT_EQ (image.getHeight(), height);
        int differing = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto colour = image.getPixelAt (x, y);
                const auto* rgb = rows.data() + ((size_t) y * (size_t) width + (size_t) x) * 3;
                differing += colour.getRed() != rgb[0] || colour.getGreen() != rgb[1] || colour.getBlue() != rgb[2];
            }
        EXPECT_EQ (differing, 0) << width << " x " << height;
    }

    // A PNG with every alpha: the picture holds each pixel premultiplied, as the
    // toolkit keeps them.
    const int width = 13, height = 9;
    Bytes rgba ((size_t) width * height * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = (uint8_t) (i * 37 % 256);
    png_image written;
    std::memset (&written, 0, sizeof (written));
    written.version = PNG_IMAGE_VERSION;
    written.width = width;
    written.height = height;
    written.format = PNG_FORMAT_RGBA;
    png_alloc_size_t pngSize = 0;
    ASSERT_NE (png_image_write_to_memory (&written, nullptr, &pngSize, 0, rgba.data(), 0, nullptr), 0);
    Bytes png (pngSize);
    ASSERT_NE (png_image_write_to_memory (&written, png.data(), &pngSize, 0, rgba.data(), 0, nullptr), 0);
    png.resize (pngSize);

    const auto image = VUtility::VdecodeCheckedPicture (png.data(), png.size(), false);
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getFormat(), juce::Image::ARGB);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto* from = rgba.data() + ((size_t) y * width + (size_t) x) * 4;
            juce::PixelARGB expected (from[3], from[0], from[1], from[2]);
            expected.premultiply();
            const auto held = *reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y));
            differing += held.getNativeARGB() != expected.getNativeARGB();
        }
    EXPECT_EQ (differing, 0);
}

//==============================================================================
namespace
{
/** A PNG of zeros written by libpng at zlib's best level and without filters: the
    best ratio a real encoder reaches. */
Bytes pngOfZeros (int width, int height, int bitDepth, int colourType, bool interlaced)
{
    Bytes bytes;
    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png_create_info_struct (png);
    png_set_write_fn (png, &bytes, [] (png_structp p, png_bytep data, png_size_t size)
    {
        auto* out = static_cast<Bytes*> (png_get_io_ptr (p));
        out->insert (out->end(), data, data + size);
    }, nullptr);
    png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, bitDepth, colourType,
                  interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level (png, 9);
    png_set_filter (png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info (png, info);
    const int passes = interlaced ? png_set_interlace_handling (png) : 1;
    Bytes row (png_get_rowbytes (png, info), 0);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y)
            png_write_row (png, row.data());
    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    return bytes;
}

/** A uniform grey baseline JPEG with Huffman tables fitted to it: close to two bits
    a block, the least a block of such a scan can take. */
Bytes uniformJPEG (int width, int height)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error (&errors);
    jpeg_create_compress (&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest (&info, &out, &outSize);
    info.image_width = (JDIMENSION) width;
    info.image_height = (JDIMENSION) height;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults (&info);
    info.optimize_coding = TRUE;
    jpeg_start_compress (&info, TRUE);
    std::vector<JSAMPLE> row ((size_t) width, 128);
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW rows[] = { row.data() };
        jpeg_write_scanlines (&info, rows, 1);
    }
    jpeg_finish_compress (&info);
    jpeg_destroy_compress (&info);
    Bytes bytes (out, out + outSize);
    std::free (out);
    return bytes;
}

/** The offset of the first entropy-coded byte: just past the first scan header. */
size_t firstScanData (const Bytes& jpeg)
{
    for (size_t i = 2; i + 3 < jpeg.size(); ++i)
        if (jpeg[i - 2] == 0xff && jpeg[i - 1] == 0xda)
            return i + (((size_t) jpeg[i] << 8) | jpeg[i + 1]);
    return jpeg.size();
}

/** The picture with the size in its frame header changed, its data left as it was. */
Bytes claiming (Bytes jpeg, int width, int height)
{
    for (size_t i = 1; i + 8 < jpeg.size(); ++i)
        if (jpeg[i - 1] == 0xff && (jpeg[i] == 0xc0 || jpeg[i] == 0xc2))
        {
            jpeg[i + 4] = (uint8_t) (height >> 8);
            jpeg[i + 5] = (uint8_t) height;
            jpeg[i + 6] = (uint8_t) (width >> 8);
            jpeg[i + 7] = (uint8_t) width;
            break;
        }
    return jpeg;
}

/** A sequential 5400 x 5400 JPEG of 8,358 bytes in three scans of one component
    each: a small colour component first, its 169 x 169 blocks at two bits in full,
    then the large one (675 x 675 blocks) and the other small one in a few hundred
    bytes. The first scan's blocks fit the bytes; the frame's 512,747 do not. */
Bytes threeScansSmallComponentFirst()
{
    const auto sampled = segment (0xc0, Bytes { 8, 0x15, 0x18, 0x15, 0x18, 3, 1, 0x44, 0, 2, 0x11, 0, 3, 0x11, 0 });
    // One code of one bit for the end of a block.
    const auto endOfBlockTable = segment (0xc4, Bytes { 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00 });
    const auto scan = [] (uint8_t component, size_t bytes)
    { return segment (0xda, Bytes { 1, component, 0x00, 0, 63, 0 }) + Bytes (bytes, 0x00); };
    return startOfImage + quantTable + sampled + huffmanTable + endOfBlockTable + scan (2, 7141) + scan (1, 527)
         + scan (3, 524) + endOfImage;
}

/** A scan of its own for each of the three components, in full. */
std::vector<jpeg_scan_info> scanPerComponent()
{
    return { { 1, { 0 }, 0, 63, 0, 0 }, { 1, { 1 }, 0, 63, 0, 0 }, { 1, { 2 }, 0, 63, 0, 0 } };
}

/** A PNG of 65 bytes claiming 8192 x 8192: its IDAT holds an empty zlib stream. */
juce::MemoryBlock sixtyFiveBytePNG()
{
    const uint8_t emptyStream[] = { 0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01 };
    return pngDeclaring (8192, 8192, juce::MemoryBlock (emptyStream, sizeof (emptyStream)));
}

/** A GIF of 35 bytes: a frame of one pixel on a screen of 8192 x 8192, which the
    picture takes the size of (256 MiB) though its data fills one pixel. */
Bytes thirtyFiveByteGIF()
{
    return { 'G', 'I', 'F', '8', '9', 'a', 0x00, 0x20, 0x00, 0x20, 0x80, 0, 0, // screen, a table of two colours
             0, 0, 0, 0xff, 0xff, 0xff,
             0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, // the frame: 1 x 1 at (0, 0)
             2, 2, 0x44, 0x01, 0, // code size 2; clear, 0, end
             0x3b };
}

/** A GIF whose first frame, of one colour, lies at (left, top) on its screen. */
Bytes gifFrameOnScreen (int screenWidth, int screenHeight, int left, int top, int width, int height)
{
    auto picture = VTestGIF::solid (width, height, 0x3366cc);
    picture.width = screenWidth;
    picture.height = screenHeight;
    picture.frames[0].left = left;
    picture.frames[0].top = top;
    return VTestGIF::encode (picture);
}

/** The same with a frame of noise over 256 colours, whose codes hold about a byte a
    pixel: its bytes can fill any screen, so only the frame's cover bounds it. */
Bytes gifNoiseFrameOnScreen (int screenWidth, int screenHeight, int left, int top, int width, int height)
{
    auto picture = VTestGIF::solid (width, height, 0x3366cc);
    picture.width = screenWidth;
    picture.height = screenHeight;
    picture.colours.clear();
    for (uint32_t i = 0; i < 256; ++i)
        picture.colours.push_back (i * 0x010101u);
    picture.frames[0].left = left;
    picture.frames[0].top = top;
    uint32_t state = 12345;
    for (auto& index : picture.frames[0].indices)
    {
        state = state * 1103515245u + 12345u;
        index = (uint8_t) (state >> 24);
    }
    return VTestGIF::encode (picture);
}

Bytes cut (const Bytes& bytes, size_t keep)
{
    return Bytes (bytes.begin(), bytes.begin() + (std::ptrdiff_t) std::min (keep, bytes.size()));
}

Bytes asBytes (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}
} // namespace

TEST (VPictureDecoderTest, APictureWhoseDataCannotHoldItsRowsIsRefusedBeforeItsMemoryIsTaken)
{
    // A 65-byte PNG claiming 8192 x 8192 had the whole 256 MiB picture allocated
    // before its first row was found missing; a JPEG cut short had its picture
    // allocated whole and filled with grey. A picture whose compressed data cannot
    // hold the rows it claims is refused first; one whose data can, loads as before.
    // A GIF's picture is its screen, filled only where its first frame lies: a screen
    // above a megapixel may have at most 16 times the pixels the frame covers on it,
    // and no more than the file's bytes could give.
    juce::MemoryBlock zeros (16 * 1024, true);
    juce::MemoryOutputStream packed;
    {
        juce::GZIPCompressorOutputStream deflate (packed, 9);
        deflate.write (zeros.getData(), zeros.getSize());
    }
    const auto zerosPNG = pngOfZeros (2048, 2048, 8, PNG_COLOR_TYPE_RGB_ALPHA, false);
    const auto interlacedPNG = pngOfZeros (1024, 1024, 8, PNG_COLOR_TYPE_RGB_ALPHA, true);
    const auto bitsPNG = pngOfZeros (4096, 2048, 1, PNG_COLOR_TYPE_GRAY, false);
    const auto photo = encodedJPEG (512, 384, 3, false);
    const auto uniform = uniformJPEG (2048, 2048);
    const size_t uniformBlockBytes = 256 * 256 * 2 / 8;
    const auto smallGrey = encodedJPEG (16, 16, 1, false);
    const auto smallProgressive = encodedJPEG (16, 16, 1, true);
    const auto progressivePhoto = encodedJPEG (512, 384, 3, true);

    constexpr size_t none = 0;
    struct Case
    {
        const char* what;
        Bytes bytes;
        bool decodes, tooShort;
        size_t pictureBytes; // the decoded picture's memory, at the least
    };
    const Case cases[] = {
        // Without any IDAT chunk libpng itself refuses the header.
        { "a PNG without data claiming 8192 x 8192", asBytes (pngDeclaring (8192, 8192)), false, false, none },
        { "a 65-byte PNG claiming 8192 x 8192", asBytes (sixtyFiveBytePNG()), false, true, none },
        { "16 KiB of zeros claiming 4096 x 4096", asBytes (pngDeclaring (4096, 4096, packed.getMemoryBlock())), false, true, none },
        { "zeros at zlib's best, 2048 x 2048", zerosPNG, true, false, (size_t) 2048 * 2048 * 4 },
        { "the same cut to half its data", cut (zerosPNG, zerosPNG.size() / 2), false, true, none },
        { "interlaced zeros at zlib's best", interlacedPNG, true, false, (size_t) 1024 * 1024 * 4 },
        { "the same cut to half its data", cut (interlacedPNG, interlacedPNG.size() / 2), false, true, none },
        { "one bit a pixel at zlib's best", bitsPNG, true, false, (size_t) 4096 * 2048 * 4 },
        { "the same cut to half its data", cut (bitsPNG, bitsPNG.size() / 2), false, true, none },
        { "a real PNG cut after 60 bytes", cut (asBytes (encodedPicture (300, 200)), 60), false, true, none },
        { "a photograph", photo, true, false, (size_t) 512 * 384 * 3 },
        { "a photograph cut at 60 %", cut (photo, photo.size() * 6 / 10), true, false, (size_t) 512 * 384 * 3 },
        { "a photograph cut after its scan header", cut (photo, firstScanData (photo)), false, true, none },
        { "a photograph cut 20 bytes into its scan", cut (photo, firstScanData (photo) + 20), false, true, none },
        { "a uniform picture at two bits a block", uniform, true, false, (size_t) 2048 * 2048 * 3 },
        { "the same cut short of its blocks' bits", cut (uniform, firstScanData (uniform) + uniformBlockBytes - 64), false, true, none },
        { "a photograph in a scan per component", encodedJPEG (512, 384, 3, false, scanPerComponent()), true, false, (size_t) 512 * 384 * 3 },
        // Its first scan's blocks fit; the large component's, in the next scan, do not.
        { "three scans, a small component first", threeScansSmallComponentFirst(), false, true, none },
        { "a 16 x 16 JPEG claiming 8192 x 8192", claiming (smallGrey, 8192, 8192), false, true, none },
        { "a 16 x 16 JPEG claiming 8192 x 64", claiming (smallGrey, 8192, 64), false, true, none },
        // A progressive picture's blocks take a bit each at the least, its DC
        // difference.
        { "a progressive 16 x 16 claiming 8192 x 8192", claiming (smallProgressive, 8192, 8192), false, true, none },
        { "a progressive photograph", progressivePhoto, true, false, (size_t) 512 * 384 * 3 },
        { "the same cut after its first scan header", cut (progressivePhoto, firstScanData (progressivePhoto)), false, true, none },
        { "a 35-byte GIF: a 1 x 1 frame on an 8192 x 8192 screen", thirtyFiveByteGIF(), false, true, none },
        { "a small frame at an offset on a screen of 640 x 480", gifFrameOnScreen (640, 480, 300, 200, 16, 12), true, false, (size_t) 640 * 480 * 4 },
        { "a 1 x 1 frame on a screen of a megapixel", gifFrameOnScreen (1024, 1024, 5, 5, 1, 1), true, false, (size_t) 1024 * 1024 * 4 },
        { "the same on a screen of a row more", gifFrameOnScreen (1024, 1025, 5, 5, 1, 1), false, true, none },
        { "a frame of noise on a sixteenth of a 2048 x 2048 screen", gifNoiseFrameOnScreen (2048, 2048, 100, 100, 512, 512), true, false, (size_t) 2048 * 2048 * 4 },
        { "the same a row smaller", gifNoiseFrameOnScreen (2048, 2048, 100, 100, 512, 511), false, true, none },
        // 600 x 600 would be enough; 348 x 348 of it lie on the screen.
        { "a frame mostly past the screen's corner", gifNoiseFrameOnScreen (2048, 2048, 1700, 1700, 600, 600), false, true, none },
        // Above a megapixel the screen is also bounded by the file's bytes, at LZW's
        // best: one colour on a sixteenth of 8192 x 8192 fits in 4 KB and took 256 MiB.
        { "one colour on a sixteenth of an 8192 x 8192 screen", gifFrameOnScreen (8192, 8192, 0, 0, 2048, 2048), false, true, none },
        { "one colour on a sixteenth of a 2048 x 2048 screen", gifFrameOnScreen (2048, 2048, 100, 100, 512, 512), false, true, none },
        { "one colour over a screen of 1920 x 1080", gifFrameOnScreen (1920, 1080, 0, 0, 1920, 1080), true, false, (size_t) 1920 * 1080 * 4 },
    };
    for (const auto& c : cases)
    {
        VUtility::VPictureDecodeReport report;
        VAllocationCount allocated;
        const auto image = VUtility::VdecodeCheckedPicture (c.bytes.data(), c.bytes.size(), {}, &report);
        EXPECT_EQ (image.isValid(), c.decodes) << c.what;
        EXPECT_EQ (report.compressedDataTooShort, c.tooShort) << c.what;
        if (c.tooShort)
            EXPECT_FALSE (report.decompressStarted) << c.what;
        if (VAllocationCount::VisCounting())
        {
            if (c.decodes)
                EXPECT_GE (allocated.VgetLargestBytes(), c.pictureBytes) << c.what;
            else
                EXPECT_LT (allocated.VgetLargestBytes(), (size_t) 1024 * 1024) << c.what;
        }
    }
}

class VPictureDecoderLogTest : public VTempDataFolder
{
};

TEST_F (VPictureDecoderLogTest, ARefusalForDataTooShortNamesThatLimit)
{
    VLogCapture log (2);
    const auto png = sixtyFiveBytePNG();
    ASSERT_EQ (png.getSize(), 65u);
    EXPECT_FALSE (VUtility::VdecodeCheckedPicture (png.getData(), png.getSize(), false).isValid());
    const auto jpeg = claiming (encodedJPEG (16, 16, 1, false), 1024, 512);
    EXPECT_FALSE (VUtility::VdecodeCheckedJPEG (jpeg.data(), jpeg.size()).isValid());
    const auto gif = thirtyFiveByteGIF();
    ASSERT_EQ (gif.size(), 35u);
    EXPECT_FALSE (VUtility::VdecodeCheckedPicture (gif.data(), gif.size(), false).isValid());

    // 8192 rows of a filter byte and 32,768 bytes at 1,032 bytes a byte; 128 x 64
    // blocks at two bits; a sixteenth of the GIF's screen.
    const auto lines = log.lines();
    ASSERT_EQ (lines.size(), 3) << lines.joinIntoString ("\n");
    const juce::String refused ("VUtility::VdecodeCheckedPicture: Picture refused, its compressed data is too short for the size it claims: ");
    EXPECT_EQ (lines[0], refused + "a PNG of 8192 x 8192 pixels needs at least 260120 bytes of it, it holds 8");
    EXPECT_TRUE (lines[1].startsWith (refused + "a JPEG of 1024 x 512 pixels needs at least 2048 bytes of it, it holds ")) << lines[1];
    EXPECT_EQ (lines[2], refused + "a GIF screen of 8192 x 8192 pixels needs a first frame on at least 4194304 of them, its frame of 1 x 1 is on 1");
}

//==============================================================================
namespace
{
using VUtility::VPictureRefusal;

/** A GIF of one frame covering its screen, its indices a pattern over the colours. */
VTestGIF::Picture patternGIF (int width, int height, bool interlaced, size_t colours = 4)
{
    VTestGIF::Picture picture;
    picture.width = width;
    picture.height = height;
    for (size_t i = 0; i < colours; ++i)
        picture.colours.push_back ((uint32_t) (0x102030 * (i + 1)) & 0xffffff);
    VTestGIF::Frame frame;
    frame.width = width;
    frame.height = height;
    frame.interlaced = interlaced;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.indices.push_back ((uint8_t) ((x + 3 * y) % (int) colours));
    picture.frames.push_back (frame);
    return picture;
}

VTestGIF::Picture withFrameSize (VTestGIF::Picture picture, int width, int height)
{
    picture.frames[0].width = width;
    picture.frames[0].height = height;
    return picture;
}

/** The byte offset of the first frame's code size: after its image descriptor. */
size_t gifCodeSizeAt (const std::vector<uint8_t>& gif)
{
    size_t at = 13 + (((gif[10] & 0x80) != 0) ? 3u * (2u << (gif[10] & 7)) : 0u);
    while (gif[at] == 0x21)
    {
        at += 2;
        while (gif[at] != 0)
            at += 1 + gif[at];
        ++at;
    }
    return at + 10;
}
} // namespace

TEST (VPictureDecoderTest, AGIFShowsItsFirstFrameOrSaysWhyNot)
{
    // The toolkit's GIF reader trusted the file (the picture sized from the frame, a
    // code size shifted unchecked, a crafted code chain past its stack), so GIFs were
    // refused. Now each is shown as its first frame, or refused with the reason,
    // before anything of the claimed size is allocated.
    const auto small = VTestGIF::encode (patternGIF (4, 3, false));
    const auto interlaced = VTestGIF::encode (patternGIF (13, 19, true));
    auto animation = patternGIF (24, 16, false);
    animation.frames.push_back (animation.frames[0]);
    animation.frames.push_back (animation.frames[0]);
    const auto ordinary = VTestGIF::encode (patternGIF (300, 200, false, 256));

    // 65,535 x 65,535 on the screen, or only in the frame on a small screen.
    const std::vector<uint8_t> hugeScreen = { 'G', 'I', 'F', '8', '9', 'a', 0xff, 0xff, 0xff, 0xff, 0, 0, 0 };
    auto hugeFrame = patternGIF (4, 3, false);
    hugeFrame.frames[0].codes = { 0x04 };
    hugeFrame = withFrameSize (hugeFrame, 65535, 65535);
    // 8192 x 8192 within the bound, in 20 bytes of codes: a code gives at most 4,096
    // pixels, 24,576 bytes are the least.
    auto claimedFrame = withFrameSize (patternGIF (4, 3, false), 8192, 8192);
    claimedFrame.frames[0].codes = std::vector<uint8_t> (20, 0);
    auto claimedScreen = claimedFrame;
    claimedScreen.width = claimedScreen.height = 8192;

    // After the clear code (4) and a first code, code 7 stands for an entry the
    // table does not have yet; a first code that is no colour has nothing before it.
    VTestGIF::CodeWriter beyondTheTable;
    for (const int code : { 4, 1, 7, 7, 7, 5 })
        beyondTheTable.put (code, 3);
    auto badCode = patternGIF (4, 3, false);
    badCode.frames[0].codes = beyondTheTable.finish();
    VTestGIF::CodeWriter noRoot;
    for (const int code : { 4, 6, 6, 6, 5 })
        noRoot.put (code, 3);
    auto badFirstCode = patternGIF (4, 3, false);
    badFirstCode.frames[0].codes = noRoot.finish();

    auto noColours = patternGIF (4, 3, false);
    noColours.colours.clear();
    auto noImage = patternGIF (4, 3, false);
    noImage.frames.clear();
    auto zeroFrame = withFrameSize (patternGIF (4, 3, false), 0, 3);
    auto codeSize = small;
    codeSize[gifCodeSizeAt (codeSize)] = 127;

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        VPictureRefusal refusal;
        int width, height; // of the picture shown
    };
    const Case cases[] = {
        { "a small GIF", small, VPictureRefusal::none, 4, 3 },
        { "an interlaced GIF", interlaced, VPictureRefusal::none, 13, 19 },
        { "an animated GIF", VTestGIF::encode (animation), VPictureRefusal::none, 24, 16 },
        { "a GIF of 256 colours and full code tables", ordinary, VPictureRefusal::none, 300, 200 },
        { "a screen claiming 65,535 x 65,535", hugeScreen, VPictureRefusal::tooManyPixels, 0, 0 },
        { "a frame claiming 65,535 x 65,535", VTestGIF::encode (hugeFrame), VPictureRefusal::tooManyPixels, 0, 0 },
        { "a frame claiming 8192 x 8192 in 20 bytes", VTestGIF::encode (claimedFrame), VPictureRefusal::compressedDataTooShort, 0, 0 },
        { "the same on a screen of that size", VTestGIF::encode (claimedScreen), VPictureRefusal::compressedDataTooShort, 0, 0 },
        { "cut in its codes", cut (ordinary, ordinary.size() / 2), VPictureRefusal::damaged, 0, 0 },
        { "cut after its screen", cut (small, 13), VPictureRefusal::damaged, 0, 0 },
        { "cut in its header", cut (small, 8), VPictureRefusal::notAPicture, 0, 0 },
        { "a code beyond the table", VTestGIF::encode (badCode), VPictureRefusal::damaged, 0, 0 },
        { "a first code that is no colour", VTestGIF::encode (badFirstCode), VPictureRefusal::damaged, 0, 0 },
        { "a code size of 127", codeSize, VPictureRefusal::damaged, 0, 0 },
        { "no colour table", VTestGIF::encode (noColours), VPictureRefusal::damaged, 0, 0 },
        { "no image", VTestGIF::encode (noImage), VPictureRefusal::noPixels, 0, 0 },
        { "a frame of no columns", VTestGIF::encode (zeroFrame), VPictureRefusal::noPixels, 0, 0 },
    };
    for (const auto& c : cases)
    {
        VUtility::VPictureDecodeReport report;
        VAllocationCount allocated;
        const auto image = VUtility::VdecodeCheckedPicture (c.bytes.data(), c.bytes.size(), {}, &report);
        EXPECT_EQ (report.refusal, c.refusal) << c.what << ": " << VUtility::VgetPictureRefusalText (report.refusal);
        EXPECT_EQ (image.isValid(), c.refusal == VPictureRefusal::none) << c.what;
        EXPECT_EQ (report.compressedDataTooShort, c.refusal == VPictureRefusal::compressedDataTooShort) << c.what;
        if (image.isValid())
        {
            EXPECT_EQ (image.getWidth(), c.width) << c.what;
            EXPECT_EQ (image.getHeight(), c.height) << c.what;
            EXPECT_EQ (report.frames, 1) << c.what;
        }
        else if (VAllocationCount::VisCounting())
        {
            EXPECT_LT (allocated.VgetLargestBytes(), (size_t) 1024 * 1024) << c.what;
        }
    }
}

TEST (VPictureDecoderTest, AGIFsFirstFrameLandsOnItsScreenAsItsColoursSay)
{
    // A 7 x 11 screen; its first frame of 4 x 9 at (2, 1), interlaced so that every
    // pass has rows, index 2 transparent, the indices running over a table of its
    // own of five colours, padded to eight. A second frame, which is never shown,
    // covers all.
    const std::vector<uint32_t> colours = { 0xff0000, 0x00ff00, 0x0000ff, 0x123456, 0xfedcba };
    VTestGIF::Picture picture;
    picture.width = 7;
    picture.height = 11;
    picture.colours = { 0x111111 };
    VTestGIF::Frame first;
    first.left = 2;
    first.top = 1;
    first.width = 4;
    first.height = 9;
    first.interlaced = true;
    first.transparent = 2;
    first.localColours = colours;
    for (int y = 0; y < first.height; ++y)
        for (int x = 0; x < first.width; ++x)
            first.indices.push_back ((uint8_t) ((x + 2 * y) % 7));
    VTestGIF::Frame second;
    second.width = 7;
    second.height = 11;
    second.indices.assign (77, 0);
    picture.frames = { first, second };
    const auto bytes = VTestGIF::encode (picture);

    VUtility::VPictureDecodeReport report;
    const auto image = VUtility::VdecodeCheckedPicture (bytes.data(), bytes.size(), {}, &report);
    ASSERT_TRUE (image.isValid()) << VUtility::VgetPictureRefusalText (report.refusal);
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (7, 11));
    EXPECT_EQ (report.frames, 1);
    int differing = 0;
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 7; ++x)
        {
            const int column = x - first.left, row = y - first.top;
            const bool inFrame = column >= 0 && column < first.width && row >= 0 && row < first.height;
            const int index = inFrame ? first.indices[(size_t) (row * first.width + column)] : -1;
            // Transparent off the frame and at the transparent index; indices 5 and
            // 6 take the black the table is padded with.
            const bool shown = index >= 0 && index != first.transparent;
            const uint32_t rgb = index >= 0 && index < 5 ? colours[(size_t) index] : 0;
            const auto expected = shown ? juce::Colour ((juce::uint32) (0xff000000 | rgb)) : juce::Colours::transparentBlack;
            differing += image.getPixelAt (x, y) != expected;
        }
    EXPECT_EQ (differing, 0);

    // A frame reaching past the screen's edge is cut at it.
    auto wide = patternGIF (5, 4, false);
    wide.frames[0].left = 3;
    const auto wideBytes = VTestGIF::encode (wide);
    const auto cutImage = VUtility::VdecodeCheckedPicture (wideBytes.data(), wideBytes.size(), {}, &report);
    ASSERT_TRUE (cutImage.isValid());
    EXPECT_EQ (cutImage.getPixelAt (2, 0).getAlpha(), 0);
    EXPECT_EQ (cutImage.getPixelAt (3, 0), juce::Colour ((juce::uint32) (0xff000000 | wide.colours[0])));
    EXPECT_EQ (cutImage.getPixelAt (4, 1), juce::Colour ((juce::uint32) (0xff000000 | wide.colours[(1 + 3) % 4])));

    // A small frame at an offset on a screen of an ordinary size, far less of it than
    // the screen but within the bound of a screen under a megapixel, lies where it
    // belongs on a picture of the screen's size.
    const auto offset = gifFrameOnScreen (640, 480, 300, 200, 16, 12);
    const auto placed = VUtility::VdecodeCheckedPicture (offset.data(), offset.size(), {}, &report);
    ASSERT_TRUE (placed.isValid()) << VUtility::VgetPictureRefusalText (report.refusal);
    EXPECT_EQ (placed.getBounds(), juce::Rectangle<int> (640, 480));
    const juce::Colour blue (0xff3366ccu);
    const std::pair<juce::Point<int>, bool> probes[] = { { { 300, 200 }, true }, { { 315, 211 }, true }, { { 299, 200 }, false },
                                                         { { 300, 199 }, false }, { { 316, 211 }, false }, { { 315, 212 }, false } };
    for (const auto& [at, inFrame] : probes)
        EXPECT_EQ (placed.getPixelAt (at.x, at.y), inFrame ? blue : juce::Colours::transparentBlack) << at.toString();
}

//==============================================================================
TEST (VPictureDecoderTest, APhotographOfTwentyFourMegapixelsIsShownUnderTheDecoderMemoryBound)
{
    // A 6000 x 4000 progressive photograph at full colour resolution keeps 1,125,000
    // blocks of coefficients until its last scan: 144,000,000 bytes, which the old
    // bound of 64 MiB refused. They are counted before the library allocates them.
    VTestJPEG::Options options;
    options.width = 6000;
    options.height = 4000;
    options.progressive = true;
    options.fullColour = true;
    const auto photo = VTestJPEG::encode (options);
    constexpr int64_t coefficients = (int64_t) 750 * 500 * 3 * 128;
    static_assert (coefficients == 144000000);

    VUtility::VPictureDecodeReport report;
    {
        VUtility::VPictureDecodeLimits oldBound;
        oldBound.maxDecoderMemory = 64L * 1024 * 1024;
        VAllocationCount allocated;
        EXPECT_FALSE (VUtility::VdecodeCheckedPicture (photo.data(), photo.size(), oldBound, &report).isValid());
        EXPECT_EQ (report.refusal, VUtility::VPictureRefusal::decoderMemory);
        EXPECT_EQ (report.decoderMemory, coefficients);
        EXPECT_FALSE (report.decompressStarted);
        if (VAllocationCount::VisCounting())
            EXPECT_LT (allocated.VgetLargestBytes(), (size_t) 1024 * 1024);
    }

    const auto image = VUtility::VdecodeCheckedPicture (photo.data(), photo.size(), {}, &report);
    ASSERT_TRUE (image.isValid()) << VUtility::VgetPictureRefusalText (report.refusal);
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (6000, 4000));
    EXPECT_EQ (report.scaleEighths, 8);
    EXPECT_EQ (report.decoderMemory, coefficients);
    EXPECT_LE (report.decoderMemory, VUtility::VPictureDecodeLimits().maxDecoderMemory);
    EXPECT_EQ (report.scans, 10);
}

TEST (VPictureDecoderTest, APictureOverThePixelBoundIsDecodedAtTheLibrarysReducedScale)
{
    // The bound narrowed to 64 x 64 pixels: a JPEG beyond it comes out at the largest
    // of the library's scales (sevenths to an eighth) at which it fits, as the
    // library decodes it at that scale; one that does not fit even at an eighth, an
    // arithmetic-coded one (its data bounds no claim) and any other format are refused.
    VUtility::VPictureDecodeLimits limits;
    limits.maxPixels = 64 * 64;
    const auto jpeg = [] (int width, int height, int components, bool progressive, bool arithmetic)
    {
        VTestJPEG::Options options;
        options.width = width;
        options.height = height;
        options.components = components;
        options.progressive = progressive;
        options.arithmetic = arithmetic;
        return VTestJPEG::encode (options);
    };
    struct Case
    {
        const char* what;
        Bytes bytes;
        VUtility::VPictureRefusal refusal;
        int eighths, width, height;
    };
    const Case cases[] = {
        { "at the bound", jpeg (64, 64, 3, false, false), VUtility::VPictureRefusal::none, 8, 64, 64 },
        { "a column over it", jpeg (65, 64, 3, false, false), VUtility::VPictureRefusal::none, 7, 57, 56 },
        { "100 x 100", jpeg (100, 100, 3, false, false), VUtility::VPictureRefusal::none, 5, 63, 63 },
        { "100 x 100 progressive", jpeg (100, 100, 3, true, false), VUtility::VPictureRefusal::none, 5, 63, 63 },
        { "512 x 512 grey", jpeg (512, 512, 1, false, false), VUtility::VPictureRefusal::none, 1, 64, 64 },
        { "past an eighth", jpeg (520, 512, 1, false, false), VUtility::VPictureRefusal::tooManyPixels, 0, 0, 0 },
        { "arithmetic-coded", jpeg (100, 100, 3, false, true), VUtility::VPictureRefusal::tooManyPixels, 0, 0, 0 },
        { "arithmetic-coded at the bound", jpeg (64, 64, 3, false, true), VUtility::VPictureRefusal::none, 8, 64, 64 },
        { "a PNG", asBytes (encodedPicture (100, 100)), VUtility::VPictureRefusal::tooManyPixels, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        VUtility::VPictureDecodeReport report;
        const auto image = VUtility::VdecodeCheckedPicture (c.bytes.data(), c.bytes.size(), limits, &report);
        EXPECT_EQ (report.refusal, c.refusal) << c.what;
        ASSERT_EQ (image.isValid(), c.refusal == VUtility::VPictureRefusal::none) << c.what;
        if (! image.isValid())
            continue;
        EXPECT_EQ (report.scaleEighths, c.eighths) << c.what;
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (c.width, c.height)) << c.what;
        int width = 0, height = 0;
        const auto rows = libraryRows (c.bytes, width, height, c.eighths);
        ASSERT_EQ (juce::Rectangle<int> (width, height), image.getBounds()) << c.what;
        int differing = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto colour = image.getPixelAt (x, y);
                const auto* rgb = rows.data() + ((size_t) y * (size_t) width + (size_t) x) * 3;
                differing += colour.getRed() != rgb[0] || colour.getGreen() != rgb[1] || colour.getBlue() != rgb[2];
            }
        EXPECT_EQ (differing, 0) << c.what;
    }
}

TEST (VPictureDecoderTest, AnArithmeticCodedPictureKeepsTheLowerDecoderMemoryBound)
{
    // An arithmetic code can hold thousands of blocks in a byte, so no data bound
    // keeps a few bytes from claiming a picture's coefficients: those pictures keep
    // the bound of 64 MiB. A progressive 4000 x 3000 picture at full colour
    // resolution keeps 72,000,000 bytes of them.
    VTestJPEG::Options options;
    options.width = 4000;
    options.height = 3000;
    options.progressive = true;
    options.fullColour = true;
    options.arithmetic = true;
    options.uniform = 90;
    const auto arithmetic = VTestJPEG::encode (options);
    VUtility::VPictureDecodeReport report;
    {
        VAllocationCount allocated;
        EXPECT_FALSE (VUtility::VdecodeCheckedPicture (arithmetic.data(), arithmetic.size(), {}, &report).isValid());
        EXPECT_EQ (report.refusal, VUtility::VPictureRefusal::decoderMemory);
        EXPECT_EQ (report.decoderMemory, 72000000);
        EXPECT_FALSE (report.decompressStarted);
        if (VAllocationCount::VisCounting())
            EXPECT_LT (allocated.VgetLargestBytes(), (size_t) 1024 * 1024);
    }

    // The two bounds apart, narrowed: 256 x 256 grey keeps 131,072 bytes.
    VUtility::VPictureDecodeLimits limits;
    limits.maxDecoderMemory = 1024 * 1024;
    limits.maxArithmeticDecoderMemory = 64 * 1024;
    const auto grey = [] (bool progressive, bool arithmetic)
    {
        VTestJPEG::Options small;
        small.width = small.height = 256;
        small.components = 1;
        small.progressive = progressive;
        small.arithmetic = arithmetic;
        return VTestJPEG::encode (small);
    };
    struct Case { const char* what; Bytes bytes; bool decodes; int64_t memory; };
    const Case cases[] = {
        { "Huffman-coded, progressive", grey (true, false), true, 131072 },
        { "arithmetic-coded, progressive", grey (true, true), false, 131072 },
        // A single scan is decoded a row of blocks at a time.
        { "arithmetic-coded, sequential", grey (false, true), true, 0 },
    };
    for (const auto& c : cases)
    {
        const auto image = VUtility::VdecodeCheckedPicture (c.bytes.data(), c.bytes.size(), limits, &report);
        EXPECT_EQ (image.isValid(), c.decodes) << c.what;
        EXPECT_EQ (report.refusal, c.decodes ? VUtility::VPictureRefusal::none : VUtility::VPictureRefusal::decoderMemory) << c.what;
        EXPECT_EQ (report.decoderMemory, c.memory) << c.what;
    }
}
