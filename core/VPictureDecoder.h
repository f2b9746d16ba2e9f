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
    /** The largest picture decoded (8192 x 8192 pixels). A JPEG beyond it is decoded
        at the library's reduced scale so that what comes out fits; any other picture
        is refused. */
    inline constexpr int64_t maxDecodedPicturePixels = (int64_t) 8192 * 8192;

    /** What the checked decoding allows one picture. The defaults are what every
        picture from outside gets; tests narrow them. */
    struct VPictureDecodeLimits
    {
        /** Pixels of the decoded picture (for a GIF, of its screen and of its first
            frame each). */
        int64_t maxPixels = maxDecodedPicturePixels;
        /** The JPEG library's own memory, counted before it is allocated. A
            progressive or multi-scan JPEG keeps the coefficients of the whole
            picture (128 bytes a block of 8 x 8 samples of each component, whatever
            the output scale): a 24-megapixel photograph at full colour resolution
            takes 144,000,000 bytes of them. A Huffman-coded picture must also hold
            at least a bit a block in its data, so a few bytes cannot claim this
            much. */
        long maxDecoderMemory = 160L * 1024 * 1024;
        /** The same for an arithmetic-coded JPEG: its codes can hold thousands of
            blocks in a byte, so its data bound none, and a few bytes could hold the
            library to seconds of work over coefficients this large. */
        long maxArithmeticDecoderMemory = 64L * 1024 * 1024;
        /** Scans of a JPEG. Each scan of a progressive picture is a pass over the
            whole picture, and a few bytes can declare one; an ordinary encoder
            writes about ten. */
        int maxScans = 100;
        /** A GIF's picture takes its screen's size, but its pixels come only from
            the part of the screen its first frame covers. A screen of more pixels
            than this floor may have at most `gifScreenPixelsPerFramePixel` times
            the pixels its first frame covers on it: without the bound a frame of
            one pixel on a screen of 8192 x 8192, 35 bytes, takes 256 MiB. */
        int64_t gifScreenFloorPixels = (int64_t) 1024 * 1024;
        int64_t gifScreenPixelsPerFramePixel = 16;
        /** Above the same floor, a screen may also have at most this many pixels per
            byte of the whole file: the most one byte of LZW codes can give (a
            twelve-bit code for a string of 4,096 pixels). A frame of one colour on a
            sixteenth of an 8192 x 8192 screen fits in 4 KB; without this bound those
            bytes take 256 MiB, while an ordinary picture, whose bytes hold its screen's
            pixels, is well within it. */
        int64_t gifScreenPixelsPerByte = 2731;
    };

    /** Why a picture was not decoded. */
    enum class VPictureRefusal
    {
        none,
        /** No PNG, GIF or JPEG, or its header cut short. */
        notAPicture,
        /** A width or height of 0, or a GIF without an image. */
        noPixels,
        /** More pixels than the bound, also at the JPEG library's smallest scale. */
        tooManyPixels,
        /** Less compressed data than the pixels it claims take at the least. */
        compressedDataTooShort,
        /** A JPEG whose library would need more memory than the bound. */
        decoderMemory,
        /** A JPEG of more scans than the bound. */
        tooManyScans,
        /** The library found the data damaged or cut short. */
        damaged,
    };

    /** The sentence a log line or a user gets for a refusal; empty for none. */
    juce::String VgetPictureRefusalText (VPictureRefusal refusal);

    /** What one decoding did, for callers, tests and the fuzz target. */
    struct VPictureDecodeReport
    {
        /** The size the decoding library read from the picture's own header (for a
            GIF, its screen); 0 when the picture did not get to the library. */
        int libraryWidth = 0, libraryHeight = 0;
        /** True once the library went past the header into decompressing, which is
            where it allocates for the picture's size. */
        bool decompressStarted = false;
        /** The scans of a JPEG the library began. */
        int scans = 0;
        /** The images of a GIF read: only the first is, an animation shows its first
            frame. */
        int frames = 0;
        /** The JPEG library's memory for the coefficients of the whole picture, as
            counted before it is allocated; 0 for a picture that keeps none. */
        int64_t decoderMemory = 0;
        /** The scale a JPEG was decoded at, in eighths: 8 for its full size. */
        int scaleEighths = 8;
        /** True when the picture was refused before its memory was taken because its
            compressed data cannot hold the pixels it claims: a PNG with fewer IDAT
            bytes than its filtered rows take at deflate's best ratio; a
            Huffman-coded JPEG with fewer entropy-coded bytes, over all its scans,
            than the blocks of every component of its frame take at the least (two
            bits each for a sequential picture, one for a progressive one), or none;
            a GIF frame with fewer bytes of codes than its pixels take at the
            longest string a code can stand for, or a GIF screen larger than its
            first frame may fill or its bytes could hold
            (`VPictureDecodeLimits::gifScreenFloorPixels`). */
        bool compressedDataTooShort = false;
        /** The size of a GIF's first frame, once its descriptor was read. */
        int frameWidth = 0, frameHeight = 0;
        /** Why the picture was not decoded; none for a decoded picture. */
        VPictureRefusal refusal = VPictureRefusal::none;
    };

    /** The pixel size a PNG, GIF or JPEG header declares, or false when the bytes
        are none of these or the header is cut short. A JPEG's segments are walked as
        the format lays them out: fill bytes and the markers without a length (RST0
        to RST7, TEM) are stepped over; anything else between segments, a second
        start of image, an end of image or a scan before the frame is no picture. */
    bool VpeekPictureSize (const void* data, size_t size, int& width, int& height);

    /** The decoded picture, or an invalid image for bytes that are no PNG, GIF or
        JPEG picture, declare no pixels or more than `maxDecodedPicturePixels` (a
        JPEG: more than fit at an eighth of its size), hold less compressed data
        than the pixels they claim need at the least (refused, and logged, before
        the picture's memory is taken: see
        `VPictureDecodeReport::compressedDataTooShort`), or do not decode. Each
        format is read by its own library with errors that end the read; a GIF
        gives its first frame on its screen, transparent where the frame does not
        cover it or its transparent colour stands. `throughCache` is kept for
        callers of the toolkit's image cache and no longer changes the result. */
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
