#include "core/VPictureDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
uint32_t readPictureBigEndian32 (const uint8_t* p)
{
    return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | (uint32_t) p[3];
}
const uint8_t pngPictureSignature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

bool withinPictureLimits (int64_t width, int64_t height, const VUtility::VPictureDecodeLimits& limits)
{
    return width > 0 && height > 0 && width * height <= limits.maxPixels;
}

/** The decoders write straight into the picture's rows, so its pixels must lie as
    the libraries are told: three or four bytes each, in the toolkit's order. */
juce::Image newPicture (juce::Image::PixelFormat format, int width, int height)
{
    return juce::Image (format, width, height, false, juce::SoftwareImageType());
}

/** The libpng layout that matches the toolkit's ARGB pixel in memory. */
constexpr png_uint_32 pngFormatOfTheToolkit()
{
    using P = juce::PixelARGB;
    if (P::indexB == 0 && P::indexG == 1 && P::indexR == 2 && P::indexA == 3)
        return PNG_FORMAT_BGRA;
    if (P::indexR == 0 && P::indexG == 1 && P::indexB == 2 && P::indexA == 3)
        return PNG_FORMAT_RGBA;
    if (P::indexA == 0 && P::indexR == 1 && P::indexG == 2 && P::indexB == 3)
        return PNG_FORMAT_ARGB;
    return PNG_FORMAT_ABGR;
}

/** PNG pictures go through libpng's own checked reader: the toolkit's loader does
    not leave libpng's error path, so a damaged picture would run on into the
    damage. The caller has measured the picture. The rows are read straight into the
    picture and premultiplied there, as the toolkit keeps them. */
juce::Image decodePNGPicture (const void* data, size_t size, const VUtility::VPictureDecodeLimits& limits,
                              VUtility::VPictureDecodeReport& report)
{
    png_image picture;
    std::memset (&picture, 0, sizeof (picture));
    picture.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&picture, data, size) == 0)
        return {};
    const int width = (int) std::min<png_uint_32> (picture.width, 0x7fffffff);
    const int height = (int) std::min<png_uint_32> (picture.height, 0x7fffffff);
    report.libraryWidth = width;
    report.libraryHeight = height;
    if (! withinPictureLimits (width, height, limits))
    {
        png_image_free (&picture);
        return {};
    }
    picture.format = pngFormatOfTheToolkit();
    report.decompressStarted = true;

    auto image = newPicture (juce::Image::ARGB, width, height);
    juce::Image::BitmapData target (image, juce::Image::BitmapData::writeOnly);
    if (target.pixelStride != 4 || target.lineStride % 4 != 0
        || png_image_finish_read (&picture, nullptr, target.getLinePointer (0), target.lineStride, nullptr) == 0)
    {
        png_image_free (&picture);
        return {};
    }
    for (int y = 0; y < height; ++y)
    {
        auto* pixel = reinterpret_cast<juce::PixelARGB*> (target.getLinePointer (y));
        for (int x = 0; x < width; ++x, ++pixel)
            pixel->premultiply();
    }
    return image;
}

//==============================================================================
/** libjpeg's default error handler ends the process, and the toolkit's own handler
    lets the library run on past an error into a division by zero. Errors here jump
    back out of the library and the picture is refused. The progress monitor counts
    the scans and stops the library past the limit. */
struct CheckedJPEGReader
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    jpeg_progress_mgr progress;
    std::jmp_buf escape;
    int maxScans = 0;
    int scans = 0;
};

extern "C" void checkedJPEGError (j_common_ptr common)
{
    auto* reader = static_cast<CheckedJPEGReader*> (common->client_data);
    std::longjmp (reader->escape, 1);
}

extern "C" void checkedJPEGMessage (j_common_ptr) {}

extern "C" void checkedJPEGProgress (j_common_ptr common)
{
    auto* reader = static_cast<CheckedJPEGReader*> (common->client_data);
    const int scan = reinterpret_cast<j_decompress_ptr> (common)->input_scan_number;
    reader->scans = std::max (reader->scans, scan);
    if (scan > reader->maxScans)
        std::longjmp (reader->escape, 1);
}

