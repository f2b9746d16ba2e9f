// A datagram on the serial-over-IP adapters' port, handed to the service's
// announcement handler as a server would: only a datagram of exactly 35 bytes is an
// announcement; it becomes an identity, which written back in the announcement
// layout gives exactly those 35 bytes, and whose device ID is the first six bytes
// read as one number.
#include "fuzz/VFuzzTarget.h"

#include "core/VAddressUtil.h"
#include "devices/ip232/VIP232Service.h"
#include "model/identity/VIP232DeviceID.h"
#include "protocols/VIP232ConfigMessage.h"

#include <cstring>

namespace
{
struct AnnouncementCheck : VIP232DeviceServiceListener
{
    void VDeviceInfoReceived (juce::int64 deviceID, VIP232DeviceID& identity, bool online, uint32_t) override
    {
        VFUZZ_CHECK (online);
        VFUZZ_CHECK ((uint64_t) deviceID == VUtility::VgetMACAddressValue (datagram));
        uint8_t again[VIP232ConfigMessage::announcementSize] {};
        VIP232ConfigMessage view;
        int offset = 0;
        VFUZZ_CHECK (view.VbindAnnouncement (again, (int) sizeof (again), offset));
        view.VsetFromDeviceID (&identity);
        VFUZZ_CHECK (std::memcmp (again, datagram, sizeof (again)) == 0);
        ++calls;
    }

    const uint8_t* datagram = nullptr;
    int calls = 0;
};
} // namespace

VFUZZ_TARGET (ip232_announcement) (const uint8_t* data, size_t size)
{
    const int length = (int) juce::jmin (size, (size_t) 2048);
    juce::MemoryBlock message (data, (size_t) length);

    VIP232Service service;
    AnnouncementCheck check;
    check.datagram = static_cast<const uint8_t*> (message.getData());
    service.VaddDeviceServiceListener (&check);
    uint8_t result = 0;
    service.VudpMessageHandler (message, length, result, 0);
    VFUZZ_CHECK (check.calls == (length == VIP232ConfigMessage::announcementSize ? 1 : 0));
    return 0;
}
