#pragma once

// The transmit and receive flows of a routing device, and the receive flow templates.
//
// A transmit flow carries a number of slots, each one transmit channel, to one address
// per network interface; a receive flow says which receive channels take which slot.
// The device reads them with the flow queries (0x2200 and 0x3200, answered by an offset
// table of records) and hands every record to `AddTxFlow` or `AddRxFlow`, which decode
// it into the device's flow table with the limits of the capabilities answer: the
// maximum slots per flow (the table's) and the maximum interfaces per flow (the device's
// `sizing`). A flow with an identifier the table holds replaces it in place.
//
// Receive flows have two record layouts: the older one (flag 0x4000 clear) with one
// slot bitmap per slot, and the newer one with a chain of slot blocks (first channel,
// an even count, the offset of the next block, then one slot number per channel).
//
// Every record, block and text is reached through the bounds-checked resolution of
// dgcp_message.h and checked against the record's own length before it is read: a
// malformed record is INVALIDDATA (or an absent field where that is harmless), never a
// read past the message. Limits beyond the device's put the device in ERROR with 0x140.
//
// The limits come from the device, so they are bounded by what the protocol can carry:
// a flow has at most DR_FLOW_MAX_SLOTS slots and DR_FLOW_MAX_INTERFACES interfaces (the
// capabilities answer's counts are taken at most at these), and the flows of one table
// hold at most DR_FLOW_TABLE_MAX_BYTES; a flow beyond that is refused like a failed
// allocation.
//
// Library thread only, like the device.

#include "dante/library/aud/aud_error.h"
#include "dante/library/dr/dgcp_message.h"
#include "dante/library/dr/dr_devices.h"

#include <cstddef>
#include <cstdint>

struct dr_device;

/** The most slots one flow can have: each slot takes at least a 16-bit field of the
    flow's record, and a record lies within one answer. */
constexpr uint16_t DR_FLOW_MAX_SLOTS = (uint16_t) ((DR_DEVICES_RECEIVE_SIZE - DGCP_HEADER_SIZE) / 2);
/** The most interfaces one flow can have, for the same reason. */
constexpr uint16_t DR_FLOW_MAX_INTERFACES = DR_FLOW_MAX_SLOTS;
/** The most bytes the flows of one table may hold together. */
constexpr size_t DR_FLOW_TABLE_MAX_BYTES = (size_t) 64 * 1024 * 1024;
struct dr_request;
struct dr_txchannel;

constexpr size_t DR_FLOW_TEXT_SIZE = 32;
/** Flow kinds. */
constexpr uint16_t DR_FLOW_KIND_OTHER = 0;
constexpr uint16_t DR_FLOW_KIND_DANTE = 1;
constexpr uint16_t DR_FLOW_KIND_AES67 = 2;
/** Smallest transmit flow record, and smallest receive flow record of each layout. */
constexpr size_t DR_TXFLOW_RECORD_MIN = 16;
constexpr size_t DR_RXFLOW_RECORD_MIN = 20;
constexpr size_t DR_RXFLOW_RECORD_NEWER_SIZE = 48;
/** Smallest receive flow template record. */
constexpr size_t DR_RX_TEMPLATE_RECORD_MIN = 44;

/** `dr_flow_info_merge` field bits. */
constexpr uint32_t DR_FLOW_MERGE_FLAG0      = 0x1;
constexpr uint32_t DR_FLOW_MERGE_NAME       = 0x2;
constexpr uint32_t DR_FLOW_MERGE_RATE       = 0x4;
constexpr uint32_t DR_FLOW_MERGE_ENCODING   = 0x8;
constexpr uint32_t DR_FLOW_MERGE_TEMPLATE   = 0x10;
constexpr uint32_t DR_FLOW_MERGE_VALUE      = 0x20;
constexpr uint32_t DR_FLOW_MERGE_TEXT2      = 0x40;
constexpr uint32_t DR_FLOW_MERGE_TEXT3      = 0x80;
constexpr uint32_t DR_FLOW_MERGE_SLOT_COUNT = 0x100;
constexpr uint32_t DR_FLOW_MERGE_INTERFACE_COUNT = 0x200;
constexpr uint32_t DR_FLOW_MERGE_SLOTS      = 0x400;
constexpr uint32_t DR_FLOW_MERGE_INTERFACES = 0x800;
constexpr uint32_t DR_FLOW_MERGE_KIND       = 0x8000;
constexpr uint32_t DR_FLOW_MERGE_FLAG1      = 0x10000;
/** The fields a template carries into its receive flow. */
constexpr uint32_t DR_FLOW_MERGE_TEMPLATE_MASK = 0x78FFF;

