/*
 * Turns a picture file into a one-bit logo bitmap and paints such a bitmap pixel by pixel.
 * Conversion goes through checks of rising cost: path, file size, the dimensions declared in the
 * header, then decoding and thresholding. The output bitmap is replaced only at the end of a
 * successful conversion, so a refused file leaves the caller's data alone. Writing and reading
 * share one layout, rows of bytesPerRow bytes with the leftmost pixel in the highest bit, and must
 * change together.
 */
#include "ui/views/devices/VPendrelLogo.h"

#include "core/VPictureDecoder.h"
#include "texts/VTextTables.h"

namespace VPendrelLogo
{
namespace
{
enum LogoTexts
{
    logoNotFoundMessage = 80,
    logoFileTooLargeMessage = 81,
    logoPictureTooLargeMessage = 476
};

constexpr int logoTop = 18;
/** Enough of any header the size reader understands, JPEG segments before the frame
    header included; a JPEG whose frame header lies further in is decoded instead. */
constexpr size_t pictureHeaderReadLimit = 65536;

// The casts come before the shifts so that a first byte of 0x80 or more does not shift into the
// sign bit of an int.
uint32_t logoBigEndian32 (const uint8_t* p)
{
    return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | p[3];
}

int logoBigEndian16 (const uint8_t* p)  { return (p[0] << 8) | p[1]; }
int logoLittleEndian16 (const uint8_t* p) { return p[0] | (p[1] << 8); }

// Walks the JPEG segments from just after the two-byte start marker until a frame header gives the
// size. Each pass either returns or moves pos forward, so damaged data cannot loop forever. On
// false, width and height stay unwritten.
bool logoReadJpegSize (const uint8_t* p, size_t size, int& width, int& height)
{
    size_t pos = 2;
    while (pos + 4 <= size)
    {
        if (p[pos] != 0xff)
            return false;
        const uint8_t marker = p[pos + 1];
        if (marker == 0xff)
        {
            ++pos;   // fill byte
            continue;
        }
        // These markers stand alone without a length field, so reading one would misinterpret the
        // bytes that follow.
        if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
        {
            pos += 2;
            continue;
        }
        const int length = logoBigEndian16 (p + pos + 2);
        // The length counts its own two bytes, so a smaller value is malformed.
        if (length < 2)
            return false;
        // Markers 0xc4, 0xc8 and 0xcc lie inside the frame header range but do not carry a picture
        // size.
        const bool frameHeader = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frameHeader)
        {
            // The loop condition covers four bytes only, while the width ends at offset 8 of the
            // segment.
            if (pos + 9 > size)
                return false;
            height = logoBigEndian16 (p + pos + 5);
            width = logoBigEndian16 (p + pos + 7);
            return true;
        }
        // The length leaves out the two marker bytes: a segment at 2 with length 16 puts the next
        // marker at 20.
        pos += 2 + (size_t) length;
    }
    return false;
}
} // namespace

bool VreadPictureSize (const void* data, size_t size, int& width, int& height)
{
    const auto* p = static_cast<const uint8_t*> (data);
    if (p == nullptr)
        return false;

    static const uint8_t pngSignature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    // The 24 bytes cover the signature, the IHDR length and name, and the width and height at
    // offsets 16 and 20.
    if (size >= 24 && std::memcmp (p, pngSignature, sizeof (pngSignature)) == 0 && std::memcmp (p + 12, "IHDR", 4) == 0)
    {
        const auto w = logoBigEndian32 (p + 16), h = logoBigEndian32 (p + 20);
        // Without the clamp, a declared width of 0x80000000 or more could become negative as an
        // int and slip past the caller's upper limit check.
        width = (int) juce::jmin<uint32_t> (w, 0x7fffffff);
        height = (int) juce::jmin<uint32_t> (h, 0x7fffffff);
        return true;
    }
    if (size >= 10 && (std::memcmp (p, "GIF87a", 6) == 0 || std::memcmp (p, "GIF89a", 6) == 0))
    {
        width = logoLittleEndian16 (p + 6);
        height = logoLittleEndian16 (p + 8);
        return true;
    }
    if (size >= 4 && p[0] == 0xff && p[1] == 0xd8)
        return logoReadJpegSize (p, size, width, height);
    return false;
}

bool VconvertLogoPicture (const juce::Image& picture, juce::MemoryBlock& bitmap, juce::String& error)
{
    // An invalid picture counts as 0 x 0: it passes the size check, the loops do nothing, and the
    // result is a bitmap with no dark pixels and true.
    const int width = picture.isValid() ? picture.getWidth() : 0;
    const int height = picture.isValid() ? picture.getHeight() : 0;
    if (width > side || height > side)
    {
        error = VUtility::VgetMessageText (logoPictureTooLargeMessage) + "112" + " X " + "112";
        return false;
    }

    // Smaller pictures are centred, not scaled: a width of 100 leaves 12 columns, so x0 is 6.
    const int x0 = width < side ? (side - width) / 2 : 0;
    const int y0 = height < side ? (side - height) / 2 : 0;
    // The block starts zeroed, so the margins stay clear and the pixel loop only needs to set
    // bits.
    juce::MemoryBlock result ((size_t) bitmapSize, true);
    auto* bytes = static_cast<uint8_t*> (result.getData());
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            if (picture.getPixelAt (c, r).getBrightness() < 0.5f)
            {
                const int column = x0 + c, row = y0 + r;
                // Column 13 lands in byte 1 of its row with mask 0x80 >> 5 = 0x04.
                bytes[row * bytesPerRow + column / 8] |= (uint8_t) (0x80 >> (column % 8));
            }
    bitmap = std::move (result);
    return true;
}

