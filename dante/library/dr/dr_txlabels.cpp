/*
 * Keeps a device's label slots in step with what the device answers. A slot starts dirty,
 * dr_txlabels_send_query asks for the dirty ones, and the query handler stores or frees each
 * answered slot, which clears its flag. After a partial answer the handler sends another query
 * under the same request for the slots still dirty. Answers to a label set end in dr_txlabels_set
 * too, so a slot's channel and name are written in one function. The shared state is
 * device->labels, with device->label_count entries, which dr_txlabels_init must create before a
 * lookup can find anything.
 */
#include "dante/library/dr/dr_txlabels.h"

#include "dante/library/aud/aud_id.h"
#include "dante/library/aud/aud_string.h"
#include "dante/library/dr/dr_channel.h"
#include "dante/library/dr/dr_device.h"
#include "dante/library/dr/dr_devices.h"
#include "dante/library/dr/dr_error.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
    // Size of one entry in a labels list. The handlers read three 16-bit fields from it: the slot
    // id at offset 0, the channel id at 2 and, at 4, the offset of the name, which lies after the
    // entries.
    constexpr size_t drLabelEntrySize = DGCP_ENTRY_ID_VALUE_STRING;

    // Ids count from 1, so id 3 is labels[2]. Id 0, an id above label_count and a table that was
    // not created give null.
    dr_txlabel* drLabelAt (const dr_device* device, uint16_t id)
    {
        if (device == nullptr || device->labels == nullptr || id == 0 || id > device->label_count)
            return nullptr;
        return &device->labels[id - 1];
    }

    // Settles the dirty flag after an update. Without mark_dirty, or with a null change, the slot
    // becomes clean; with it, a slot stays dirty, or becomes dirty when something changed.
    // change->changed is set but not cleared here, so one record can collect the result of several
    // calls and must start as false.
    void drLabelNoteChange (dr_txlabel* label, bool changed, dr_txlabel_change* change)
    {
        const bool markDirty = change != nullptr && change->mark_dirty;
        label->dirty = markDirty && (label->dirty != 0 || changed) ? 1 : 0;
        if (change != nullptr && changed)
            change->changed = true;
    }

    // True for a status with the top bit set and DGCP_STATUS_MORE in its low 12 bits; bits 12 to
    // 14 are ignored.
    bool drLabelAnswerIsPartial (uint16_t status)
    {
        return (status & 0x8000) != 0 && (status & 0x0FFF) == DGCP_STATUS_MORE;
    }

    /** Ends a labels answer: the changes so far are raised before the request completes. */
    void drLabelsFinish (dr_device* device, dr_request* request, bool changed, aud_error error)
    {
        if (changed)
            dr_device_raise_changes (device, DR_DEVICE_CHANGE_TXLABELS);
        dr_device_complete (device, request, error);
    }
}

