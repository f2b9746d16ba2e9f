#pragma once

// Local ConMon messages: the small request, response and event protocol between a
// ConMon client and the local ConMon server over loopback UDP.
//
// Every field of a local message is little-endian (the PC's byte order); the ConMon
// messages carried inside keep their own big-endian layout (conmon_message.h). A
// message starts with a 10-byte header: version, total length, sequence number,
// opcode and status (low 12 bits: 0 request, 1 response, 2 event, 3 and up an error).
//
// `conmon_local_validate` is the one check every received message passes before any
// field of it is read; the builders write requests into a zeroed buffer of at least
// CONMON_LOCAL_BUFFER_SIZE bytes and answer their length.

#include "dante/library/aud/aud_error.h"
#include "dante/library/conmon/conmon_message.h"

#include <cstddef>
#include <cstdint>

constexpr size_t CONMON_LOCAL_HEADER_SIZE = 10;
/** The client's receive and send buffers. */
constexpr size_t CONMON_LOCAL_BUFFER_SIZE = 6940;
constexpr size_t CONMON_LOCAL_NAME_SIZE = 32;
constexpr size_t CONMON_LOCAL_DNS_NAME_SIZE = 256;

/** Opcodes. */
constexpr uint16_t CONMON_LOCAL_NULL            = 0x000;
constexpr uint16_t CONMON_LOCAL_CONNECT         = 0x100;
constexpr uint16_t CONMON_LOCAL_DISCONNECT      = 0x101;
constexpr uint16_t CONMON_LOCAL_SET_NAME        = 0x200;
constexpr uint16_t CONMON_LOCAL_SET_REMOTE_CONTROL_ALLOWED = 0x210;
constexpr uint16_t CONMON_LOCAL_REGISTER        = 0x300;
constexpr uint16_t CONMON_LOCAL_DEREGISTER      = 0x301;
constexpr uint16_t CONMON_LOCAL_SUBSCRIBE       = 0x310;
constexpr uint16_t CONMON_LOCAL_UNSUBSCRIBE     = 0x311;
constexpr uint16_t CONMON_LOCAL_ENABLE_TX_METERING  = 0x320;
constexpr uint16_t CONMON_LOCAL_DISABLE_TX_METERING = 0x321;
constexpr uint16_t CONMON_LOCAL_CLEAR_REMOTE    = 0x330;
constexpr uint16_t CONMON_LOCAL_SEND_MESSAGE    = 0x400;
constexpr uint16_t CONMON_LOCAL_SEND_NETWORK_MESSAGE = 0x401;
constexpr uint16_t CONMON_LOCAL_NETWORKS_CHANGED = 0x500;
constexpr uint16_t CONMON_LOCAL_NAME_CHANGED    = 0x501;
constexpr uint16_t CONMON_LOCAL_DNS_NAME_CHANGED = 0x502;
constexpr uint16_t CONMON_LOCAL_CHANNEL_MESSAGE = 0x510;
constexpr uint16_t CONMON_LOCAL_NAMED_CHANNEL_MESSAGE = 0x511;
constexpr uint16_t CONMON_LOCAL_LEGACY_METERING = 0x520;
constexpr uint16_t CONMON_LOCAL_SUBSCRIPTIONS_CHANGED = 0x521;

/** Status values (low 12 bits of the status word). */
constexpr uint16_t CONMON_LOCAL_STATUS_REQUEST  = 0;
constexpr uint16_t CONMON_LOCAL_STATUS_RESPONSE = 1;
constexpr uint16_t CONMON_LOCAL_STATUS_EVENT    = 2;
constexpr uint16_t CONMON_LOCAL_STATUS_INVALID_VERSION = 3;
constexpr uint16_t CONMON_LOCAL_STATUS_INVALID_SIZE    = 4;
constexpr uint16_t CONMON_LOCAL_STATUS_INVALID_OPCODE  = 5;
constexpr uint16_t CONMON_LOCAL_STATUS_INVALID_STATUS  = 6;
constexpr uint16_t CONMON_LOCAL_STATUS_INVALID_DATA    = 7;
constexpr uint16_t CONMON_LOCAL_STATUS_NOT_SUPPORTED   = 9;
/** Set in a request sent without a completion when the server asked for it. */
constexpr uint16_t CONMON_LOCAL_STATUS_NO_REPLY = 0xF000;

// ----------------------------------------------------------------------------------
// Fields

uint16_t conmon_local_read_u16 (const uint8_t* at);
uint32_t conmon_local_read_u32 (const uint8_t* at);
void conmon_local_write_u16 (uint8_t* at, uint16_t value);
void conmon_local_write_u32 (uint8_t* at, uint32_t value);

/** Header fields; the message must hold at least the 10-byte header. */
uint16_t conmon_local_get_version (const uint8_t* message);
uint16_t conmon_local_get_length (const uint8_t* message);
uint16_t conmon_local_get_sequence (const uint8_t* message);
uint16_t conmon_local_get_opcode (const uint8_t* message);
/** The status word's low 12 bits. */
uint16_t conmon_local_get_status (const uint8_t* message);
void conmon_local_set_sequence (uint8_t* message, uint16_t sequence);
void conmon_local_set_status_word (uint8_t* message, uint16_t status);

/** Writes a request header of length 10, sequence 0 and status 0. */
void conmon_local_header_init (uint8_t* message, uint16_t version, uint16_t opcode);
void conmon_local_set_length (uint8_t* message, uint16_t length);

/** "NULL", "Connect", ... for the opcodes; "Unknown" otherwise. */
const char* conmon_local_opcode_name (uint16_t opcode);
/** "Request", "Response", "Event", "Invalid version" .. "Not Found"; "Unknown" otherwise. */
const char* conmon_local_status_name (uint16_t status);

// ----------------------------------------------------------------------------------
// Requests (each answers the message's length)

/** Connect: the name cut to 31 characters at 10; before version 0x1400 the length is
    10 + name + 1, from 0x1400 44 bytes with the keepalive time-out (seconds) at 42. */
size_t conmon_local_build_connect (uint8_t* message, uint16_t version, const char* name, uint16_t keepalive_seconds);
/** The header alone: keepalive (NULL), Disconnect, Clear remote. */
size_t conmon_local_build_header_only (uint8_t* message, uint16_t version, uint16_t opcode);
/** Register or Deregister: channel type and index; from 0x1100 the metering port. */
size_t conmon_local_build_register (uint8_t* message, uint16_t version, uint16_t opcode, uint16_t channel_type,
                                    uint16_t index, uint16_t metering_port);
/** Subscribe or Unsubscribe: channel type, from 0x1100 the metering port, and the name
    (null or empty: every device) cut to 31 characters; length 23 + n or 25 + n. */
size_t conmon_local_build_subscribe (uint8_t* message, uint16_t version, uint16_t opcode, uint16_t channel_type,
                                     uint16_t metering_port, const char* name);
/** Send Message to a device by name: the time-out, the name (null: the local device)
    and the ConMon head and body at 52. 0 when the body does not fit the buffer. */
size_t conmon_local_build_send_message (uint8_t* message, uint16_t version, const char* name,
                                        uint32_t timeout_seconds, uint32_t timeout_microseconds,
                                        const conmon_message_head* head, const uint8_t* body, size_t body_size);

// ----------------------------------------------------------------------------------
// Validation

/** 0 when a received message of `length` bytes may be read, else the status value of
    its failure (CONMON_LOCAL_STATUS_INVALID_*, NOT_SUPPORTED). */
uint16_t conmon_local_validate (const uint8_t* message, size_t length);
