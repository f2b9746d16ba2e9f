// A media-channel advertisement as a resolve delivers it: the instance name
// ("channel@device") and the TXT record, through the channel's resolved handler into a
// fresh browse network.
//
// Input: the instance name, a zero byte, then the TXT record's bytes.
#include "fuzz/VFuzzTarget.h"

#include "dante/library/db/db_adhoc_resolved.h"

#include <cstring>
#include <string>

VFUZZ_TARGET (dante_channel_advertisement) (const uint8_t* data, size_t size)
{
    const auto* zero = static_cast<const uint8_t*> (std::memchr (data, 0, size));
    const size_t name_length = zero != nullptr ? (size_t) (zero - data) : size;
    const std::string name (reinterpret_cast<const char*> (data), name_length);
    const uint8_t* txt = zero != nullptr ? zero + 1 : data + size;
    const size_t txt_length = (size_t) (data + size - txt);

    db_browse_config config;
    db_browse_config_init (&config);
    db_network* network = nullptr;
    VFUZZ_CHECK (db_network_new (&config, 0xFF, &network) == AUD_SUCCESS);
    if (! db_adhoc_check_name (nullptr, 1, name.c_str()))
    {
        db_network_delete (network);
        return 0;
    }
    const db_adhoc_resolved r { 0, name.c_str(), "host.local.", 4455, txt, txt_length };
    bool changed = false;
    const aud_error e = db_adhoc_browse_media_channel_resolved (network, nullptr, &r, false, &changed);
    VFUZZ_CHECK (e == AUD_SUCCESS || network->num_devices == 0);
    for (size_t i = 0; i < network->num_devices; ++i)
    {
        const db_device* device = network->devices[i];
        VFUZZ_CHECK (std::strlen (device->name) < DB_NAME_SIZE);
        VFUZZ_CHECK (device->num_channels == 1);
        VFUZZ_CHECK (device->channels[0]->num_labels <= 1);
    }
    // the same advertisement lost leaves nothing behind
    db_adhoc_browse_media_channel_lost (network, nullptr, 0, name.c_str(), nullptr);
    VFUZZ_CHECK (network->num_devices == 0);
    db_network_delete (network);
    return 0;
}
