#include "core/VPictureDecoder.h"

#include "core/VLog.h"

#include <gif_lib.h>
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

/** Logs a picture refused because its compressed data cannot fill the size it
    claims; `claim` says what falls short. */
void logCompressedDataTooShort (const juce::String& claim)
{
    VUtility::VlogMessageString (2, "VUtility::VdecodeCheckedPicture: Picture refused, its compressed data is too short "
                                    "for the size it claims: " + claim);
}

/** The same for rows whose compressed data is shorter than they take at the least:
    `needed` is that least, `held` what the picture has. */
void logCompressedDataTooShort (const char* format, int width, int height, uint64_t needed, uint64_t held)
{
    logCompressedDataTooShort (juce::String ("a ") + format + " of " + juce::String (width) + " x " + juce::String (height)
                               + " pixels needs at least " + juce::String ((juce::int64) needed) + " bytes of it, it holds "
                               + juce::String ((juce::int64) held));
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
    using VUtility::VPictureRefusal;
    png_image picture;
    std::memset (&picture, 0, sizeof (picture));
    picture.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&picture, data, size) == 0)
    {
        report.refusal = VPictureRefusal::damaged;
        return {};
    }
    const auto refuse = [&report, &picture] (VPictureRefusal why)
    {
        report.refusal = why;
        png_image_free (&picture);
        return juce::Image();
    };
    const int width = (int) std::min<png_uint_32> (picture.width, 0x7fffffff);
    const int height = (int) std::min<png_uint_32> (picture.height, 0x7fffffff);
    report.libraryWidth = width;
    report.libraryHeight = height;
    if (! withinPictureLimits (width, height, limits))
        return refuse (VPictureRefusal::tooManyPixels);
    // The picture's memory is taken only for rows its data can hold: a header of a
    // few bytes must not have the whole picture allocated before the first row is
    // found missing.
    if (! pngDataCanHoldItsRows (static_cast<const uint8_t*> (data), size, width, height))
    {
        report.compressedDataTooShort = true;
        return refuse (VPictureRefusal::compressedDataTooShort);
    }
    picture.format = pngFormatOfTheToolkit();
    report.decompressStarted = true;

    auto image = newPicture (juce::Image::ARGB, width, height);
    juce::Image::BitmapData target (image, juce::Image::BitmapData::writeOnly);
    if (target.pixelStride != 4 || target.lineStride % 4 != 0
        || png_image_finish_read (&picture, nullptr, target.getLinePointer (0), target.lineStride, nullptr) == 0)
        return refuse (VPictureRefusal::damaged);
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
    bool tooManyScans = false;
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
    {
        reader->tooManyScans = true;
        std::longjmp (reader->escape, 1);
    }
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

/** The output size at `eighths` of the picture's size, as the library will give it. */
bool calculateJPEGOutputSize (CheckedJPEGReader& reader, int eighths)
{
    if (setjmp (reader.escape) != 0)
        return false;
    reader.info.scale_num = (unsigned int) eighths;
    reader.info.scale_denom = 8;
    jpeg_calc_output_dimensions (&reader.info);
    return true;
}

