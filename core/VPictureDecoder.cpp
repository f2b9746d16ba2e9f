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

/** PNG pictures go through libpng's own checked reader: the toolkit's loader does
    not leave libpng's error path, so a damaged picture would run on into the
    damage. The caller has measured the picture. */
juce::Image decodePNGPicture (const void* data, size_t size)
{
    png_image picture;
    std::memset (&picture, 0, sizeof (picture));
    picture.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&picture, data, size) == 0)
        return {};
    const int width = (int) picture.width, height = (int) picture.height;
    if (width <= 0 || height <= 0 || (int64_t) width * height > VUtility::maxDecodedPicturePixels)
    {
        png_image_free (&picture);
        return {};
    }
    picture.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels ((size_t) width * (size_t) height * 4);
    if (png_image_finish_read (&picture, nullptr, pixels.data(), 0, nullptr) == 0)
    {
        png_image_free (&picture);
        return {};
    }

    juce::Image image (juce::Image::ARGB, width, height, false);
    juce::Image::BitmapData target (image, juce::Image::BitmapData::writeOnly);
    const uint8_t* from = pixels.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, from += 4)
            target.setPixelColour (x, y, juce::Colour (from[0], from[1], from[2], from[3]));
    return image;
}

/** libjpeg's default error handler ends the process, and the toolkit's own handler
    lets the library run on past an error into a division by zero. Errors here jump
    back out of the library and the picture is refused. */
struct CheckedJPEGErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf escape;
};

extern "C" void checkedJPEGError (j_common_ptr info)
{
    auto* errors = reinterpret_cast<CheckedJPEGErrors*> (info->err);
    std::longjmp (errors->escape, 1);
}

extern "C" void checkedJPEGMessage (j_common_ptr) {}

juce::Image decodeJPEGPicture (const void* data, size_t size)
{
    jpeg_decompress_struct info;
    CheckedJPEGErrors errors;
    info.err = jpeg_std_error (&errors.manager);
    errors.manager.error_exit = checkedJPEGError;
    errors.manager.output_message = checkedJPEGMessage;
    // Only C calls run between the jump point and a jump back; the picture is built
    // once the library is done.
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    if (setjmp (errors.escape) != 0)
    {
        jpeg_destroy_decompress (&info);
        return {};
    }
    jpeg_create_decompress (&info);
    jpeg_mem_src (&info, static_cast<const unsigned char*> (data), (unsigned long) size);
    if (jpeg_read_header (&info, TRUE) != JPEG_HEADER_OK)
    {
        jpeg_destroy_decompress (&info);
        return {};
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress (&info);
    width = (int) info.output_width;
    height = (int) info.output_height;
    if (width <= 0 || height <= 0 || (int64_t) width * height > VUtility::maxDecodedPicturePixels
        || info.output_components != 3)
    {
        jpeg_destroy_decompress (&info);
        return {};
    }
    pixels.resize ((size_t) width * (size_t) height * 3);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW rows[] = { pixels.data() + (size_t) info.output_scanline * (size_t) width * 3 };
        if (jpeg_read_scanlines (&info, rows, 1) != 1)
            break;
    }
    jpeg_finish_decompress (&info);
    jpeg_destroy_decompress (&info);

    juce::Image image (juce::Image::RGB, width, height, false);
    juce::Image::BitmapData target (image, juce::Image::BitmapData::writeOnly);
    const uint8_t* from = pixels.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, from += 3)
            target.setPixelColour (x, y, juce::Colour (from[0], from[1], from[2]));
    return image;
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
    if (size >= 4 && p[0] == 0xff && p[1] == 0xd8)
    {
        // Walk the segments to the first start-of-frame marker.
        size_t pos = 2;
        while (pos + 4 <= size)
        {
            if (p[pos] != 0xff)
                return false;
            const uint8_t marker = p[pos + 1];
            if (marker == 0xff)
            {
                ++pos;
                continue;
            }
            const size_t length = ((size_t) p[pos + 2] << 8) | p[pos + 3];
            const bool startOfFrame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
            if (startOfFrame)
            {
                if (pos + 9 > size)
                    return false;
                height = (p[pos + 5] << 8) | p[pos + 6];
                width = (p[pos + 7] << 8) | p[pos + 8];
                return true;
            }
            if (length < 2)
                return false;
            pos += 2 + length;
        }
        return false;
    }
    return false;
}

juce::Image VdecodeCheckedPicture (const void* data, size_t size, bool throughCache)
{
    int width = 0, height = 0;
    if (data == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max()
        || ! VpeekPictureSize (data, size, width, height) || width <= 0 || height <= 0
        || (int64_t) width * height > maxDecodedPicturePixels)
        return {};
    if (size >= sizeof (pngPictureSignature) && std::memcmp (data, pngPictureSignature, sizeof (pngPictureSignature)) == 0)
        return decodePNGPicture (data, size);
    const auto* bytes = static_cast<const uint8_t*> (data);
    if (size >= 2 && bytes[0] == 0xff && bytes[1] == 0xd8)
        return decodeJPEGPicture (data, size);
    // What is left is a GIF. The toolkit's GIF reader trusts the file: it sizes the
    // picture from the image descriptor rather than the screen measured above, shifts
    // by the code size unchecked and lets a crafted code chain run past its decoding
    // stack. GIFs from outside are therefore not decoded.
    juce::ignoreUnused (throughCache);
    return {};
}
}