bool VconvertLogoImage (const juce::String& fileName, juce::MemoryBlock& bitmap, juce::String& error)
{
    const auto notFound = [&] {
        error = VUtility::VgetMessageText (logoNotFoundMessage) + fileName;
        return false;
    };
    // The path is tested before a juce::File is built from it, since that class expects absolute
    // paths.
    if (fileName.isEmpty() || ! juce::File::isAbsolutePath (fileName))
        return notFound();
    const juce::File file (fileName);
    if (file.getFullPathName().isEmpty() || file.isDirectory() || ! file.existsAsFile())
        return notFound();

    const auto fileSize = file.getSize();
    if (fileSize > maxFileSize)
    {
        error = VUtility::VgetMessageText (logoFileTooLargeMessage) + juce::String (fileSize);
        return false;
    }

    // Read no more than the limit allows, also when the file grows meanwhile.
    juce::MemoryBlock content;
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return VconvertLogoPicture ({}, bitmap, error);
    // The extra byte makes an oversized file recognisable: a read stopped exactly at the limit
    // would look like a file that fits.
    in.readIntoMemoryBlock (content, maxFileSize + 1);
    if (content.getSize() > (size_t) maxFileSize)
    {
        error = VUtility::VgetMessageText (logoFileTooLargeMessage) + juce::String ((juce::int64) content.getSize());
        return false;
    }

    // A picture that declares more than the logo holds is refused before decoding:
    // a few bytes of header may otherwise ask the decoder for gigabytes.
    int declaredWidth = 0, declaredHeight = 0;
    if (VreadPictureSize (content.getData(), juce::jmin (content.getSize(), pictureHeaderReadLimit), declaredWidth,
                          declaredHeight))
    {
        if (declaredWidth > side || declaredHeight > side)
        {
            error = VUtility::VgetMessageText (logoPictureTooLargeMessage) + "112" + " X " + "112";
            return false;
        }
    }
    else
    {
        // Only pictures whose size could be read are decoded.
        return VconvertLogoPicture ({}, bitmap, error);
    }

    const auto picture = VUtility::VdecodeCheckedPicture (content.getData(), content.getSize(), false);
    return VconvertLogoPicture (picture, bitmap, error);
}

// A block 200 x 160 gives a box at x = 44, 112 x 112. A block 120 x 100 is too small, so margins
// of 15 at each side and 18 above and below leave 90 x 64. Tiny blocks end at zero, not at a
// negative size.
juce::Rectangle<int> VgetLogoBox (int blockWidth, int blockHeight)
{
    const bool wide = blockWidth > side + 30;
    const int x0 = wide ? (blockWidth - side) / 2 : 15;
    const int w = wide ? side : blockWidth - 30;
    const int h = blockHeight > side + 36 ? side : blockHeight - 36;
    return { x0, logoTop, juce::jmax (0, w), juce::jmax (0, h) };
}

bool VisDarkPixel (const void* data, size_t size, int column, int row)
{
    if (data == nullptr || column < 0 || row < 0 || column >= side || row >= side)
        return false;
    const auto index = (size_t) (row * bytesPerRow + column / 8);
    // Data shorter than a full bitmap is allowed; pixels beyond its end read as not dark.
    if (index >= size)
        return false;
    return (static_cast<const uint8_t*> (data)[index] & (0x80 >> (column % 8))) != 0;
}

void VpaintLogo (juce::Graphics& g, const void* data, size_t size, int blockWidth, int blockHeight, juce::Colour fill)
{
    const auto box = VgetLogoBox (blockWidth, blockHeight);
    g.setColour (fill);
    g.fillRect (box);

    const int x0 = box.getX();
    // These limits cut the logo off at the box instead of scaling it. For a block 120 wide, x0 is
    // 15 and the limit 105, so columns 0 to 89 are drawn.
    const int rightLimit = blockWidth - x0;
    const int bottomLimit = blockHeight - logoTop;
    g.setColour (juce::Colours::black);
    // The added 1 includes a last row that is only partly present; VisDarkPixel rejects the bytes
    // it lacks.
    const int rows = juce::jmin (side, (int) juce::jmin<size_t> (size / bytesPerRow + 1, (size_t) side));
    for (int r = 0; r < rows && logoTop + r < bottomLimit; ++r)
        for (int c = 0; c < side && x0 + c < rightLimit; ++c)
            if (VisDarkPixel (data, size, c, r))
                g.fillRect (x0 + c, logoTop + r, 1, 1);
}
} // namespace VPendrelLogo
