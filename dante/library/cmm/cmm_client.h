#pragma once

// The client of the PC's interface-choosing service: it registers over UDP on the
// loopback interface (a control-protocol client, connection-oriented, with keepalives
// every 10 s and the service counted gone after 31 s of silence), receives the
// interfaces the service offers and its state, and sends it a new system
// configuration. One request may be pending at a time.
//
// Runs on the thread that drives the environment's event loop.

#include "dante/library/aud/aud_env.h"
#include "dante/library/aud/aud_log.h"
#include "dante/library/cmm/cmm_message.h"
#include "dante/library/dgcp2/dgcp2_client.h"

struct dapi_client;

/** Event flags passed to the event callback. */
constexpr uint32_t CMM_CLIENT_EVENT_REQUEST_DONE = 1;
constexpr uint32_t CMM_CLIENT_EVENT_CONNECTION   = 2;
constexpr uint32_t CMM_CLIENT_EVENT_PROCESS_FLAG = 4;
constexpr uint32_t CMM_CLIENT_EVENT_OPTIONS      = 8;
constexpr uint32_t CMM_CLIENT_EVENT_STATE        = 0x10;

/** Which records are valid. */
constexpr uint32_t CMM_VALID_CAPABILITIES = 1;
constexpr uint32_t CMM_VALID_OPTIONS      = 2;
constexpr uint32_t CMM_VALID_STATE        = 4;

constexpr uint16_t CMM_DEFAULT_PORT = 8850;

struct cmm_client;

struct cmm_client_event
{
    uint32_t flags;
    aud_error result;   // the finished request's result, or the channel's error
};

using cmm_client_event_callback = void (*) (cmm_client* client, const cmm_client_event* event);

struct cmm_client
{
    aud_env* env;
    dapi_client* domain;
    dgcp2_client* channel;
    aud_socket socket;
    uint16_t server_port;       // 0 stands for 8850
    void* context;
    dgcp2_request* pending;
    cmm_client_event_callback callback;
    int connection_state;
    uint32_t valid;
    cmm_capabilities capabilities;
    cmm_options options;
    char name[CMM_NAME_CHARS];
    uint32_t process_id;
    bool process_flag;
    cmm_state state;
    cmm_system_config config;
};

/** Null for a null environment, one without a registry or with a domain support level
    other than 1 or 2, or on any failure (what was made is freed). */
cmm_client* cmm_client_new (aud_env* env);
/** Closes the channel and the socket, deletes the domain client and frees the record
    (null is ignored). */
void cmm_client_delete (cmm_client* client);
/** The service's port (0: 8850); before `cmm_client_init`. */
aud_error cmm_client_set_server_port (cmm_client* client, uint16_t port);
/** Opens the socket to 127.0.0.1 and the port and sets the channel up. */
aud_error cmm_client_init (cmm_client* client, const char* name);
void cmm_client_set_context (cmm_client* client, void* context);
void* cmm_client_get_context (const cmm_client* client);
void cmm_client_set_event_callback (cmm_client* client, cmm_client_event_callback callback);
int cmm_client_get_connection_state (const cmm_client* client);
/** The channel (null before `cmm_client_new` finished). */
dgcp2_client* cmm_client_get_channel (const cmm_client* client);

/** INVALIDSTATE while a request is pending (nothing is sent). */
aud_error cmm_client_register (cmm_client* client);
aud_error cmm_client_set_system_config (cmm_client* client, const cmm_system_config* config);

/** The records while valid, else null. */
const cmm_capabilities* cmm_client_get_capabilities (const cmm_client* client);
const cmm_options* cmm_client_get_interface_options (const cmm_client* client);
const cmm_state* cmm_client_get_state (const cmm_client* client);
cmm_system_config* cmm_client_get_config_buffer (cmm_client* client);
uint32_t cmm_capabilities_get_max_interfaces (const cmm_capabilities* capabilities);
/** The current configuration's interfaces while the state is valid, else null. */
const cmm_interface_list* cmm_state_get_interfaces (const cmm_client* client);

/** The channel's event handler (installed by `cmm_client_init`). */
void cmm_client_on_event (dgcp2_client* channel, void* context, const dgcp2_client_event* event);

// ----------------------------------------------------------------------------------
// Interface lists (a configuration's list or the offered options)

uint16_t cmm_interfaces_get_count (const cmm_interface_list* list);
uint16_t cmm_interfaces_get_count (const cmm_options* list);
const cmm_interface* cmm_interfaces_get_interface (const cmm_interface_list* list, uint16_t index);
const cmm_interface* cmm_interfaces_get_interface (const cmm_options* list, uint16_t index);
const uint16_t* cmm_interface_get_name (const cmm_interface* entry);
const uint8_t* cmm_interface_get_mac (const cmm_interface* entry);
const cmm_interface* cmm_interfaces_find_by_name (const cmm_options* list, const uint16_t* name);
const cmm_interface* cmm_interfaces_find_by_mac (const cmm_options* list, const uint8_t* mac);
const cmm_interface* cmm_interfaces_find_by_name (const cmm_interface_list* list, const uint16_t* name);
const cmm_interface* cmm_interfaces_find_by_mac (const cmm_interface_list* list, const uint8_t* mac);

void cmm_config_clear_interfaces (cmm_system_config* config);
/** Appends the options entry with that MAC: INVALIDPARAMETER for a null argument or a
    full list, INVALIDDATA when no entry has the MAC (the list is left unchanged). */
aud_error cmm_config_add_interface (cmm_system_config* config, const cmm_options* options, const uint8_t* mac);
/** Appends an entry of zero bytes; INVALIDPARAMETER when full. */
aud_error cmm_config_add_empty_interface (cmm_system_config* config);

// ----------------------------------------------------------------------------------
// Printing through the logger at the caller's level, each line behind `prefix`

void cmm_interfaces_print (aud_log_t* logger, unsigned level, const char* prefix, const cmm_interface* entries, uint16_t count);
void cmm_state_print (aud_log_t* logger, unsigned level, const char* prefix, const cmm_state* state);
void cmm_config_print (aud_log_t* logger, unsigned level, const char* prefix, const cmm_system_config* config);
