#pragma once

// The routing device record as far as the routing context (dr_devices.h) needs it: its
// place in the context's device lists, how it is reached (over the routing socket to
// its addresses, or through the domain to its domain address), its state with the error
// and action text of its last move to ERROR, and the entry points through which the
// context hands it answers, state changes and its deletion.
//
// The device's own behaviour (opening by name, address resolution, the capability query
// sequence, the response dispatch by opcode, channels, labels and flows) builds on this
// record; here a matched answer simply completes its request with the library code of
// the answer's status.
//
// Library thread only, like the routing context.

#include "dante/library/aud/aud_address.h"
#include "dante/library/aud/aud_error.h"
#include "dante/library/dr/dgcp_message.h"
#include "dante/library/dr/dr_devices_domain.h"

#include <cstdint>

struct dr_devices;
struct dr_request;

/** Device states; 0 only while a device is being closed. */
constexpr int DR_DEVICE_STATE_CLOSED    = 0;
constexpr int DR_DEVICE_STATE_ERROR     = 1;
constexpr int DR_DEVICE_STATE_RESOLVING = 2;
constexpr int DR_DEVICE_STATE_RESOLVED  = 3;
constexpr int DR_DEVICE_STATE_QUERYING  = 4;
constexpr int DR_DEVICE_STATE_ACTIVE    = 5;

/** Networks a device is reached on at most. */
constexpr uint32_t DR_DEVICE_MAX_ADDRESSES = 2;
constexpr size_t DR_DEVICE_NAME_SIZE   = 40;
constexpr size_t DR_DEVICE_ACTION_SIZE = 128;

struct dr_device
{
    dr_devices* devices;
    dr_device* prev;                  // links in the context's open or closed list
    dr_device* next;
    uint32_t through_domain;          // set: requests go through the domain client
    dr_domain_address domain_address;
    uint16_t lookup_id;               // running domain look-up, 0 when none
    uint32_t address_count;
    aud_sockaddr addresses[DR_DEVICE_MAX_ADDRESSES];   // family 0: not resolved
    int state;
    aud_error error;
    char action[DR_DEVICE_ACTION_SIZE];
    char name[DR_DEVICE_NAME_SIZE];   // the configured name
};

/** A device of that name (cut at 39 characters) in the RESOLVING state with no
    address, added to the context's open devices. INVALIDPARAMETER, NOMEMORY. */
aud_error dr_device_new (dr_devices* devices, const char* name, dr_device** device);

/** Frees the device. Only the routing context calls it, after the device left its open
    list. */
void dr_device_delete (dr_device* device);

/** Moves the device to a state with an error and an action text (emptied for null);
    setting the state it is in already changes nothing, not even the error. */
void dr_device_set_state (dr_device* device, int state, aud_error error, const char* action);

int dr_device_get_state (const dr_device* device);
/** The configured name, or null for an empty one or a null device. */
const char* dr_device_get_name (const dr_device* device);
/** The action text of the last ERROR, or null when empty. */
const char* dr_device_get_error_action (const dr_device* device);

/** Sets or clears (null) address entry `index` (below 2); the address count covers the
    highest entry set. */
aud_error dr_device_set_address (dr_device* device, uint32_t index, const aud_sockaddr* address);

/** Sends a request's message the way the device is reached: through the domain when
    the device's domain flag is set, else over the routing socket to its addresses. */
aud_error dr_device_send (dr_device* device, dr_request* request);

/** An answer the context matched to one of the device's requests, from the routing
    socket or through the domain: completes the request with the answer's status. */
aud_error dr_device_handle_socket_response (dr_device* device, dr_request* request, const aud_sockaddr* source,
                                            const dgcp_message* message);
aud_error dr_device_handle_domain_response (dr_device* device, dr_request* request, const dgcp_message* message);
