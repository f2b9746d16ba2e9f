/*
 * Moves adapter settings between a device identity and a fixed block inside a caller's buffer.
 * Addresses are copied as four bytes in order, while ports and the serial word go through two
 * helpers that work byte by byte, so neither the machine's byte order nor the block's alignment
 * matters. Both copy directions use the same offsets and must stay mirror images.
 */
#include "protocols/VIP232ConfigPayload.h"

#include "model/identity/VIP232DeviceID.h"

#include <cstring>

namespace
{
// Each offset is the previous one plus that field's width; the last field ends at 17 + 4 = 21,
// which must equal size.
enum PayloadOffset
{
    payloadTargetIP = 0,
    payloadTargetPort = 4,
    payloadIP = 6,
    payloadDevicePort = 10,
    payloadGateway = 12,
    payloadMode = 16,
    payloadSerialWord = 17
};

// Writes the lowest byte first: 0x1F90 in two bytes becomes 0x90, 0x1F.
void payloadPutLittleEndian (uint8_t* out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = (uint8_t) (value >> (8 * i));
}

// Starts at the last, most significant byte and shifts it up as lower ones join: 0x90, 0x1F gives
// 0x1F, then 0x1F90.
uint32_t payloadGetLittleEndian (const uint8_t* in, int bytes)
{
    uint32_t value = 0;
    for (int i = bytes; --i >= 0;)
        value = (value << 8) | in[i];
    return value;
}
} // namespace

bool VIP232ConfigPayload::Vbind (uint8_t* buffer, int capacity, int& offset) noexcept
{
    // Cleared before the checks, so a refused bind doesn't leave the view on an earlier buffer.
    block = nullptr;
    if (buffer == nullptr || offset < 0 || capacity < size || offset > capacity - size)
        return false;
    block = buffer + offset;
    offset += size;
    return true;
}

void VIP232ConfigPayload::VsetFromDeviceID (const VIP232DeviceID* identity)
{
    if (identity == nullptr || block == nullptr)
        return;
    std::memcpy (block + payloadTargetIP, identity->VgetTargetIP(), 4);
    payloadPutLittleEndian (block + payloadTargetPort, identity->VgetTargetPort(), 2);
    std::memcpy (block + payloadIP, identity->VgetIPAddress(), 4);
    payloadPutLittleEndian (block + payloadDevicePort, identity->VgetDevicePort(), 2);
    std::memcpy (block + payloadGateway, identity->VgetGateway(), 4);
    block[payloadMode] = identity->VgetMode();
    // A rate of 115200 (0x01C200) with parameters 3 makes 0x0301C200, stored as 00 C2 01 03. The
    // cast precedes the shift so the top byte moves in unsigned arithmetic.
    payloadPutLittleEndian (block + payloadSerialWord,
                            (identity->VgetBaudRate() & 0x00ffffffu) | ((uint32_t) identity->VgetSerialParameters() << 24), 4);
}

void VIP232ConfigPayload::VwriteToDeviceID (VIP232DeviceID* identity) const
{
    if (identity == nullptr || block == nullptr)
        return;
    identity->VsetTargetIP (block + payloadTargetIP);
    identity->VsetTargetPort ((uint16_t) payloadGetLittleEndian (block + payloadTargetPort, 2));
    identity->VsetIPAddress (block + payloadIP);
    identity->VsetDevicePort ((uint16_t) payloadGetLittleEndian (block + payloadDevicePort, 2));
    identity->VsetGateway (block + payloadGateway);
    identity->VsetMode (block[payloadMode]);
    const uint32_t word = payloadGetLittleEndian (block + payloadSerialWord, 4);
    identity->VsetSerialParameters ((uint8_t) (word >> 24));
    identity->VsetBaudRate (word & 0x00ffffffu);
}
