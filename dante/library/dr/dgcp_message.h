#pragma once

// The routing message layout shared by the routing devices and the manager and domain
// clients: a 10-byte header, a body of fixed-size list entries, and an offset heap of
// strings and records that the entries reach through 16-bit offsets from the start of
// the message. Every number on the wire is big-endian.
//
//   header   0 version, 2 length (header included), 4 transaction, 6 opcode,
//            8 result (0 in requests; the status in responses)
//   list     10 reserved-entry count, 11 present-entry count, 12 the entries
//   heap     behind the entries
//
// Building: a request is written into a `dgcp_buffer` (its capacity in front of the
// bytes). Builders answer 0 or null when the message would pass the capacity, and then
// write nothing except alignment padding already added.
//
// Reading: a received message is only read through a `dgcp_message` view, made by
// `dgcp_message_init`. The view's length is the smaller of the header's length field
// and the bytes actually received, so a peer that claims more than it sent can never
// make a reader step past the datagram. Every offset is resolved with bounds,
// alignment and size checks; a failed resolution gives null and a warning line on the
// library's diagnostic log (level 3, which that log drops). Offsets in this interface
// are host-order numbers; the entries hold them big-endian.

#include "dante/library/aud/aud_error.h"

#include <cstddef>
#include <cstdint>

constexpr uint16_t DGCP_HEADER_SIZE       = 10;
constexpr uint16_t DGCP_LIST_HEADER_SIZE  = 12;
/** Capacity a buffer gets when it is first used with capacity 0. */
constexpr uint32_t DGCP_DEFAULT_CAPACITY  = 1400;
/** Bytes of message a buffer can hold at most. */
constexpr uint32_t DGCP_BUFFER_BYTES      = 1404;
/** Low 12 bits of a response status that say more entries follow. */
constexpr uint16_t DGCP_STATUS_MORE       = 0x112;
/** Opcode of the capabilities query and response. */
constexpr uint16_t DGCP_OPCODE_CAPABILITIES = 0x1000;

/** Entry sizes of the list kinds. */
constexpr size_t DGCP_ENTRY_VALUE            = 2;
constexpr size_t DGCP_ENTRY_PAIR             = 4;
constexpr size_t DGCP_ENTRY_ID_STRING        = 4;
constexpr size_t DGCP_ENTRY_ID_VALUE         = 4;
constexpr size_t DGCP_ENTRY_ID_TWO_STRINGS   = 6;
constexpr size_t DGCP_ENTRY_ID_VALUE_STRING  = 6;
constexpr size_t DGCP_ENTRY_CHANNEL          = 8;
constexpr size_t DGCP_ENTRY_RECORD_OFFSET    = 2;

/** Longest device name `dgcp_buffer_set_device_name` stores. */
constexpr size_t DGCP_DEVICE_NAME_MAX = 31;

inline uint16_t dgcp_read16 (const uint8_t* p) { return (uint16_t) ((p[0] << 8) | p[1]); }
inline uint32_t dgcp_read32 (const uint8_t* p) { return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | p[3]; }
inline void dgcp_write16 (uint8_t* p, uint16_t v) { p[0] = (uint8_t) (v >> 8); p[1] = (uint8_t) v; }
inline void dgcp_write32 (uint8_t* p, uint32_t v) { p[0] = (uint8_t) (v >> 24); p[1] = (uint8_t) (v >> 16); p[2] = (uint8_t) (v >> 8); p[3] = (uint8_t) v; }

/** A message being built: its capacity (0 stands for 1400 and is replaced on first use;
    a capacity above the storage is held to the storage) followed by the bytes. */
struct dgcp_buffer
{
    uint32_t capacity;
    uint8_t bytes[DGCP_BUFFER_BYTES];
};

/** A received message as readers see it: `length` is never more than the bytes
    received, and never less than the header. */
struct dgcp_message
{
    const uint8_t* data;
    uint16_t length;        // the smaller of the length field and the bytes received
    uint16_t raw_length;    // the header's length field as sent
    size_t received;        // the bytes actually received
};

// ----------------------------------------------------------------------------------
// Building

/** The capacity in force (fixing up 0 and oversize values). */
uint32_t dgcp_buffer_capacity (dgcp_buffer* buffer);

