#pragma once

#include <cstdint>

class VIP232DeviceID;

/**
    The 21-byte settings block that a serial-over-IP adapter's announcement and its
    configuration write both carry, as a view onto a buffer it does not own:

    | offset | bytes | field |
    |---|---|---|
    | 0 | 4 | `TARGET_IP`, first octet first |
    | 4 | 2 | `TARGET_PORT`, least significant byte first |
    | 6 | 4 | the adapter's own `IP`, first octet first |
    | 10 | 2 | `DEVICE_PORT`, least significant byte first |
    | 12 | 4 | `GATEWAY`, first octet first |
    | 16 | 1 | `IP232_MODE` |
    | 17 | 4 | one 32-bit word, least significant byte first: `BAUDRATE` in the low 24 bits, `IP232_PARAM` in the top 8 |

    Binding places the fields at a running offset and advances it; a block that would
    not fit the buffer is refused and the view stays unbound, and an unbound view
    reads and writes nothing. The buffer must outlive the view's use; the view needs
    no clean-up. One thread at a time.
*/
class VIP232ConfigPayload
{
public:
    static constexpr int size = 21;

    /** Binds the block at `offset` of a buffer of `capacity` bytes and advances
        `offset` by 21; false (unbound, offset unchanged) when it does not fit. */
    bool Vbind (uint8_t* buffer, int capacity, int& offset) noexcept;
    bool VisBound() const noexcept      { return block != nullptr; }

    /** Fills the block from the identity; nothing for null or while unbound. A rate
        above 24 bits keeps only its low 24 bits, so it never changes the serial
        format byte beside it. */
    void VsetFromDeviceID (const VIP232DeviceID* identity);
    /** Copies the block into the identity (target IP, target port, IP, device port,
        gateway, mode, rate and serial format); nothing for null or while unbound. */
    void VwriteToDeviceID (VIP232DeviceID* identity) const;

private:
    uint8_t* block = nullptr;
};
