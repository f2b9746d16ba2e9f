#pragma once

// The routing context's endpoint in the domain: routing messages sent to a device
// through the domain manager travel in a request packet holding one routing transport
// record (type 0x2004) addressed to the device's domain address; the answers come back
// as transport records through the environment's message relay, addressed to the
// routing context's client id.
//
// An answer with status 0 carries the device's routing message, which the routing
// context matches by its sequence number as if it had come over the socket; a non-zero
// status is a transport error for the request of that domain request id. Request ids
// are 16-bit, start at 1 and skip 0 when they wrap.
//
// The endpoint also owns the routing context's domain look-up client
// (db_domain_lookup.h), through which devices opened by name are found in a managed
// domain; the device messages of that client (types 0x2009 to 0x200B) go to it.

#include "dante/library/aud/aud_error.h"

#include <cstddef>
#include <cstdint>

struct dapi_msg;
struct dapi_msg_dispatcher;
struct dr_devices;
struct dapi_msg_addresses;
struct db_domain_lookup_client;

/** Largest routing message sent through the domain. */
constexpr uint16_t DR_DEVICES_DOMAIN_MAX_MESSAGE = 1388;

/** A device's address in the domain: node value and port. */
struct dr_domain_address
{
    uint32_t node;
    uint16_t port;
};

struct dr_devices_domain
{
    dr_devices* devices;
    dapi_msg_dispatcher* relay;   // the environment's relay; null without one
    uint16_t own_port;            // the routing context's client id
    db_domain_lookup_client* lookup;   // the look-up client, when there is one
    uint16_t next_id;
};

/** The endpoint of a routing context that is registered as client `own_port` of the
    relay (which may be null: then nothing can be sent). NOMEMORY. */
aud_error dr_devices_domain_new (dr_devices* devices, dapi_msg_dispatcher* relay, uint16_t own_port, dr_devices_domain** endpoint);
void dr_devices_domain_delete (dr_devices_domain* endpoint);

/** The next request id: 1, 2, ... 65535, 1, ... */
uint16_t dr_devices_domain_next_request_id (dr_devices_domain* endpoint);
uint16_t dr_devices_domain_max_message (const dr_devices_domain* endpoint);

/** Sends a routing message to a device's domain address under a request id.
    INVALIDPARAMETER for an empty message, MSGSIZE above 1388 bytes, NOTINITIALISED
    without a relay; otherwise the relay's answer (INVALIDSTATE outside a domain
    session). */
aud_error dr_devices_domain_send (dr_devices_domain* endpoint, const dr_domain_address* address, uint16_t request_id,
                                  const uint8_t* message, size_t length);

/** One message the relay delivered to the routing context (see above). A malformed
    transport record is logged at Debug level and its error returned. */
aud_error dr_devices_domain_receive (dr_devices_domain* endpoint, const dapi_msg_addresses* addresses,
                                     const dapi_msg* message);
