#pragma once
// The library environment every client of the control library lives in: the platform
// layer, the event runtime, the domain handler, the registry through which clients
// learn which domain they are in, and the relay (a message dispatcher) that carries
// domain-manager messages to the client whose id is the destination port.
//
// Clients get ids from 2 upward (1 is the relay's own port; 0xFFFF is never given).
// Domain changes reach every client that follows the environment's domain through its
// change callback (kinds below). A client deleted inside such a callback is freed only
// when the notification pass ends. No locks: one thread creates the environment and its
// clients, then one thread drives the runtime and receives every callback.
#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_env.h"
#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_runtime.h"
#include "dante/library/dapi/dapi_domain_handler.h"
#include "dante/library/dapi/dapi_msg_dispatcher.h"

#include <cstddef>
#include <cstdint>

struct dapi_env;
struct dapi_client;

/** Change kinds handed to a client's change callback. */
constexpr int DAPI_CHANGE_DOMAIN_ABOUT_TO_CHANGE = 0;
constexpr int DAPI_CHANGE_DOMAIN_CHANGED         = 1;
constexpr int DAPI_CHANGE_DOMAIN_MODE            = 2;
constexpr int DAPI_CHANGE_DOMAIN_STATE           = 3;
constexpr int DAPI_CHANGE_DOMAIN_VALUE           = 4;

constexpr int DAPI_DOMAIN_MODE_ADHOC   = 1;
constexpr int DAPI_DOMAIN_MODE_MANAGED = 2;

/** The domain value when there is no valid domain, and the state word without one. */
constexpr uint32_t DAPI_DOMAIN_VALUE_NONE = 0x1FFFFFFF;
constexpr uint32_t DAPI_DOMAIN_STATE_NONE = 5;

struct dapi_domain_info
{
    uint8_t id[DAPI_DOMAIN_ID_SIZE];   // all 0xFF: no domain; all 0: not yet known
    uint32_t value;
    uint32_t state;
};

struct dapi_change
{
    int kind;
    dapi_domain_info info;
    int mode;   // kind 2
};
using dapi_client_change_callback = void (*) (dapi_client* client, const dapi_change* change);

/** The five operations a registry asks of its environment, in this order. */
struct dapi_registry_ops
{
    int (*support_level) (void* context);
    dapi_msg_dispatcher* (*relay) (void* context);
    void (*domain_info) (void* context, dapi_domain_info* info);
    aud_error (*endpoint) (void* context, int remote, aud_sockaddr* address);
    int (*domain_mode) (void* context);
};

struct dapi_registry
{
    aud_env* env;
    dapi_client* head;
    uint32_t count;
    uint16_t id_base;
    dapi_registry_ops ops;
    void* ops_context;
    bool notifying;
};

struct dapi_client
{
    dapi_registry* registry;
    dapi_client* prev;
    dapi_client* next;
    int support_level;
    uint16_t id;
    void* user;
    dapi_msg_handler* channel;
    uint32_t flags;   // bit 0: follows the environment's domain
    dapi_domain_info info;
    int mode;
    dapi_client_change_callback callback;
    bool notifications;
    bool changing;
    bool free_pending;
};

struct dapi_env_options
{
    uint32_t interval;   // domain handler keepalive, seconds
};

struct dapi_env
{
    aud_env* shared;
    aud_env* env;
    dapi_registry registry;
    aud_runtime* runtime;
    dapi_domain_handler* handler;
    dapi_msg_dispatcher* relay;
    uint8_t relay_buffer[DAPI_MSG_BUFFER_SIZE];
};

aud_error dapi_env_new (dapi_env** env);
aud_error dapi_env_new_with_options (const dapi_env_options* options, dapi_env** env);
/** Frees every part; INVALIDSTATE when clients were still registered (they are cut
    loose: only `dapi_client_delete` may still be called on them). */
aud_error dapi_env_delete (dapi_env* env);
aud_runtime* dapi_env_get_runtime (const dapi_env* env);
dapi_domain_handler* dapi_env_get_domain_handler (const dapi_env* env);
aud_env* dapi_env_get_aud_env (const dapi_env* env);
dapi_msg_dispatcher* dapi_env_get_relay (const dapi_env* env);
/** The domain information clients that follow the environment get. */
void dapi_env_get_domain_info (const dapi_env* env, dapi_domain_info* info);
/** The domain mode: 2 while the domain handler is connected, else 1. */
int dapi_env_get_connection_status (const dapi_env* env);

/** Makes a client record; with a null registry an unregistered one (support level 3,
    no domain). NOTFOUND when no id is free; NOMEMORY. */
aud_error dapi_client_new (dapi_registry* registry, void* user, dapi_client_change_callback callback,
                           dapi_msg_handler_callback channel_handler, dapi_client** client);
void dapi_client_delete (dapi_client* client);
/** With an identifier (only all 0xFF, no domain, is supported: NOTSUPPORTED otherwise)
    the client stops following the environment; with null it follows it again. */
aud_error dapi_client_set_domain (dapi_client* client, const uint8_t* id);
void dapi_client_enable_notifications (dapi_client* client, bool enabled);
void* dapi_client_get_user (const dapi_client* client);
int dapi_client_get_support_level (const dapi_client* client);
uint16_t dapi_client_get_id (const dapi_client* client);
int dapi_client_get_domain_mode (const dapi_client* client);
const uint8_t* dapi_client_get_domain_id (const dapi_client* client);
uint32_t dapi_client_get_domain_value (const dapi_client* client);
uint32_t dapi_client_get_domain_state (const dapi_client* client);
bool dapi_client_is_changing (const dapi_client* client);
dapi_msg_handler* dapi_client_get_channel (const dapi_client* client);
/** NOTCONN without a domain-manager connection. */
aud_error dapi_client_get_endpoint (const dapi_client* client, int remote, aud_sockaddr* address);
