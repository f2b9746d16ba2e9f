// A status body of a Dante device as it arrives inside a ConMon message, read through
// every status reader with the body's size: nothing may be read past the body, and
// every pointer and text a reader answers lies inside it.
//
// Input: the body itself.
#include "fuzz/VFuzzTarget.h"

#include "dante/library/conmon/conmon_message.h"

#include <cstring>

namespace
{
    void conmonBodyInside (const uint8_t* data, size_t size, const void* at, size_t width)
    {
        if (at == nullptr)
            return;
        auto* p = static_cast<const uint8_t*> (at);
        VFUZZ_CHECK (p >= data && p + width <= data + size);
    }

    void conmonTextInside (const uint8_t* data, size_t size, const char* text)
    {
        if (text == nullptr)
            return;
        conmonBodyInside (data, size, text, 1);
        VFUZZ_CHECK (std::memchr (text, 0, (size_t) (data + size - (const uint8_t*) text)) != nullptr);
    }
}

VFUZZ_TARGET (conmon_status_body) (const uint8_t* input, size_t size)
{
    // A copy of exactly `size` bytes, so that a read past the end is seen by the sanitizers.
    std::vector<uint8_t> copy (input, input + size);
    const uint8_t* data = copy.empty() ? nullptr : copy.data();

    conmon_body_get_type (data, size);
    conmon_srate_status_get_current (data, size);
    for (uint16_t i = 0, n = conmon_srate_status_get_num_available (data, size); i <= n; ++i)
        conmon_srate_status_get_available (data, size, i);
    for (uint16_t i = 0, n = conmon_enc_status_get_num_available (data, size); i <= n; ++i)
        conmon_enc_status_get_available (data, size, i);
    conmon_clocking_status_get_sync_state (data, size);
    conmon_clocking_status_is_preferred_master (data, size);
    conmon_clocking_status_get_flags (data, size);
    conmon_clocking_status_get_ext_state (data, size);
    conmon_clocking_status_get_ext_value (data, size);
    for (uint16_t i = 0, n = conmon_clocking_status_get_num_ports (data, size); i <= n; ++i)
    {
        const uint8_t* port = conmon_clocking_status_get_port (data, size, i);
        conmonBodyInside (data, size, port, 4);
        conmon_clock_port_get_state (port);
    }
    for (uint16_t i = 0, n = conmon_interface_status_get_num_interfaces (data, size); i <= n; ++i)
        if (const uint8_t* record = conmon_interface_status_get_interface (data, size, i))
        {
            conmonBodyInside (data, size, record, 28);
            conmon_interface_get_gateway (record);
        }
    for (uint16_t i = 0, n = conmon_ifstats_status_get_num_interfaces (data, size); i <= n; ++i)
        for (uint16_t sub = 0; sub < 4; ++sub)
            if (const uint8_t* record = conmon_ifstats_status_get_interface (data, size, i, sub))
            {
                conmonBodyInside (data, size, record, 20);
                conmon_ifstats_get_flags (record);
            }
    conmon_versions_status_get_software_version (data, size);
    conmon_versions_status_get_firmware_build (data, size);
    conmon_versions_status_get_capabilities (data, size);
    conmonTextInside (data, size, conmon_versions_status_get_model_name (data, size));
    conmonBodyInside (data, size, conmon_manf_versions_get_manufacturer_id (data, size), 8);
    conmonBodyInside (data, size, conmon_manf_versions_get_model_id (data, size), 8);
    conmonTextInside (data, size, conmon_manf_versions_get_manufacturer_name (data, size));
    conmonTextInside (data, size, conmon_manf_versions_get_product_type (data, size));
    conmon_manf_versions_get_product_version (data, size);
    return 0;
}
