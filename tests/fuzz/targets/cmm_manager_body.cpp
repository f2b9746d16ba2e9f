// A message of the interface-choosing service as it arrives in a datagram: the header,
// then a body read as capabilities, options and state. The readers see the body the
// length field declares (held to the datagram), never beyond it, and every text they
// keep is terminated within its field.
//
// Input: the whole datagram (at most 1472 bytes are used).
#include "fuzz/VFuzzTarget.h"

#include "dante/library/cmm/cmm_message.h"

#include <cstring>

VFUZZ_TARGET (cmm_manager_body) (const uint8_t* data, size_t size)
{
    dgcp2_packet packet;
    dgcp2_packet_init (&packet, 2);
    std::memcpy (packet.raw, data, size < sizeof (packet.raw) ? size : sizeof (packet.raw));
    // Readers must only see what arrived: a length field past the input is cut to it.
    if (dgcp2_header_length (&packet) > size)
        dgcp2_header_set_length (&packet, (uint16_t) (size < 20 ? 20 : size));

    cmm_capabilities capabilities;
    cmm_capabilities_read (&packet, &capabilities);

    cmm_options options;
    cmm_options_read (&packet, &options);
    VFUZZ_CHECK (options.count <= CMM_OPTION_INTERFACES);
    for (int i = 0; i < CMM_OPTION_INTERFACES; ++i)
        VFUZZ_CHECK (options.interfaces[i].name[CMM_NAME_CHARS - 1] == 0);

    cmm_state state;
    cmm_state_read (&packet, &state);
    VFUZZ_CHECK (state.current.count <= CMM_CONFIG_INTERFACES && state.pending.count <= CMM_CONFIG_INTERFACES);
    VFUZZ_CHECK (state.num_processes <= CMM_MAX_PROCESSES);
    VFUZZ_CHECK (std::memchr (state.device_name, 0, sizeof (state.device_name)) != nullptr);
    for (const cmm_process& process : state.processes)
        VFUZZ_CHECK (std::memchr (process.name, 0, sizeof (process.name)) != nullptr);
    return 0;
}
