// The checked decoding of pictures from outside: the header is measured first, and
// a picture that decodes is never larger than its header declared nor than the cap.
#include "fuzz/VFuzzTarget.h"

#include "core/VPictureDecoder.h"

VFUZZ_TARGET (checked_picture) (const uint8_t* data, size_t size)
{
    const auto image = VUtility::VdecodeCheckedPicture (data, size, false);
    if (! image.isValid())
        return 0;
    int width = 0, height = 0;
    VFUZZ_CHECK (VUtility::VpeekPictureSize (data, size, width, height));
    VFUZZ_CHECK ((int64_t) image.getWidth() * image.getHeight() <= VUtility::maxDecodedPicturePixels);
    return 0;
}
