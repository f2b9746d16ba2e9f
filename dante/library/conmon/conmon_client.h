#pragma once

// The ConMon (control and monitoring) client: receives the status messages of Dante
// devices and sends them control messages through the local ConMon server of the PC
// (ad hoc, conmon_client_local.h) or, inside a managed domain, through the domain
// manager (conmon_client_managed.h).
//
// The client owns its local connection, its ad-hoc and managed parts, its channel
// sockets, a request table (10 entries unless `conmon_client_set_max_requests` says
// otherwise before the first connect), two subscription tables of 96 records and a
// handler per channel type for its own device (index 0) and remote devices (index 1).
// A request handle given to the caller is the request entry itself; it stays valid
// until its completion callback has run.
//
// Everything runs on the thread that drives the environment's runtime; callbacks and
// handlers are called from inside `aud_runtime_process_fdsets` and may call the
// client's operations. No locks.

#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_env.h"
#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_interface.h"
#include "dante/library/aud/aud_time.h"
#include "dante/library/conmon/conmon_local_message.h"
#include "dante/library/conmon/conmon_message.h"

#include <cstddef>
#include <cstdint>

struct dapi_env;
struct dapi_client;
struct conmon_client;
struct conmon_client_local;
struct conmon_client_adhoc;
struct conmon_client_managed;
struct conmon_channels;

/** Channel types. */
using conmon_channel_type = uint16_t;
constexpr conmon_channel_type CONMON_CHANNEL_TYPE_CONTROL          = 0;
constexpr conmon_channel_type CONMON_CHANNEL_TYPE_METERING         = 1;
constexpr conmon_channel_type CONMON_CHANNEL_TYPE_STATUS           = 2;
constexpr conmon_channel_type CONMON_CHANNEL_TYPE_BROADCAST        = 3;
constexpr conmon_channel_type CONMON_CHANNEL_TYPE_LOCAL            = 4;
constexpr conmon_channel_type CONMON_CHANNEL_TYPE_SERIAL           = 5;
constexpr conmon_channel_type CONMON_CHANNEL_TYPE_KEEPALIVE        = 6;
constexpr conmon_channel_type CONMON_CHANNEL_TYPE_VENDOR_BROADCAST = 7;
constexpr conmon_channel_type CONMON_CHANNEL_TYPE_MONITORING       = 8;
constexpr int CONMON_NUM_CHANNEL_TYPES = 9;

/** Handler-table index: messages of the client's own device, or of remote devices. */
constexpr int CONMON_RX_OWN = 0;
constexpr int CONMON_RX_REMOTE = 1;

/** The application's mask: control, status, broadcast, local, keepalive, monitoring. */
constexpr uint32_t CONMON_CHANNEL_MASK_DEFAULT = 0x15D;
/** Channel types received directly on channel sockets. */
constexpr uint32_t CONMON_CHANNEL_MASK_DIRECT = 0xA2;

constexpr uint16_t CONMON_LOCAL_PORT_DEFAULT = 8900;
constexpr uint16_t CONMON_SERIAL_PORT_DEFAULT = 8705;
constexpr uint16_t CONMON_VENDOR_BROADCAST_PORT_DEFAULT = 8707;
constexpr uint16_t CONMON_LOCAL_VERSION_DEFAULT = 0x1503;
constexpr uint32_t CONMON_DEFAULT_MAX_REQUESTS = 10;
constexpr int CONMON_MAX_NETWORKS = 2;
constexpr int CONMON_MAX_SUBSCRIPTIONS = 96;
constexpr size_t CONMON_DOMAIN_ID_SIZE = 16;

/** Domain modes of the client's domain-dependent settings. */
constexpr uint8_t CONMON_DOMAIN_UNKNOWN = 0;
constexpr uint8_t CONMON_DOMAIN_ADHOC   = 1;
constexpr uint8_t CONMON_DOMAIN_MANAGED = 2;