/** A set of 1-based channel numbers. */
struct dr_channel_set
{
    uint16_t count;                    // members
    uint16_t capacity;                 // channels (8 per byte)
    uint16_t size;                     // bytes
    uint8_t* bits;                     // bit n-1 of byte (n-1)/8: channel n
};

/** Adds channel n (1-based): true when newly added; 0 or beyond the capacity does
    nothing. */
bool dr_channel_set_add (dr_channel_set* set, uint16_t channel);
bool dr_channel_set_contains (const dr_channel_set* set, uint16_t channel);
void dr_channel_set_clear (dr_channel_set* set);
/** Copies between sets of the same size; false (nothing copied) otherwise. */
bool dr_channel_set_copy (dr_channel_set* target, const dr_channel_set* source);
bool dr_channel_set_equal (const dr_channel_set* a, const dr_channel_set* b);
/** The k-th member (0-based) in ascending order, or 0. */
uint16_t dr_channel_set_member (const dr_channel_set* set, uint16_t k);

struct dr_flow_interface
{
    uint32_t address;                  // network order; 0 when none
    uint16_t port;
    uint8_t flag;
};

/** What receive flows and templates hold. */
struct dr_flow_info
{
    uint16_t id;
    uint16_t flags;                    // bit 0, bit 1
    uint32_t bits;                     // 0 or 0xF00 from decoding
    char name[DR_FLOW_TEXT_SIZE];
    uint32_t sample_rate;
    uint16_t encoding;
    uint16_t template_value;
    uint32_t flow_value;
    char text2[DR_FLOW_TEXT_SIZE];
    char text3[DR_FLOW_TEXT_SIZE];
    uint16_t kind;
    uint32_t aes67_value32;
    uint64_t aes67_value64;
    uint32_t aes67_address;            // network order
    uint16_t slot_count;
    uint16_t slot_capacity;
    dr_channel_set* slots;             // slot_capacity sets
    uint16_t interface_count;
    uint16_t interface_capacity;
    dr_flow_interface* interfaces;     // interface_capacity records
    uint16_t template_word;
    uint8_t flow_byte;
};

/** A flow information for the limits (one block); null when it cannot be allocated or
    a limit is beyond DR_FLOW_MAX_SLOTS or DR_FLOW_MAX_INTERFACES. */
dr_flow_info* dr_flow_info_new (uint16_t max_slots, uint16_t max_interfaces, uint16_t rx_channels);
/** The bytes `dr_flow_info_new` takes for those limits. */
size_t dr_flow_info_size (uint16_t max_slots, uint16_t max_interfaces, uint16_t rx_channels);
void dr_flow_info_delete (dr_flow_info* info);
/** Clears every field; the capacities and the storage stay. */
void dr_flow_info_reset (dr_flow_info* info);
/** Copies the fields of `mask` that differ (DR_FLOW_MERGE_*) and the bit-field word's
    bits under `bits_mask`; reports what changed. Slot sets are copied one by one when
    they differ; counts beyond the target's capacities are cut. */
void dr_flow_info_merge (dr_flow_info* target, const dr_flow_info* source, uint32_t mask, uint32_t bits_mask,
                         uint32_t* changed, uint32_t* changed_bits);
/** Copies the interface flags and the flow byte; reports DR_FLOW_MERGE_INTERFACES. */
void dr_flow_info_merge_interface_flags (dr_flow_info* target, const dr_flow_info* source, uint32_t* changed);

/** What a caller keeps to refer to a flow; its flow is cleared when the table is. */
struct dr_flow_handle
{
    void* flow;
};

struct dr_txflow
{
    dr_flow_handle* user_handle;
    dr_device* device;
    uint16_t id;
    uint16_t word;
    uint16_t slot_count;
    uint16_t interface_capacity;
    uint16_t kind;
    uint64_t aes67_value64;
    uint32_t aes67_address;
    uint32_t aes67_value32;
    char name[DR_FLOW_TEXT_SIZE];
    char text2[DR_FLOW_TEXT_SIZE];
    char text3[DR_FLOW_TEXT_SIZE];
    uint32_t sample_rate;
    uint16_t encoding;
    uint16_t ext_value;
    uint32_t ext_word;
    dr_txchannel** slots;              // the table's maximum slots, null for empty
    dr_flow_interface* interfaces;     // interface_capacity records
};

struct dr_rxflow
{
    dr_flow_handle* user_handle;
    dr_device* device;
    dr_flow_info* info;
    bool allocated;
};

