// The domain message container as a domain manager sends it: the header and addressing
// area, every record of the packet with its heap strings, and the routing transport
// record and the device and look-up records, read the way the dispatcher and the
// clients read them.
//
// Input: the packet itself.
#include "fuzz/VFuzzTarget.h"

#include "dante/library/dapi/dapi_msg.h"
#include "dante/library/dapi/dapi_msg_records.h"

#include <cstdlib>
#include <cstring>

VFUZZ_TARGET (dante_domain_packet) (const uint8_t* data, size_t size)
{
    dapi_msg_addresses addresses {};
    dapi_msg_check_addresses (data, size, 0x0A000001, &addresses);

    dapi_msg_reader reader {};
    if (dapi_msg_open (&reader, data, size) != AUD_SUCCESS)
        return 0;
    size_t offset = reader.first;
    for (int guard = 0; guard < 4096; ++guard)
    {
        dapi_msg message {};
        if (dapi_msg_read (&reader, offset, &message) != AUD_SUCCESS)
            break;
        if (message.offset + message.size > size)
            std::abort();
        // Walk every heap offset a record could name.
        for (uint32_t at = 0; at < message.size; at += 4)
        {
            const char* text = dapi_msg_string_at (&message, (uint16_t) at);
            if (text != nullptr && (size_t) (text - (const char*) data) + std::strlen (text) >= size)
                std::abort();
        }
        uint16_t status = 0, id = 0;
        const uint8_t* payload = nullptr;
        size_t length = 0;
        if (dapi_msg_read_transport (&message, &status, &id, &payload, &length) == AUD_SUCCESS && payload != nullptr
            && (payload < data || payload + length > data + size))
            std::abort();
        dapi_device_body body {};
        if (dapi_device_body_read (&message, message.type, &body) == AUD_SUCCESS)
        {
            dapi_device_info device {};
            if (dapi_device_record_read (&message, body.record_offset, &device) == AUD_SUCCESS
                && (std::memchr (device.name, 0, sizeof (device.name)) == nullptr))
                std::abort();
            dapi_device_light light {};
            dapi_device_light_read (&message, body.record_offset, &light);
        }
        dapi_record_2003 r2003 {};
        dapi_record_2003_read (&message, &r2003);
        dapi_record_2011 r2011 {};
        dapi_record_2011_read (&message, &r2011);
        size_t next = 0;
        if (dapi_msg_next (&reader, offset, &next) != AUD_SUCCESS)
            break;
        offset = next;
    }
    return 0;
}