/** Writes the header: the version, length 10, the transaction, the opcode, result 0. */
void dgcp_header_init (dgcp_buffer* buffer, uint16_t version, uint16_t transaction, uint16_t opcode);
uint16_t dgcp_header_length (const dgcp_buffer* buffer);
uint16_t dgcp_header_version (const dgcp_buffer* buffer);
uint16_t dgcp_header_opcode (const dgcp_buffer* buffer);
uint16_t dgcp_header_transaction (const dgcp_buffer* buffer);
void dgcp_header_set_transaction (dgcp_buffer* buffer, uint16_t transaction);

/** Sets the length to 10 + body length; 0 when that passes the capacity, else the new
    length. */
uint16_t dgcp_body_set_length (dgcp_buffer* buffer, size_t body_length);
/** Adds bytes to the length; 0 when that passes the capacity, else the new length. */
uint16_t dgcp_body_grow (dgcp_buffer* buffer, size_t bytes);

/** A list body of 2 bytes with both counts 0 (length 12). */
bool dgcp_list_init (dgcp_buffer* buffer);
/** A list body of 2 bytes with present count 0; the reserved count stays as it is. */
bool dgcp_list_init_count_only (dgcp_buffer* buffer);
/** A body reserving `count` zeroed entries of `entry_size` (reserved count = count,
    present count 0); false when it does not fit. */
bool dgcp_list_reserve (dgcp_buffer* buffer, uint8_t count, size_t entry_size);
/** The next zeroed entry of the reserved array (the present count grows), or null when
    all are used. */
uint8_t* dgcp_list_next_reserved (dgcp_buffer* buffer, size_t entry_size);
/** Grows the message by one zeroed entry (the present count grows) and returns it; null
    when full. Only while nothing is in the offset heap. */
uint8_t* dgcp_list_append (dgcp_buffer* buffer, size_t entry_size);

bool dgcp_list_append_value (dgcp_buffer* buffer, uint16_t value);
/** Nothing is added (and true answered) when both values are 0. */
bool dgcp_list_append_pair (dgcp_buffer* buffer, uint16_t first, uint16_t second);
/** Adds an identifier to a range list (identifiers in ascending order): extends the
    last range when the id follows it, else appends (0, id). Id 0 adds nothing. */
bool dgcp_list_add_range_id (dgcp_buffer* buffer, uint16_t id);

/** The entries below take a slot of the reserved array and put their texts in the
    heap. */
bool dgcp_list_add_id_string (dgcp_buffer* buffer, uint16_t id, const char* text);
bool dgcp_list_add_id_value (dgcp_buffer* buffer, uint16_t id, uint16_t value);
/** Both texts non-empty, or both empty (two zero offsets); one without the other fails.
    A text already referenced by an earlier entry of this kind (compared without regard
    to case) shares its offset. */
bool dgcp_list_add_id_two_strings (dgcp_buffer* buffer, uint16_t id, const char* first, const char* second);
/** The text goes in only with a non-zero value (offset 0 otherwise). */
bool dgcp_list_add_id_value_string (dgcp_buffer* buffer, uint16_t id, uint16_t value, const char* text);

/** Reserves `size` bytes of heap at an offset aligned to 2^power; the offset, or 0 on
    failure. `area` (optional) receives the zeroed bytes. */
uint16_t dgcp_heap_alloc (dgcp_buffer* buffer, size_t size, unsigned power, uint8_t** area);
uint16_t dgcp_heap_add (dgcp_buffer* buffer, size_t size, unsigned power, const void* data);
/** The text and its terminator, unaligned; 0 for a null text or when full. */
uint16_t dgcp_heap_add_string (dgcp_buffer* buffer, const char* text);

/** Stores a name of at most 31 characters and its terminator behind the header and
    sets the body length to it; false for a longer name. */
bool dgcp_buffer_set_device_name (dgcp_buffer* buffer, const char* name);

// ----------------------------------------------------------------------------------
// Reading

/** Makes the view of `received` bytes. INVALIDDATA (and an empty view) for fewer than
    10 bytes or a length field below 10. */
aud_error dgcp_message_init (dgcp_message* message, const uint8_t* data, size_t received);

uint16_t dgcp_message_version (const dgcp_message* message);
uint16_t dgcp_message_transaction (const dgcp_message* message);
uint16_t dgcp_message_opcode (const dgcp_message* message);
uint16_t dgcp_message_result (const dgcp_message* message);