/** The flows of one direction of a device. */
struct dr_flow_table
{
    dr_device* device;
    void* context;
    uint16_t capacity;
    uint16_t count;
    uint16_t max_slots;
    dr_txflow** txflows;               // the transmit table's flows
    dr_rxflow** rxflows;               // the receive table's flows
};

/** The receive-flow table keeps its sizes only. */
struct dr_rxflow_table
{
    uint16_t flow_count;
    uint16_t sizing;
    uint16_t rx_channels;
};

dr_flow_table* dr_flow_table_new (dr_device* device, void* context, uint16_t max_slots);
void dr_txflows_clear (dr_flow_table* table);
void dr_txflows_delete (dr_flow_table* table);
/** Clears the AES67 marks of the channels AES67 flows carry, detaches the handles and
    empties the table. */
void dr_rxflows_clear (dr_flow_table* table);
void dr_rxflows_delete (dr_flow_table* table);
dr_rxflow_table* dr_rxflow_table_new (uint16_t flow_count, uint16_t sizing, uint16_t rx_channels);
void dr_rxflow_table_delete (dr_rxflow_table* table);

/** A full read starts: the receive side sets every receive channel's flow marker. */
void dr_txflows_begin_read (dr_flow_table* table);
void dr_rxflows_begin_read (dr_flow_table* table);

dr_txflow* dr_txflows_find (const dr_flow_table* table, uint16_t id);
dr_rxflow* dr_rxflows_find (const dr_flow_table* table, uint16_t id);

/** Decodes one transmit flow record (`available` bytes to the message end) into the
    table. 0x140 (device in ERROR) beyond the limits, NOMEMORY (device in ERROR),
    INVALIDDATA for a record shorter than its counts say. */
aud_error AddTxFlow (dr_flow_table* table, const uint8_t* record, size_t available, const dgcp_message* message);

/** A receive flow record of a 0x3200 answer and its layout. */
struct dr_rxflow_record
{
    const uint8_t* record;
    size_t available;
    int layout;                        // 1 older, 2 newer
};
/** The record of entry `index`: 0 when it cannot be read, else its layout (1 or 2). */
int dr_rxflow_record_at (const dgcp_message* message, unsigned index, dr_rxflow_record* view);
/** Decodes one receive flow record into the table; errors as for `AddTxFlow`. */
aud_error AddRxFlow (dr_flow_table* table, const dr_rxflow_record* view, const dgcp_message* message);

/** One entry of a subscription list. */
struct dr_rx_subscription
{
    uint16_t rx_channel;
    uint16_t value;
    uint8_t value8;
    char name[DR_FLOW_TEXT_SIZE];
};

/** The template records of a message, in chain order (first offset at 12, the next at
    record offset 4); the subscription lists likewise (first at 14, next at 2). Each
    iterator gives null at the end of the chain, at an offset that does not resolve, and
    after as many steps as the message could hold, so a looping chain ends. */
struct dr_chain_iterator
{
    const dgcp_message* message;
    uint16_t next;
    unsigned steps;
    size_t min_size;
    unsigned next_at;
};
void dr_rx_template_iterator (dr_chain_iterator* iterator, const dgcp_message* message);
void dr_rx_subscriptions_iterator (dr_chain_iterator* iterator, const dgcp_message* message);
const uint8_t* dr_chain_next (dr_chain_iterator* iterator);

/** Decodes a template record into `info` (its capacities bound the slots and
    interfaces) and, when `subscriptions` is given, its subscription list (up to
    `capacity`, the number in `*count`). INVALIDDATA for a record that is too short. */
aud_error dr_rx_template_decode (const dgcp_message* message, const uint8_t* record, dr_flow_info* info,
                                 dr_rx_subscription* subscriptions, uint16_t capacity, uint16_t* count);
/** Decodes a subscription list record (up to `capacity` entries); the number read. */
uint16_t dr_rx_subscriptions_decode (const dgcp_message* message, const uint8_t* record,
                                     dr_rx_subscription* subscriptions, uint16_t capacity);
/** Merges a decoded template into the receive flow of its id (added when new). */
aud_error AddRxTemplate (dr_flow_table* table, const dr_flow_info* decoded, dr_rxflow** flow);

/** Answer handlers (0x2200 and 0x3200), used by the device. */
void dr_flows_handle_tx_answer (dr_device* device, dr_request* request, const dgcp_message* message);
void dr_flows_handle_rx_answer (dr_device* device, dr_request* request, const dgcp_message* message);
/** Sends a flow query from `first` under the request. */
aud_error dr_flows_send_query (dr_device* device, dr_request* request, bool receive, uint16_t first);