/** Event-callback flags. */
constexpr uint32_t CONMON_EVENT_DOMAIN_CHANGING = 0x01;
constexpr uint32_t CONMON_EVENT_DOMAIN_CHANGED  = 0x02;
constexpr uint32_t CONMON_EVENT_DOMAIN_MODE     = 0x04;
constexpr uint32_t CONMON_EVENT_CONNECTION      = 0x08;
constexpr uint32_t CONMON_EVENT_CONNECTED       = 0x10;
constexpr uint32_t CONMON_EVENT_READY           = 0x20;
constexpr uint32_t CONMON_EVENT_MAX_BODY        = 0x40;

struct conmon_client_config
{
    char name[CONMON_LOCAL_NAME_SIZE];
    aud_sockaddr server;                // 127.0.0.1:8900; an empty record is resolved
    uint16_t version;                   // local protocol version, 0x1503
    uint32_t channel_mask;              // 0x15D
    uint16_t metering_port;
    uint32_t vendor_broadcast_address;  // network order; 0 none
    uint16_t serial_port;               // 0: 8705
    uint16_t vendor_broadcast_port;     // 0: 8707
    bool metering_may_fail;             // construction goes on without the metering channel
    uint16_t reads_per_event[3];        // metering, serial, vendor broadcast; 0 means 32
    bool fixed_domain;
    uint8_t domain_id[CONMON_DOMAIN_ID_SIZE];
};

struct conmon_client_request;
/** A request completed: (client, its entry, result). */
using conmon_client_response_fn = void (*) (conmon_client* client, conmon_client_request* request, aud_error result);
/** A monitoring message: (client, channel type, index 0 own or 1 remote, head, body).
    The body is `conmon_message_get_body_size (head)` bytes. */
using conmon_message_handler = void (*) (conmon_client* client, conmon_channel_type type, int index,
                                         const conmon_message_head* head, const uint8_t* body);
using conmon_client_callback = void (*) (conmon_client* client);
using conmon_client_event_fn = void (*) (conmon_client* client, uint32_t flags);
struct conmon_subscription;
using conmon_client_subscriptions_changed_fn = void (*) (conmon_client* client, unsigned count,
                                                         const conmon_subscription* const* records);

/** Request kinds. */
constexpr uint8_t CONMON_REQUEST_MANAGED = 0;
constexpr uint8_t CONMON_REQUEST_LOCAL = 1;

struct conmon_client_request
{
    bool in_use;
    uint8_t kind;
    uint16_t sequence;
    uint16_t opcode;
    uint16_t managed_id;
    conmon_client_response_fn callback;
};

/** One network of the local server (the name is never filled). */
struct conmon_network
{
    char name[64];
    uint32_t interface_index;
    uint32_t value4;
    uint16_t value8;
    uint8_t mac[6];
    uint32_t values[5];   // values[1] is the network's IPv4 address, network order
};

struct conmon_networks
{
    uint16_t count;
    conmon_network networks[CONMON_MAX_NETWORKS];
};

/** Subscription-record flags. */
constexpr uint16_t CONMON_SUBSCRIPTION_TYPE      = 0x01;
constexpr uint16_t CONMON_SUBSCRIPTION_NAME      = 0x02;
constexpr uint16_t CONMON_SUBSCRIPTION_VALUE     = 0x04;
constexpr uint16_t CONMON_SUBSCRIPTION_SOURCE    = 0x08;
constexpr uint16_t CONMON_SUBSCRIPTION_ADDRESSES = 0x10;
constexpr uint16_t CONMON_SUBSCRIPTION_NEW       = 0x27;

struct conmon_subscription
{
    uint16_t flags;   // 0: free
    uint16_t channel_type;
    char name[CONMON_LOCAL_NAME_SIZE];
    uint16_t value;
    conmon_source_id source;
    struct
    {
        uint16_t count;
        uint16_t valid_mask;
        uint32_t address[CONMON_MAX_NETWORKS];   // network order
        uint16_t port[CONMON_MAX_NETWORKS];
        aud_sockaddr sockaddr[CONMON_MAX_NETWORKS];
    } addresses;
    uint16_t status;
    uint16_t extra[2];
};

struct conmon_client
{
    aud_env* env;
    dapi_env* dapi;
    dapi_client* domain;
    conmon_client_config config;

    conmon_channels* channels;
    conmon_client_local* local;
    conmon_client_adhoc* adhoc;
    conmon_client_managed* managed;

