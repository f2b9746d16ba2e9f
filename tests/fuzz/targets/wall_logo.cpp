// The wall controller's logo. First byte even: the rest is a picture file chosen as
// the logo (its header size read, then converted: a 1568-byte bitmap on success,
// the bitmap untouched on refusal). Odd: the rest is the `LOGO_DATA` a project file
// gave the device, drawn into blocks of a few sizes without reading past its end.
#include "fuzz/VFuzzTarget.h"

#include "ui/views/devices/VPendrelLogo.h"

VFUZZ_TARGET (wall_logo) (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;

    if ((data[0] & 1) == 0)
    {
        int width = 0, height = 0;
        VPendrelLogo::VreadPictureSize (rest, restSize, width, height);
        const auto file = VFuzzTargets::VwriteScratchFile ("logo.bin", rest, restSize);
        juce::MemoryBlock bitmap ("keep", 4);
        juce::String error;
        if (VPendrelLogo::VconvertLogoImage (file.getFullPathName(), bitmap, error))
            VFUZZ_CHECK (bitmap.getSize() == (size_t) VPendrelLogo::bitmapSize);
        else
            VFUZZ_CHECK (bitmap == juce::MemoryBlock ("keep", 4) && error.isNotEmpty());
        return 0;
    }

    // An exact copy: the sanitizer sees any read past the project's bytes.
    std::unique_ptr<uint8_t[]> logoData (new uint8_t[restSize > 0 ? restSize : 1]);
    std::memcpy (logoData.get(), rest, restSize);
    for (auto [w, h] : { std::pair<int, int> { 120, 100 }, { 200, 200 }, { 10, 10 } })
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        VPendrelLogo::VpaintLogo (g, logoData.get(), restSize, w, h, juce::Colours::grey);
    }
    return 0;
}
