#pragma once

// The ConMon client's link to the local ConMon server: one UDP socket connected to the
// server on loopback, its states (NO_CONNECTION, CONNECTING, CONNECTED,
// RECONNECT_PENDING), the connect request and response, keepalives and the pending
// record of the one outstanding connect or keepalive.
//
// In manual mode (the application's) no timer runs and no keepalive is sent: the link
// is watched only through socket errors. In auto-reconnect mode the connection time-out
// (2 s connecting, 10 s connected, 5 s before reconnecting) and the 3 s keepalive run as
// event-loop timers, or, without an event loop, as due times the caller's socket
// processing runs. Sequence numbers are per connection: 1, 2, ... 0xFFFF, 1.
//
// Owned by its client; runs on the thread that drives the runtime.

#include "dante/library/aud/aud_socket.h"
#include "dante/library/aud/aud_time.h"
#include "dante/library/aud/aud_timer.h"
#include "dante/library/conmon/conmon_client.h"

constexpr int CONMON_LOCAL_NO_CONNECTION     = 0;
constexpr int CONMON_LOCAL_CONNECTING        = 1;
constexpr int CONMON_LOCAL_CONNECTED         = 2;
constexpr int CONMON_LOCAL_RECONNECT_PENDING = 3;

struct conmon_client_local
{
    aud_env* env;
    conmon_client* client;
    bool auto_reconnect;
    aud_socket socket;
    int state;
    aud_time next_keepalive;    // without an event loop; seconds 0: not due
    aud_time next_timeout;
    aud_timer* keepalive_timer;
    aud_timer* timeout_timer;
    aud_time keepalive_interval;
    aud_time timeout_interval;
    conmon_client_request pending;
    uint16_t next_sequence;
};

aud_error conmon_client_local_new (conmon_client* client, conmon_client_local** connection);
void conmon_client_local_delete (conmon_client_local* connection);

/** The manual connect; INVALIDSTATE in auto-reconnect mode or unless NO_CONNECTION. */
aud_error conmon_client_local_connect (conmon_client_local* connection, conmon_client_response_fn callback);
/** Turns auto-reconnect on (starting a connection from NO_CONNECTION) or off. */
aud_error conmon_client_local_set_auto_reconnect (conmon_client_local* connection, bool enabled);
/** Allocates the request table and settles the server address. */
aud_error conmon_client_pre_connect (conmon_client* client);
aud_error conmon_client_local_open_socket (conmon_client_local* connection, conmon_client_response_fn callback, bool notify);
/** Always ends in NO_CONNECTION. */
aud_error conmon_client_local_disconnect (conmon_client_local* connection);

/** Sends a client request: with a callback or a wanted handle it takes a request entry
    (NOBUFS when none); NOTCONN before CONNECTING. */
aud_error conmon_client_local_send_request (conmon_client_local* connection, conmon_client_response_fn callback,
                                            uint8_t* message, conmon_client_request** handle);
/** Sends a message without a request entry (a new sequence number). */
aud_error conmon_client_local_send (conmon_client_local* connection, uint8_t* message);

/** One datagram into `buffer`; `size` holds the buffer size and receives the count (0
    when the socket is closed). */
aud_error conmon_client_local_read (conmon_client_local* connection, uint8_t* buffer, size_t* size);
/** Runs the due actions when there is no event loop. */
aud_error conmon_client_local_process_actions (conmon_client_local* connection);
/** The time until the next due action, 0 when none (no event loop only). */
aud_time conmon_client_local_get_wait (const conmon_client_local* connection);

int conmon_client_local_get_state (const conmon_client_local* connection);
const char* conmon_client_local_state_to_string (int state);

/** A connect response (or error answer to the connect). */
aud_error conmon_client_local_on_connect_response (conmon_client_local* connection, const uint8_t* message, size_t length);
/** CONNREFUSED or CONNRESET while reading; false when not handled here. */
bool conmon_client_local_on_socket_error (conmon_client_local* connection, aud_error error);
/** Every processed message restarts the connection time-out (auto-reconnect only). */
void conmon_client_local_restart_timeout (conmon_client_local* connection);
/** Clears the pending record (keepalive answers). */
void conmon_client_local_clear_pending (conmon_client_local* connection);
aud_error conmon_client_local_process_connection_timeout (conmon_client_local* connection);
