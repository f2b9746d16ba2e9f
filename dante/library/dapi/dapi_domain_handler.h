#pragma once
// The library environment's link to a domain manager: logs in over HTTPS (dapi_auth.h),
// holds a TLS connection to the manager's service port (tls_tcp_client.h), tracks the
// domains the user may enter and the current one with its role and permissions, relays
// domain protocol messages and keeps the connection alive.
//
// Nothing in this system starts a login, so a handler stays in state 0 with the
// no-domain entry current; the rest of its behaviour is complete and reached in tests
// through `dapi_domain_handler_set_state` and `dapi_domain_handler_process_domain_list`.
//
// States: 0 idle, 2 failed, 3 identifying, 4 identified, 5 logging in, 7 TLS connecting,
// 8 connected and token sent, 9 in a domain session. Public states: 0..4 as they are
// (3 and 4 read 5 with auto-login), 5..8 → 5, 9 → 6, anything else 7.
//
// The domain list comes from the manager: every field and every item it names is
// checked against the end of its record; an item that fails ends the decoding and the
// items before it are merged. Library thread only.
#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_env.h"
#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_socket_set.h"
#include "dante/library/aud/aud_timer.h"
#include "dante/library/dapi/dapi_text_buffer.h"

#include <cstddef>
#include <cstdint>

struct dapi_auth;
struct tls_tcp_client;

constexpr size_t DAPI_DOMAIN_ID_SIZE   = 16;
constexpr size_t DAPI_DOMAIN_TEXT_SIZE = 128;
constexpr uint16_t DAPI_DOMAIN_NO_KEY  = 0xFFFF;
constexpr uint32_t DAPI_DOMAIN_ROLE_ALL = 3;
/** Bit 0 and the 28 permission bits. */
constexpr uint32_t DAPI_DOMAIN_ALL_PERMISSIONS = 0x1FFFFFFF;
constexpr uint32_t DAPI_DOMAIN_DEFAULT_INTERVAL = 120;

/** TLS message types on the manager connection. */
constexpr uint32_t DAPI_TLS_TOKEN     = 1;
constexpr uint32_t DAPI_TLS_MESSAGE   = 2;
constexpr uint32_t DAPI_TLS_LIST      = 3;
constexpr uint32_t DAPI_TLS_HELLO     = 5;
constexpr uint32_t DAPI_TLS_KEEPALIVE = 6;

/** Pending event flags. */
constexpr uint32_t DAPI_DOMAIN_EVENT_ERROR   = 1;
constexpr uint32_t DAPI_DOMAIN_EVENT_STATE   = 2;
constexpr uint32_t DAPI_DOMAIN_EVENT_CURRENT = 4;
constexpr uint32_t DAPI_DOMAIN_EVENT_LIST    = 8;

struct dapi_domain
{
    uint8_t id[DAPI_DOMAIN_ID_SIZE];
    uint32_t role;
    uint16_t key;
    char name[DAPI_DOMAIN_TEXT_SIZE];
    uint8_t second_id[DAPI_DOMAIN_ID_SIZE];
    char second_text[DAPI_DOMAIN_TEXT_SIZE];
    uint32_t flags;
    uint32_t permissions;
};

struct dapi_domain_list
{
    uint32_t count;
    uint32_t capacity;
    dapi_domain* items;
};

struct dapi_domain_handler;

/** The owner's callbacks; each gets the owner context. */
struct dapi_domain_handler_callbacks
{
    void* context;
    void (*domain_message) (void* context, const uint8_t* data, size_t length);
    void (*domain_info) (void* context);
    void (*state) (void* context);
};

struct dapi_domain_event
{
    dapi_domain_handler* handler;
    uint32_t flags;
    aud_error error;
};
using dapi_domain_event_callback = void (*) (const dapi_domain_event* event, void* context);

struct dapi_domain_handler
{
    aud_env* env;
    void* owner;
    bool auto_login;
    dapi_text_buffer user;
    dapi_text_buffer password;
    dapi_text_buffer host;
    int state;
    aud_fd_list sockets;
    dapi_domain current;
    dapi_domain_list known;
    dapi_domain_list incoming;
    bool offer_no_domain;
    bool start_with_no_domain;
    void* discovery;             // never made in this system
    dapi_auth* login;
    tls_tcp_client* tls;
    bool tls_ready;              // its context made (see dapi_domain_handler_prepare_tls)
    bool local_close;
    uint32_t interval;           // keepalive, seconds
    aud_timer* keepalive;
    dapi_domain_event_callback event_callback;
    void* event_context;
    dapi_domain_handler_callbacks callbacks;
    dapi_domain_event event;
    bool suppress_events;
    uint64_t sent_messages, sent_bytes, received_messages, received_bytes;
};

/** The no-domain entry: identifier all 0xFF, key 0xFFFF, flags 5, every permission. */
void dapi_domain_make_none (dapi_domain* domain);

aud_error dapi_domain_handler_new (aud_env* env, const dapi_domain_handler_callbacks* callbacks,
                                   const uint32_t* interval, dapi_domain_handler** handler);
/** Makes the TLS client's context (the embedded certificate authority read into it)
    and its event socket, once: the connection to a domain manager needs them, and most
    starts never make one, so the handler makes them only before its first connect. */
aud_error dapi_domain_handler_prepare_tls (dapi_domain_handler* handler);
void dapi_domain_handler_delete (dapi_domain_handler* handler);

aud_error dapi_domain_handler_get_current (const dapi_domain_handler* handler, dapi_domain* domain);
uint32_t dapi_domain_handler_get_flags (const dapi_domain_handler* handler);
uint32_t dapi_domain_handler_get_permissions (const dapi_domain_handler* handler);
int dapi_domain_handler_get_public_state (const dapi_domain_handler* handler);
/** A copy of the known entry, or a zeroed record (NOTFOUND) when absent. */
aud_error dapi_domain_handler_find_by_key (const dapi_domain_handler* handler, uint16_t key, dapi_domain* domain);
aud_error dapi_domain_handler_find_by_id (const dapi_domain_handler* handler, const uint8_t* id, dapi_domain* domain);
/** NOTCONN unless in a domain session. */
aud_error dapi_domain_handler_get_endpoint (const dapi_domain_handler* handler, int remote, aud_sockaddr* address);
/** INVALIDSTATE outside a domain session; sends one domain protocol message. */
aud_error dapi_domain_handler_send (dapi_domain_handler* handler, const uint8_t* data, size_t length);
/** INVALIDSTATE unless identified (state 4). */
aud_error dapi_domain_handler_login (dapi_domain_handler* handler, const char* user, const char* password);
/** Decodes a domain list message and merges it into the known list. */
void dapi_domain_handler_process_domain_list (dapi_domain_handler* handler, const uint8_t* message, size_t length);
/** Moves to a state with every side effect of the change (the TLS and login paths use
    it; tests drive it directly). */
void dapi_domain_handler_set_state (dapi_domain_handler* handler, int state);
/** The event callback (never installed by the environment). */
void dapi_domain_handler_set_event_callback (dapi_domain_handler* handler, dapi_domain_event_callback callback, void* context);
