/*
 * Finds a device image name by scanning a small fixed table from the top and comparing all 8 bytes
 * of the ID; the integer overload only unpacks its value and hands the bytes to the array
 * overload.
 */
#include "model/devices/dante/VDanteBrandImages.h"

#include <cstring>

namespace
{
struct BrandRow
{
    // Not a terminated string: an ID may fill all 8 bytes or begin with zeros, so a string compare
    // would misread it.
    uint8_t id[8];
    const char* image;
};

// The IDs are byte strings, zero-padded to 8 bytes.
const BrandRow brandRows[] = {
    { { 'P', 'e', 'l', 'o', 'r', 'a', 0, 0 }, "device_pelora_png" },
    { { 0, 0, 0, 'y', 'l', 'h', 's', 'A' }, "device_ashley_png" },
    { { 'Y', 'a', 'm', 'a', 'h', 'a', 0, 0 }, "device_yamaha_png" },
    { { 0, 0, 0, 0, 'e', 's', 'o', 'B' }, "device_bose_png" },
    { { 'R', 'D', 'L', 0, 0, 0, 0, 0 }, "device_rdl_png" },
    { { 'A', 's', 'h', 'l', 'y', 0, 0, 0 }, "device_ashley_png" },
    { { 'P', 'o', 'w', 'e', 'r', 's', 'f', 't' }, "device_powersoft_png" },
    { { 'A', 't', 't', 'e', 'r', 'o', 'T', 0 }, "device_atterotech_png" },
    { { 0, 0, 'y', 'a', 'r', 'r', 'A', 'K' }, "device_karray_png" },
};
} // namespace

namespace VDanteBrandImages
{
juce::String VgetDanteBrandImageName (const uint8_t (&manufacturerID)[8])
{
    for (const auto& row : brandRows)
        if (std::memcmp (row.id, manufacturerID, sizeof (row.id)) == 0)
            return row.image;
    return {};
}

juce::String VgetDanteBrandImageName (uint64_t manufacturerID)
{
    // Shifting gives the same bytes on any host byte order: 0x4C4452 yields 'R', 'D', 'L', then
    // five zeros.
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = (uint8_t) (manufacturerID >> (8 * i));
    return VgetDanteBrandImageName (bytes);
}
} // namespace VDanteBrandImages
