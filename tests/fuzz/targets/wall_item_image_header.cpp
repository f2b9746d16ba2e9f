// The size check of the wall controller item's image files: the PNG, GIF or JPEG
// header is read for the declared size before any decoding.
#include "fuzz/VFuzzTarget.h"

#include "ui/views/controls/VGUIControlPendrelComponent.h"

VFUZZ_TARGET (wall_item_image_header) (const uint8_t* data, size_t size)
{
    int width = 0, height = 0;
    if (VGUIControlPendrelComponent::VpeekImageSize (data, size, width, height) && (width < 0 || height < 0))
        __builtin_trap();
    return 0;
}
