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

    /** The decoded picture, or an invalid image for bytes that are no PNG, GIF or
        JPEG picture, declare no pixels or more than `maxDecodedPicturePixels`, or do
        not decode. PNG and JPEG pictures are read by their libraries with errors that
        end the read, a GIF only after a walk over its blocks; `throughCache` takes
        GIFs through JUCE's image cache (keyed by the bytes), which only the message
        thread may use. */
    juce::Image VdecodeCheckedPicture (const void* data, size_t size, bool throughCache);
}