bool startJPEGDecompress (CheckedJPEGReader& reader)
{
    if (setjmp (reader.escape) != 0)
        return false;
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
constexpr uint64_t leastBitsOfASequentialBlock = 2;
/** The same of a progressive picture: every block's DC difference is coded in a scan
    of its own, a code of at least one bit; the AC scans may code a run of thousands
    of empty blocks in a few bits. */
constexpr uint64_t leastBitsOfAProgressiveBlock = 1;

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

/** False, with the refusal logged, for a Huffman-coded JPEG whose entropy-coded
    data, over all its scans, is too short for the blocks of every component its
    frame declares, at the least bits a block takes (two in a sequential picture,
    one in a progressive one), or ends before any. A scan may hold one component
    alone, so the first scan's blocks bound too little: a small component first and
    the large one in a later scan of a few bytes would pass. The library, which has
    read the header up to the first scan, would otherwise fill the missing rows with
    grey into a picture allocated whole, or allocate the coefficients of a whole
    picture that a few bytes claim. An arithmetic code can hold thousands of blocks
    in a byte, so no bound of this kind applies to it: its memory bound is the
    lower one. */
bool jpegDataCanHoldItsBlocks (const jpeg_decompress_struct& info, const uint8_t* p, size_t size)
{
    if (info.arith_code)
        return true;
    // An interleaved scan codes a component's blocks padded to whole MCUs, never
    // fewer than these.
    uint64_t blocks = 0;
    if (info.comp_info != nullptr)
        for (int i = 0; i < info.num_components; ++i)
            blocks += (uint64_t) info.comp_info[i].width_in_blocks * info.comp_info[i].height_in_blocks;
    const uint64_t bitsABlock = info.progressive_mode ? leastBitsOfAProgressiveBlock : leastBitsOfASequentialBlock;
    const uint64_t needed = std::max<uint64_t> (1, (blocks * bitsABlock + 7) / 8);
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

/** The bytes the library takes for the coefficients of the whole picture, which a
    progressive picture, or one whose first scan leaves out a component, keeps until
    its last scan: each component's blocks, padded to whole sampling units as the
    library pads them, at 64 coefficients of two bytes. 0 for a picture decoded a
    row of blocks at a time. */
int64_t jpegCoefficientBytes (const jpeg_decompress_struct& info)
{
    if (! info.progressive_mode && info.comps_in_scan >= info.num_components)
        return 0;
    int64_t bytes = 0;
    if (info.comp_info != nullptr)
        for (int i = 0; i < info.num_components; ++i)
        {
            const auto& component = info.comp_info[i];
            const auto roundUp = [] (int64_t value, int64_t step) { return step > 0 ? (value + step - 1) / step * step : value; };
            bytes += roundUp (component.width_in_blocks, component.h_samp_factor)
                   * roundUp (component.height_in_blocks, component.v_samp_factor) * (int64_t) sizeof (JBLOCK);
        }
    return bytes;
}

/** The largest output scale, in eighths of the picture's size, at which the picture
    fits the pixel bound; 0 when none does. A Huffman-coded picture over the bound
    gets a reduced scale: its data bound above keeps a few bytes from claiming one.
    An arithmetic-coded one does not, and stays within the bound at its full size. */
int chooseJPEGScale (CheckedJPEGReader& reader, const VUtility::VPictureDecodeLimits& limits)
{
    for (int eighths = 8; eighths >= 1; --eighths)
    {
        if (! calculateJPEGOutputSize (reader, eighths))
            return 0;
        if (withinPictureLimits (reader.info.output_width, reader.info.output_height, limits))
            return eighths;
        if (reader.info.arith_code)
            return 0;
    }
    return 0;
}

/** `expectedWidth` and `expectedHeight`, when not 0, are the size the header walk
    found: the library must read the same before it decompresses. */
juce::Image decodeJPEGPicture (const void* data, size_t size, const VUtility::VPictureDecodeLimits& limits,
                               int expectedWidth, int expectedHeight, VUtility::VPictureDecodeReport& report)
{
    using VUtility::VPictureRefusal;
    if (data == nullptr || size == 0 || size > (size_t) std::numeric_limits<long>::max())
    {
        report.refusal = VPictureRefusal::notAPicture;
        return {};
    }
    CheckedJPEGReader reader;
    std::memset (&reader.info, 0, sizeof (reader.info));
    std::memset (&reader.progress, 0, sizeof (reader.progress));
    reader.info.err = jpeg_std_error (&reader.errors);
    reader.errors.error_exit = checkedJPEGError;
    reader.errors.output_message = checkedJPEGMessage;
    reader.progress.progress_monitor = checkedJPEGProgress;
    reader.maxScans = std::max (1, limits.maxScans);

    auto refusal = VPictureRefusal::none;
    const auto refuse = [&refusal] (VPictureRefusal why) { refusal = why; return false; };
    juce::Image image;
    bool ok = readJPEGHeader (reader, data, size, std::max (1L, std::max (limits.maxDecoderMemory, limits.maxArithmeticDecoderMemory)))
              || refuse (VPictureRefusal::damaged);
    if (ok)
    {
        // The size the library will decompress, checked before anything is
        // allocated for it: a progressive frame allocates the coefficients of the
        // whole picture in jpeg_start_decompress.
        report.libraryWidth = (int) std::min<JDIMENSION> (reader.info.image_width, 0x7fffffff);
        report.libraryHeight = (int) std::min<JDIMENSION> (reader.info.image_height, 0x7fffffff);
        // Three bytes a pixel in the order of the toolkit's RGB pixel.
        reader.info.out_color_space = juce::PixelRGB::indexB == 0 ? JCS_EXT_BGR : JCS_EXT_RGB;
        if (report.libraryWidth <= 0 || report.libraryHeight <= 0)
            ok = refuse (VPictureRefusal::noPixels);
        else if (expectedWidth != 0 && (report.libraryWidth != expectedWidth || report.libraryHeight != expectedHeight))
            ok = refuse (VPictureRefusal::damaged);
    }
    if (ok)
    {
        report.scaleEighths = chooseJPEGScale (reader, limits);
        if (report.scaleEighths == 0)
            ok = refuse (VPictureRefusal::tooManyPixels);
    }
    if (ok && ! jpegDataCanHoldItsBlocks (reader.info, static_cast<const uint8_t*> (data), size))
    {
        report.compressedDataTooShort = true;
        ok = refuse (VPictureRefusal::compressedDataTooShort);
    }
    if (ok)
    {
        // The coefficients are counted here, before the library allocates them:
        // the library's own bound, which stays as a second line, would let it take
        // its other buffers first and fail only then.
        const long bound = reader.info.arith_code ? limits.maxArithmeticDecoderMemory : limits.maxDecoderMemory;
        report.decoderMemory = jpegCoefficientBytes (reader.info);
        if (report.decoderMemory > (int64_t) std::max (1L, bound))
            ok = refuse (VPictureRefusal::decoderMemory);
        else
            reader.info.mem->max_memory_to_use = std::max (1L, bound);
    }
    if (ok)
    {
        report.decompressStarted = true;
        const int outputWidth = (int) reader.info.output_width, outputHeight = (int) reader.info.output_height;
        ok = (startJPEGDecompress (reader) && (int) reader.info.output_width == outputWidth
              && (int) reader.info.output_height == outputHeight)
             || refuse (reader.tooManyScans ? VPictureRefusal::tooManyScans : VPictureRefusal::damaged);
    }
    if (ok)
    {
        image = newPicture (juce::Image::RGB, (int) reader.info.output_width, (int) reader.info.output_height);
        juce::Image::BitmapData target (image, juce::Image::BitmapData::writeOnly);
        ok = (target.pixelStride == 3 && readJPEGRows (reader, target))
             || refuse (reader.tooManyScans ? VPictureRefusal::tooManyScans : VPictureRefusal::damaged);
    }
    report.scans = reader.scans;
    report.refusal = refusal;
    jpeg_destroy_decompress (&reader.info);
    return ok ? image : juce::Image();
}

//==============================================================================
/** The most pixels one byte of a GIF frame's codes can give: a code of twelve bits,
    the widest, stands for a string of at most 4,096 pixels (the size of the code
    table), and a narrower code for a shorter one, as its table is smaller. So a
    byte gives at most 4,096 x 8 / 12 pixels, about 2,731. */
uint64_t gifLeastCodeBytes (uint64_t pixels)
{
    return (pixels * 12 + 4096 * 8 - 1) / (4096 * 8);
}

/** The bytes of a GIF read from memory by giflib's reader; it asks for what it
    needs, so where it stands is where the next of its reads begins. */
struct GIFMemory
{
    const uint8_t* bytes = nullptr;
    size_t size = 0, position = 0;
};

extern "C" int readGIFMemory (GifFileType* gif, GifByteType* into, int wanted)
{
    auto* memory = static_cast<GIFMemory*> (gif->UserData);
    const size_t count = std::min<size_t> (wanted > 0 ? (size_t) wanted : 0, memory->size - memory->position);
    std::memcpy (into, memory->bytes + memory->position, count);
    memory->position += count;
    return (int) count;
}

/** The bytes of codes in the data sub-blocks from `position` on, up to the block of
    length 0 that ends them or the end of the bytes. */
uint64_t gifCodeBytes (const uint8_t* p, size_t size, size_t position)
{
    uint64_t held = 0;
    while (position < size && p[position] != 0)
    {
        const size_t length = p[position];
        held += std::min<size_t> (length, size - position - 1);
        position += 1 + length;
    }
    return held;
}

/** The pixels of a frame that lie on the screen: the rest are cut off. */
int64_t gifFramePixelsOnScreen (const GifImageDesc& frame, int screenWidth, int screenHeight)
{
    const auto covered = [] (int64_t start, int64_t length, int64_t screen)
    {
        return std::max<int64_t> (0, std::min<int64_t> (start + length, screen) - std::max<int64_t> (start, 0));
    };
    return covered (frame.Left, frame.Width, screenWidth) * covered (frame.Top, frame.Height, screenHeight);
}

/** The rows of a frame in the order its codes give them: interlaced, every eighth
    row from 0, every eighth from 4, every fourth from 2, then every second from 1. */
std::vector<int> gifRowOrder (int height, bool interlaced)
{
    std::vector<int> order;
    order.reserve ((size_t) height);
    if (! interlaced)
    {
        for (int y = 0; y < height; ++y)
            order.push_back (y);
        return order;
    }
    static constexpr int starts[] = { 0, 4, 2, 1 }, steps[] = { 8, 8, 4, 2 };
    for (int pass = 0; pass < 4; ++pass)
        for (int y = starts[pass]; y < height; y += steps[pass])
            order.push_back (y);
    return order;
}

/** GIF pictures go through giflib's own reader, a line at a time into the picture,
    and only as far as the first image: an animation shows its first frame. The
    screen and the frame are bounded before anything is allocated for them, the
    frame's codes must be able to hold its pixels, and the frame must cover enough
    of a large screen, which the file's bytes must also be able to fill
    (`VPictureDecodeLimits::gifScreenFloorPixels`). The picture
    is the screen's size, transparent where the frame leaves it uncovered, where
    the frame's transparent colour stands and where a pixel names no colour of the
    table. */
juce::Image decodeGIFPicture (const void* data, size_t size, const VUtility::VPictureDecodeLimits& limits,
                              VUtility::VPictureDecodeReport& report)
{
    using VUtility::VPictureRefusal;
    GIFMemory memory { static_cast<const uint8_t*> (data), size, 0 };
    int error = 0;
    GifFileType* gif = DGifOpen (&memory, readGIFMemory, &error);
    if (gif == nullptr)
    {
        report.refusal = VPictureRefusal::damaged;
        return {};
    }
    const auto refuse = [&report, gif] (VPictureRefusal why)
    {
        report.refusal = why;
        int closeError = 0;
        DGifCloseFile (gif, &closeError);
        return juce::Image();
    };

    report.libraryWidth = gif->SWidth;
    report.libraryHeight = gif->SHeight;
    if (gif->SWidth <= 0 || gif->SHeight <= 0)
        return refuse (VPictureRefusal::noPixels);
    if (! withinPictureLimits (gif->SWidth, gif->SHeight, limits))
        return refuse (VPictureRefusal::tooManyPixels);

    // The graphic control extension before the first image names its transparent
    // colour; every other extension is stepped over.
    int transparent = -1;
    for (;;)
    {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType (gif, &record) == GIF_ERROR)
            return refuse (VPictureRefusal::damaged);
        if (record == IMAGE_DESC_RECORD_TYPE)
            break;
        if (record == TERMINATE_RECORD_TYPE)
            return refuse (VPictureRefusal::noPixels);
        if (record != EXTENSION_RECORD_TYPE)
            return refuse (VPictureRefusal::damaged);
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension (gif, &code, &block) == GIF_ERROR)
            return refuse (VPictureRefusal::damaged);
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
            transparent = (block[1] & 1) != 0 ? block[4] : -1;
        while (block != nullptr)
            if (DGifGetExtensionNext (gif, &block) == GIF_ERROR)
                return refuse (VPictureRefusal::damaged);
    }
    if (DGifGetImageDesc (gif) == GIF_ERROR)
        return refuse (VPictureRefusal::damaged);
    report.frames = 1;

    const auto& frame = gif->Image;
    report.frameWidth = frame.Width;
    report.frameHeight = frame.Height;
    if (frame.Width <= 0 || frame.Height <= 0)
        return refuse (VPictureRefusal::noPixels);
    if (! withinPictureLimits (frame.Width, frame.Height, limits))
        return refuse (VPictureRefusal::tooManyPixels);
    // The picture is the screen's size, but only the frame's part of it is filled
    // from the data: a screen far larger than that part would take memory no byte
    // of the picture stands for.
    const int64_t screenPixels = (int64_t) gif->SWidth * gif->SHeight;
    const int64_t perFramePixel = std::max<int64_t> (1, limits.gifScreenPixelsPerFramePixel);
    const int64_t covered = gifFramePixelsOnScreen (frame, gif->SWidth, gif->SHeight);
    if (screenPixels > limits.gifScreenFloorPixels && (screenPixels + perFramePixel - 1) / perFramePixel > covered)
    {
        report.compressedDataTooShort = true;
        logCompressedDataTooShort ("a GIF screen of " + juce::String (gif->SWidth) + " x " + juce::String (gif->SHeight)
                                   + " pixels needs a first frame on at least "
                                   + juce::String ((juce::int64) ((screenPixels + perFramePixel - 1) / perFramePixel))
                                   + " of them, its frame of " + juce::String (frame.Width) + " x "
                                   + juce::String (frame.Height) + " is on " + juce::String ((juce::int64) covered));
        return refuse (VPictureRefusal::compressedDataTooShort);
    }
    // Nor may the screen have more pixels than the file's bytes could give, were they
    // all codes at LZW's best.
    const int64_t perByte = std::max<int64_t> (1, limits.gifScreenPixelsPerByte);
    const int64_t byteCeiling = (int64_t) std::min<size_t> (size, (size_t) (INT64_MAX / perByte)) * perByte;
    if (screenPixels > limits.gifScreenFloorPixels && screenPixels > byteCeiling)
    {
        report.compressedDataTooShort = true;
        logCompressedDataTooShort ("a GIF screen of " + juce::String (gif->SWidth) + " x " + juce::String (gif->SHeight)
                                   + " pixels needs at least "
                                   + juce::String ((juce::int64) ((screenPixels + perByte - 1) / perByte))
                                   + " bytes, the file has " + juce::String ((juce::int64) size));
        return refuse (VPictureRefusal::compressedDataTooShort);
    }
    const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (colours == nullptr || colours->Colors == nullptr || colours->ColorCount <= 0)
        return refuse (VPictureRefusal::damaged);

    // The reader has taken the frame's code size; its codes follow in sub-blocks.
    const uint64_t needed = gifLeastCodeBytes ((uint64_t) frame.Width * (uint64_t) frame.Height);
    const uint64_t held = gifCodeBytes (memory.bytes, memory.size, memory.position);
    if (held < needed)
    {
        report.compressedDataTooShort = true;
        logCompressedDataTooShort ("GIF", frame.Width, frame.Height, needed, held);
        return refuse (VPictureRefusal::compressedDataTooShort);
    }

    report.decompressStarted = true;
    juce::Image image (juce::Image::ARGB, gif->SWidth, gif->SHeight, true, juce::SoftwareImageType());
    {
        juce::Image::BitmapData target (image, juce::Image::BitmapData::writeOnly);
        std::vector<GifPixelType> line ((size_t) frame.Width);
        for (const int row : gifRowOrder (frame.Height, frame.Interlace))
        {
            if (DGifGetLine (gif, line.data(), frame.Width) == GIF_ERROR)
                return refuse (VPictureRefusal::damaged);
            const int y = frame.Top + row;
            if (y < 0 || y >= gif->SHeight)
                continue;
            for (int column = 0; column < frame.Width; ++column)
            {
                const int x = frame.Left + column;
                const int index = line[(size_t) column];
                if (x < 0 || x >= gif->SWidth || index == transparent || index >= colours->ColorCount)
                    continue;
                const auto& colour = colours->Colors[index];
                reinterpret_cast<juce::PixelARGB*> (target.getPixelPointer (x, y))->setARGB (255, colour.Red, colour.Green, colour.Blue);
            }
        }
    }
    int closeError = 0;
    DGifCloseFile (gif, &closeError);
    return image;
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
        || ! VpeekPictureSize (data, size, width, height))
    {
        done.refusal = VPictureRefusal::notAPicture;
        return {};
    }
    if (width <= 0 || height <= 0)
    {
        done.refusal = VPictureRefusal::noPixels;
        return {};
    }
    // A JPEG beyond the bound is decoded at a reduced scale, down to an eighth of
    // its size.
    const bool jpeg = isJPEGStart (data, size);
    VPictureDecodeLimits measured = limits;
    if (jpeg)
        measured.maxPixels = limits.maxPixels > std::numeric_limits<int64_t>::max() / 64 ? limits.maxPixels : limits.maxPixels * 64;
    if (! withinPictureLimits (width, height, measured))
    {
        done.refusal = VPictureRefusal::tooManyPixels;
        return {};
    }
    if (size >= sizeof (pngPictureSignature) && std::memcmp (data, pngPictureSignature, sizeof (pngPictureSignature)) == 0)
        return decodePNGPicture (data, size, limits, done);
    if (jpeg)
        return decodeJPEGPicture (data, size, limits, width, height, done);
    return decodeGIFPicture (data, size, limits, done);
}

