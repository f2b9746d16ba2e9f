#pragma once

// The channel records of a routing device (dr_device.h): one `dr_txchannel` per transmit
// channel and one `dr_rxchannel` per receive channel, created with the device's
// capabilities and indexed by channel id minus 1. The answers to the channel queries
// (0x2000, 0x3000 and the 0x2032 follow-up) update them; the operations below route
// audio. Each operation sends one routing request and marks what it touches stale, so
// that the next refresh reads back what the device really did.
//
// Names: a channel, label or subscription name has 1 to 32 characters and none of '.',
// '@' and '='. A subscription's device name may also be "." (this device) when the
// receive channel's second-flags bit 0 allows it. Names longer than their fields are
// cut.
//
// Every answer entry, format record and text is reached through the bounds-checked
// resolution of dgcp_message.h; an entry that cannot be read ends the answer with
// INVALIDDATA, and a channel id beyond the device's counts puts the device in ERROR.
//
// Library thread only, like the device.

#include "dante/library/aud/aud_error.h"
#include "dante/library/dr/dgcp_message.h"
#include "dante/library/dr/dr_channel_format.h"

#include <cstddef>
#include <cstdint>

struct dr_device;
struct dr_request;

constexpr size_t DR_CHANNEL_NAME_SIZE         = 33;   // up to 32 characters
constexpr size_t DR_CHANNEL_SUBSCRIBED_SIZE   = 32;   // up to 31 characters
constexpr size_t DR_CHANNEL_SUBSCRIPTION_SIZE = 64;   // "%s@%s", up to 63 characters
/** The per-channel value while it is not known. */
constexpr uint16_t DR_CHANNEL_VALUE_UNKNOWN   = 0x7FFF;
/** Size of a receive channel answer entry. */
constexpr size_t DR_RXCHANNEL_ENTRY_SIZE      = 20;

/** Transmit channel flags (from bits 1 to 3 of an answer entry's flags word). */
constexpr uint16_t DR_TXCHANNEL_FLAG_ENABLED = 1;
constexpr uint16_t DR_TXCHANNEL_FLAG_BIT1    = 2;
constexpr uint16_t DR_TXCHANNEL_FLAG_MUTED   = 4;
/** Receive channel second flags: "." allowed as a subscription's device name. */
constexpr uint16_t DR_RXCHANNEL_FLAG2_SELF   = 1;
/** Receive channel flags: muted. */
constexpr uint16_t DR_RXCHANNEL_FLAG_MUTED   = 1;

/** Look-up by name: match the channel's own name and/or one of its labels. */
constexpr uint32_t DR_TXCHANNEL_MATCH_NAME  = 1;
constexpr uint32_t DR_TXCHANNEL_MATCH_LABEL = 2;
/** `dr_txchannel_add_label` flag: move a label from another channel. */
constexpr uint32_t DR_TXCHANNEL_LABEL_MOVE  = 1;

struct dr_txchannel
{
    uint16_t id;                       // 1 to the transmit count; 0: not valid
    uint16_t flags;                    // DR_TXCHANNEL_FLAG_*
    uint16_t value;                    // from 0x2032; DR_CHANNEL_VALUE_UNKNOWN when unknown
    char name[DR_CHANNEL_NAME_SIZE];
    dr_channel_format format;
    uint16_t encoding_count;
    uint16_t encodings[DR_CHANNEL_FORMAT_CAPACITY];
    dr_device* device;
    uint32_t stale;
};

struct dr_rxchannel
{
    uint16_t id;
    uint16_t flags2;                   // DR_RXCHANNEL_FLAG2_SELF, bit 2 from 0x400
    uint16_t value;                    // DR_CHANNEL_VALUE_UNKNOWN when not given
    dr_channel_format format;
    char name[DR_CHANNEL_NAME_SIZE];
    uint16_t flags;                    // DR_RXCHANNEL_FLAG_MUTED, bit 1 from 0x20
    uint16_t flow_slot;                // slot number of the AES67 flow it takes, 0 when none
    char subscribed_channel[DR_CHANNEL_SUBSCRIBED_SIZE];
    char subscribed_device[DR_CHANNEL_SUBSCRIBED_SIZE];
    uint8_t subscription_status;
    uint32_t flow_marker;              // set while the receive flows are read
    uint8_t network_status[2];         // primary, secondary: 1 or 0
    uint8_t network_mask;
    uint8_t network_bits;
    dr_device* device;
    char subscription[DR_CHANNEL_SUBSCRIPTION_SIZE];
    uint32_t stale;
};

/** The label record `dr_txchannel_get_labels` copies out. */
struct dr_txlabel_record
{
    dr_txchannel* channel;
    uint16_t id;
    char name[32];                     // terminated when shorter than 32
};

using dr_channel_response_handler = void (*) (dr_device* owner, dr_request* request, aud_error error);

// ----------------------------------------------------------------------------------
// Records (used by the device)

/** Allocates the device's channel arrays for its counts, each channel with its id and
    stale. NOMEMORY (nothing kept) on failure. */
aud_error dr_channels_new (dr_device* device);
void dr_channels_delete (dr_device* device);
/** The channel of an id, or null for 0 or beyond the count, in any state: the
    library's own look-up, for the answers it handles. */
