// The checked decoding of pictures from outside: the header is measured first, and
// a picture that decodes has the size its header declared (a JPEG beyond the cap: the
// library's reduced scale of it), within the cap;
// the library read that same size before it decompressed, no more scans than the
// limit ran, and a picture whose compressed data is too short for the rows it claims
// never reached decompressing.
// The seeds are PNG pictures of every colour type, bit depths, filters and
// interlacing, and JPEG pictures (baseline, progressive, grey, arithmetic, restart
// markers, subsampled), each small enough to pass the checks, so every input goes
// on into the libraries' row decoding; scripts/fuzz.sh builds those libraries with
// the fuzz flags for this target.
#include "fuzz/VFuzzTarget.h"

#include "core/VPictureDecoder.h"

#include <algorithm>

VFUZZ_TARGET (checked_picture) (const uint8_t* data, size_t size)
{
    const VUtility::VPictureDecodeLimits limits;
    VUtility::VPictureDecodeReport report;
    const auto image = VUtility::VdecodeCheckedPicture (data, size, limits, &report);
    VFUZZ_CHECK (report.scans <= limits.maxScans + 1);
    // A picture whose compressed data cannot hold its rows is refused before its
    // memory is taken.
    VFUZZ_CHECK (! report.compressedDataTooShort || (! report.decompressStarted && ! image.isValid()));
    VFUZZ_CHECK (image.isValid() == (report.refusal == VUtility::VPictureRefusal::none));
    VFUZZ_CHECK (report.decoderMemory <= std::max (limits.maxDecoderMemory, limits.maxArithmeticDecoderMemory)
                 || ! report.decompressStarted);
    if (! image.isValid())
        return 0;
    int width = 0, height = 0;
    VFUZZ_CHECK (VUtility::VpeekPictureSize (data, size, width, height));
    VFUZZ_CHECK (report.libraryWidth == width && report.libraryHeight == height);
    // What comes out is within the bound: the header's size, or for a JPEG beyond
    // the bound the library's reduced scale of it.
    VFUZZ_CHECK ((int64_t) image.getWidth() * image.getHeight() <= limits.maxPixels);
    if (report.scaleEighths == 8)
        VFUZZ_CHECK (image.getWidth() == width && image.getHeight() == height);
    else
        VFUZZ_CHECK (report.scaleEighths >= 1 && report.scaleEighths < 8
                     && image.getWidth() == (width * report.scaleEighths + 7) / 8
                     && image.getHeight() == (height * report.scaleEighths + 7) / 8);
    VFUZZ_CHECK (report.scans <= limits.maxScans);
    return 0;
}
