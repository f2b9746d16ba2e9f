#pragma once

// The transmit label table of a routing device: one entry per label slot the device's
// capabilities announce (label id = slot number from 1), each with its text, a dirty
// flag and the transmit channel that carries it (null for a free slot). Labels are extra
// names under which a transmit channel can be subscribed.
//
// The table is refreshed by the labels query (0x2010, the dirty slots merged into id
// ranges) and changed by the label-set answer (0x2011); both handlers are here. A label
// id or channel id beyond the device's counts in an answer puts the device in ERROR or
// completes the request with INVALIDDATA; nothing is read past the message.
//
// Library thread only, like the device.

#include "dante/library/aud/aud_error.h"
#include "dante/library/dr/dgcp_message.h"

#include <cstddef>
#include <cstdint>

struct dr_device;
struct dr_request;
struct dr_txchannel;
struct dr_txlabel_record;

constexpr size_t DR_TXLABEL_NAME_SIZE = 33;   // up to 32 characters

struct dr_txlabel
{
    uint16_t id;
    char name[DR_TXLABEL_NAME_SIZE];
    uint32_t dirty;
    dr_txchannel* channel;             // null: a free slot
};

/** What a label change did, and whether the changed entry is to stay dirty. */
struct dr_txlabel_change
{
    bool changed;
    bool mark_dirty;
};

/** Creates the table of the device's label count. INVALIDSTATE unless QUERYING,
    INVALIDDATA for a count of 0, ALREADY when present, NOMEMORY. */
aud_error dr_txlabels_init (dr_device* device);
void dr_txlabels_free (dr_device* device);

/** Gives slot `id` the channel and text, or frees it when `channel` is null. A text
    equal without regard to case is not a change. INVALIDPARAMETER for a text that is not
    a valid label, RANGE for a bad id. */
aud_error dr_txlabels_set (dr_device* device, uint16_t id, dr_txchannel* channel, const char* text,
                           dr_txlabel_change* change);
/** Frees slot `id`: RANGE for a bad id, NOTFOUND for a free slot. */
aud_error dr_txlabels_remove (dr_device* device, uint16_t id, dr_txlabel_change* change);
/** The channel carrying a label of that text (without regard to case), or null. */
dr_txchannel* dr_txlabels_find (const dr_device* device, const char* text);
/** The slot id of a label of that text, or 0. */
uint16_t dr_txlabels_find_id (const dr_device* device, const char* text);
/** Frees every label of the channel; true when any was. */
bool dr_txlabels_remove_channel (dr_device* device, const dr_txchannel* channel);
/** Copies the channel's labels while they fit in `capacity`; returns how many it has. */
uint16_t dr_txlabels_list (const dr_device* device, const dr_txchannel* channel, dr_txlabel_record* records,
                           uint16_t capacity);
/** Marks every slot dirty; true when one was clean. */
bool dr_txlabels_mark_dirty (dr_device* device);
/** The first dirty slot's id, or 0. */
uint16_t dr_txlabels_first_dirty (const dr_device* device);

/** Sends the labels query under the request: every dirty slot from the first one, the
    ids merged into ranges. NOTFOUND when none is dirty. */
aud_error dr_txlabels_send_query (dr_device* device, dr_request* request);

/** Answer handlers (0x2010 and 0x2011). */
void dr_txlabels_handle_query_answer (dr_device* device, dr_request* request, const dgcp_message* message);
void dr_txlabels_handle_set_answer (dr_device* device, dr_request* request, const dgcp_message* message);
