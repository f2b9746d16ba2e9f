#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>

/**
    Reads the header of a firmware image file: a big-endian CRC-32 of every byte
    from offset 4 to the end, then the big-endian 16-bit boot ID of the device type
    the image is for, then the image. Safe from any thread.
*/
namespace VUtility
{
/** The boot ID of a valid firmware file; 0 for an empty path, a folder, a missing,
    unreadable or short (under 6 bytes) file and a wrong check value. Logs nothing. */
uint16_t VreadFirmwareFileVersion (const juce::String& path);
} // namespace VUtility