juce::Image VdecodeCheckedJPEG (const void* data, size_t size, const VPictureDecodeLimits& limits,
                                VPictureDecodeReport* report)
{
    VPictureDecodeReport ignored;
    auto& done = report != nullptr ? *report : ignored;
    done = {};
    if (data == nullptr || ! isJPEGStart (data, size))
    {
        done.refusal = VPictureRefusal::notAPicture;
        return {};
    }
    return decodeJPEGPicture (data, size, limits, 0, 0, done);
}

juce::String VgetPictureRefusalText (VPictureRefusal refusal)
{
    switch (refusal)
    {
        case VPictureRefusal::none: return {};
        case VPictureRefusal::notAPicture: return "The file is no PNG, GIF or JPEG picture.";
        case VPictureRefusal::noPixels: return "The picture has no pixels.";
        case VPictureRefusal::tooManyPixels:
            return "The picture has more pixels than " + juce::String ((juce::int64) maxDecodedPicturePixels) + ".";
        case VPictureRefusal::compressedDataTooShort: return "The picture's data is too short for the size it claims.";
        case VPictureRefusal::decoderMemory: return "The picture needs more memory to decode than is allowed.";
        case VPictureRefusal::tooManyScans: return "The picture has more scans than are allowed.";
        case VPictureRefusal::damaged: return "The picture's data is damaged or cut short.";
    }
    return {};
}
}
