#pragma once

// ConMon messages: the 24-byte message head, the 8-byte body header every body starts
// with, the control bodies the application builds and the status bodies it reads.
// Every multi-byte field of heads and bodies is big-endian.
//
// Status bodies come from devices, so every reader takes the body's size (the head's
// length less 24, already checked against the datagram by whoever received it) and
// answers 0 or null for anything that would reach past it: a list count covers only
// the entries inside the body, and a text not terminated inside its field and the
// body is absent. Builders write into a zeroed buffer the caller supplies, of at least
// the body's size. Nothing here allocates or locks.

#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_string.h"

#include <cstddef>
#include <cstdint>

constexpr size_t CONMON_MESSAGE_HEAD_SIZE = 24;
constexpr size_t CONMON_BODY_HEADER_SIZE = 8;
/** The body version of every body this library builds. */
constexpr uint16_t CONMON_BODY_VERSION = 0x072A;
/** The largest control-message body outside and inside a managed domain. */
constexpr size_t CONMON_MAX_BODY_ADHOC = 1448;
constexpr size_t CONMON_MAX_BODY_MANAGED = 1320;
constexpr size_t CONMON_VENDOR_ID_SIZE = 8;

/** The vendor identifier of this system's own control messages (no terminator). */
extern const uint8_t CONMON_VENDOR_ID_VIVOZEZI[CONMON_VENDOR_ID_SIZE];

/** Body types. */
constexpr uint16_t CONMON_BODY_INTERFACE_STATUS   = 0x11;
constexpr uint16_t CONMON_BODY_INTERFACE_CONTROL  = 0x13;
constexpr uint16_t CONMON_BODY_CLOCKING_STATUS    = 0x20;
constexpr uint16_t CONMON_BODY_CLOCKING_CONTROL   = 0x21;
constexpr uint16_t CONMON_BODY_IFSTATS_STATUS     = 0x40;
constexpr uint16_t CONMON_BODY_IFSTATS_QUERY      = 0x41;
constexpr uint16_t CONMON_BODY_VERSIONS_STATUS    = 0x60;
constexpr uint16_t CONMON_BODY_SRATE_STATUS       = 0x80;
constexpr uint16_t CONMON_BODY_SRATE_CONTROL      = 0x81;
constexpr uint16_t CONMON_BODY_ENC_STATUS         = 0x82;
constexpr uint16_t CONMON_BODY_ENC_CONTROL        = 0x83;
constexpr uint16_t CONMON_BODY_SYS_RESET          = 0x90;
constexpr uint16_t CONMON_BODY_MANF_VERSIONS_STATUS = 0xC0;

/** The 24-byte head, kept as its wire bytes. */
struct conmon_message_head
{
    uint8_t bytes[CONMON_MESSAGE_HEAD_SIZE];
};

/** A sender: the 8-byte device id and the process id (host order); 12 bytes. */
struct conmon_source_id
{
    uint8_t device_id[8];
    uint16_t process_id;
    uint8_t unused[2];
};

// ----------------------------------------------------------------------------------
// Byte access

uint16_t conmon_read_u16 (const uint8_t* at);
uint32_t conmon_read_u32 (const uint8_t* at);
void conmon_write_u16 (uint8_t* at, uint16_t value);
void conmon_write_u32 (uint8_t* at, uint32_t value);

// ----------------------------------------------------------------------------------
// Head

/** Writes a head: the sender's word, the length body + 24, the sequence number, the
    source process and device id (null: zero) and the vendor identifier (null: zero). */
void conmon_message_head_init (conmon_message_head* head, uint16_t word, size_t body_size, uint16_t sequence,
                               uint16_t process_id, const uint8_t* device_id, const uint8_t* vendor_id);
uint16_t conmon_message_get_word (const conmon_message_head* head);
/** The total length field, head included. */
uint16_t conmon_message_get_length (const conmon_message_head* head);
/** The length less 24; 0 when the length field is below 24. */
size_t conmon_message_get_body_size (const conmon_message_head* head);
uint16_t conmon_message_get_sequence (const conmon_message_head* head);
void conmon_message_get_source_id (const conmon_message_head* head, conmon_source_id* id);
const uint8_t* conmon_message_get_vendor_id (const conmon_message_head* head);

// ----------------------------------------------------------------------------------
// Body header and header-only queries

/** 0 for a body shorter than its header. */
uint16_t conmon_body_get_version (const uint8_t* body, size_t size);
uint16_t conmon_body_get_type (const uint8_t* body, size_t size);
uint32_t conmon_body_get_parameter (const uint8_t* body, size_t size);

void conmon_query_init (uint8_t* body, uint16_t type, uint32_t parameter);
size_t conmon_query_get_size();

// ----------------------------------------------------------------------------------
// Control bodies

void conmon_srate_control_init (uint8_t* body, uint32_t parameter);
/** 0 leaves the body unchanged. */
void conmon_srate_control_set_rate (uint8_t* body, uint32_t rate);
size_t conmon_srate_control_get_size (const uint8_t* body);

void conmon_enc_control_init (uint8_t* body, uint32_t parameter);
/** 0 leaves the body unchanged. */
void conmon_enc_control_set_encoding (uint8_t* body, uint32_t encoding);
size_t conmon_enc_control_get_size (const uint8_t* body);

void conmon_clocking_control_init (uint8_t* body, uint32_t parameter);
void conmon_clocking_control_set_preferred_master (uint8_t* body, uint8_t value);
void conmon_clocking_control_set_slave_only (uint8_t* body, bool slave_only);
size_t conmon_clocking_control_get_size (const uint8_t* body);