/** The steps below each hold their own jump point and call only the library between
    it and a jump back, so a jump never passes over an object with a destructor. */
bool readJPEGHeader (CheckedJPEGReader& reader, const void* data, size_t size, long maxMemory)
{
    if (setjmp (reader.escape) != 0)
        return false;
    // The error handler finds the reader through `client_data`, which the creation
    // keeps.
    reader.info.client_data = &reader;
    jpeg_create_decompress (&reader.info);
    reader.info.mem->max_memory_to_use = maxMemory;
    reader.info.progress = &reader.progress;
    jpeg_mem_src (&reader.info, static_cast<const unsigned char*> (data), (unsigned long) size);
    return jpeg_read_header (&reader.info, TRUE) == JPEG_HEADER_OK;
}

bool startJPEGDecompress (CheckedJPEGReader& reader)
{
    if (setjmp (reader.escape) != 0)
        return false;
    // Three bytes a pixel in the order of the toolkit's RGB pixel.
    reader.info.out_color_space = juce::PixelRGB::indexB == 0 ? JCS_EXT_BGR : JCS_EXT_RGB;
    return jpeg_start_decompress (&reader.info) == TRUE && reader.info.output_components == 3;
}

bool readJPEGRows (CheckedJPEGReader& reader, juce::Image::BitmapData& target)
{
    if (setjmp (reader.escape) != 0)
        return false;
    while (reader.info.output_scanline < reader.info.output_height)
    {
        JSAMPROW rows[] = { target.getLinePointer ((int) reader.info.output_scanline) };
        if (jpeg_read_scanlines (&reader.info, rows, 1) != 1)
            return false;
    }
    jpeg_finish_decompress (&reader.info);
    return true;
}

/** `expectedWidth` and `expectedHeight`, when not 0, are the size the header walk
    found: the library must read the same before it decompresses. */
juce::Image decodeJPEGPicture (const void* data, size_t size, const VUtility::VPictureDecodeLimits& limits,
                               int expectedWidth, int expectedHeight, VUtility::VPictureDecodeReport& report)
{
    if (data == nullptr || size == 0 || size > (size_t) std::numeric_limits<long>::max())
        return {};
    CheckedJPEGReader reader;
    std::memset (&reader.info, 0, sizeof (reader.info));
    std::memset (&reader.progress, 0, sizeof (reader.progress));
    reader.info.err = jpeg_std_error (&reader.errors);
    reader.errors.error_exit = checkedJPEGError;
    reader.errors.output_message = checkedJPEGMessage;
    reader.progress.progress_monitor = checkedJPEGProgress;
    reader.maxScans = std::max (1, limits.maxScans);

    juce::Image image;
    bool ok = readJPEGHeader (reader, data, size, std::max (1L, limits.maxDecoderMemory));
    if (ok)
    {
        // The size the library will decompress, checked before anything is
        // allocated for it: a progressive frame allocates the coefficients of the
        // whole picture in jpeg_start_decompress.
        report.libraryWidth = (int) std::min<JDIMENSION> (reader.info.image_width, 0x7fffffff);
        report.libraryHeight = (int) std::min<JDIMENSION> (reader.info.image_height, 0x7fffffff);
        ok = withinPictureLimits (report.libraryWidth, report.libraryHeight, limits)
             && (expectedWidth == 0 || (report.libraryWidth == expectedWidth && report.libraryHeight == expectedHeight));
    }
    if (ok)
    {
        report.decompressStarted = true;
        ok = startJPEGDecompress (reader) && (int) reader.info.output_width == report.libraryWidth
             && (int) reader.info.output_height == report.libraryHeight;
    }
    if (ok)
    {
        image = newPicture (juce::Image::RGB, report.libraryWidth, report.libraryHeight);
        juce::Image::BitmapData target (image, juce::Image::BitmapData::writeOnly);
        ok = target.pixelStride == 3 && readJPEGRows (reader, target);
    }
    report.scans = reader.scans;
    jpeg_destroy_decompress (&reader.info);
    return ok ? image : juce::Image();
}

