#pragma once

// A routing device (`dr_device`): the routing view of one Dante device, opened by name
// or by fixed addresses in a routing context (dr_devices.h). Once its address is known
// the application asks for its capabilities; the query sequence (capabilities, property
// availability, names) runs under one request and brings the device to ACTIVE. After
// that the application refreshes stale components one request at a time. Every change is
// reported through one change callback with a set of change flags; flags raised while an
// answer is handled are gathered and delivered once when the handling ends.
//
// An answer over the routing socket is only taken from one of the device's own addresses
// (address and port both); anything else is refused and puts the device in ERROR.
//
// The capabilities answer creates the channel records (dr_channel.h), the label table
// (dr_txlabels.h) and the flow tables (dr_flows.h) for the counts it gives; their
// answers are handled there. Component 5 (the properties) is dr_device_properties.cpp.
//
// Library thread only, like the routing context.

#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_error.h"
#include "dante/library/dr/dgcp_message.h"
#include "dante/library/dr/dr_devices_domain.h"

#include <cstddef>
#include <cstdint>

struct dr_devices;
struct dr_request;
struct dr_device;
struct dr_txchannel;
struct dr_rxchannel;
struct dr_txlabel;
struct dr_flow_table;
struct dr_rxflow_table;
struct dr_device_addresses;

/** Device states; 0 only while a device is being closed. */
constexpr int DR_DEVICE_STATE_CLOSED    = 0;
constexpr int DR_DEVICE_STATE_ERROR     = 1;
constexpr int DR_DEVICE_STATE_RESOLVING = 2;
constexpr int DR_DEVICE_STATE_RESOLVED  = 3;
constexpr int DR_DEVICE_STATE_QUERYING  = 4;
constexpr int DR_DEVICE_STATE_ACTIVE    = 5;

/** Networks a device is reached on at most. */
constexpr uint32_t DR_DEVICE_MAX_ADDRESSES = 2;
constexpr size_t DR_DEVICE_NAME_SIZE      = 40;   // configured and advertised names
constexpr size_t DR_DEVICE_SHORT_NAME_SIZE = 33;  // current and default names
constexpr size_t DR_DEVICE_ACTION_SIZE    = 128;
constexpr uint16_t DR_DEVICE_DEFAULT_PORT = 4440;
/** Protocol version a device starts with, and the highest one it is ever sent. */
constexpr uint16_t DR_DEVICE_PROTOCOL_VERSION = 0x2801;

/** Components, the unit of refresh. */
constexpr unsigned DR_DEVICE_COMPONENT_TXCHANNELS = 0;
constexpr unsigned DR_DEVICE_COMPONENT_RXCHANNELS = 1;
constexpr unsigned DR_DEVICE_COMPONENT_TXLABELS   = 2;
constexpr unsigned DR_DEVICE_COMPONENT_TXFLOWS    = 3;
constexpr unsigned DR_DEVICE_COMPONENT_RXFLOWS    = 4;
constexpr unsigned DR_DEVICE_COMPONENT_PROPERTIES = 5;
constexpr unsigned DR_DEVICE_COMPONENT_COUNT      = 6;

/** Change flags. */
constexpr uint32_t DR_DEVICE_CHANGE_TXCHANNELS = 0x0001;
constexpr uint32_t DR_DEVICE_CHANGE_RXCHANNELS = 0x0002;
constexpr uint32_t DR_DEVICE_CHANGE_TXLABELS   = 0x0004;
constexpr uint32_t DR_DEVICE_CHANGE_TXFLOWS    = 0x0008;
constexpr uint32_t DR_DEVICE_CHANGE_RXFLOWS    = 0x0010;
constexpr uint32_t DR_DEVICE_CHANGE_PROPERTIES = 0x0020;
constexpr uint32_t DR_DEVICE_CHANGE_NAMES      = 0x0040;
constexpr uint32_t DR_DEVICE_CHANGE_STATE      = 0x0080;
constexpr uint32_t DR_DEVICE_CHANGE_STALE      = 0x0100;
constexpr uint32_t DR_DEVICE_CHANGE_STATUS     = 0x0200;
constexpr uint32_t DR_DEVICE_CHANGE_ADDRESSES  = 0x0400;

