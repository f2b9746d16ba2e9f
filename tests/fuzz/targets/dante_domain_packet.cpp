// The domain message container as a domain manager sends it: the header and addressing
// area, every record of the packet with its heap strings, and the routing transport
// record, read the way the dispatcher and the routing endpoint read them.
//
// Input: the packet itself.
#include "fuzz/VFuzzTarget.h"

#include "dante/library/dapi/dapi_msg.h"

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
        size_t next = 0;
        if (dapi_msg_next (&reader, offset, &next) != AUD_SUCCESS)
            break;
        offset = next;
    }
    return 0;
}