    // Server data of the connect response.
    uint16_t server_flags;
    uint32_t server_values[2];
    char device_name[CONMON_LOCAL_NAME_SIZE];
    char dns_domain_name[CONMON_LOCAL_DNS_NAME_SIZE];
    bool has_server_id;
    conmon_source_id server_id;
    conmon_networks networks;
    aud_interface interfaces[CONMON_MAX_NETWORKS];

    // Domain-dependent settings.
    uint8_t domain_mode;
    size_t max_body;

    uint32_t requests_size;
    uint32_t requests_in_use;
    uint32_t requests_next;
    conmon_client_request* requests;

    bool connected;
    bool ready;
    bool remote_metering_enabled;

    conmon_subscription remote_subscriptions[CONMON_MAX_SUBSCRIPTIONS];
    conmon_subscription server_subscriptions[CONMON_MAX_SUBSCRIPTIONS];
    unsigned server_subscription_count;

    conmon_client_event_fn event_callback;
    conmon_client_callback sockets_changed_callback;
    conmon_client_callback networks_changed_callback;
    conmon_client_callback device_name_changed_callback;
    conmon_client_callback dns_domain_name_changed_callback;
    conmon_client_subscriptions_changed_fn subscriptions_changed_callback;
    void* context;

    conmon_message_handler handlers[CONMON_NUM_CHANNEL_TYPES][2];
    bool global_subscriptions[CONMON_NUM_CHANNEL_TYPES];

    uint8_t rx_buffer[CONMON_LOCAL_BUFFER_SIZE];
    uint8_t tx_buffer[CONMON_LOCAL_BUFFER_SIZE];

    // While a handler runs: the named channel message being dispatched.
    const char* dispatch_name;
    const conmon_message_head* dispatch_head;
    uint8_t control_delivery;
    bool processing_event;
};

// ----------------------------------------------------------------------------------
// Configuration

/** A configuration with the defaults; null when it cannot be allocated. */
conmon_client_config* conmon_client_config_new (const char* name);
void conmon_client_config_init (conmon_client_config* config, const char* name);
void conmon_client_config_delete (conmon_client_config* config);

/** "control", "metering", ... "monitoring"; "unknown" otherwise. */
const char* conmon_channel_type_to_string (conmon_channel_type type);

// ----------------------------------------------------------------------------------
// Lifetime

aud_error conmon_client_new (dapi_env* env, const conmon_client_config* config, conmon_client** client);
aud_error conmon_client_delete (conmon_client* client);
/** Sets the request-table size before it is allocated (n not 0); answers the size in force. */
uint32_t conmon_client_set_max_requests (conmon_client* client, uint32_t n);

void conmon_client_set_context (conmon_client* client, void* context);
void* conmon_client_get_context (const conmon_client* client);
void conmon_client_set_event_callback (conmon_client* client, conmon_client_event_fn callback);
void conmon_client_set_sockets_changed_callback (conmon_client* client, conmon_client_callback callback);
void conmon_client_set_networks_changed_callback (conmon_client* client, conmon_client_callback callback);
void conmon_client_set_dante_device_name_changed_callback (conmon_client* client, conmon_client_callback callback);
void conmon_client_set_dns_domain_name_changed_callback (conmon_client* client, conmon_client_callback callback);
void conmon_client_set_subscriptions_changed_callback (conmon_client* client, conmon_client_subscriptions_changed_fn callback);

/** Starts the manual connection to the local server; the handle is the pending record. */
aud_error conmon_client_connect (conmon_client* client, conmon_client_response_fn callback, conmon_client_request** handle);
/** Switches to (or out of) the self-restarting connection with keepalives. */
aud_error conmon_client_set_auto_reconnect (conmon_client* client, bool enabled);

// ----------------------------------------------------------------------------------
// Monitoring, subscriptions and control

aud_error conmon_client_register_monitoring_messages (conmon_client* client, conmon_client_response_fn callback,
                                                      conmon_client_request** handle, conmon_channel_type type,
                                                      int index, conmon_message_handler handler);
aud_error conmon_client_subscribe (conmon_client* client, conmon_client_response_fn callback, conmon_client_request** handle,
                                   conmon_channel_type type, const char* device_name);
aud_error conmon_client_subscribe_global (conmon_client* client, conmon_client_response_fn callback,
                                          conmon_client_request** handle, conmon_channel_type type);
