#pragma once

// The routing context of a library environment (`dr_devices`): the one UDP socket that
// sends every routing request and receives every answer, the fixed table of outstanding
// requests, the sequence numbering of the messages, the open routing devices, and the
// link to the domain.
//
// Requests. A device takes a slot (`dr_devices_allocate_request`), writes its message
// into the slot's packet (`dr_devices_get_request_packet`) and sends it. Every send
// stamps the message with the next 16-bit sequence number and records it in the slot,
// so a slot reused for a retry only matches the answer to its latest message. Slots are
// handed out in rotation. An answer is matched to the in-use slot with its sequence
// number (the opcode is not compared) and handed to the slot's owner; the owner
// completes the request, which frees the slot before the response handler runs, so a
// handler may take new slots at once. A result stored in the slot while the request runs
// replaces the error it completes with.
//
// Received messages are read through `dgcp_message` views, bounded by the bytes that
// arrived: a datagram shorter than a header, or whose length field is below 10, is
// dropped with a Debug line. Answers of unknown sequence numbers and messages with
// status 0 (requests, which routing never expects) are logged at Debug level and
// dropped.
//
// Devices. Open devices are kept in the order they were added. Releasing a device
// cancels its slots without handlers and deletes it on the event loop's next pass, so a
// device can be closed from inside its own handler. The context follows the
// environment's domain: when the domain is about to change every open device goes to
// ERROR with POLICY.
//
// Everything runs on the one thread that drives the environment's event loop; nothing
// here locks.

#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_env.h"
#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_interface.h"
#include "dante/library/aud/aud_socket.h"
#include "dante/library/dr/dgcp_message.h"
#include "dante/library/dr/dr_devices_domain.h"

#include <cstddef>
#include <cstdint>

struct dapi_env;
struct dapi_client;
struct dapi_registry;
struct dr_device;
struct dr_devices;

/** Request slots of a new context. */
constexpr uint32_t DR_DEVICES_INITIAL_SLOTS = 16;
constexpr size_t DR_DEVICES_RECEIVE_SIZE = 1400;
constexpr size_t DR_REQUEST_BATCH_SIZE = 8;

/** Called when a request completes, with the stored result or the completion's error. */
using dr_response_handler = void (*) (dr_device* owner, struct dr_request* request, aud_error error);
/** Tells an owner without an event loop that the context's sockets changed. */
using dr_devices_sockets_changed_callback = void (*) (dr_devices* devices, void* context);
/** Tells the owner that the domain is about to change (0) or changed (1). */
using dr_devices_domain_event_callback = void (*) (dr_devices* devices, void* context, int event);

/** One slot of the request table. */
struct dr_request
{
    uint32_t in_use;
    uint16_t sequence;            // sequence number of the last message sent under it
    uint16_t domain_request_id;   // set when the message went through the domain
    dr_device* owner;
    dr_response_handler handler;
    uint32_t code;                // the owner's tag; cleared when the slot is freed
    aud_error result;             // stored result, 0 when none
    uint8_t batch[DR_REQUEST_BATCH_SIZE];
    dgcp_buffer packet;
};

struct dr_device_list
{
    uint32_t count;
    dr_device* first;
    dr_device* last;
};

struct dr_devices
{
    aud_env* env;
    dapi_client* registration;    // with the environment's domain registry; null without
    aud_event_loop* loop;         // null: the owner waits on the socket itself
    dr_devices_domain* domain;
    dr_devices_sockets_changed_callback sockets_changed;
    void* sockets_changed_context;
    dr_devices_domain_event_callback domain_event;
    void* domain_event_context;
    uint32_t capacity;
    uint32_t in_use;
    uint32_t next_slot;
    dr_request* requests;
    uint16_t sequence;
    aud_socket socket;
    aud_socket local_socket;      // never opened here; closed on deletion when valid
    dr_device_list open;
    dr_device_list closed;        // released, waiting for the deferred deletion
    aud_interface loopback;
    bool has_loopback;
    uint32_t deferred_delete;     // handle of the queued deletion call, 0 when none
    uint8_t receive[DR_DEVICES_RECEIVE_SIZE];
    aud_sockaddr source;
    char error_text[AUD_ERROR_STRING_SIZE];
};

// ----------------------------------------------------------------------------------
// Context

/** The routing context of an environment. INVALIDPARAMETER for nulls; INVALIDDATA when
    the environment's registry is missing or reports a domain support level other than
    1 or 2. */
aud_error dr_devices_new (dapi_env* env, dr_devices** devices);
/** The context over a platform environment and a registry (or none: no domain). Opens
    the routing socket (an ephemeral UDP port, non-blocking) and a table of 16 slots. */
aud_error dr_devices_new_common (aud_env* env, dapi_registry* registry, dr_devices** devices);
/** INVALIDPARAMETER for null, INVALIDSTATE while a device is open; otherwise frees
    everything and closes the sockets. */
aud_error dr_devices_delete (dr_devices* devices);

/** Replaces the request table by one of `count` slots. INVALIDPARAMETER for 0,
    INVALIDSTATE while a slot is in use, NOMEMORY (the old table stays). */