/** The bounds-checked pointer for an offset (0 gives null without a line): the lower
    bound is raised to 10; the end is the message length, or the upper bound when one is
    given (non-zero) and smaller; the offset must lie in [lower, end), leave at least
    `min_size` bytes before the end and be a multiple of 2^power. `available`
    (optional) receives the bytes from the offset to the end. */
const uint8_t* dgcp_offset_resolve_sized (const dgcp_message* message, uint16_t offset, uint32_t lower, uint32_t upper,
                                          unsigned power, size_t min_size, size_t* available);
const uint8_t* dgcp_offset_resolve (const dgcp_message* message, uint16_t offset, uint32_t lower, unsigned power,
                                    size_t min_size);
/** A string terminated before the end; null otherwise. `length` (optional) receives its
    length. */
const char* dgcp_string_resolve (const dgcp_message* message, uint16_t offset, uint32_t lower, uint32_t upper,
                                 size_t* length);

/** The present-entry count (0 for a header-only message). */
uint8_t dgcp_list_count (const dgcp_message* message);
/** The entry, or null past the count or past the message. */
const uint8_t* dgcp_list_entry (const dgcp_message* message, unsigned index, size_t entry_size);
/** The pair at an index; false when there is none. */
bool dgcp_list_pair (const dgcp_message* message, unsigned index, uint16_t* first, uint16_t* second);
/** The index of the first pair whose first value matches, or -1. */
int dgcp_list_find_pair (const dgcp_message* message, uint16_t first);
/** Resolution with the lower bound at the end of the entries (12 + count x size). */
const uint8_t* dgcp_list_resolve_after_entries (const dgcp_message* message, uint16_t offset, size_t entry_size,
                                                unsigned power, size_t min_size);
const char* dgcp_list_string_after_entries (const dgcp_message* message, uint16_t offset, size_t entry_size);
/** For bodies of record offsets: the 4-byte aligned record that entry `index` names. */
const uint8_t* dgcp_offset_table_record (const dgcp_message* message, unsigned index, size_t min_size);

// ----------------------------------------------------------------------------------
// Capabilities response (opcode 0x1000). A field the response's version does not reach,
// or that lies past the message, reads 0 (the interface count 1).

uint16_t dgcp_capabilities_device_word (const dgcp_message* message);
uint16_t dgcp_capabilities_tx_channels (const dgcp_message* message);
uint16_t dgcp_capabilities_rx_channels (const dgcp_message* message);
uint16_t dgcp_capabilities_max_tx_flow_slots (const dgcp_message* message);
uint16_t dgcp_capabilities_max_rx_flow_slots (const dgcp_message* message);
uint16_t dgcp_capabilities_tx_flows (const dgcp_message* message);           // from 0x2600
uint16_t dgcp_capabilities_rx_flows (const dgcp_message* message);           // from 0x2600
uint16_t dgcp_capabilities_tx_labels (const dgcp_message* message);          // from 0x2600
uint16_t dgcp_capabilities_max_flow_interfaces (const dgcp_message* message); // from 0x2600
uint32_t dgcp_capabilities_flags (const dgcp_message* message);              // from 0x2703
uint16_t dgcp_capabilities_extra_word (const dgcp_message* message);         // from 0x2711
uint16_t dgcp_capabilities_extra_mask (const dgcp_message* message);         // from 0x2711

// ----------------------------------------------------------------------------------
// Address and AES67 records (in the offset heap, 4-byte aligned)

/** The network-order IPv4 address of an address record; 255.255.255.255 (no address)
    when the record is absent, does not resolve or is not family 2. */
uint32_t dr_address_record_address (const dgcp_message* message, uint16_t offset);
/** The host-order port of a family 2 or 6 record; 0 otherwise. */
uint16_t dr_address_record_port (const dgcp_message* message, uint16_t offset);

struct dr_aes67_info
{
    uint16_t flags;
    uint32_t address;     // network order (flag 1)
    uint64_t value1;      // flag 2
    uint64_t value2;      // flag 4
    uint32_t value3;      // flag 8
};

/** Decodes an AES67 information record; false when it is absent, does not resolve, its
    length byte is below 2 words, the record passes the message, or a flagged field lies
    outside the record. */
bool dr_aes67_info_decode (const dgcp_message* message, uint16_t offset, dr_aes67_info* info);