aud_error conmon_client_unsubscribe (conmon_client* client, conmon_client_response_fn callback, conmon_client_request** handle,
                                     conmon_channel_type type, const char* device_name);
aud_error conmon_client_send_control_message (conmon_client* client, conmon_client_response_fn callback,
                                              conmon_client_request** handle, const char* target, uint16_t word,
                                              const uint8_t* vendor_id, const uint8_t* body, size_t body_size,
                                              const aud_time* timeout);

// ----------------------------------------------------------------------------------
// Queries

const char* conmon_client_get_server_device_name (const conmon_client* client);
const conmon_source_id* conmon_client_get_server_id (const conmon_client* client);
const char* conmon_client_get_device_name_for_id (const conmon_client* client, const conmon_source_id* id);
/** 16 bytes; all 0xFF without a domain client. */
const uint8_t* conmon_client_get_domain_id (const conmon_client* client);
const char* conmon_client_get_dns_domain_name (const conmon_client* client);
const conmon_networks* conmon_client_get_networks (const conmon_client* client);
int conmon_client_get_connection_state (const conmon_client* client);
uint8_t conmon_client_get_domain_mode (const conmon_client* client);
size_t conmon_client_get_max_body (const conmon_client* client);
bool conmon_client_is_global_subscription (const conmon_client* client, conmon_channel_type type);
const conmon_subscription* conmon_client_get_remote_subscriptions (const conmon_client* client);
const conmon_subscription* conmon_client_get_server_subscriptions (const conmon_client* client, unsigned* count);

const char* conmon_subscription_get_device_name (const conmon_subscription* subscription);
uint16_t conmon_subscription_get_status (const conmon_subscription* subscription);

// ----------------------------------------------------------------------------------
// Processing

/** Reads one datagram of the local socket and handles it, then (without an event
    loop) the channels and the connection's due actions; `wait` receives the time until
    the connection's next due action (0 when none). */
aud_error conmon_client_process_sockets_inner (conmon_client* client, aud_time* wait);

/** Handles one local message (conmon_client_local_message.cpp). */
aud_error process_local_message (conmon_client* client, const uint8_t* message, size_t length);
aud_error conmon_client_handle_local_event_message (conmon_client* client, const uint8_t* message, size_t length);

// ----------------------------------------------------------------------------------
// Used by the client's parts

/** Takes a free request entry; NOBUFS when the table is full, NOMEMORY before the
    table exists. */
aud_error conmon_client_request_take (conmon_client* client, uint8_t kind, conmon_client_request** entry);
void conmon_client_request_release (conmon_client* client, conmon_client_request* entry);
/** Calls the entry's callback (when set) with the result and frees the entry. */
void conmon_client_request_complete (conmon_client* client, conmon_client_request* entry, aud_error result);
/** The in-use local entry with that sequence number, or null. */
conmon_client_request* conmon_client_request_find_local (conmon_client* client, uint16_t sequence);
aud_error conmon_client_allocate_requests (conmon_client* client);

/** Stores the server data of a validated connect response. */
void conmon_client_set_ipc_connect_response_data (conmon_client* client, const uint8_t* message, size_t length);
/** The connection went away: forgets the server and every local request. */
void conmon_client_on_local_connection_lost (conmon_client* client);
/** The connection's state changed. */
void conmon_client_on_local_state_changed (conmon_client* client);
/** True while the client is ad hoc (its domain identifier is all 0xFF). */
bool conmon_client_is_adhoc (const conmon_client* client);
bool conmon_client_is_managed (const conmon_client* client);
/** Merges one remote subscription record into the remote table (matched by channel
    type, value and name); `changed` receives the stored record when it changed, else
    null. NOBUFS when the table is full. */
aud_error conmon_client_merge_remote_subscription (conmon_client* client, const conmon_subscription* incoming,
                                                  const conmon_subscription** changed);
/** Forgets the remote handlers, global flags and remote subscriptions. */
void conmon_client_forget_remote_state (conmon_client* client);
/** Looks up the PC interface of every network and updates the channels; false (with a
    Warning) when one is missing. */
bool conmon_client_update_interfaces (conmon_client* client);