/** Status flags. */
constexpr uint32_t DR_DEVICE_STATUS_NAME_DIFFERS = 0x1;

/** Request codes: a step of the query sequence, or a request of its own. */
constexpr uint32_t DR_DEVICE_REQUEST_QUERY = 0;
constexpr uint32_t DR_DEVICE_REQUEST_OWN   = 1;

/** Properties kept by a device: the number of rows and the two extra values. */
constexpr unsigned DR_DEVICE_PROPERTY_COUNT = 17;
constexpr size_t DR_DEVICE_PROPERTY_TEXT_SIZE = 17;

using dr_device_changed_callback = void (*) (dr_device* device, uint32_t changes);

/** The opening configuration. */
struct dr_device_config
{
    char name[DR_DEVICE_NAME_SIZE];
    uint32_t networks;                 // 0, 1 or 2
    uint32_t flags;                    // DR_DEVICE_CONFIG_*
    const char* interfaces[DR_DEVICE_MAX_ADDRESSES];
    struct
    {
        uint32_t address;              // network order, as aud_sockaddr_init takes it
        uint16_t port;                 // host order; 0 means 4440
    } fixed[DR_DEVICE_MAX_ADDRESSES];
};
constexpr uint32_t DR_DEVICE_CONFIG_FIXED_ADDRESSES = 1;
constexpr uint32_t DR_DEVICE_CONFIG_INTERFACES      = 2;

struct dr_device_properties
{
    uint32_t readable;                 // one bit per property row
    uint32_t writable;
    uint32_t values[DR_DEVICE_PROPERTY_COUNT];   // 16- and 32-bit values by row
    char text[DR_DEVICE_PROPERTY_TEXT_SIZE];     // the text property
    uint16_t extra[2];                 // the two values of the follow-up query
};

struct dr_device
{
    dr_devices* devices;
    dr_device* prev;                  // links in the context's open or closed list
    dr_device* next;
    uint32_t through_domain;          // set: requests go through the domain client
    dr_domain_address domain_address;
    uint32_t lookup_id;               // running domain look-up, 0 when none
    dr_device_changed_callback changed;
    uint32_t address_count;
    aud_sockaddr addresses[DR_DEVICE_MAX_ADDRESSES];   // family 0: not resolved
    uint32_t address_change_call;     // pending deferred address-change call, 0 when none
    dr_device_addresses* resolution;  // the DNS-SD resolution of a device opened by name
    uint32_t safe_mode;               // its routing service says it runs in safe mode
    int state;
    uint32_t stale[DR_DEVICE_COMPONENT_COUNT];
    uint8_t router_major, router_minor;
    uint16_t router_patch;
    uint16_t protocol_version;
    char name[DR_DEVICE_NAME_SIZE];   // the configured name
    char advertised_name[DR_DEVICE_NAME_SIZE];
    char current_name[DR_DEVICE_SHORT_NAME_SIZE];
    char default_name[DR_DEVICE_SHORT_NAME_SIZE];
    uint32_t status_flags;
    uint16_t capabilities;
    uint16_t sizing;
    uint16_t tx_count, rx_count;
    uint16_t label_count;
    uint16_t max_tx_flow_id, max_rx_flow_id;
    uint16_t tx_flow_count, rx_flow_count;   // the maximum slots of a transmit / receive flow
    dr_txchannel* txchannels;         // tx_count records, by id - 1
    dr_rxchannel* rxchannels;         // rx_count records
    dr_txlabel* labels;               // label_count slots, null without labels
    dr_flow_table* txflows;           // null without transmit channels
    dr_flow_table* rxflows;           // null without receive channels
    dr_rxflow_table* rxflow_table;
    dr_device_properties properties;
    uint32_t in_callback;
    uint32_t pending_changes;
    uint32_t pending_steps;           // bit 0 property availability, bit 1 names
    uint32_t close_requested;         // closed inside its own answer: released after it
    aud_error error;
    char action[DR_DEVICE_ACTION_SIZE];
};

// ----------------------------------------------------------------------------------
// Opening and closing

