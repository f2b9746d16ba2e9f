#pragma once

// The request/response client of the local control protocol (UDP to a service of the
// PC). It numbers every message it sends, matches responses to its one outstanding
// request by sequence number, delivers unsolicited events, keeps the link alive with
// keepalive requests and declares the server gone when nothing arrives within the
// receive interval. Every change reaches the owner through one event callback.
//
// Connection-oriented clients track a state (0 disconnected, 1 connecting, 2
// connected, 3 disconnecting) and admit only the requests that fit it: opcode 1
// (connect) when disconnected, opcode 2 (disconnect) while connecting or disconnecting,
// anything but connect while connected.
//
// Event-loop mode only: the client registers its socket and its keepalive timers with
// the environment's event loop; without the event-loop flag the owner calls
// `dgcp2_client_process` itself and no keepalives run. Single-threaded: everything runs
// on the thread that drives the loop. The socket belongs to the owner.

#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_env.h"
#include "dante/library/aud/aud_id.h"
#include "dante/library/aud/aud_slot_table.h"
#include "dante/library/aud/aud_socket.h"
#include "dante/library/aud/aud_timer.h"
#include "dante/library/dgcp2/dgcp2_message.h"

struct dgcp2_client;

struct dgcp2_request
{
    dgcp2_client* client;
    uint32_t index;
    bool in_use;
    dgcp2_packet message;
};

/** Event flags. */
constexpr uint32_t DGCP2_EVENT_STATE    = 1;
constexpr uint32_t DGCP2_EVENT_LOST     = 2;
constexpr uint32_t DGCP2_EVENT_RESPONSE = 4;
constexpr uint32_t DGCP2_EVENT_EVENT    = 8;

constexpr int DGCP2_STATE_DISCONNECTED  = 0;
constexpr int DGCP2_STATE_CONNECTING    = 1;
constexpr int DGCP2_STATE_CONNECTED     = 2;
constexpr int DGCP2_STATE_DISCONNECTING = 3;

/** Client flags. */
constexpr uint32_t DGCP2_FLAG_SERVER_ADDRESS = 1;
constexpr uint32_t DGCP2_FLAG_KEEPALIVES     = 2;

struct dgcp2_client_event
{
    uint32_t flags;
    dgcp2_request* request;   // the request concerned, or null
    dgcp2_packet* message;    // the received message, or null
    aud_error error;
};

using dgcp2_client_event_callback = void (*) (dgcp2_client* client, void* context, const dgcp2_client_event* event);

struct dgcp2_client
{
    aud_env* env;
    bool event_loop;
    uint32_t flags;
    bool connection_oriented;
    bool linger;
    uint8_t client_id[DGCP2_CLIENT_ID_SIZE];
    uint16_t client_port;
    void* context;
    dgcp2_client_event_callback callback;
    int state;
    int version;
    aud_socket socket;
    aud_sockaddr server;
    uint16_t seqnum;
    aud_time send_interval;
    aud_time recv_interval;
    aud_time send_due;        // when the send timer is due
    aud_time recv_due;        // when the receive timer is due
    aud_timer* send_timer;
    aud_timer* recv_timer;
    dgcp2_packet keepalive;
    bool sleeping;
    aud_slot_table slots;
    dgcp2_request requests[1];
    dgcp2_packet received;
    dgcp2_request* last_matched;
};

/** Null when the event-loop flag is set but the environment has no loop, or on lack of
    memory. `request_slot` gives the client its one request slot. */
dgcp2_client* dgcp2_client_new (aud_env* env, bool event_loop, int version, bool request_slot);
/** Closes and frees the client (null is ignored). */
void dgcp2_client_delete (dgcp2_client* client);
/** Stores the identifier (null: 8 zero bytes and the socket's local port), the socket
    and the flags; installs the read handler in event-loop mode. INVALIDPARAMETER for an
    invalid socket. */
aud_error dgcp2_client_initialise (dgcp2_client* client, const aud_instance_id* id, aud_socket socket,
                                   bool connection_oriented, bool linger, const aud_sockaddr* server);
/** INVALIDPARAMETER for a protocol of 0 or a missing or zero interval. */
aud_error dgcp2_client_set_keepalives (dgcp2_client* client, uint16_t protocol, const aud_time* send_interval,
                                       const aud_time* recv_interval);
void dgcp2_client_set_context (dgcp2_client* client, void* context);
void dgcp2_client_set_event_callback (dgcp2_client* client, dgcp2_client_event_callback callback);
int dgcp2_client_get_state (const dgcp2_client* client);

/** A free request slot (NOBUFS while the one slot is busy, NOTFOUND for a client
    without slots); its message is a fresh header carrying the client identifier. */
aud_error dgcp2_client_acquire_request (dgcp2_client* client, uint16_t protocol, uint16_t opcode, dgcp2_request** request);
/** Sends a filled request (admission by state first; a refused request is released). */
aud_error dgcp2_client_send_request (dgcp2_request* request);
/** Frees a slot in use (NOTFOUND otherwise). */
aud_error dgcp2_client_release_request (dgcp2_request* request);
/** Numbers and sends a message (exactly its length field). */
aud_error dgcp2_client_send_message (dgcp2_client* client, dgcp2_packet* message);
/** Reads and handles every waiting datagram; 0 when the socket is empty, CONNRESET when
    the server's port is closed (also for a closed port read as CONNREFUSED). */
aud_error dgcp2_client_process (dgcp2_client* client);
/** Handles one received datagram as `dgcp2_client_process` does (test seam for bytes
    that did not come through the socket). */
void dgcp2_client_handle_datagram (dgcp2_client* client, const uint8_t* data, size_t size);
/** Removes the socket handler and the keepalive timers; socket -1, sequence 0. */
aud_error dgcp2_client_close (dgcp2_client* client);
