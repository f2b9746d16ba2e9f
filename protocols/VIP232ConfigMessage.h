#pragma once

#include "protocols/VIP232ConfigPayload.h"

#include <cstdint>

class VIP232DeviceID;

/**
    A whole serial-over-IP adapter datagram as a view onto a buffer it does not own,
    in one of two layouts:

    | field | configuration write (40 bytes) | announcement (35 bytes) |
    |---|---|---|
    | MAC address, first byte first | 0, 6 bytes | 0, 6 bytes |
    | access code (ASCII) | 6, 6 bytes | - |
    | firmware version (high 4 bits major, low 4 minor) | - | 6, 1 byte |
    | settings block (`VIP232ConfigPayload`) | 12, 21 bytes | 7, 21 bytes |
    | `IP232_ID`, least significant byte first | 33, 2 bytes | 28, 2 bytes |
    | `IP232_IDTYPE` | 35, 1 byte | 30, 1 byte |
    | `SUBNET_MASK`, first octet first | 36, 4 bytes | 31, 4 bytes |

    The access code is the setting `IP232_ACCESS_CODE` (`VSystemSettings`), read when
    a write is filled. Binding places the fields at a running offset and advances it
    by the layout's size; a layout that would not fit is refused and the view stays
    unbound, and an unbound view reads and writes nothing. Bytes beyond the layout are
    never touched. One thread at a time; no clean-up needed.
*/
class VIP232ConfigMessage
{
public:
    static constexpr int writeSize = 40;
    static constexpr int announcementSize = 35;
    static constexpr int accessCodeSize = 6;

    /** Binds the configuration-write layout at `offset` of a buffer of `capacity`
        bytes and advances `offset` by 40; false (unbound) when it does not fit. */
    bool VbindWrite (uint8_t* buffer, int capacity, int& offset) noexcept;
    /** The same for the announcement layout (35 bytes). */
    bool VbindAnnouncement (uint8_t* buffer, int capacity, int& offset) noexcept;
    bool VisBound() const noexcept      { return mac != nullptr; }
    bool VisWriteLayout() const noexcept { return accessCode != nullptr; }

    /** Fills every field of the bound layout from the identity: MAC, access code (write)
        or version (announcement), the settings block, ID, ID type and subnet mask.
        Nothing for null or while unbound. */
    void VsetFromDeviceID (const VIP232DeviceID* identity);
    /** Copies every field but the access code into the identity: the 48-bit device ID
        and the MAC bytes from the MAC field, the version (announcement), ID, ID type,
        subnet mask with a recomputed broadcast address, and the settings block.
        Nothing for null or while unbound. */
    void VwriteToDeviceID (VIP232DeviceID* identity) const;

    /** The access code bytes of a configuration write: the setting's six characters. */
    static void VgetAccessCodeBytes (uint8_t* sixBytes);

private:
    bool vbind (uint8_t* buffer, int capacity, int& offset, bool write) noexcept;

    uint8_t* mac = nullptr;
    uint8_t* accessCode = nullptr;
    uint8_t* version = nullptr;
    uint8_t* adapterID = nullptr;
    uint8_t* idType = nullptr;
    uint8_t* subnetMask = nullptr;
    VIP232ConfigPayload payload;
};