/** Opens a device as the config says: by name in a domain (RESOLVING; looked up through
    the domain while the domain is managed, dr_device_lookup_start, whose error fails the
    opening), by name without a domain (RESOLVING while its routing service is resolved
    over DNS-SD, one resolution per network; with the INTERFACES flag the interface texts
    are decimal interface indexes), or with fixed addresses (RESOLVED at once).
    INVALIDPARAMETER, INVALIDSTATE (domain not yet known), NOMEMORY, NOTFOUND (no fixed
    address, or no resolution of the name could start). */
aud_error dr_device_open_with_config (dr_devices* devices, const dr_device_config* config, dr_device** device);
aud_error dr_device_open (dr_devices* devices, const char* name, dr_device** device);
/** Closes the device; it is deleted by its routing context afterwards (after the answer
    being handled when called from inside one). */
aud_error dr_device_close (dr_device* device);

/** A device of that name (cut at 39 characters) in the RESOLVING state with no
    address, added to the context's open devices. INVALIDPARAMETER, NOMEMORY. */
aud_error dr_device_new (dr_devices* devices, const char* name, dr_device** device);

/** Frees the device. Only the routing context calls it, after the device left its open
    list. */
void dr_device_delete (dr_device* device);

/** Moves the device to a state with an error and an action text (emptied for null) and
    raises the state change; setting the state it is in already changes nothing, not even
    the error. */
void dr_device_set_state (dr_device* device, int state, aud_error error, const char* action);

void dr_device_set_state_changed_callback (dr_device* device, dr_device_changed_callback callback);
/** Raises change flags: gathered while an answer is handled, else delivered at once. */
void dr_device_raise_changes (dr_device* device, uint32_t changes);

int dr_device_get_state (const dr_device* device);
/** The advertised name, else the current name, else the configured name (the first that
    is not empty), or null. */
const char* dr_device_get_name (const dr_device* device);
/** The action text of the last ERROR, or null when empty. */
const char* dr_device_get_error_action (const dr_device* device);
aud_error dr_device_get_error (const dr_device* device);

/** Sets or clears (null) address entry `index` (below 2); the address count covers the
    highest entry set. */
aud_error dr_device_set_address (dr_device* device, uint32_t index, const aud_sockaddr* address);
/** Queues the address-change call unless one is pending (or makes it at once without an
    event loop): a RESOLVING device with an address becomes RESOLVED; 0x0400 is raised. */
void dr_device_address_changed (dr_device* device);

/** Sends a request's message the way the device is reached: through the domain when
    the device's domain flag is set, else over the routing socket to its addresses. */
aud_error dr_device_send (dr_device* device, dr_request* request);

/** Reads "arcp_vers" and "router_vers" from a TXT record (length-prefixed strings).
    NOTFOUND when either is missing or does not parse; a good "arcp_vers" is kept. */
aud_error dr_device_extract_arcp_info (dr_device* device, const uint8_t* txt, size_t length);

// ----------------------------------------------------------------------------------
// Finding the device through a managed domain (dr_device_lookup.cpp)

/** Asks the routing context's look-up client for the device by its configured name (a
    request of the context's domain identity, the name and the by-name flag) and keeps
    the look-up's id. A result carrying the device's name and its routing service
    resolves the device through the domain (its requests then travel as domain
    transport records to its domain address) and ends the look-up; a result without a
    name puts a RESOLVING device in ERROR with INVALIDDATA; a refused look-up puts it in
    ERROR with "Lookup Failure" and the refusal mapped to an error. NOTINITIALISED
    without a look-up client; the client's send error. */
aud_error dr_device_lookup_start (dr_device* device);
/** Cancels a running look-up of the context (NOTFOUND for an unknown id). */
aud_error dr_device_lookup_cancel (dr_devices* devices, uint32_t id);
/** Only in RESOLVING (else INVALIDSTATE): stores the name, reads the routing
    information of the TXT record (its error is returned and the device stays
    RESOLVING), marks the device reached through the domain and moves it to RESOLVED. */
aud_error dr_device_set_resolved (dr_device* device, const char* name, const uint8_t* txt, size_t length);

// ----------------------------------------------------------------------------------
// Requests. Each takes a response handler and an optional out request.

using dr_device_response_handler = void (*) (dr_device* owner, dr_request* request, aud_error error);

