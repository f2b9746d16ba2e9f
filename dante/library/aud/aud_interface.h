#pragma once

// The PC's IPv4 network adapters as the Dante library sees them: one record per adapter
// (loopback and down ones included), classified by type and sorted by type and then by
// interface index. Callers choose adapters by type, index or the loopback flag.

#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_string.h"

#include <cstdint>

struct aud_env;

/** Adapter types, in sorting order. */
constexpr uint32_t AUD_INTERFACE_UNCLASSIFIED = 0;
constexpr uint32_t AUD_INTERFACE_ORDINARY     = 1;   // wired or other physical
constexpr uint32_t AUD_INTERFACE_LOOPBACK     = 2;
constexpr uint32_t AUD_INTERFACE_WIRELESS     = 3;
constexpr uint32_t AUD_INTERFACE_VIRTUAL      = 4;
constexpr uint32_t AUD_INTERFACE_FIREWIRE     = 5;
constexpr uint32_t AUD_INTERFACE_BLUETOOTH    = 6;

constexpr int AUD_INTERFACE_NAME_LENGTH = 64;

struct aud_interface
{
    aud_wchar name[AUD_INTERFACE_NAME_LENGTH];   // always terminated
    uint32_t index;
    uint32_t type;
    uint8_t physical_address[8];
    aud_address address;       // the first IPv4 address; empty when the adapter has none
    aud_address netmask;
    uint32_t link_speed;       // megabits per second, up adapters only
    uint32_t up;
    uint32_t loopback;
    uint32_t multicast;
    uint32_t pktinfo_index;    // the index packet information reports (low 16 bits)
    aud_address gateway;
    aud_address dns_server;
    char dns_suffix[64];
    char adapter_name[256];
};

/** The adapter list (malloc; the caller frees it with `free`), sorted by type and then
    index. Log lines go to the environment's logger when one is given. */
aud_error aud_interface_list_with_env (aud_env* env, aud_interface** list, uint32_t* count);
aud_error aud_interface_list (aud_interface** list, uint32_t* count);

/** Copies the record with that interface index (out may be null); NOTFOUND otherwise. */
aud_error aud_interface_find_by_index (aud_interface* out, uint32_t index);

/** Copies the first loopback record; INVALIDPARAMETER for a null out, NOTFOUND when
    there is none. */
aud_error aud_interface_get_loopback (aud_interface* out);

/** Selector flags of `aud_interface_match`. */
constexpr uint32_t AUD_INTERFACE_SELECT_BY_NAME  = 1;
constexpr uint32_t AUD_INTERFACE_SELECT_BY_INDEX = 2;

struct aud_interface_selector
{
    uint32_t flags;                               // in: how to look; out: 3 found, 0 missing
    uint32_t index;
    aud_wchar name[AUD_INTERFACE_NAME_LENGTH];
};

/** Completes each selector from the adapter list: by index (fills the name) or by name
    (fills the index). NOTFOUND when the PC has no adapter. */
aud_error aud_interface_match (aud_interface_selector* begin, aud_interface_selector* end);

/** The type of an adapter from its facts (see the table in the implementation). */
uint32_t aud_interface_classify (bool loopback, int link_type, const char* device_type, bool is_virtual);
