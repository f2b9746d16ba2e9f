#pragma once

// Process-wide start-up of the Dante library's platform layer.
//
// `aud_platform_init` seeds the C library's random generator and, once per process,
// checks that datagram sockets deliver packet information (IP_PKTINFO), which
// `aud_socket_recvmsg` needs; before start-up and after shut-down that receive answers
// NOTINITIALISED. There is no sleep or power monitor on this platform: the power state
// stays awake.

#include "dante/library/aud/aud_error.h"

#include <cstdint>

/** Readies the platform layer; the mapped `errno` when packet information is not
    available. */
aud_error aud_platform_init();

/** Undoes `aud_platform_init` (the packet-information check stays done). */
aud_error aud_platform_shutdown();

/** True between `aud_platform_init` and `aud_platform_shutdown`. */
bool aud_platform_is_running();

/** True while the platform runs and its packet-information check succeeded. */
bool aud_platform_recvmsg_ready();

/** The process id (out may be null). */
aud_error aud_get_process_id (uint32_t* id);

/** The operating system's release as major and minor numbers. */
aud_error aud_os_version (uint32_t* major, uint32_t* minor);

/** Power states of the sleep monitor. */
constexpr int AUD_POWER_STATE_AWAKE    = 1;
constexpr int AUD_POWER_STATE_SLEEPING = 2;
constexpr int AUD_POWER_STATE_WAKING   = 3;

/** Always AUD_POWER_STATE_AWAKE here. */
int aud_power_state_get();