aud_error dr_device_ping (dr_device* device, dr_device_response_handler handler, dr_request** request);
/** Starts the query sequence. INVALIDSTATE before RESOLVED. */
aud_error dr_device_query_capabilities (dr_device* device, dr_device_response_handler handler, dr_request** request);
/** Renames the device (null or empty: back to its default name). INVALIDDATA for a name
    that is not a host-name label. A null out request sends without awaiting an answer. */
aud_error dr_device_set_name (dr_device* device, dr_device_response_handler handler, dr_request** request,
                              const char* name);
/** Sends the rename without awaiting an answer and closes the device. */
aud_error dr_device_close_rename (dr_device* device, const char* name);
/** Refreshes a stale component. INVALIDSTATE unless ACTIVE, INVALIDPARAMETER above 5;
    nothing stale: success, nothing sent, null out request. */
aud_error dr_device_update_component (dr_device* device, dr_device_response_handler handler, dr_request** request,
                                      unsigned component);
/** Marks a component stale and, while the device is ACTIVE, every record of it too
    (0: every transmit channel, 1: every receive channel, 2: every label), so that the
    next refresh reads it all again. Ignored for a component the device has nothing of.
    Raises 0x0100 when anything became stale. */
void dr_device_mark_component_stale (dr_device* device, unsigned component);
/** Marks only the component's own flag stale (the caller marked the records it touched). */
void dr_device_mark_component_flag_stale (dr_device* device, unsigned component);
bool dr_device_component_is_stale (const dr_device* device, unsigned component);

/** An answer the context matched to one of the device's requests. */
aud_error dr_device_handle_socket_response (dr_device* device, dr_request* request, const aud_sockaddr* source,
                                            const dgcp_message* message);
aud_error dr_device_handle_domain_response (dr_device* device, dr_request* request, const dgcp_message* message);

// ----------------------------------------------------------------------------------
// Properties (dr_device_properties.cpp)

/** The row of a property number, or -1. */
int dr_device_property_row (uint16_t property);
uint16_t dr_device_get_unicast_fpp (const dr_device* device);
uint32_t dr_device_get_unicast_latency_ms (const dr_device* device);
uint32_t dr_device_get_network_latency_ms (const dr_device* device);
/** Sets latency and frames per packet. VERSION below protocol 0x2601, NOTSUPPORTED when
    nothing is writable on a router of 3.0.0 or later. */
aud_error dr_device_set_unicast_performance_us (dr_device* device, uint32_t latency_us, uint16_t fpp,
                                                dr_device_response_handler handler, dr_request** request);

// Internal to the device's answer handling.
aud_error dr_device_send_property_query (dr_device* device, dr_request* request);
void dr_device_handle_property_availability (dr_device* device, dr_request* request, const dgcp_message* message);
void dr_device_handle_properties (dr_device* device, dr_request* request, const dgcp_message* message);
void dr_device_handle_property_extra (dr_device* device, dr_request* request, const dgcp_message* message);
void dr_device_handle_property_set (dr_device* device, dr_request* request, const dgcp_message* message);
/** Continues the query sequence under the request (or ends it). */
void dr_device_query_next (dr_device* device, dr_request* request);
/** Writes a header-only message of the opcode into the request's packet. */
dgcp_buffer* dr_device_begin_message (dr_device* device, dr_request* request, uint16_t opcode);
/** Takes a request of its own (code DR_DEVICE_REQUEST_OWN) for the handler. */
aud_error dr_device_new_request (dr_device* device, dr_device_response_handler handler, dr_request** request);
/** Sends the request's message; a failure cancels the request and is returned, success
    hands the request out (when `out` is given). */
aud_error dr_device_send_or_cancel (dr_device* device, dr_request* request, dr_request** out);
void dr_device_complete (dr_device* device, dr_request* request, aud_error error);
/** Puts the device in ERROR with the error and action, then completes the request with
    the error. */
void dr_device_fail (dr_device* device, dr_request* request, aud_error error, const char* action);
/** Clears a component's stale flag, raising 0x0100 when it was set. */
void dr_device_clear_component_stale (dr_device* device, unsigned component);
/** The request's own message (what was sent under it), as a readable view. */
dgcp_message dr_device_request_message (dr_request* request);
/** The version the device is sent: its own, capped at 0x2801. */
uint16_t dr_device_capped_version (const dr_device* device);
