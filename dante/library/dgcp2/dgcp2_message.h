#pragma once

// Messages of the local control protocol that the library speaks with a service of the
// PC over UDP: a header, then an offset-addressed body.
//
//   header  0 protocol, 2 length (header included), 4 sequence number, 6 opcode,
//           8 status (0 request, 1 response, 2 event, other values errors);
//           version 2 adds 10 client port, 12 eight bytes of client identifier
//   body    a root array of 16-bit entries at body offset 0, each an immediate value or
//           the offset (from the start of the body) of a string, a wide string, a
//           32-bit value, raw bytes or a nested array
//
// Every number is big-endian. One message is one datagram of at most 1472 bytes.
//
// Writers grow the header's length field and refuse (MSGSIZE) a field that would pass
// the body capacity, writing nothing of it. Readers look only inside the body that the
// length field declares (held to the buffer), and refuse a field that would pass its
// end.

#include "dante/library/aud/aud_error.h"

#include <cstddef>
#include <cstdint>

constexpr uint16_t DGCP2_HEADER_V1    = 10;
constexpr uint16_t DGCP2_HEADER_V2    = 20;
constexpr uint16_t DGCP2_MESSAGE_MAX  = 1472;
constexpr size_t DGCP2_CLIENT_ID_SIZE = 8;

constexpr uint16_t DGCP2_STATUS_REQUEST  = 0;
constexpr uint16_t DGCP2_STATUS_RESPONSE = 1;
constexpr uint16_t DGCP2_STATUS_EVENT    = 2;
constexpr uint16_t DGCP2_STATUS_NOT_CONNECTED = 0x81;

constexpr uint16_t DGCP2_OPCODE_KEEPALIVE  = 0;
constexpr uint16_t DGCP2_OPCODE_CONNECT    = 1;
constexpr uint16_t DGCP2_OPCODE_DISCONNECT = 2;

/** A message buffer: the header length (20 or 10), the body capacity (so that header
    and body make 1472 bytes) and the raw bytes. */
struct dgcp2_packet
{
    uint16_t header_length;
    uint16_t body_capacity;
    uint8_t raw[DGCP2_MESSAGE_MAX];
};

/** A body array: its offset, its count, and where its entries lie in the buffer. */
struct dgcp2_array
{
    uint16_t offset;
    uint16_t count;
    uint8_t* entries;
};

/** Zeroes the buffer and sets its header length for the protocol version (1 or 2). */
void dgcp2_packet_init (dgcp2_packet* packet, int version);
/** Writes protocol, opcode, status 0, sequence number 0 and the length equal to the
    header length; the client port and identifier stay as they are. */
void dgcp2_header_init (dgcp2_packet* packet, uint16_t protocol, uint16_t opcode);

uint16_t dgcp2_header_protocol (const dgcp2_packet* packet);
uint16_t dgcp2_header_length (const dgcp2_packet* packet);
uint16_t dgcp2_header_seqnum (const dgcp2_packet* packet);
uint16_t dgcp2_header_opcode (const dgcp2_packet* packet);
uint16_t dgcp2_header_status (const dgcp2_packet* packet);
uint16_t dgcp2_header_client_port (const dgcp2_packet* packet);
void dgcp2_header_set_seqnum (dgcp2_packet* packet, uint16_t seqnum);
void dgcp2_header_set_status (dgcp2_packet* packet, uint16_t status);
void dgcp2_header_set_length (dgcp2_packet* packet, uint16_t length);
/** Client port and 8-byte identifier (version 2 only; nothing for version 1). */
void dgcp2_header_set_client_id (dgcp2_packet* packet, uint16_t port, const uint8_t* id);

/** The body length: the length field minus the header, held to the buffer (0 when the
    field is below the header). */
uint16_t dgcp2_body_length (const dgcp2_packet* packet);
uint8_t* dgcp2_body (dgcp2_packet* packet);

// ----------------------------------------------------------------------------------
// Writers (out offsets are body offsets)

aud_error dgcp2_body_add_array (dgcp2_packet* packet, uint16_t count, dgcp2_array* array);
/** Sets entry `index` of an array being written (nothing past its count). */
void dgcp2_array_set (dgcp2_array* array, uint16_t index, uint16_t value);
aud_error dgcp2_body_add_string (dgcp2_packet* packet, const char* text, uint16_t* offset);
/** At most `max_chars` characters of a 16-bit text (fewer when it ends sooner). */
aud_error dgcp2_body_add_wstring (dgcp2_packet* packet, const uint16_t* text, size_t max_chars, uint16_t* offset);
aud_error dgcp2_body_add_u32 (dgcp2_packet* packet, uint32_t value, uint16_t* offset);
/** Zero-filled when `source` is null. */
aud_error dgcp2_body_add_bytes (dgcp2_packet* packet, size_t length, const void* source, uint16_t* offset);

// ----------------------------------------------------------------------------------
// Readers: INVALIDPARAMETER for a null argument, an odd offset (a 32-bit field needs a
// multiple of 4) or an offset at or past the body end; INVALIDDATA for a field that
// starts inside the body but would end past it.

aud_error dgcp2_body_get_array (dgcp2_packet* packet, uint16_t offset, dgcp2_array* array);
/** Entry `index` of a read array (0 past its count). */
uint16_t dgcp2_array_get (const dgcp2_array* array, uint16_t index);
/** Copies at most *size - 1 characters and a terminator; a text that reaches the body
    end without a terminator stops there. *size receives the characters copied. */
aud_error dgcp2_body_get_string (dgcp2_packet* packet, uint16_t offset, char* destination, size_t* size);
/** Reads 32-bit units until a 0, *count - 1 units or the body end, each kept as a
    16-bit character, and terminates; *count receives the characters read. */
aud_error dgcp2_body_get_wstring (dgcp2_packet* packet, uint16_t offset, uint16_t* destination, size_t* count);
aud_error dgcp2_body_get_u32 (dgcp2_packet* packet, uint16_t offset, uint32_t* value);
aud_error dgcp2_body_get_bytes (dgcp2_packet* packet, uint16_t offset, size_t length, void* destination);

// ----------------------------------------------------------------------------------
// Status words

/** "Request", "Response", "Event", "Opcode error", ...; "?" for an unknown word. */
const char* dgcp2_status_name (uint16_t status);
aud_error dgcp2_status_to_error (uint16_t status);
