#pragma once

// Records and message bodies of the ConMon-manager protocol (protocol 0x1001 of the
// local control protocol): the service of the PC that decides which network interfaces
// (a primary and an optional secondary) the Dante services use.
//
// Readers zero each record before filling it, stop at the first field that fails and
// keep what was decoded so far; every array is held to the record's capacity.

#include "dante/library/dgcp2/dgcp2_message.h"

#include <cstdint>

constexpr uint16_t CMM_PROTOCOL            = 0x1001;
constexpr uint16_t CMM_OPCODE_REGISTER     = 0x0001;
constexpr uint16_t CMM_OPCODE_SET_CONFIG   = 0x0110;
constexpr uint16_t CMM_EVENT_OPTIONS       = 0x0100;
constexpr uint16_t CMM_EVENT_STATE         = 0x0101;

constexpr int CMM_NAME_CHARS        = 64;
constexpr int CMM_MAC_SIZE          = 6;
constexpr int CMM_CONFIG_INTERFACES = 2;
constexpr int CMM_OPTION_INTERFACES = 16;
constexpr int CMM_MAX_PROCESSES     = 16;
constexpr int CMM_DEVICE_NAME_SIZE  = 32;

constexpr uint16_t CMM_CONFIG_HAS_INTERFACES = 1;
constexpr uint16_t CMM_CONFIG_HAS_LOCK       = 2;

#pragma pack(push, 2)
struct cmm_interface
{
    uint16_t name[CMM_NAME_CHARS];
    uint8_t mac[CMM_MAC_SIZE];
};
#pragma pack(pop)
static_assert (sizeof (cmm_interface) == 134, "an interface entry is 134 bytes");

/** The interfaces of a configuration: primary, then secondary. */
struct cmm_interface_list
{
    uint16_t count;
    cmm_interface interfaces[CMM_CONFIG_INTERFACES];
};

/** The interfaces the manager offers. */
struct cmm_options
{
    uint16_t count;
    cmm_interface interfaces[CMM_OPTION_INTERFACES];
};

struct cmm_process
{
    char name[CMM_NAME_CHARS];
    uint32_t id;
    uint32_t flag;
};

struct cmm_state
{
    uint16_t system_status;
    char device_name[CMM_DEVICE_NAME_SIZE];
    cmm_interface_list current;
    cmm_interface_list pending;
    uint16_t num_processes;
    cmm_process processes[CMM_MAX_PROCESSES];
};

struct cmm_system_config
{
    uint16_t flags;
    cmm_interface_list interfaces;
    bool lock;
};

struct cmm_capabilities
{
    uint8_t value1;
    uint8_t value2;
    uint16_t value3;
    uint32_t max_interfaces;
};

/** "Unknown", "Ready", "Changing", "Invalid Config", "Options Changed"; "???" else. */
const char* cmm_system_status_name (uint16_t status);
/** The manager's own status words, then the control protocol's names. */
const char* cmm_status_name (uint16_t status);
aud_error cmm_status_to_error (uint16_t status);

// ----------------------------------------------------------------------------------
// Request bodies (into a packet whose header is already set)

/** Root array: offset of the name, offset of the 32-bit process id, the flag (1/0). */
aud_error cmm_register_body_write (dgcp2_packet* packet, const char* name, uint32_t process_id, bool flag);
/** Root array: flags, offset of the configuration (or 0), lock (or 0). */
aud_error cmm_set_config_body_write (dgcp2_packet* packet, const cmm_system_config* config);
/** An array of one entry: the offset of the interface array. */
aud_error cmm_config_write (dgcp2_packet* packet, uint16_t protocol, const cmm_interface_list* list, uint16_t* offset);
/** An array of interfaces, each the offset of (wide name, 6-byte MAC); every entry of
    the list for protocols above 0x1000, else at most one. */
aud_error cmm_interfaces_write (dgcp2_packet* packet, uint16_t protocol, const cmm_interface* entries, uint16_t count,
                                uint16_t* offset);

// ----------------------------------------------------------------------------------
// Received bodies (NODATA when the root array is shorter than the record needs)

aud_error cmm_capabilities_read (dgcp2_packet* packet, cmm_capabilities* capabilities);
aud_error cmm_options_read (dgcp2_packet* packet, cmm_options* options);
aud_error cmm_state_read (dgcp2_packet* packet, cmm_state* state);
aud_error cmm_interface_list_read (dgcp2_packet* packet, uint16_t offset, cmm_interface_list* list);
/** The interface array at `offset`: at most `capacity` entries; *count gets the
    message's count held to the capacity. */
aud_error cmm_interfaces_read (dgcp2_packet* packet, uint16_t offset, cmm_interface* entries, uint16_t capacity,
                               uint16_t* count);
aud_error cmm_processes_read (dgcp2_packet* packet, uint16_t offset, cmm_process* entries, uint16_t capacity,
                              uint16_t* count);

/** Orders two configuration lists by count, then entry by entry by name and MAC. */
int cmm_interface_list_compare (const cmm_interface_list* a, const cmm_interface_list* b);
