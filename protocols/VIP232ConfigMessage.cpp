/*
 * Lays the fields of an adapter datagram over a caller's buffer and copies them to and from a
 * device identity. One private bind serves both layouts and leaves either the access code or the
 * version pointer null, which later tells the copy methods which layout they hold. A bind must
 * succeed before either copy has an effect.
 */
#include "protocols/VIP232ConfigMessage.h"

#include "core/VAddressUtil.h"
#include "core/VSystemSettings.h"
#include "model/identity/VIP232DeviceID.h"

#include <cstring>

bool VIP232ConfigMessage::vbind (uint8_t* buffer, int capacity, int& offset, bool write) noexcept
{
    *this = {};
    // The size test comes before the subtraction, so the difference is never negative, and no sum
    // of offset and size can overflow.
    const int layoutSize = write ? writeSize : announcementSize;
    if (buffer == nullptr || offset < 0 || capacity < layoutSize || offset > capacity - layoutSize)
        return false;

    uint8_t* start = buffer + offset;
    // The block follows 6 MAC bytes and either 6 code bytes (12) or 1 version byte (7). Binding
    // the payload advances this by 21, to 33 or 28, where the adapter ID starts.
    int blockOffset = write ? 12 : 7;
    if (! payload.Vbind (start, layoutSize, blockOffset))
        return false;
    // Set only once the payload is bound, because a non-null MAC pointer marks the whole view as
    // bound.
    mac = start;
    if (write)
        accessCode = start + 6;
    else
        version = start + 6;
    adapterID = start + blockOffset;
    idType = adapterID + 2;
    subnetMask = idType + 1;
    offset += layoutSize;
    return true;
}

bool VIP232ConfigMessage::VbindWrite (uint8_t* buffer, int capacity, int& offset) noexcept
{
    return vbind (buffer, capacity, offset, true);
}

bool VIP232ConfigMessage::VbindAnnouncement (uint8_t* buffer, int capacity, int& offset) noexcept
{
    return vbind (buffer, capacity, offset, false);
}

void VIP232ConfigMessage::VgetAccessCodeBytes (uint8_t* sixBytes)
{
    // Zeros pad a short code: three characters give three bytes and three zeros. A longer one is
    // cut at six bytes, and no terminator is added.
    std::memset (sixBytes, 0, accessCodeSize);
    const auto code = VSystemSettings::get().VgetIP232AccessCode();
    const auto* text = code.toRawUTF8();
    std::memcpy (sixBytes, text, juce::jmin ((size_t) accessCodeSize, std::strlen (text)));
}

void VIP232ConfigMessage::VsetFromDeviceID (const VIP232DeviceID* identity)
{
    if (identity == nullptr || mac == nullptr)
        return;
    std::memcpy (mac, identity->VgetMAC(), 6);
    if (accessCode != nullptr)
        VgetAccessCodeBytes (accessCode);
    if (version != nullptr)
        *version = identity->VgetAdapterVersion();
    payload.VsetFromDeviceID (identity);
    adapterID[0] = (uint8_t) identity->VgetAdapterID();
    adapterID[1] = (uint8_t) (identity->VgetAdapterID() >> 8);
    *idType = identity->VgetIDType();
    std::memcpy (subnetMask, identity->VgetSubnetMask(), 4);
}

void VIP232ConfigMessage::VwriteToDeviceID (VIP232DeviceID* identity) const
{
    if (identity == nullptr || mac == nullptr)
        return;
    identity->VsetID (VUtility::VgetMACAddressValue (mac));
    identity->VsetMAC (mac);
    if (version != nullptr)
        identity->VsetAdapterVersion (*version);
    // Low byte first: 0x34, 0x12 becomes 0x1234.
    identity->VsetAdapterID ((uint16_t) (adapterID[0] | (adapterID[1] << 8)));
    identity->VsetIDType (*idType);
    identity->VsetSubnetMask (subnetMask);
    identity->VupdateBroadcastAddress();
    payload.VwriteToDeviceID (identity);
}