bool isJPEGStart (const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    return size >= 2 && bytes[0] == 0xff && bytes[1] == 0xd8;
}

/** The size in the first frame header of a JPEG, walking the segments as the format
    lays them out (see VpeekPictureSize). */
bool peekJPEGSize (const uint8_t* p, size_t size, int& width, int& height)
{
    size_t pos = 2;
    while (pos + 2 <= size)
    {
        if (p[pos] != 0xff)
            return false;
        const uint8_t marker = p[pos + 1];
        if (marker == 0xff)
        {
            ++pos; // a fill byte before a marker
            continue;
        }
        const bool standalone = (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01;
        if (standalone)
        {
            pos += 2;
            continue;
        }
        // A stuffed zero is no marker; a second start, an end or a scan before
        // any frame leaves the picture without a size.
        if (marker == 0x00 || marker == 0xd8 || marker == 0xd9 || marker == 0xda)
            return false;
        if (pos + 4 > size)
            return false;
        const size_t length = ((size_t) p[pos + 2] << 8) | p[pos + 3];
        if (length < 2)
            return false;
        const bool startOfFrame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (startOfFrame)
        {
            if (length < 8 || pos + 9 > size)
                return false;
            height = (p[pos + 5] << 8) | p[pos + 6];
            width = (p[pos + 7] << 8) | p[pos + 8];
            return true;
        }
        pos += 2 + length;
    }
    return false;
}

} // namespace

namespace VUtility
{
bool VpeekPictureSize (const void* data, size_t size, int& width, int& height)
{
    const auto* p = static_cast<const uint8_t*> (data);
    if (p == nullptr)
        return false;
    if (size >= 24 && std::memcmp (p, pngPictureSignature, sizeof (pngPictureSignature)) == 0)
    {
        const auto w = readPictureBigEndian32 (p + 16);
        const auto h = readPictureBigEndian32 (p + 20);
        width = (int) std::min<uint32_t> (w, 0x7fffffff);
        height = (int) std::min<uint32_t> (h, 0x7fffffff);
        return true;
    }
    if (size >= 10 && std::memcmp (p, "GIF8", 4) == 0)
    {
        width = p[6] | (p[7] << 8);
        height = p[8] | (p[9] << 8);
        return true;
    }
    if (size >= 4 && isJPEGStart (p, size))
        return peekJPEGSize (p, size, width, height);
    return false;
}

juce::Image VdecodeCheckedPicture (const void* data, size_t size, bool throughCache)
{
    juce::ignoreUnused (throughCache);
    return VdecodeCheckedPicture (data, size, VPictureDecodeLimits());
}

juce::Image VdecodeCheckedPicture (const void* data, size_t size, const VPictureDecodeLimits& limits,
                                   VPictureDecodeReport* report)
{
    VPictureDecodeReport ignored;
    auto& done = report != nullptr ? *report : ignored;
    done = {};
    int width = 0, height = 0;
    if (data == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max()
        || ! VpeekPictureSize (data, size, width, height) || ! withinPictureLimits (width, height, limits))
        return {};
    if (size >= sizeof (pngPictureSignature) && std::memcmp (data, pngPictureSignature, sizeof (pngPictureSignature)) == 0)
        return decodePNGPicture (data, size, limits, done);
    if (isJPEGStart (data, size))
        return decodeJPEGPicture (data, size, limits, width, height, done);
    // What is left is a GIF. The toolkit's GIF reader trusts the file: it sizes the
    // picture from the image descriptor rather than the screen measured above, shifts
    // by the code size unchecked and lets a crafted code chain run past its decoding
    // stack. GIFs from outside are therefore not decoded.
    return {};
}

juce::Image VdecodeCheckedJPEG (const void* data, size_t size, const VPictureDecodeLimits& limits,
                                VPictureDecodeReport* report)
{
    VPictureDecodeReport ignored;
    auto& done = report != nullptr ? *report : ignored;
    done = {};
    if (data == nullptr || ! isJPEGStart (data, size))
        return {};
    return decodeJPEGPicture (data, size, limits, 0, 0, done);
}
}
