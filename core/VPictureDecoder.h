#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>

/**
    Pictures from outside (project files, panel files, images a user names) are
    measured by their header before they are decoded: the decoders allocate the
    whole declared size before they read a pixel, so a crafted header of a few bytes
    could ask for gigabytes. Plain functions without state; safe from any thread
    but the image cache, which the message thread uses.
*/
namespace VUtility
{
    /** The largest picture decoded (8192 x 8192 pixels, as the header declares). */
    inline constexpr int64_t maxDecodedPicturePixels = (int64_t) 8192 * 8192;

    /** The pixel size a PNG, GIF or JPEG header declares, or false when the bytes
        are none of these or the header is cut short. */
    bool VpeekPictureSize (const void* data, size_t size, int& width, int& height);

    /** The decoded picture, or an invalid image for bytes that are no PNG or JPEG
        picture (GIFs are refused: the toolkit's GIF reader is not safe on crafted
        data), declare no pixels or more than `maxDecodedPicturePixels`, or do not
        decode. Both formats are read by their libraries with errors that end the
        read; `throughCache` is kept for callers of the toolkit's image cache and no
        longer changes the result. */
    juce::Image VdecodeCheckedPicture (const void* data, size_t size, bool throughCache);
}