aud_error dr_txlabels_init (dr_device* device)
{
    if (device == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (device->state != DR_DEVICE_STATE_QUERYING)
        return AUD_ERR_INVALIDSTATE;
    if (device->label_count == 0)
        return AUD_ERR_INVALIDDATA;
    if (device->labels != nullptr)
        return AUD_ERR_ALREADY;
    auto* labels = static_cast<dr_txlabel*> (std::calloc (device->label_count, sizeof (dr_txlabel)));
    if (labels == nullptr)
        return AUD_ERR_NOMEMORY;
    // calloc left every name empty and every channel null, so the slots start free. Marked dirty
    // here, they are all due in the first query.
    for (uint16_t i = 0; i < device->label_count; ++i)
    {
        labels[i].id = (uint16_t) (i + 1);
        labels[i].dirty = 1;
    }
    device->labels = labels;
    return AUD_SUCCESS;
}

void dr_txlabels_free (dr_device* device)
{
    if (device == nullptr)
        return;
    std::free (device->labels);
    device->labels = nullptr;
}

aud_error dr_txlabels_set (dr_device* device, uint16_t id, dr_txchannel* channel, const char* text,
                           dr_txlabel_change* change)
{
    dr_txlabel* label = drLabelAt (device, id);
    if (label == nullptr)
        return AUD_ERR_RANGE;
    bool changed = false;
    if (channel != nullptr)
    {
        // A null or empty text leaves the stored name alone, and so does one that differs just in
        // case: with "Vox" stored, "VOX" keeps the old spelling.
        if (text != nullptr && text[0] != 0 && aud_strcasecmp (text, label->name) != 0)
        {
            // Checked before anything is written, so a refused text leaves name, channel and dirty
            // flag as they were.
            if (! aud_label_is_valid (text))
                return AUD_ERR_INVALIDPARAMETER;
            std::memset (label->name, 0, sizeof (label->name));
            aud_strlcpy (label->name, text, sizeof (label->name));
            changed = true;
        }
        if (label->channel != channel)
        {
            label->channel = channel;
            changed = true;
        }
    }
    else if (label->channel != nullptr)
    {
        label->channel = nullptr;
        std::memset (label->name, 0, sizeof (label->name));
        changed = true;
    }
    drLabelNoteChange (label, changed, change);
    return AUD_SUCCESS;
}

aud_error dr_txlabels_remove (dr_device* device, uint16_t id, dr_txlabel_change* change)
{
    dr_txlabel* label = drLabelAt (device, id);
    if (label == nullptr)
        return AUD_ERR_RANGE;
    // A free slot returns here with its dirty flag and the change record untouched.
    if (label->channel == nullptr)
        return AUD_ERR_NOTFOUND;
    return dr_txlabels_set (device, id, nullptr, nullptr, change);
}

dr_txchannel* dr_txlabels_find (const dr_device* device, const char* text)
{
    const uint16_t id = dr_txlabels_find_id (device, text);
    return id != 0 ? device->labels[id - 1].channel : nullptr;
}

uint16_t dr_txlabels_find_id (const dr_device* device, const char* text)
{
    if (device == nullptr || device->labels == nullptr || text == nullptr)
        return 0;
    for (uint16_t i = 0; i < device->label_count; ++i)
        if (device->labels[i].channel != nullptr && aud_strcasecmp (device->labels[i].name, text) == 0)
            return device->labels[i].id;
    return 0;
}

bool dr_txlabels_remove_channel (dr_device* device, const dr_txchannel* channel)
{
    bool any = false;
    for (uint16_t i = 0; device != nullptr && device->labels != nullptr && i < device->label_count; ++i)
        if (channel != nullptr && device->labels[i].channel == channel)
        {
            // With mark_dirty false the freed slots end clean, so no query is due for them. No
            // device change is raised here; the caller learns of it from the result.
            dr_txlabel_change change { false, false };
            dr_txlabels_set (device, device->labels[i].id, nullptr, nullptr, &change);
            any = true;
        }
    return any;
}

uint16_t dr_txlabels_list (const dr_device* device, const dr_txchannel* channel, dr_txlabel_record* records,
                           uint16_t capacity)
{
    uint16_t total = 0;
    for (uint16_t i = 0; device != nullptr && device->labels != nullptr && i < device->label_count; ++i)
    {
        const dr_txlabel& label = device->labels[i];
        if (channel == nullptr || label.channel != channel)
            continue;
        // Labels beyond the capacity are still counted: three labels with room for two fill two
        // records and return 3. Null records give the count alone.
        if (records != nullptr && total < capacity)
        {
            records[total].channel = label.channel;
            records[total].id = label.id;
            // The record's name is terminated only when shorter than its 32 bytes.
            std::memset (records[total].name, 0, sizeof (records[total].name));
            std::memcpy (records[total].name, label.name, std::min (std::strlen (label.name), sizeof (records[total].name)));
        }
        ++total;
    }
    return total;
}

bool dr_txlabels_mark_dirty (dr_device* device)
{
    bool any = false;
    for (uint16_t i = 0; device != nullptr && device->labels != nullptr && i < device->label_count; ++i)
    {
        any = any || device->labels[i].dirty == 0;
        device->labels[i].dirty = 1;
    }
    return any;
}

uint16_t dr_txlabels_first_dirty (const dr_device* device)
{
    for (uint16_t i = 0; device != nullptr && device->labels != nullptr && i < device->label_count; ++i)
        if (device->labels[i].dirty != 0)
            return device->labels[i].id;
    return 0;
}

aud_error dr_txlabels_send_query (dr_device* device, dr_request* request)
{
    const uint16_t first = dr_txlabels_first_dirty (device);
    if (first == 0)
        return AUD_ERR_NOTFOUND;
    dgcp_buffer* packet = dr_device_begin_message (device, request, 0x2010);
    if (! dgcp_list_init (packet))
        return AUD_ERR_NOMEMORY;
    // The counter is 32 bits wide so that a label_count of 65535 cannot wrap it into an endless
    // loop. Slots that find no room stay dirty.
    for (uint32_t id = first; id <= device->label_count; ++id)
        if (device->labels[id - 1].dirty != 0 && ! dgcp_list_add_range_id (packet, (uint16_t) id))
            break;   // the rest is asked for by the next query
    return dr_device_send (device, request);
}

void dr_txlabels_handle_query_answer (dr_device* device, dr_request* request, const dgcp_message* message)
{
    // A slot missing from a complete answer is free, so the answer is read against the message
    // that was sent. Both lists are walked side by side in rising id order: asked for 1 to 5 and
    // answered with 2 and 4, the handler stores 2 and 4 and frees 1 and 3. Slot 5 is freed too
    // when the answer is complete, and left dirty when it is partial.
    const dgcp_message asked = dr_device_request_message (request);
    const bool partial = drLabelAnswerIsPartial (dgcp_message_result (message));
    const unsigned entries = dgcp_list_count (message);
    unsigned next = 0;
    bool changed = false;
    bool ranOut = false;
    uint16_t first = 0, last = 0;
    for (unsigned range = 0; ! ranOut && dgcp_list_pair (&asked, range, &first, &last); ++range)
    {
        // A pair with 0 as its first id names the single id in last.
        if (first == 0)
            first = last;
        for (uint32_t id = first; id <= last && ! ranOut; ++id)
        {
            if (id > device->label_count)
            {
                if (changed)
                    dr_device_raise_changes (device, DR_DEVICE_CHANGE_TXLABELS);
                dr_device_fail (device, request, DR_ERR_CAPABILITIES_CHANGED, "TxChannelQuery: invalid ID in request");
                return;
            }
            const uint8_t* entry = nullptr;
            uint16_t entryId = 0;
            while (next < entries)
            {
                entry = dgcp_list_entry (message, next, drLabelEntrySize);
                if (entry == nullptr)
                {
                    drLabelsFinish (device, request, changed, AUD_ERR_INVALIDDATA);
                    return;
                }
                entryId = dgcp_read16 (entry);
                if (entryId == 0 || entryId > device->label_count)
                {
                    if (changed)
                        dr_device_raise_changes (device, DR_DEVICE_CHANGE_TXLABELS);
                    dr_device_fail (device, request, DR_ERR_CAPABILITIES_CHANGED, "TxLabelQuery: invalid ID in response");
                    return;
                }
                // An entry for a later id stays current until the walk reaches that id.
                if (entryId >= id)
                    break;
                ++next;   // an entry for an id that was not asked for
            }
            dr_txlabel_change change { false, false };
            // Once the entries are used up, entry may be null and entryId says nothing, so next is
            // tested first.
            if (next < entries && entryId == id)
            {
                dr_txchannel* channel = dr_device_txchannel (device, dgcp_read16 (entry + 2));
                const uint16_t nameOffset = dgcp_read16 (entry + 4);
                const char* name = nameOffset != 0 ? dgcp_list_string_after_entries (message, nameOffset, drLabelEntrySize)
                                                   : nullptr;
                if (channel == nullptr || dr_txlabels_set (device, (uint16_t) id, channel, name, &change) != AUD_SUCCESS
                    || name == nullptr)
                {
                    drLabelsFinish (device, request, changed, AUD_ERR_INVALIDDATA);
                    return;
                }
                ++next;
            }
            else if (partial && next >= entries)
            {
                ranOut = true;   // not answered yet: asked again below
                break;
            }
            else
                dr_txlabels_set (device, (uint16_t) id, nullptr, nullptr, &change);
            changed |= change.changed;
        }
    }
    if (partial)
    {
        if (changed)
            dr_device_raise_changes (device, DR_DEVICE_CHANGE_TXLABELS);
        changed = false;
        // Answered slots are clean by now, so this query starts at the first one still open. On
        // success the request stays in use for the next answer; NOTFOUND means that nothing is
        // left, and the refresh ends below.
        const aud_error result = dr_txlabels_send_query (device, request);
        if (result == AUD_SUCCESS)
            return;
        if (result != AUD_ERR_NOTFOUND)
        {
            dr_device_complete (device, request, result);
            return;
        }
    }
    dr_device_clear_component_stale (device, DR_DEVICE_COMPONENT_TXLABELS);
    dr_device_raise_changes (device, DR_DEVICE_CHANGE_TXLABELS);
    dr_device_complete (device, request, AUD_SUCCESS);
}

void dr_txlabels_handle_set_answer (dr_device* device, dr_request* request, const dgcp_message* message)
{
    const dgcp_message asked = dr_device_request_message (request);
    const uint8_t* sent = dgcp_list_entry (&asked, 0, drLabelEntrySize);
    if (sent == nullptr)
    {
        dr_device_complete (device, request, AUD_ERR_INVALIDDATA);
        return;
    }
    // The sent entry tells what was asked: channel id 0 frees a slot, and with label id 0 any
    // valid slot in the answer is accepted.
    const uint16_t labelId = dgcp_read16 (sent);
    const uint16_t channelId = dgcp_read16 (sent + 2);
    dr_txlabel_change change { false, false };
    if (channelId == 0)
    {
        dr_txlabels_remove (device, labelId, &change);
        drLabelsFinish (device, request, change.changed, AUD_SUCCESS);
        return;
    }
    const char* name = dgcp_list_string_after_entries (&asked, dgcp_read16 (sent + 4), drLabelEntrySize);
    const uint8_t* entry = dgcp_list_count (message) == 1 ? dgcp_list_entry (message, 0, drLabelEntrySize) : nullptr;
    const uint16_t answeredId = entry != nullptr ? dgcp_read16 (entry) : 0;
    const uint16_t answeredChannel = entry != nullptr ? dgcp_read16 (entry + 2) : 0;
    dr_txchannel* channel = dr_device_txchannel (device, answeredChannel);
    // All checks come before the table is touched. The answer must hold exactly one entry, with
    // the channel that was sent and, unless 0 was sent, the same label id.
    if (name == nullptr || channel == nullptr || answeredChannel != channelId || (labelId != 0 && answeredId != labelId)
        || drLabelAt (device, answeredId) == nullptr)
    {
        dr_device_complete (device, request, AUD_ERR_INVALIDDATA);
        return;
    }
    // A text belongs to one slot at a time. If "Vox" sits in slot 2 and the device answers slot 5,
    // slot 2 is freed first, and both updates add to the same change record.
    const uint16_t old = dr_txlabels_find_id (device, name);
    if (old != 0 && old != answeredId)
        dr_txlabels_remove (device, old, &change);
    const aud_error result = dr_txlabels_set (device, answeredId, channel, name, &change);
    drLabelsFinish (device, request, change.changed, result == AUD_SUCCESS ? AUD_SUCCESS : AUD_ERR_INVALIDDATA);
}
