#pragma once
// The container of every message exchanged with a domain manager: a packet of typed,
// 4-byte aligned records, all numbers big-endian.
//
//   header record (type 1) at 0: length (8 + addressing area), type 1, protocol word
//   0x1000, flags (bits 0-1: kind, 2 request, 3 response), offset of the addressing area
//   (0 or 8). The area holds sub-records (8-bit size, a multiple of 4, 8-bit type, data;
//   size 0 marks free space): type 64 the destination, type 65 the source, each three
//   16-bit words (node upper half, node lower half, port).
//   message records from the header length rounded up to 4: size, type, length A of the
//   first part, length B of the second part, the two parts, then a heap of items each
//   padded to 4 and addressed by 16-bit offsets from the record start.
//
// The packet comes from a network peer: every reader checks sizes, alignment and
// offsets before use and answers INVALIDDATA; a heap item is only handed out when it
// starts at or after the second part and ends inside its record (a string must be
// terminated there). Writers answer NOMEMORY when the buffer is full and leave the
// record as it was before the failing item.
#include "dante/library/aud/aud_error.h"

#include <cstddef>
#include <cstdint>

constexpr uint16_t DAPI_MSG_TYPE_HEADER    = 1;
constexpr uint16_t DAPI_MSG_PROTOCOL       = 0x1000;
constexpr uint16_t DAPI_MSG_TYPE_TRANSPORT = 0x2004;
/** The one record type whose part lengths need not be multiples of 4. */
constexpr uint16_t DAPI_MSG_TYPE_UNALIGNED = 0x8005;

constexpr int DAPI_MSG_KIND_UNSET    = 0;
constexpr int DAPI_MSG_KIND_REQUEST  = 2;
constexpr int DAPI_MSG_KIND_RESPONSE = 3;

constexpr uint8_t DAPI_MSG_ADDRESS_DESTINATION = 64;
constexpr uint8_t DAPI_MSG_ADDRESS_SOURCE      = 65;
/** The addressing area the dispatcher reserves: room for both addresses. */
constexpr size_t DAPI_MSG_ADDRESS_AREA = 16;

/** A packet being written into a caller's buffer. */
struct dapi_msg_writer
{
    uint8_t* buffer;
    size_t capacity;
    size_t used;
    size_t record;   // offset of the record being written; 0 before the first
};

/** The record being written; only the writer's last record can grow. */
struct dapi_msg_out
{
    dapi_msg_writer* writer;
    size_t offset;
};

/** A checked record of a received packet. */
struct dapi_msg
{
    const uint8_t* packet;
    size_t packet_length;
    size_t offset;
    uint16_t size;
    uint16_t type;
    uint16_t length_a;
    uint16_t length_b;
    size_t room;                // bytes of the packet from the record's start
    const uint8_t* record;
    const uint8_t* first;       // the first part (null when A is 0)
    const uint8_t* second;      // the second part (null when B is 0)
};

struct dapi_msg_reader
{
    const uint8_t* packet;
    size_t length;
    size_t first;   // offset of the first message record
};

/** The kind and the addresses of a packet. */
struct dapi_msg_addresses
{
    int kind;
    bool has_destination;
    uint32_t destination_node;
    uint16_t destination_port;
    bool has_source;
    uint32_t source_node;
    uint16_t source_port;
};

// ----------------------------------------------------------------------------------
// Big-endian access
inline uint16_t dapi_be16 (const uint8_t* p) { return (uint16_t) ((p[0] << 8) | p[1]); }
inline uint32_t dapi_be32 (const uint8_t* p) { return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | p[3]; }
inline void dapi_put16 (uint8_t* p, uint16_t v) { p[0] = (uint8_t) (v >> 8); p[1] = (uint8_t) v; }
inline void dapi_put32 (uint8_t* p, uint32_t v) { p[0] = (uint8_t) (v >> 24); p[1] = (uint8_t) (v >> 16); p[2] = (uint8_t) (v >> 8); p[3] = (uint8_t) v; }

// ----------------------------------------------------------------------------------
// Writing
/** Writes the header record (length 8, no addressing area). NOMEMORY below 8 bytes. */
aud_error dapi_msg_writer_init (dapi_msg_writer* writer, uint8_t* buffer, size_t capacity);
/** Also reserves a zeroed addressing area (a multiple of 4, at most 244 bytes). */
aud_error dapi_msg_writer_init_addressed (dapi_msg_writer* writer, uint8_t* buffer, size_t capacity, size_t area);
/** The first free slot of the addressing area that holds `size` (rounded to 4) bytes,
    its size and type set; NOMEMORY when none is left. */
