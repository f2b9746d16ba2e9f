// The checked decoding of GIF pictures: the screen and the first frame are bounded
// before anything is allocated for them, and a frame whose codes cannot hold its
// pixels, or that covers too little of a large screen, is refused before its
// picture's memory is taken. A picture that decodes is its screen, within the
// bound and within what its first frame may fill, with that frame read and no
// other.
// The seeds are small GIFs (interlaced, animated, transparent, with tables of their
// own, extensions before the frame) and refused ones (claims of 65,535 x 65,535 and
// of 8192 x 8192 in a few bytes, cut short, a code beyond the table, a code size out
// of range), so every input goes on into giflib's reader; scripts/fuzz.sh builds
// giflib with the fuzz flags for this target.
#include "fuzz/VFuzzTarget.h"

#include "core/VPictureDecoder.h"

#include <algorithm>
#include <cstring>

VFUZZ_TARGET (checked_gif) (const uint8_t* data, size_t size)
{
    const VUtility::VPictureDecodeLimits limits;
    VUtility::VPictureDecodeReport report;
    const auto image = VUtility::VdecodeCheckedPicture (data, size, limits, &report);
    VFUZZ_CHECK (image.isValid() == (report.refusal == VUtility::VPictureRefusal::none));
    VFUZZ_CHECK (report.frames <= 1);
    VFUZZ_CHECK (! report.compressedDataTooShort || (! report.decompressStarted && ! image.isValid()));
    VFUZZ_CHECK (! report.decompressStarted
                 || (int64_t) report.libraryWidth * report.libraryHeight <= limits.maxPixels);
    if (! image.isValid() || size < 6 || std::memcmp (data, "GIF8", 4) != 0)
        return 0;
    int width = 0, height = 0;
    VFUZZ_CHECK (VUtility::VpeekPictureSize (data, size, width, height));
    VFUZZ_CHECK (image.getWidth() == width && image.getHeight() == height);
    VFUZZ_CHECK ((int64_t) width * height <= limits.maxPixels);
    VFUZZ_CHECK (report.frames == 1);
    VFUZZ_CHECK ((int64_t) width * height
                 <= std::max (limits.gifScreenFloorPixels,
                              limits.gifScreenPixelsPerFramePixel * report.frameWidth * (int64_t) report.frameHeight));
    return 0;
}