void conmon_ifstats_query_init (uint8_t* body, uint32_t parameter);
void conmon_ifstats_query_set_clear (uint8_t* body);
size_t conmon_ifstats_query_get_size (const uint8_t* body);

void conmon_sys_reset_init (uint8_t* body, uint32_t parameter);
void conmon_sys_reset_set_mode (uint8_t* body, uint16_t mode);
size_t conmon_sys_reset_get_size (const uint8_t* body);

void conmon_interface_control_init (uint8_t* body, uint32_t parameter);
void conmon_interface_control_set_dhcp (uint8_t* body, uint16_t interface_number);
/** Addresses in network order, stored as given. */
void conmon_interface_control_set_static (uint8_t* body, uint16_t interface_number, uint32_t address,
                                          uint32_t netmask, uint32_t dns_server, uint32_t gateway);
/** 16 without records; else the records and every appended text with its terminator;
    0 when a text is not terminated within the 1448-byte body limit. */
size_t conmon_interface_control_get_size (const uint8_t* body);

// ----------------------------------------------------------------------------------
// Status bodies (body, body size)

uint32_t conmon_srate_status_get_current (const uint8_t* body, size_t size);
uint16_t conmon_srate_status_get_num_available (const uint8_t* body, size_t size);
uint32_t conmon_srate_status_get_available (const uint8_t* body, size_t size, uint16_t index);

uint32_t conmon_enc_status_get_current (const uint8_t* body, size_t size);
uint16_t conmon_enc_status_get_num_available (const uint8_t* body, size_t size);
uint32_t conmon_enc_status_get_available (const uint8_t* body, size_t size, uint16_t index);

uint16_t conmon_clocking_status_get_sync_state (const uint8_t* body, size_t size);
bool conmon_clocking_status_is_preferred_master (const uint8_t* body, size_t size);
uint32_t conmon_clocking_status_get_flags (const uint8_t* body, size_t size);
uint16_t conmon_clocking_status_get_num_ports (const uint8_t* body, size_t size);
/** The 4-byte port record, null past the count. */
const uint8_t* conmon_clocking_status_get_port (const uint8_t* body, size_t size, uint16_t index);
uint16_t conmon_clock_port_get_state (const uint8_t* port);
uint16_t conmon_clocking_status_get_ext_state (const uint8_t* body, size_t size);
uint32_t conmon_clocking_status_get_ext_value (const uint8_t* body, size_t size);

uint16_t conmon_interface_status_get_num_interfaces (const uint8_t* body, size_t size);
/** The 28-byte interface record, null past the count. */
const uint8_t* conmon_interface_status_get_interface (const uint8_t* body, size_t size, uint16_t index);
uint32_t conmon_interface_get_link_speed (const uint8_t* record);
uint16_t conmon_interface_get_flags (const uint8_t* record);
const uint8_t* conmon_interface_get_mac (const uint8_t* record);
/** Addresses as stored (network order). */
uint32_t conmon_interface_get_address (const uint8_t* record);
uint32_t conmon_interface_get_netmask (const uint8_t* record);
uint32_t conmon_interface_get_dns_server (const uint8_t* record);
uint32_t conmon_interface_get_gateway (const uint8_t* record);

uint16_t conmon_ifstats_status_get_num_interfaces (const uint8_t* body, size_t size);
/** Interface `index`'s sub-record; null past either count or outside the body. */
const uint8_t* conmon_ifstats_status_get_interface (const uint8_t* body, size_t size, uint16_t index, uint16_t sub_record);
uint32_t conmon_ifstats_get_tx_utilisation (const uint8_t* record);
uint32_t conmon_ifstats_get_rx_utilisation (const uint8_t* record);
uint32_t conmon_ifstats_get_tx_errors (const uint8_t* record);
uint32_t conmon_ifstats_get_rx_errors (const uint8_t* record);
uint16_t conmon_ifstats_get_flags (const uint8_t* record);

/** Zero when the word lies outside the body. */
aud_version conmon_versions_status_get_software_version (const uint8_t* body, size_t size);
aud_version conmon_versions_status_get_firmware_version (const uint8_t* body, size_t size);
/** The build numbers (bodies above version 0x700), else 0. */
uint32_t conmon_versions_status_get_software_build (const uint8_t* body, size_t size);
uint32_t conmon_versions_status_get_firmware_build (const uint8_t* body, size_t size);
uint32_t conmon_versions_status_get_capabilities (const uint8_t* body, size_t size);
/** Null when absent, empty or not terminated inside the body. */
const char* conmon_versions_status_get_model_name (const uint8_t* body, size_t size);

/** The 8-byte ids, null outside the body. */
const uint8_t* conmon_manf_versions_get_manufacturer_id (const uint8_t* body, size_t size);
const uint8_t* conmon_manf_versions_get_model_id (const uint8_t* body, size_t size);
const char* conmon_manf_versions_get_manufacturer_name (const uint8_t* body, size_t size);
const char* conmon_manf_versions_get_product_type (const uint8_t* body, size_t size);
aud_version conmon_manf_versions_get_product_version (const uint8_t* body, size_t size);

// ----------------------------------------------------------------------------------
// Names

/** "STARTUP" .. "PASSIVE_LISTENING"; "unknown" otherwise. */
const char* conmon_clock_port_state_to_string (uint16_t state);
/** "FAULTY" .. "NONE"; "unknown" otherwise. */
const char* conmon_clock_sync_state_to_string (uint16_t state);