aud_error dapi_msg_add_address (dapi_msg_writer* writer, uint8_t type, size_t size, uint8_t** sub_record);
/** Sets the address of that type, reusing its sub-record when there is one. */
aud_error dapi_msg_set_source (dapi_msg_writer* writer, uint32_t node, uint16_t port);
aud_error dapi_msg_set_destination (dapi_msg_writer* writer, uint32_t node, uint16_t port);
/** The first call sets the kind; later calls succeed only with the same kind
    (INVALIDDATA). */
aud_error dapi_msg_set_kind (dapi_msg_writer* writer, int kind);
/** Appends a record of size 8 + length (rounded to 4). */
aud_error dapi_msg_begin (dapi_msg_writer* writer, dapi_msg_out* message, uint16_t type, size_t first_length);
/** Sets the kind (2 or 3) and begins a record whose 4-byte first part holds the value. */
aud_error dapi_msg_begin_request (dapi_msg_writer* writer, dapi_msg_out* message, uint16_t type, uint16_t value);
aud_error dapi_msg_begin_response (dapi_msg_writer* writer, dapi_msg_out* message, uint16_t type, uint16_t value);
/** Appends the zeroed second part (rounded to 4); INVALIDSTATE once the heap has items. */
aud_error dapi_msg_set_body (dapi_msg_out* message, size_t size);
/** Pointers into the record being written (valid until the next write). */
uint8_t* dapi_msg_out_first (const dapi_msg_out* message);
uint8_t* dapi_msg_out_second (const dapi_msg_out* message);
/** Heap items: the offset from the record start; a zero size or null data gives
    offset 0 and no item. */
aud_error dapi_msg_heap_alloc (dapi_msg_out* message, uint16_t* offset, size_t size);
aud_error dapi_msg_heap_alloc_raw (dapi_msg_out* message, uint16_t* offset, size_t size);
aud_error dapi_msg_heap_add (dapi_msg_out* message, uint16_t* offset, size_t size, const void* data);
aud_error dapi_msg_heap_add_string (dapi_msg_out* message, uint16_t* offset, const char* text);
/** The packet length so far. */
size_t dapi_msg_writer_length (const dapi_msg_writer* writer);

// ----------------------------------------------------------------------------------
// Reading
/** Checks the header record; `first` (optional) receives the first message's offset.
    INVALIDDATA for a bad header, NOTFOUND when no message follows. */
aud_error dapi_msg_open (dapi_msg_reader* reader, const uint8_t* packet, size_t length);
/** The offset after the record at `offset`; NOTFOUND at the end, INVALIDDATA for a
    misaligned or truncated record. */
aud_error dapi_msg_next (const dapi_msg_reader* reader, size_t offset, size_t* next);
/** Parses the record at `offset` (0: the first message) with every check. */
aud_error dapi_msg_read (const dapi_msg_reader* reader, size_t offset, dapi_msg* message);
/** Validated heap access: null when the item is not wholly inside the heap side of the
    record (or the string is not terminated there). */
const char* dapi_msg_string_at (const dapi_msg* message, uint16_t offset);
const uint8_t* dapi_msg_bytes_at (const dapi_msg* message, uint16_t offset, size_t length);
/** The kind and the address sub-records; NOTFOUND without a destination. */
aud_error dapi_msg_get_addresses (const uint8_t* packet, size_t length, dapi_msg_addresses* addresses);
/** Checks an incoming packet's destination: port 0xFFFF or node 0 INVALIDDATA; a node
    other than `own_node` (when non-zero) HOSTUNREACH. */
aud_error dapi_msg_check_addresses (const uint8_t* packet, size_t length, uint32_t own_node, dapi_msg_addresses* addresses);

// ----------------------------------------------------------------------------------
// Routing transport (type 0x2004)
/** The 8-byte second part (payload length, heap offset, 4 zero bytes) with the payload
    copied into the heap. INVALIDPARAMETER for an empty payload. */
aud_error dapi_msg_write_transport (dapi_msg_out* message, const uint8_t* payload, size_t length);
/** Status and request id from the first part; with status 0 the payload (record at
    least 20 bytes), else none (record at least 12 bytes). */
aud_error dapi_msg_read_transport (const dapi_msg* message, uint16_t* status, uint16_t* request_id,
                                   const uint8_t** payload, size_t* length);