aud_error dr_devices_set_batch_capacity (dr_devices* devices, uint32_t count);
/** Opens and registers the routing socket unless it is open. */
aud_error dr_devices_enable_socket_inet (dr_devices* devices);
aud_socket dr_devices_get_socket (const dr_devices* devices);

/** The 16-byte domain identifier of the registration (all 0xFF: no domain; all 0: not
    yet known); all 0xFF without a registration. */
const uint8_t* dr_devices_get_domain_id (const dr_devices* devices);
bool dr_devices_domain_is_managed (const dr_devices* devices);
/** The PC's loopback interface record, or null when there was none. */
const aud_interface* dr_devices_get_loopback_interface (const dr_devices* devices);
/** Watches (handler given) or stops watching (null) a socket of the address resolution
    on the event loop; without a loop the sockets-changed callback is called instead. */
aud_error dr_devices_set_socket_handler (dr_devices* devices, aud_socket socket,
                                         void (*handler) (int flags, aud_socket socket, unsigned list, void* context),
                                         void* context);
void dr_devices_set_sockets_changed_callback (dr_devices* devices, dr_devices_sockets_changed_callback callback, void* context);
void dr_devices_set_domain_event_callback (dr_devices* devices, dr_devices_domain_event_callback callback, void* context);

// ----------------------------------------------------------------------------------
// Requests. Each operation taking a request logs "Unknown request id" at Error level
// and answers INVALIDPARAMETER (or null) for a null request or one not of this table.

/** A free slot for the owner and handler (stored result cleared); NOBUFS when every
    slot is in use. */
aud_error dr_devices_allocate_request (dr_devices* devices, dr_device* owner, dr_response_handler handler,
                                       dr_request** request);
/** Frees the slot without calling its handler; a free slot is left alone. */
aud_error dr_devices_cancel_request (dr_devices* devices, dr_request* request);
/** Frees the slot, then calls its handler with the stored result when there is one,
    else `error`. INVALIDSTATE (and nothing called) for a slot that is not in use. */
aud_error dr_devices_complete_request (dr_devices* devices, dr_request* request, aud_error error);
/** The slot's packet with its capacity set: the domain's largest message while the
    domain identifier is all zeros, else 0 (the default). */
dgcp_buffer* dr_devices_get_request_packet (dr_devices* devices, dr_request* request);
aud_error dr_devices_get_request_code (dr_devices* devices, dr_request* request, uint32_t* code);
aud_error dr_devices_set_request_code (dr_devices* devices, dr_request* request, uint32_t code);
aud_error dr_devices_set_request_result (dr_devices* devices, dr_request* request, aud_error error);
uint8_t* dr_devices_get_batch_data (dr_devices* devices, dr_request* request);

/** Stamps the packet's message with the next sequence number (recorded in the request
    when one is given) and sends it to every address of the list that holds one (family
    set). Success when one send succeeded; else the first failure; INVALIDSTATE when no
    address was there to try; MSGSIZE for a packet whose length field is not a message
    it holds. */
aud_error dr_devices_send_request (dr_devices* devices, dr_request* request, dgcp_buffer* packet,
                                   const aud_sockaddr* addresses, size_t count);
/** The same stamping, then sends through the domain under the next domain request id
    (recorded in the request). INVALIDSTATE without a domain endpoint. */
aud_error dr_devices_send_domain_request (dr_devices* devices, dr_request* request, dgcp_buffer* packet,
                                          const dr_domain_address* address);

// ----------------------------------------------------------------------------------
// Devices

void dr_devices_add_device (dr_devices* devices, dr_device* device);
/** Cancels the device's slots (no handlers) and takes it off the open list. */
void dr_devices_remove_device (dr_devices* devices, dr_device* device);
/** Removes the device and deletes it at once (no event loop) or on the loop's next
    pass. */
void dr_devices_release_device (dr_devices* devices, dr_device* device);
bool dr_devices_has_device (const dr_devices* devices, const dr_device* device);

// ----------------------------------------------------------------------------------
// Receiving

/** Reads one datagram from the routing socket. INTERRUPTED is returned, nothing to read
    is success, other failures are logged and returned. */
aud_error dr_devices_read_dapi_socket (dr_devices* devices, aud_socket socket);
/** A routing message from the socket or through the domain: matched and handed to the
    owner of its request. INVALIDDATA for a message too short to read (dropped). */
aud_error dr_devices_process_socket_message (dr_devices* devices, const aud_sockaddr* source, const uint8_t* data,
                                             size_t length);
aud_error dr_devices_process_domain_message (dr_devices* devices, const uint8_t* data, size_t length);
/** The in-use slot whose sequence number the message carries, or null. */
dr_request* dr_devices_get_request (dr_devices* devices, const dgcp_message* message);
/** Completes the in-use slot of that domain request id with the error; an unknown id is
    logged and answered with INVALIDPARAMETER. */
aud_error dr_devices_process_domain_error (dr_devices* devices, uint16_t domain_request_id, aud_error error);
