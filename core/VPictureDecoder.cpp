#include "core/VPictureDecoder.h"

#include "core/VLog.h"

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

/** Logs a picture refused because its compressed data cannot hold the rows it
    claims, naming that limit; `needed` is the least the rows take, `held` what the
    picture has. */
void logCompressedDataTooShort (const char* format, int width, int height, uint64_t needed, uint64_t held)
{
    VUtility::VlogMessageString (2, juce::String ("VUtility::VdecodeCheckedPicture: Picture refused, its compressed data is too short "
                                                  "for the size it claims: a ")
                                        + format + " of " + juce::String (width) + " x " + juce::String (height)
                                        + " pixels needs at least " + juce::String ((juce::int64) needed)
                                        + " bytes of it, it holds " + juce::String ((juce::int64) held));
}

//==============================================================================
/** The most bytes of filtered rows one byte of a PNG's compressed data can give:
    deflate's longest match (258 bytes) in a code of one bit with a distance of one
    bit, four matches a byte. No zlib stream does better, whatever its blocks. */
constexpr uint64_t deflateBestRatio = 4 * 258;

/** The bytes a PNG's rows take once filtered, before compression: for each row a
    filter byte and its packed samples, of each of the seven passes when the picture
    is interlaced. 0 for a colour type the format does not have. */
uint64_t pngFilteredRowBytes (uint64_t width, uint64_t height, int bitDepth, int colourType, bool interlaced)
{
    int channels = 0;
    switch (colourType)
    {
        case 0: channels = 1; break; // grey
        case 2: channels = 3; break; // RGB
        case 3: channels = 1; break; // palette
        case 4: channels = 2; break; // grey and alpha
        case 6: channels = 4; break; // RGBA
        default: return 0;
    }
    const uint64_t bitsPerPixel = (uint64_t) bitDepth * (uint64_t) channels;
    auto rows = [bitsPerPixel] (uint64_t columns, uint64_t count) -> uint64_t
    {
        return columns == 0 ? 0 : count * (1 + (columns * bitsPerPixel + 7) / 8);
    };
    if (! interlaced)
        return rows (width, height);

    struct Pass { uint64_t x, y, xStep, yStep; };
    static constexpr Pass passes[] = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 },
                                       { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };
    uint64_t total = 0;
    for (const auto& pass : passes)
    {
        const uint64_t columns = width > pass.x ? (width - pass.x + pass.xStep - 1) / pass.xStep : 0;
        const uint64_t count = height > pass.y ? (height - pass.y + pass.yStep - 1) / pass.yStep : 0;
        total += rows (columns, count);
    }
    return total;
}

/** The bytes of compressed data a PNG holds: the data of its IDAT chunks up to IEND,
    as far as the bytes go. */
uint64_t pngCompressedBytes (const uint8_t* p, size_t size)
{
    uint64_t held = 0;
    size_t pos = 8;
    while (pos + 8 <= size)
    {
        const uint64_t length = readPictureBigEndian32 (p + pos);
        const bool data = std::memcmp (p + pos + 4, "IDAT", 4) == 0;
        if (std::memcmp (p + pos + 4, "IEND", 4) == 0)
            break;
        const uint64_t present = std::min<uint64_t> (length, size - pos - 8);
        if (data)
            held += present;
        if (present < length)
            break;
        pos += 12 + (size_t) length;
    }
    return held;
}

/** False, with the refusal logged, for a PNG whose compressed data is too short to
    hold the rows its header claims even at deflate's best ratio. The header is the
    one libpng has accepted (its first chunk), so its fields are as libpng read them. */