dr_txchannel* dr_device_txchannel (dr_device* device, uint16_t id);
dr_rxchannel* dr_device_rxchannel (dr_device* device, uint16_t id);

// ----------------------------------------------------------------------------------
// The application's access to the records. Outside ACTIVE the records may not exist or
// may be replaced by the next capabilities answer, so the application reaches them
// only while the device is ACTIVE.

/** The transmit channels: their count and the array of records (channel id i at
    index i - 1; null with a count of 0 for a device without any). INVALIDPARAMETER for
    a null argument, INVALIDSTATE unless ACTIVE; on an error the outputs given are
    0 and null. */
aud_error dr_device_get_txchannels (dr_device* device, uint16_t* count, dr_txchannel** channels);
/** The receive channels, as `dr_device_get_txchannels`. */
aud_error dr_device_get_rxchannels (dr_device* device, uint16_t* count, dr_rxchannel** channels);
/** The channel of an id (1 to the count); null outside that range or unless ACTIVE. */
dr_txchannel* dr_device_txchannel_with_id (dr_device* device, uint16_t id);
dr_rxchannel* dr_device_rxchannel_with_id (dr_device* device, uint16_t id);
/** The receive channel at an index (0 to the count - 1); null outside that range or
    unless ACTIVE. */
dr_rxchannel* dr_device_rxchannel_at_index (dr_device* device, uint16_t index);

/** Sends the channel query (0x2000 or 0x3000) from the first stale channel, open at the
    end, under the request. NOTFOUND when no channel is stale. */
aud_error dr_channels_send_query (dr_device* device, dr_request* request, bool receive);

/** Answer handlers, by opcode. */
void dr_channels_handle_tx_answer (dr_device* device, dr_request* request, const dgcp_message* message);
void dr_channels_handle_rx_answer (dr_device* device, dr_request* request, const dgcp_message* message);
void dr_channels_handle_tx_values (dr_device* device, dr_request* request, const dgcp_message* message);
void dr_channels_handle_tx_enable (dr_device* device, dr_request* request, const dgcp_message* message);

/** A valid channel, label or subscription name. */
bool dr_channel_name_is_valid (const char* name);

// ----------------------------------------------------------------------------------
// Receive channels

/** Subscribes to `channel_name` on `device_name`, or unsubscribes with a null channel
    name. NOTSUPPORTED for "." without second-flags bit 0, INVALIDPARAMETER for names
    that are not valid; nothing is sent then. */
aud_error dr_rxchannel_subscribe (dr_rxchannel* channel, dr_channel_response_handler handler, dr_request** request,
                                  const char* device_name, const char* channel_name);
/** Renames the channel (null: back to its default name). */
aud_error dr_rxchannel_set_name (dr_rxchannel* channel, dr_channel_response_handler handler, dr_request** request,
                                 const char* name);
aud_error dr_rxchannel_set_mute (dr_rxchannel* channel, dr_channel_response_handler handler, dr_request** request,
                                 bool mute);

const char* dr_rxchannel_get_name (const dr_rxchannel* channel);
uint32_t dr_rxchannel_get_sample_rate (const dr_rxchannel* channel);
/** "channel@device", or null when unsubscribed. */
const char* dr_rxchannel_get_subscription_name (const dr_rxchannel* channel);
bool dr_rxchannel_is_muted (const dr_rxchannel* channel);

// ----------------------------------------------------------------------------------
// Transmit channels

/** Adds a label (0x2011): 0x150 / 0x151 for a channel's own name (this one / another),
    success without sending when this channel has it already, 0x152 when another channel
    has it unless `flags` has DR_TXCHANNEL_LABEL_MOVE. */
aud_error dr_txchannel_add_label (dr_txchannel* channel, dr_channel_response_handler handler, dr_request** request,
                                  const char* label, uint32_t flags);
/** Removes a label: 0x150 / 0x151 for a channel's own name, 0x153 when no channel has
    it, 0x152 when another channel has it. */
aud_error dr_txchannel_remove_label (dr_txchannel* channel, dr_channel_response_handler handler, dr_request** request,
                                     const char* label);
aud_error dr_txchannel_set_enabled (dr_txchannel* channel, dr_channel_response_handler handler, dr_request** request,
                                    bool enable);
aud_error dr_txchannel_set_muted (dr_txchannel* channel, dr_channel_response_handler handler, dr_request** request,
                                  bool mute);
/** Copies this channel's labels while they fit in `*count` (0 without `records`) and
    sets `*count` to how many it has. INVALIDPARAMETER, INVALIDSTATE for id 0. */
aud_error dr_txchannel_get_labels (const dr_txchannel* channel, uint16_t* count, dr_txlabel_record* records);

const char* dr_txchannel_get_name (const dr_txchannel* channel);
uint32_t dr_txchannel_get_sample_rate (const dr_txchannel* channel);
bool dr_txchannel_is_enabled (const dr_txchannel* channel);
bool dr_txchannel_is_muted (const dr_txchannel* channel);

/** The first transmit channel, in channel order, whose own name (without regard to case,
    DR_TXCHANNEL_MATCH_NAME) or one of whose labels (DR_TXCHANNEL_MATCH_LABEL) is `name`. */
dr_txchannel* dr_device_find_txchannel (dr_device* device, const char* name, uint32_t match);
