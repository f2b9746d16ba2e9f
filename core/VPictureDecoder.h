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

    /** What the checked decoding allows one picture. The defaults are what every
        picture from outside gets; tests narrow them. */
    struct VPictureDecodeLimits
    {
        /** Pixels, as the header declares them. */
        int64_t maxPixels = maxDecodedPicturePixels;
        /** The JPEG library's own memory. The buffers of the whole picture that a
            progressive or multi-scan JPEG needs (two bytes a pixel and colour) come
            out of it: a picture that needs more is refused before they are
            allocated. Enough for a progressive picture of 11 million pixels at full
            colour resolution, of 22 million with the usual halved colour, or of 33
            million in grey; beyond that a few bytes could hold the library to
            seconds of work on an all but empty picture. */
        long maxDecoderMemory = 64L * 1024 * 1024;
        /** Scans of a JPEG. Each scan of a progressive picture is a pass over the
            whole picture, and a few bytes can declare one; an ordinary encoder
            writes about ten. */
        int maxScans = 100;
    };

    /** What one decoding did, for tests and the fuzz target. */
    struct VPictureDecodeReport
    {
        /** The size the decoding library read from the picture's own header; 0 when
            the picture did not get to the library. */
        int libraryWidth = 0, libraryHeight = 0;
        /** True once the library went past the header into decompressing, which is
            where it allocates for the picture's size. */
        bool decompressStarted = false;
        /** The scans of a JPEG the library began. */
        int scans = 0;
        /** True when the picture was refused before its memory was taken because its
            compressed data cannot hold the rows it claims: a PNG with fewer IDAT
            bytes than its filtered rows take at deflate's best ratio, or a
            Huffman-coded sequential JPEG with fewer entropy-coded bytes, over all
            its scans, than the blocks of every component of its frame take at the
            least (two bits each), or none. */
        bool compressedDataTooShort = false;
    };

    /** The pixel size a PNG, GIF or JPEG header declares, or false when the bytes
        are none of these or the header is cut short. A JPEG's segments are walked as
        the format lays them out: fill bytes and the markers without a length (RST0
        to RST7, TEM) are stepped over; anything else between segments, a second
        start of image, an end of image or a scan before the frame is no picture. */
    bool VpeekPictureSize (const void* data, size_t size, int& width, int& height);

    /** The decoded picture, or an invalid image for bytes that are no PNG or JPEG
        picture (GIFs are refused: the toolkit's GIF reader is not safe on crafted
        data), declare no pixels or more than `maxDecodedPicturePixels`, hold less
        compressed data than the rows they claim need at the least (refused, and
        logged, before the picture's memory is taken: see
        `VPictureDecodeReport::compressedDataTooShort`), or do not decode. Both formats are read by their libraries with errors that end the
        read; `throughCache` is kept for callers of the toolkit's image cache and no
        longer changes the result. */
    juce::Image VdecodeCheckedPicture (const void* data, size_t size, bool throughCache);

    /** The same with the limits given; `report`, when given, tells what the decoding
        did. The library's own reading of the header must agree with the measure:
        a picture whose library finds another size than the header walk found is
        refused before it decompresses. */
    juce::Image VdecodeCheckedPicture (const void* data, size_t size, const VPictureDecodeLimits& limits,
                                       VPictureDecodeReport* report = nullptr);

    /** The JPEG decoding alone, without the header walk in front of it: the size
        the library reads from the header, and the data its scans hold, are
        checked against the limits before the library decompresses anything, its
        memory and scans are bounded, and the rows go whole into the image. Invalid for anything that is not such a picture. */
    juce::Image VdecodeCheckedJPEG (const void* data, size_t size, const VPictureDecodeLimits& limits = {},
                                    VPictureDecodeReport* report = nullptr);
}
