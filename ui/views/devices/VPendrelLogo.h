#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The wall controller's logo: a 112 x 112 monochrome bitmap of 1568 bytes (rows
    from the top, pixels from the left, the most significant bit of each byte first;
    1 is a dark pixel), made from a picture file and drawn inside the device block.
*/
namespace VPendrelLogo
{
constexpr int side = 112;
constexpr int bytesPerRow = side / 8;
constexpr int bitmapSize = side * bytesPerRow;   // 1568
constexpr juce::int64 maxFileSize = 2097152;

/** Converts the picture file into a bitmap. Refused (with the text for the warning
    box, and `bitmap` untouched): an empty name, a folder or a missing file (message
    80 + name), a file above 2 MiB (message 81 + size), a picture wider or taller
    than 112 pixels (message 476 + "112 X 112"). The picture is centred; pixels of
    brightness below 0.5 are dark. A file that is no picture gives a blank bitmap.
    The picture's size is read from its header before it is decoded, so a small file
    that claims a huge picture is refused without decoding it. */
bool VconvertLogoImage (const juce::String& fileName, juce::MemoryBlock& bitmap, juce::String& error);

/** The same for a decoded picture (step 4 on: size check, centring, threshold). */
bool VconvertLogoPicture (const juce::Image& picture, juce::MemoryBlock& bitmap, juce::String& error);

/** The width and height a PNG, GIF or JPEG header declares; false when the bytes are
    none of these or the header is cut short. */
bool VreadPictureSize (const void* data, size_t size, int& width, int& height);

/** The box the logo occupies in a block of that size: 112 x 112 centred under the
    name bar in a large block, else inset 15 from the sides and 18 from top and bottom. */
juce::Rectangle<int> VgetLogoBox (int blockWidth, int blockHeight);

/** Fills the logo box with `fill` and draws the dark pixels in black, clipped to the
    box's mirror margins. Bitmap data shorter than 1568 bytes is drawn as far as it
    reaches. */
void VpaintLogo (juce::Graphics& g, const void* data, size_t size, int blockWidth, int blockHeight,
                 juce::Colour fill);

/** Whether pixel (column, row) of the bitmap is dark; false beyond the data. */
bool VisDarkPixel (const void* data, size_t size, int column, int row);
} // namespace VPendrelLogo
