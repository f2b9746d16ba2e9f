#pragma once

// The handle through which the rest of the library uses the domain TLS client
// (TlsTcpClient.h). Every operation takes the handle; a null handle answers
// INVALIDPARAMETER where a result is returned and is ignored otherwise. Exceptions never
// cross this interface.
//
// The callbacks run on the library thread, inside `tls_tcp_client_process` (or inside
// `tls_tcp_client_connect` for the connecting state). Handle states: 0 disconnected,
// 1 connecting, 2 connected.

#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_socket_set.h"

#include <cstddef>
#include <cstdint>

struct aud_env;
struct tls_tcp_client;

constexpr int TLS_TCP_CLIENT_DISCONNECTED = 0;
constexpr int TLS_TCP_CLIENT_CONNECTING   = 1;
constexpr int TLS_TCP_CLIENT_CONNECTED    = 2;

using tls_tcp_client_state_callback = void (*) (tls_tcp_client* client, int state, void* context);
using tls_tcp_client_data_callback = void (*) (tls_tcp_client* client, uint32_t type, const uint8_t* data, size_t length, void* context);

/** Creates the client (state created, callbacks null). INVALIDPARAMETER for a null out;
    NOMEMORY when it cannot be made. */
aud_error tls_tcp_client_new (aud_env* env, tls_tcp_client** client);

/** Removes the callbacks' source first (nothing more is reported), closes, joins the
    worker thread, frees the handle and clears the caller's pointer. */
void tls_tcp_client_delete (tls_tcp_client** client);

/** Trusts the CA certificate of the PEM text. A socket failure answers the library
    code of the system error; any other failure prints "Failed to initialise
    tls_tcp_client: " with its text on standard error and answers FAULT. */
aud_error tls_tcp_client_init (tls_tcp_client* client, const char* ca_certificate_pem);

/** The server's public-key pin ("sha256//..."); null is the empty text (no pin).
    Failures as for init, with "Failed to set pinned public key for tls_tcp_client: ". */
aud_error tls_tcp_client_set_pinned_public_key (tls_tcp_client* client, const char* pin);

/** Starts connecting when idle; failures arrive as state changes. */
void tls_tcp_client_connect (tls_tcp_client* client, const char* host, uint16_t port);

/** Copies the data into one frame of that type; dropped when there is no connection. */
void tls_tcp_client_send (tls_tcp_client* client, uint32_t type, const uint8_t* data, size_t length);

/** NOTCONN unless connected; else the remote (flag set) or local end. */
aud_error tls_tcp_client_get_endpoint (tls_tcp_client* client, int remote, aud_sockaddr* address);

/** Adds the wake-up socket to the caller's socket list unless it is there already.
    INVALIDSTATE before init; NOBUFS when the list is full. */
aud_error tls_tcp_client_add_fds (tls_tcp_client* client, aud_fd_list* sockets);

/** Runs the work handed over by the worker thread; call when the wake-up socket is
    readable. */
aud_error tls_tcp_client_process (tls_tcp_client* client);

void tls_tcp_client_set_context (tls_tcp_client* client, void* context);
void tls_tcp_client_set_state_callback (tls_tcp_client* client, tls_tcp_client_state_callback callback);
void tls_tcp_client_set_data_callback (tls_tcp_client* client, tls_tcp_client_data_callback callback);