bool pngDataCanHoldItsRows (const uint8_t* p, size_t size, int width, int height)
{
    if (size < 29)
        return false;
    const uint64_t filtered = pngFilteredRowBytes (readPictureBigEndian32 (p + 16), readPictureBigEndian32 (p + 20),
                                                   p[24], p[25], p[28] != 0);
    const uint64_t needed = (filtered + deflateBestRatio - 1) / deflateBestRatio;
    const uint64_t held = pngCompressedBytes (p, size);
    if (held >= needed)
        return true;
    logCompressedDataTooShort ("PNG", width, height, needed, held);
    return false;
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
    // The picture's memory is taken only for rows its data can hold: a header of a
    // few bytes must not have the whole picture allocated before the first row is
    // found missing.
    if (! pngDataCanHoldItsRows (static_cast<const uint8_t*> (data), size, width, height))
    {
        report.compressedDataTooShort = true;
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

/** The least number of bits a block of a Huffman-coded sequential scan takes: a DC
    difference code and an end-of-block code, each at least one bit long. */
constexpr uint64_t leastBitsOfABlock = 2;

/** The bytes of entropy-coded data from `pos` on: every byte up to the end of the
    image, restart markers and stuffed bytes included, the segments between scans
    (tables, the next scan's header) stepped over. Counting stops at `enough`. */
uint64_t jpegEntropyCodedBytes (const uint8_t* p, size_t size, size_t pos, uint64_t enough)
{
    uint64_t held = 0;
    while (pos < size && held < enough)
    {
        if (p[pos] != 0xff || pos + 1 == size)
        {
            ++held;
            ++pos;
            continue;
        }
        const uint8_t marker = p[pos + 1];
        if (marker == 0x00 || (marker >= 0xd0 && marker <= 0xd7))
        {
            held += 2;
            pos += 2;
        }
        else if (marker == 0xff)
        {
            ++pos; // a fill byte before a marker
        }
        else if (marker == 0xd9 || marker == 0xd8 || pos + 4 > size)
        {
            break;
        }
        else
        {
            pos += 2 + (((size_t) p[pos + 2] << 8) | p[pos + 3]);
        }
    }
    return held;
}

/** False, with the refusal logged, for a Huffman-coded sequential JPEG whose
    entropy-coded data, over all its scans, is too short for the blocks of every
    component its frame declares, at least two bits each, or ends before any. A scan
    may hold one component alone, so the first scan's blocks bound too little: a small
    component first and the large one in a later scan of a few bytes would pass. The
    library, which has read the header up to the first scan, would otherwise fill the
    missing rows with grey into a picture allocated whole. Progressive and
    arithmetic-coded pictures keep the coefficients of the whole picture in the
    library's memory, which its limit bounds, before a picture is allocated; an
    end-of-band run or an arithmetic code can hold thousands of blocks in a byte, so
    no bound of this kind applies to them. */
bool jpegDataCanHoldItsBlocks (const jpeg_decompress_struct& info, const uint8_t* p, size_t size)
{
    if (info.progressive_mode || info.arith_code)
        return true;
    // An interleaved scan codes a component's blocks padded to whole MCUs, never
    // fewer than these.
    uint64_t blocks = 0;
    if (info.comp_info != nullptr)
        for (int i = 0; i < info.num_components; ++i)
            blocks += (uint64_t) info.comp_info[i].width_in_blocks * info.comp_info[i].height_in_blocks;
    const uint64_t needed = std::max<uint64_t> (1, (blocks * leastBitsOfABlock + 7) / 8);
    // The library's source stands at the scan's first data byte; past the end of
    // the bytes it reads a made-up end of image of its own.
    const auto* next = info.src != nullptr ? info.src->next_input_byte : nullptr;
    const bool within = next != nullptr && next >= p && next <= p + size;
    const uint64_t held = within ? jpegEntropyCodedBytes (p, size, (size_t) (next - p), needed) : 0;
    if (held >= needed)
        return true;
    logCompressedDataTooShort ("JPEG", (int) info.image_width, (int) info.image_height, needed, held);
    return false;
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
    if (ok && ! jpegDataCanHoldItsBlocks (reader.info, static_cast<const uint8_t*> (data), size))
    {
        report.compressedDataTooShort = true;
        ok = false;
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
