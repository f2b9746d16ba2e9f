/*
 * Decodes the flow lists and templates in a device's answers and keeps them in tables of transmit
 * and receive flows. An answer handler walks the entries and hands each record to an add function,
 * which finds the flow by id or takes a spare one, fills it and counts it only once it is
 * complete. A partial answer sends the same request again from the next id; the last part clears
 * the stale mark, raises the change and completes the request. Receive channels marked before a
 * read lose the mark when a flow claims them, and those still marked at the end raise a channel
 * change. Flows beyond a table's count stay allocated for reuse until the table is deleted.
 */
#include "dante/library/dr/dr_flows.h"

#include "dante/library/aud/aud_id.h"
#include "dante/library/aud/aud_string.h"
#include "dante/library/dr/dr_channel.h"
#include "dante/library/dr/dr_device.h"
#include "dante/library/dr/dr_devices.h"
#include "dante/library/dr/dr_error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    // Partial means the top bit is set and the low twelve bits equal DGCP_STATUS_MORE; bits 12 to
    // 14 are ignored.
    bool drFlowAnswerIsPartial (uint16_t status)
    {
        return (status & 0x8000) != 0 && (status & 0x0FFF) == DGCP_STATUS_MORE;
    }

    /** Reads a 16-bit field of a record only when it lies within the bytes available. */
    uint16_t drFlowRead16 (const uint8_t* record, size_t available, size_t at)
    {
        // A field beyond the record reads as 0, which the callers treat as no offset or type 0, so
        // shorter records need no separate error path.
        return at + 2 <= available ? dgcp_read16 (record + at) : 0;
    }

    uint32_t drFlowRead32 (const uint8_t* record, size_t available, size_t at)
    {
        return at + 4 <= available ? dgcp_read32 (record + at) : 0;
    }

    /** The address and port of an address record of family 2; false otherwise. */
    bool drFlowAddressRecord (const dgcp_message* message, uint16_t offset, uint32_t* address, uint16_t* port)
    {
        const uint8_t* record = offset != 0 ? dgcp_offset_resolve (message, offset, 0, 2, 8) : nullptr;
        if (record == nullptr || record[1] != 2)
            return false;
        // The address is copied as raw bytes in the order they arrive, while the port goes through
        // dgcp_read16. Neither output is touched when the function returns false.
        std::memcpy (address, record + 4, 4);
        *port = dgcp_read16 (record + 2);
        return true;
    }

    /** A text of a record, copied with the name rules (absent or not valid: empty). */
    void drFlowName (const dgcp_message* message, uint16_t offset, char* out)
    {
        const char* text = offset != 0 ? dgcp_string_resolve (message, offset, 0, 0, nullptr) : nullptr;
        aud_name_copy (out, text);
    }

    /** A text shorter than 32 characters, else empty. */
    void drFlowShortText (const dgcp_message* message, uint16_t offset, char* out)
    {
        size_t length = 0;
        const char* text = offset != 0 ? dgcp_string_resolve (message, offset, 0, 0, &length) : nullptr;
        // The cleared buffer supplies the terminating zero, so a text that fills all
        // DR_FLOW_TEXT_SIZE bytes is dropped whole instead of being cut.
        std::memset (out, 0, DR_FLOW_TEXT_SIZE);
        if (text != nullptr && length < DR_FLOW_TEXT_SIZE)
            std::memcpy (out, text, length);
    }

    /** A record of an offset-table answer, with the bytes from it to the message end. */
    const uint8_t* drFlowTableRecord (const dgcp_message* message, unsigned index, size_t min_size, size_t* available)
    {
        const uint8_t* entry = dgcp_list_entry (message, index, DGCP_ENTRY_RECORD_OFFSET);
        if (entry == nullptr)
            return nullptr;
        // The first byte behind the entry table: with it as the lower limit, a record offset
        // cannot lead back into the list header or the entries.
        const uint32_t lower = DGCP_LIST_HEADER_SIZE + (uint32_t) dgcp_list_count (message) * DGCP_ENTRY_RECORD_OFFSET;
        return dgcp_offset_resolve_sized (message, dgcp_read16 (entry), lower, 0, 2, min_size, available);
    }

    // Moves the whole device to the error state, beyond the one request, with the action text
    // naming the step that failed.
    void drFlowFail (dr_device* device, aud_error error, const char* action)
    {
        dr_device_set_state (device, DR_DEVICE_STATE_ERROR, error, action);
    }

    // Type 3 counts as AES67 only together with decoded AES67 information; without it the flow is
    // of the kind OTHER, as is any type but 0, 1 and 3.
    uint16_t drFlowKind (uint16_t type, bool haveInfo)
    {
        if (type == 0 || type == 1)
            return DR_FLOW_KIND_DANTE;
        if (type == 3 && haveInfo)
            return DR_FLOW_KIND_AES67;
        return DR_FLOW_KIND_OTHER;
    }

    /** Finds the receive flow of an id, or takes the next spare one (not yet counted),
        growing the table when it is full. */
    dr_rxflow* drFlowTakeRx (dr_flow_table* table, uint16_t id, bool* added, const char* flowsText, const char* flowText,
                             aud_error* error)
    {
        dr_device* device = table->device;
        // A known flow comes back with its old contents, so the callers reset its information
        // before they decode into it.
        if (dr_rxflow* found = dr_rxflows_find (table, id))
        {
            *added = false;
            return found;
        }
        *added = true;
        // Every flow holds the table's whole slot sets, so the table's budget bounds
        // how many one device can make us keep.
        const size_t each = sizeof (dr_rxflow) + sizeof (dr_rxflow*)
                            + dr_flow_info_size (table->max_slots, device->sizing, device->rx_count);
        // Tested for the table with the new flow included, before anything is allocated. Spare
        // flows beyond the count aren't added separately, since the new flow will take one of
        // their places.
        if (((size_t) table->count + 1) * each > DR_FLOW_TABLE_MAX_BYTES)
        {
            drFlowFail (device, DR_ERR_CAPABILITIES_CHANGED, flowText);
            *error = AUD_ERR_NOMEMORY;
            return nullptr;
        }
        // Capacity runs 4, 8, 16 and so on up to 32768. The next doubling, 65536, no longer fits
        // the 16-bit field and is refused like a failed allocation.
        if (table->count >= table->capacity)
        {
            const uint32_t capacity = table->capacity < 3 ? 4 : (uint32_t) table->capacity * 2;
            auto* grown = capacity <= 0xFFFF ? static_cast<dr_rxflow**> (std::calloc (capacity, sizeof (dr_rxflow*))) : nullptr;
            if (grown == nullptr)
            {
                drFlowFail (device, DR_ERR_CAPABILITIES_CHANGED, flowsText);
                *error = AUD_ERR_NOMEMORY;
                return nullptr;
            }
            // Copies the pointers up to the capacity, not just to the count, because spare flows
            // behind the count are still owned by the table and would leak. The new places are
            // null from calloc.
            if (table->rxflows != nullptr)
                std::memcpy (grown, table->rxflows, table->capacity * sizeof (dr_rxflow*));
            std::free (table->rxflows);
            table->rxflows = grown;
            table->capacity = (uint16_t) capacity;
        }
        // A reference into the table, so a newly allocated flow belongs to the table at once. If a
        // later step fails it stays there as a spare and is freed with the table.
        dr_rxflow*& slot = table->rxflows[table->count];
        if (slot == nullptr)
        {
            slot = static_cast<dr_rxflow*> (std::calloc (1, sizeof (dr_rxflow)));
            if (slot != nullptr)
                slot->allocated = true;
        }
        // Tested apart from the flow itself: an earlier attempt may have allocated the flow but
        // not its information, and this fills the gap on the next try.
        if (slot != nullptr && slot->info == nullptr)
            slot->info = dr_flow_info_new (table->max_slots, device->sizing, device->rx_count);
        if (slot == nullptr || slot->info == nullptr)
        {
            drFlowFail (device, DR_ERR_CAPABILITIES_CHANGED, flowText);
            *error = AUD_ERR_NOMEMORY;
            return nullptr;
        }
        slot->device = device;
        // The id can be set this early because the flow lies at index count, which dr_rxflows_find
        // doesn't reach until the caller raises the count.
        slot->info->id = id;
        return slot;
    }

    /** Puts receive channel `channel` in slot `slot` (1-based) of a flow. */
    void drFlowTakeChannel (dr_device* device, dr_flow_info* info, uint16_t slot, uint32_t channel)
    {
        // Channels or slots outside the device's limits are skipped without an error, so the rest
        // of the record is still used.
        if (channel == 0 || channel > device->rx_count || slot == 0 || slot > info->slot_capacity)
            return;
        dr_channel_set_add (&info->slots[slot - 1], (uint16_t) channel);
        if (dr_rxchannel* rx = dr_device_rxchannel (device, (uint16_t) channel))
        {
            // Clearing the marker tells the sweep at the end of the read that a flow carries this
            // channel. The slot is noted for AES67 flows alone, so the caller must have set the
            // flow's kind before it adds channels.
            rx->flow_marker = 0;
            if (info->kind == DR_FLOW_KIND_AES67)
                rx->flow_slot = slot;
        }
    }

    // Decodes the older record: the bitmap size at byte 16, interface offsets from byte 18, one
    // bitmap offset per slot, then an extension offset for newer devices. Each bitmap has a bit
    // per receive channel.
    aud_error drFlowRxOlderLayout (dr_device* device, dr_flow_info* info, const uint8_t* record, size_t available,
                                   const dgcp_message* message, uint16_t interfaces, uint16_t slots)
    {
        const size_t bitmapSize = dgcp_read16 (record + 16);
        // The tables have variable lengths: with 2 interfaces and 4 slots the slot offsets start
        // at 18 + 4 = 22 and the extension offset is at 22 + 8 = 30, so an extended record needs
        // 32 bytes.
        const size_t slotsAt = 18 + 2u * interfaces;
        const size_t extensionAt = slotsAt + 2u * slots;
        const bool extended = dr_device_capped_version (device) >= 0x2600;
        if (extensionAt + (extended ? 2 : 0) > available)
            return AUD_ERR_INVALIDDATA;
        if (extended)
        {
            size_t size = 0;
            const uint16_t offset = dgcp_read16 (record + extensionAt);
            // The extension is required here: an absent offset, or one that does not resolve to 12
            // bytes, makes the record invalid. The fields from byte 12 on are read with a bounds
            // check, since they may be missing.
            const uint8_t* extension = offset != 0 ? dgcp_offset_resolve_sized (message, offset, 0, 0, 2, 12, &size) : nullptr;
            if (extension == nullptr)
                return AUD_ERR_INVALIDDATA;
            info->flow_byte = (uint8_t) dgcp_read16 (extension);
            const uint16_t mask = dgcp_read16 (extension + 2);
            const uint8_t words = extension[4];
            info->flow_value = dgcp_read32 (extension + 8);
            const uint16_t type = drFlowRead16 (extension, size, 12);
            dr_aes67_info aes67 {};
            // The type and the AES67 information count only when the extension's fifth byte is at
            // least 8; below that the flow is taken as DANTE.
            const bool haveInfo = words >= 8 && type == 3 && dr_aes67_info_decode (message, drFlowRead16 (extension, size, 14), &aes67);
            info->kind = words < 8 ? DR_FLOW_KIND_DANTE : drFlowKind (type, haveInfo);
            if (info->kind == DR_FLOW_KIND_AES67)
            {
                info->aes67_address = aes67.address;
                info->aes67_value64 = aes67.value1;
                info->aes67_value32 = aes67.value3;
            }
            // The mask has a bit for each of the first 16 interfaces; the rest are clear.
            for (uint16_t i = 0; i < info->interface_capacity; ++i)
                info->interfaces[i].flag = (uint8_t) (i < 16 ? (mask >> i) & 1 : 0);
        }
        else
            info->bits = 0;

        // The kind must be settled before this loop, because drFlowTakeChannel uses it to decide
        // whether to note the slot in the channel.
        for (uint16_t s = 0; s < slots && s < info->slot_capacity; ++s)
        {
            dr_channel_set_clear (&info->slots[s]);
            const uint16_t offset = dgcp_read16 (record + slotsAt + 2u * s);
            const uint8_t* bitmap = offset != 0 ? dgcp_offset_resolve (message, offset, 0, 1, bitmapSize) : nullptr;
            if (bitmap == nullptr)
                continue;
            // Whole 16-bit words count: 4 bytes cover channels 1 to 32, and an odd last byte is
            // left out. The loop stops at this limit or at the device's channel count, whichever
            // comes first.
            const uint32_t covered = (uint32_t) (bitmapSize / 2) * 16;
            for (uint32_t n = 1; n <= device->rx_count && n <= covered; ++n)
            {
                // Channel 18 is bit 1 of the second word: (18 - 1) / 16 = 1 picks the word at byte
                // 2, and 17 % 16 = 1 the bit.
                const uint16_t word = dgcp_read16 (bitmap + 2 * ((n - 1) / 16));
                if ((word & (1u << ((n - 1) % 16))) != 0)
                    drFlowTakeChannel (device, info, (uint16_t) (s + 1), n);
            }
        }
        return AUD_SUCCESS;
    }

    // Decodes the newer record, whose fields sit at fixed places. The channels come as a chain of
    // blocks, each giving a run of channels and the slot of each one, instead of one bitmap per
    // slot.
    aud_error drFlowRxNewerLayout (dr_device* device, dr_flow_info* info, const uint8_t* record, size_t available,
                                   const dgcp_message* message, uint16_t slots)
    {
        if (available < DR_RXFLOW_RECORD_NEWER_SIZE)
            return AUD_ERR_INVALIDDATA;
        const uint16_t mask = dgcp_read16 (record + 46);
        for (uint16_t i = 0; i < info->interface_capacity; ++i)
            info->interfaces[i].flag = (uint8_t) mask;
        info->flow_value = dgcp_read32 (record + 32);
        info->flow_byte = (uint8_t) dgcp_read16 (record + 44);
        const uint16_t type = dgcp_read16 (record + 28);
        dr_aes67_info aes67 {};
        // The kind is decided before the chain is read, as drFlowTakeChannel needs it to note
        // slots for AES67 flows.
        const bool haveInfo = type == 3 && dr_aes67_info_decode (message, dgcp_read16 (record + 30), &aes67);
        info->kind = drFlowKind (type, haveInfo);
        if (info->kind == DR_FLOW_KIND_AES67)
        {
            info->aes67_address = aes67.address;
            info->aes67_value64 = aes67.value1;
            info->aes67_value32 = aes67.value3;
        }
        // All slot sets are emptied up to the capacity, because the blocks below only add channels
        // and can name slots in any order.
        for (uint16_t s = 0; s < info->slot_capacity; ++s)
            dr_channel_set_clear (&info->slots[s]);

        // The chain cannot hold more blocks than the message has room for, so a chain
        // that loops ends there.
        uint16_t offset = dgcp_read16 (record + 38);
        for (unsigned steps = 0; offset != 0 && steps <= message->length / 8u; ++steps)
        {
            size_t size = 0;
            const uint8_t* block = dgcp_offset_resolve_sized (message, offset, 0, 0, 1, 8, &size);
            // An offset that doesn't resolve ends the chain quietly and keeps the channels read so
            // far, while a block with a bad count makes the record invalid.
            if (block == nullptr)
                break;
            const uint16_t first = dgcp_read16 (block);
            const uint16_t count = dgcp_read16 (block + 2);
            if (first == 0 && count == 0)
                break;
            // The slot bytes follow the 6-byte block head, one per channel. Their number has to be
            // even and all of them must lie within the message.
            if ((count & 1) != 0 || 6u + count > size)
                return AUD_ERR_INVALIDDATA;
            for (uint16_t j = 0; j < count; ++j)
            {
                // With first 5, count 4 and the bytes 1, 0, 2, 2, channel 5 goes to slot 1,
                // channel 6 to none, and channels 7 and 8 to slot 2. The sum is 32-bit, so a run
                // past 65535 is refused by drFlowTakeChannel instead of wrapping to low channels.
                const uint8_t slot = block[6 + j];
                if (slot != 0 && slot <= slots)
                    drFlowTakeChannel (device, info, slot, (uint32_t) first + j);
            }
            offset = dgcp_read16 (block + 4);
        }
        return AUD_SUCCESS;
    }

    // Handles one answer to a flow query for either direction. It leaves through one of three
    // ends: the request is failed or completed with an error, it is sent again for the next part,
    // or it is completed with success.
    void drFlowsHandleAnswer (dr_device* device, dr_request* request, const dgcp_message* message, bool receive)
    {
        const uint32_t changeFlag = receive ? DR_DEVICE_CHANGE_RXFLOWS : DR_DEVICE_CHANGE_TXFLOWS;
        dr_flow_table* table = receive ? device->rxflows : device->txflows;
        const uint16_t highest = receive ? device->max_rx_flow_id : device->max_tx_flow_id;
        uint16_t seen = 0;
        const unsigned entries = dgcp_list_count (message);
        for (unsigned i = 0; i < entries; ++i)
        {
            aud_error result = AUD_SUCCESS;
            uint16_t id = 0;
            if (receive)
            {
                // The id is read before the range test so that the code below can tell a malformed
                // record, with an error result, from a well-formed one whose id is too high.
                dr_rxflow_record view {};
                if (dr_rxflow_record_at (message, i, &view) == 0)
                    result = AUD_ERR_INVALIDDATA;
                else if ((id = dgcp_read16 (view.record)) == 0)
                    result = AUD_ERR_INVALIDDATA;
                else if (id <= highest && table != nullptr)
                    result = AddRxFlow (table, &view, message);
            }
            else
            {
                size_t available = 0;
                const uint8_t* record = drFlowTableRecord (message, i, DR_TXFLOW_RECORD_MIN, &available);
                if (record == nullptr || (id = dgcp_read16 (record)) == 0)
                    result = AUD_ERR_INVALIDDATA;
                else if (id <= highest && table != nullptr)
                    result = AddTxFlow (table, record, available, message);
            }
            // An id above the device's highest, or a missing table, skips the add and leaves the
            // result at SUCCESS, so it is caught here and fails the device, not just the request.
            if (result == AUD_SUCCESS && (id > highest || table == nullptr))
            {
                dr_device_fail (device, request, DR_ERR_CAPABILITIES_CHANGED,
                                receive ? "RxFlowQuery: Invalid ID" : "TxFlowQuery: Invalid ID");
                return;
            }
            // Flows added from earlier entries stay in the table, so the change is raised even
            // though the request ends with an error.
            if (result != AUD_SUCCESS)
            {
                dr_device_raise_changes (device, changeFlag);
                dr_device_complete (device, request, result);
                return;
            }
            if (id > seen)
                seen = id;
        }
        // The next part starts behind the highest id in this one, whatever the order of the
        // entries: ids 1, 5 and 2 ask for 6 onwards. The request stays open, and the stale mark
        // and channel markers wait for the last part.
        if (drFlowAnswerIsPartial (dgcp_message_result (message)))
        {
            const aud_error result = dr_flows_send_query (device, request, receive, (uint16_t) (seen + 1));
            if (result != AUD_SUCCESS)
            {
                dr_device_raise_changes (device, changeFlag);
                dr_device_complete (device, request, result);
            }
            return;
        }
        // Channels still marked were claimed by no flow in any part of the answer. The sweep can't
        // run on a partial answer, as a later part might still claim them.
        if (receive)
        {
            bool cleared = false;
            // The counter is wider than the channel count, so a count of 65535 still ends the
            // loop. The same holds for the other channel loops here.
            for (uint32_t id = 1; id <= device->rx_count && device->rxchannels != nullptr; ++id)
            {
                dr_rxchannel* channel = dr_device_rxchannel (device, (uint16_t) id);
                cleared |= channel->flow_marker != 0;
                channel->flow_marker = 0;
            }
            if (cleared)
                dr_device_raise_changes (device, DR_DEVICE_CHANGE_RXCHANNELS);
        }
        // The component is marked fresh and the change raised before the request completes, so
        // whoever is told of the completion finds both done.
        dr_device_clear_component_stale (device, receive ? DR_DEVICE_COMPONENT_RXFLOWS : DR_DEVICE_COMPONENT_TXFLOWS);
        dr_device_raise_changes (device, changeFlag);
        dr_device_complete (device, request, AUD_SUCCESS);
    }
}

// ----------------------------------------------------------------------------------
// Channel sets

bool dr_channel_set_add (dr_channel_set* set, uint16_t channel)
{
    // The answer is true only when the channel was newly added. A channel added twice is counted
    // once, which keeps the count equal to the number of set bits.
    if (set == nullptr || set->bits == nullptr || channel == 0 || channel > set->capacity)
        return false;
    // Channels are 1-based and bits start at the lowest: channel 10 is 9 / 8 = byte 1 and 9 % 8 =
    // bit 1.
    uint8_t& byte = set->bits[(channel - 1) / 8];
    const uint8_t bit = (uint8_t) (1u << ((channel - 1) % 8));
    if ((byte & bit) != 0)
        return false;
    byte |= bit;
    ++set->count;
    return true;
}

bool dr_channel_set_contains (const dr_channel_set* set, uint16_t channel)
{
    // Channels outside the capacity are simply not members, so callers may probe up to a device's
    // channel count without checking the set's size.
    if (set == nullptr || set->bits == nullptr || channel == 0 || channel > set->capacity)
        return false;
    return (set->bits[(channel - 1) / 8] & (1u << ((channel - 1) % 8))) != 0;
}

// Empties the set but keeps its capacity, its size and its bit buffer, which belongs to the flow
// information block around it.
void dr_channel_set_clear (dr_channel_set* set)
{
    if (set == nullptr)
        return;
    if (set->bits != nullptr)
        std::memset (set->bits, 0, set->size);
    set->count = 0;
}

bool dr_channel_set_copy (dr_channel_set* target, const dr_channel_set* source)
{
    // Sets of different byte sizes are refused, which keeps the copy within the target's buffer.
    // The buffer pointers stay as they are, so the two sets never share bits.
    if (target == nullptr || source == nullptr || target->size != source->size)
        return false;
    if (target->bits != nullptr && source->bits != nullptr)
        std::memcpy (target->bits, source->bits, source->size);
    target->count = source->count;
    return true;
}

bool dr_channel_set_equal (const dr_channel_set* a, const dr_channel_set* b)
{
    // Two null sets are equal, and a null set differs from any real one, even an empty one.
    if (a == nullptr || b == nullptr)
        return a == b;
    // The count is compared first, which settles most differences without looking at the bits.
    if (a->count != b->count || a->size != b->size)
        return false;
    return a->size == 0 || std::memcmp (a->bits, b->bits, a->size) == 0;
}

// Finds a member by its 0-based rank in channel order: for the channels 3 and 7, k = 0 gives 3, k
// = 1 gives 7 and k = 2 gives 0, meaning there is none.
uint16_t dr_channel_set_member (const dr_channel_set* set, uint16_t k)
{
    if (set == nullptr)
        return 0;
    uint16_t seen = 0;
    // The rank advances only for members, because the right side of the && isn't evaluated when
    // the channel is absent.
    for (uint32_t n = 1; n <= set->capacity; ++n)
        if (dr_channel_set_contains (set, (uint16_t) n) && seen++ == k)
            return (uint16_t) n;
    return 0;
}

// ----------------------------------------------------------------------------------
// Flow information

size_t dr_flow_info_size (uint16_t max_slots, uint16_t max_interfaces, uint16_t rx_channels)
{
    // Rounded up to whole bytes: 9 channels take 2 bytes. dr_flow_info_new lays its block out by
    // the same sum and drFlowTakeRx uses it for the table's budget, so a new part of the block
    // must be added here too.
    const size_t setBytes = ((size_t) rx_channels + 7) / 8;
    return sizeof (dr_flow_info) + (size_t) max_slots * (sizeof (dr_channel_set) + setBytes)
           + (size_t) max_interfaces * sizeof (dr_flow_interface);
}

// Makes the information in one zeroed block: the structure, then the slot sets, the interfaces and
// last the channel bitmaps, which are plain bytes and need no alignment. The inner pointers lead
// into the block itself, so it cannot be copied by a plain structure assignment.
dr_flow_info* dr_flow_info_new (uint16_t max_slots, uint16_t max_interfaces, uint16_t rx_channels)
{
    if (max_slots > DR_FLOW_MAX_SLOTS || max_interfaces > DR_FLOW_MAX_INTERFACES)
        return nullptr;
    const size_t setBytes = ((size_t) rx_channels + 7) / 8;
    const size_t size = dr_flow_info_size (max_slots, max_interfaces, rx_channels);
    auto* block = static_cast<uint8_t*> (std::calloc (1, size));
    if (block == nullptr)
        return nullptr;
    auto* info = reinterpret_cast<dr_flow_info*> (block);
    info->slot_capacity = max_slots;
    info->interface_capacity = max_interfaces;
    uint8_t* at = block + sizeof (dr_flow_info);
    info->slots = reinterpret_cast<dr_channel_set*> (at);
    at += (size_t) max_slots * sizeof (dr_channel_set);
    info->interfaces = reinterpret_cast<dr_flow_interface*> (at);
    at += (size_t) max_interfaces * sizeof (dr_flow_interface);
    // Each slot gets its own stretch of bitmap bytes: with 9 receive channels the bitmaps lie 2
    // bytes apart. Without receive channels the size is 0 and the pointers must not be read
    // through.
    for (uint16_t s = 0; s < max_slots; ++s)
    {
        info->slots[s].capacity = rx_channels;
        info->slots[s].size = (uint16_t) setBytes;
        info->slots[s].bits = at;
        at += setBytes;
    }
    return info;
}

// One free is enough, since the slot sets, interfaces and bitmaps are part of the same block. They
// must not be freed on their own, and pointers to them end here too.
void dr_flow_info_delete (dr_flow_info* info)
{
    std::free (info);
}

void dr_flow_info_reset (dr_flow_info* info)
{
    if (info == nullptr)
        return;
    // The capacities and inner pointers are saved because the assignment below zeroes the whole
    // structure. Losing them would leave the slots and interfaces unreachable though still
    // allocated.
    const uint16_t slotCapacity = info->slot_capacity, interfaceCapacity = info->interface_capacity;
    dr_channel_set* slots = info->slots;
    dr_flow_interface* interfaces = info->interfaces;
    for (uint16_t s = 0; s < slotCapacity; ++s)
        dr_channel_set_clear (&slots[s]);
    std::memset (interfaces, 0, (size_t) interfaceCapacity * sizeof (dr_flow_interface));
    *info = dr_flow_info {};
    info->slot_capacity = slotCapacity;
    info->interface_capacity = interfaceCapacity;
    info->slots = slots;
    info->interfaces = interfaces;
}

// Copies the fields chosen by the mask from source to target and reports those that really
// differed. The results are ORed into the caller's words, so changes can be gathered over several
// merges, and the caller must set those words to 0 first.
void dr_flow_info_merge (dr_flow_info* target, const dr_flow_info* source, uint32_t mask, uint32_t bits_mask,
                         uint32_t* changed, uint32_t* changed_bits)
{
    uint32_t fields = 0;
    if (target == nullptr || source == nullptr)
        return;
    // A field counts as changed only when its mask bit is set and the value differs, so merging
    // the same source twice reports nothing the second time.
    const auto take = [&] (uint32_t bit, auto& field, const auto& value) {
        if ((mask & bit) != 0 && field != value)
        {
            field = value;
            fields |= bit;
        }
    };
    const auto takeText = [&] (uint32_t bit, char* field, const char* value, bool caseless) {
        // The name is compared without case, so a change from "Main" to "MAIN" is neither copied
        // nor reported; the other two texts are compared exactly.
        const bool differs = caseless ? aud_strcasecmp (field, value) != 0 : std::strcmp (field, value) != 0;
        if ((mask & bit) != 0 && differs)
        {
            // Copies the full buffer size, so both sides must be arrays of DR_FLOW_TEXT_SIZE
            // bytes, not shorter strings.
            std::memcpy (field, value, DR_FLOW_TEXT_SIZE);
            field[DR_FLOW_TEXT_SIZE - 1] = 0;
            fields |= bit;
        }
    };
    // The two flag bits have mask bits of their own, so one can be taken while the other, and the
    // rest of the target's flags, stay as they were.
    const uint16_t flag0 = (uint16_t) (source->flags & 1), flag1 = (uint16_t) (source->flags & 2);
    if ((mask & DR_FLOW_MERGE_FLAG0) != 0 && (target->flags & 1) != flag0)
    {
        target->flags = (uint16_t) ((target->flags & ~1u) | flag0);
        fields |= DR_FLOW_MERGE_FLAG0;
    }
    if ((mask & DR_FLOW_MERGE_FLAG1) != 0 && (target->flags & 2) != flag1)
    {
        target->flags = (uint16_t) ((target->flags & ~2u) | flag1);
        fields |= DR_FLOW_MERGE_FLAG1;
    }
    takeText (DR_FLOW_MERGE_NAME, target->name, source->name, true);
    take (DR_FLOW_MERGE_RATE, target->sample_rate, source->sample_rate);
    take (DR_FLOW_MERGE_ENCODING, target->encoding, source->encoding);
    take (DR_FLOW_MERGE_TEMPLATE, target->template_value, source->template_value);
    // The template word has no mask bit of its own: it is taken and reported under the one for the
    // template value.
    if ((mask & DR_FLOW_MERGE_TEMPLATE) != 0 && target->template_word != source->template_word)
    {
        target->template_word = source->template_word;
        fields |= DR_FLOW_MERGE_TEMPLATE;
    }
    take (DR_FLOW_MERGE_VALUE, target->flow_value, source->flow_value);
    // The kind and the three AES67 values move as one group, so that a flow never ends up with the
    // kind of one source and the address of another.
    if ((mask & DR_FLOW_MERGE_KIND) != 0
        && (target->kind != source->kind || target->aes67_value32 != source->aes67_value32
            || target->aes67_value64 != source->aes67_value64 || target->aes67_address != source->aes67_address))
    {
        target->kind = source->kind;
        target->aes67_value32 = source->aes67_value32;
        target->aes67_value64 = source->aes67_value64;
        target->aes67_address = source->aes67_address;
        fields |= DR_FLOW_MERGE_KIND;
    }
    takeText (DR_FLOW_MERGE_TEXT2, target->text2, source->text2, false);
    takeText (DR_FLOW_MERGE_TEXT3, target->text3, source->text3, false);
    // Counts are clipped to what the target has room for: 8 slots merged into a target with 4 give
    // a count of 4, which keeps loops over the count inside the array.
    const uint16_t slots = source->slot_count < target->slot_capacity ? source->slot_count : target->slot_capacity;
    take (DR_FLOW_MERGE_SLOT_COUNT, target->slot_count, slots);
    const uint16_t interfaces = source->interface_count < target->interface_capacity ? source->interface_count
                                                                                     : target->interface_capacity;
    take (DR_FLOW_MERGE_INTERFACE_COUNT, target->interface_count, interfaces);
    // Sets are copied up to the smaller capacity, whatever the slot counts say. A set of another
    // byte size is left alone and not reported, because dr_channel_set_copy refuses it.
    if ((mask & DR_FLOW_MERGE_SLOTS) != 0)
        for (uint16_t s = 0; s < target->slot_capacity && s < source->slot_capacity; ++s)
            if (! dr_channel_set_equal (&target->slots[s], &source->slots[s])
                && dr_channel_set_copy (&target->slots[s], &source->slots[s]))
                fields |= DR_FLOW_MERGE_SLOTS;
    // Address and port are merged here; the interface flags are left to
    // dr_flow_info_merge_interface_flags.
    if ((mask & DR_FLOW_MERGE_INTERFACES) != 0)
        for (uint16_t i = 0; i < target->interface_capacity && i < source->interface_capacity; ++i)
            if (target->interfaces[i].address != source->interfaces[i].address
                || target->interfaces[i].port != source->interfaces[i].port)
            {
                target->interfaces[i].address = source->interfaces[i].address;
                target->interfaces[i].port = source->interfaces[i].port;
                fields |= DR_FLOW_MERGE_INTERFACES;
            }
    // Bits inside the mask come from the source, the rest from the target: 0xF0F merged with 0x0F0
    // under mask 0x0FF gives 0xFF0, and the changed bits are 0x0FF.
    const uint32_t bits = (target->bits & ~bits_mask) | (source->bits & bits_mask);
    const uint32_t bitsChanged = bits ^ target->bits;
    target->bits = bits;
    if (changed != nullptr)
        *changed |= fields;
    if (changed_bits != nullptr)
        *changed_bits |= bitsChanged;
}

// Takes over the flow byte and each interface's flag, without a mask, and reports any difference
// under the same bit as a changed address.
void dr_flow_info_merge_interface_flags (dr_flow_info* target, const dr_flow_info* source, uint32_t* changed)
{
    if (target == nullptr || source == nullptr)
        return;
    bool any = target->flow_byte != source->flow_byte;
    target->flow_byte = source->flow_byte;
    for (uint16_t i = 0; i < target->interface_capacity && i < source->interface_capacity; ++i)
    {
        // Once a difference is found the comparisons stop, but the assignment below still runs for
        // each interface.
        any = any || target->interfaces[i].flag != source->interfaces[i].flag;
        target->interfaces[i].flag = source->interfaces[i].flag;
    }
    if (any && changed != nullptr)
        *changed |= DR_FLOW_MERGE_INTERFACES;
}

// ----------------------------------------------------------------------------------
// Tables

dr_flow_table* dr_flow_table_new (dr_device* device, void* context, uint16_t max_slots)
{
    // The table starts zeroed, without room for any flow; the first add allocates the pointer
    // array. The device is kept as a plain pointer and isn't owned by the table.
    auto* table = static_cast<dr_flow_table*> (std::calloc (1, sizeof (dr_flow_table)));
    if (table == nullptr)
        return nullptr;
    table->device = device;
    table->context = context;
    table->max_slots = max_slots;
    return table;
}

// Forgets the flows but keeps their memory: with the count at 0 they become spares that AddTxFlow
// takes again in order, together with their slot and interface arrays.
void dr_txflows_clear (dr_flow_table* table)
{
    if (table == nullptr)
        return;
    for (uint16_t i = 0; i < table->count; ++i)
    {
        dr_txflow* flow = table->txflows[i];
        // The link is cut on both sides. Otherwise the handle would keep pointing at a flow that
        // may soon be filled with another id.
        if (flow->user_handle != nullptr)
            flow->user_handle->flow = nullptr;
        flow->user_handle = nullptr;
    }
    table->count = 0;
}

void dr_txflows_delete (dr_flow_table* table)
{
    if (table == nullptr)
        return;
    // Clearing first detaches the user handles while the flows still exist.
    dr_txflows_clear (table);
    // Runs to the capacity because spare flows lie behind the count, and after the clear above the
    // count is 0 anyway. Places never used are null and skipped.
    for (uint16_t i = 0; i < table->capacity; ++i)
        if (dr_txflow* flow = table->txflows[i])
        {
            std::free (flow->slots);
            std::free (flow->interfaces);
            std::free (flow);
        }
    std::free (table->txflows);
    std::free (table);
}

// Besides detaching handles and keeping the flows as spares, this takes back the slot numbers that
// AES67 flows left in the device's receive channels. The device and its channels must therefore
// still exist when a table with such flows is cleared or deleted.
void dr_rxflows_clear (dr_flow_table* table)
{
    if (table == nullptr)
        return;
    dr_device* device = table->device;
    for (uint16_t i = 0; i < table->count; ++i)
    {
        dr_rxflow* flow = table->rxflows[i];
        // Only AES67 flows wrote slot numbers, in drFlowTakeChannel, so other kinds have nothing
        // to take back. The information is never null for a counted flow, as drFlowTakeRx fails
        // without it.
        if (flow->info->kind == DR_FLOW_KIND_AES67)
            for (uint16_t s = 0; s < flow->info->slot_count && s < flow->info->slot_capacity; ++s)
                for (uint32_t n = 1; n <= device->rx_count; ++n)
                    if (dr_channel_set_contains (&flow->info->slots[s], (uint16_t) n) && device->rxchannels != nullptr)
                        dr_device_rxchannel (device, (uint16_t) n)->flow_slot = 0;
        if (flow->user_handle != nullptr)
            flow->user_handle->flow = nullptr;
        flow->user_handle = nullptr;
    }
    table->count = 0;
}

void dr_rxflows_delete (dr_flow_table* table)
{
    if (table == nullptr)
        return;
    dr_rxflows_clear (table);
    // Spare flows may lack their information when its allocation failed; deleting null is harmless
    // because it ends in free.
    for (uint16_t i = 0; i < table->capacity; ++i)
        if (dr_rxflow* flow = table->rxflows[i])
        {
            dr_flow_info_delete (flow->info);
            std::free (flow);
        }
    std::free (table->rxflows);
    std::free (table);
}

// Holds three sizes and no flows; unlike dr_flow_table it owns nothing else, so a single free
// releases it.
dr_rxflow_table* dr_rxflow_table_new (uint16_t flow_count, uint16_t sizing, uint16_t rx_channels)
{
    auto* table = static_cast<dr_rxflow_table*> (std::calloc (1, sizeof (dr_rxflow_table)));
    if (table != nullptr)
        *table = { flow_count, sizing, rx_channels };
    return table;
}

void dr_rxflow_table_delete (dr_rxflow_table* table)
{
    std::free (table);
}

// Nothing to prepare: the sweep at the end of an answer looks at markers for receive flows alone.
void dr_txflows_begin_read (dr_flow_table*) {}

void dr_rxflows_begin_read (dr_flow_table* table)
{
    if (table == nullptr || table->device == nullptr || table->device->rxchannels == nullptr)
        return;
    // Marks each receive channel as not yet claimed. This has to come before the first answer of a
    // read is handled: a marker set later would hit channels already claimed, and the closing
    // sweep would report them as without a flow.
    for (uint32_t id = 1; id <= table->device->rx_count; ++id)
        dr_device_rxchannel (table->device, (uint16_t) id)->flow_marker = 1;
}

// Searches the counted flows only, so spares with the id of an earlier read, or of a record that
// failed half way, are never found.
dr_txflow* dr_txflows_find (const dr_flow_table* table, uint16_t id)
{
    for (uint16_t i = 0; table != nullptr && table->txflows != nullptr && i < table->count; ++i)
        if (table->txflows[i]->id == id)
            return table->txflows[i];
    return nullptr;
}

// Like the transmit search, except that the id is kept in the flow's information, which each
// counted receive flow has.
dr_rxflow* dr_rxflows_find (const dr_flow_table* table, uint16_t id)
{
    for (uint16_t i = 0; table != nullptr && table->rxflows != nullptr && i < table->count; ++i)
        if (table->rxflows[i]->info->id == id)
            return table->rxflows[i];
    return nullptr;
}

// ----------------------------------------------------------------------------------
// Transmit flows

aud_error AddTxFlow (dr_flow_table* table, const uint8_t* record, size_t available, const dgcp_message* message)
{
    // Adds or updates the transmit flow of one record. The size checks come before the look-up, so
    // a record refused by them leaves the table's flows as they were, though too many slots or
    // interfaces put the device in error.
    if (table == nullptr || table->device == nullptr || record == nullptr || message == nullptr
        || available < DR_TXFLOW_RECORD_MIN)
        return AUD_ERR_INVALIDPARAMETER;
    dr_device* device = table->device;
    const uint16_t id = dgcp_read16 (record);
    const uint16_t interfaces = dgcp_read16 (record + 12);
    const uint16_t slots = dgcp_read16 (record + 14);
    if (slots > table->max_slots)
    {
        drFlowFail (device, DR_ERR_CAPABILITIES_CHANGED, "AddTxFlow: NumSlots > MaxSlots");
        return DR_ERR_CAPABILITIES_CHANGED;
    }
    if (interfaces > device->sizing)
    {
        drFlowFail (device, DR_ERR_CAPABILITIES_CHANGED, "AddTxFlow: NumInterfaces > MaxInterfaces");
        return DR_ERR_CAPABILITIES_CHANGED;
    }
    // With 2 interfaces and 4 slots the slot list starts at 16 + 4 = 20 and the extension offset
    // is at 20 + 8 = 28. An extended record then needs 30 bytes, another one 28.
    const size_t slotsAt = 16 + 2u * interfaces;
    const size_t extensionAt = slotsAt + 2u * slots;
    const bool extended = dr_device_capped_version (device) >= 0x2600 && dgcp_message_version (message) > 0x2600;
    if (extensionAt + (extended ? 2 : 0) > available)
        return AUD_ERR_INVALIDDATA;

    // A flow already in the table is updated in place, so a user handle that points to it stays
    // valid.
    dr_txflow* flow = dr_txflows_find (table, id);
    const bool added = flow == nullptr;
    if (added)
    {
        // Reckons with the table's full number of slots and interfaces, though those arrays are
        // allocated further down and the interface array may be smaller.
        const size_t each = sizeof (dr_txflow) + sizeof (dr_txflow*) + (size_t) table->max_slots * sizeof (dr_txchannel*)
                            + (size_t) device->sizing * sizeof (dr_flow_interface);
        if (((size_t) table->count + 1) * each > DR_FLOW_TABLE_MAX_BYTES)
        {
            drFlowFail (device, AUD_ERR_NOMEMORY, "AddTxFlow: No Memory");
            return AUD_ERR_NOMEMORY;
        }
        if (table->count >= table->capacity)
        {
            // Capacity runs 8, 16, 32 up to 32768; the next doubling would not fit the 16-bit
            // field and is treated as out of memory.
            const uint32_t capacity = table->capacity < 5 ? 8 : (uint32_t) table->capacity * 2;
            auto* grown = capacity <= 0xFFFF ? static_cast<dr_txflow**> (std::calloc (capacity, sizeof (dr_txflow*))) : nullptr;
            if (grown == nullptr)
            {
                drFlowFail (device, AUD_ERR_NOMEMORY, "AddTxFlow: No Memory");
                return AUD_ERR_NOMEMORY;
            }
            if (table->txflows != nullptr)
                std::memcpy (grown, table->txflows, table->capacity * sizeof (dr_txflow*));
            std::free (table->txflows);
            table->txflows = grown;
            table->capacity = (uint16_t) capacity;
        }
        // Taken by reference so that a new flow is stored in the table at once. A spare from an
        // earlier read is reused with the arrays it already has.
        dr_txflow*& slot = table->txflows[table->count];
        if (slot == nullptr)
            slot = static_cast<dr_txflow*> (std::calloc (1, sizeof (dr_txflow)));
        if (slot == nullptr)
        {
            drFlowFail (device, AUD_ERR_NOMEMORY, "AddTxFlow: No Memory");
            return AUD_ERR_NOMEMORY;
        }
        flow = slot;
        flow->device = device;
        flow->id = id;
    }

    flow->word = dgcp_read16 (record + 2);
    flow->sample_rate = dgcp_read32 (record + 4);
    flow->encoding = dgcp_read16 (record + 10);

    size_t size = 0;
    const uint16_t extensionOffset = extended ? dgcp_read16 (record + extensionAt) : 0;
    const uint8_t* extension = extensionOffset != 0
                                   ? dgcp_offset_resolve_sized (message, extensionOffset, 0, 0, 2, 2, &size)
                                   : nullptr;
    if (extension != nullptr)
    {
        // The first byte gives the number of 16-bit words in the extension, and a field is used
        // only when it is covered: the third word, at byte 4, needs 3, and the name at byte 10
        // needs 6. Uncovered fields become empty or 0, so values of an earlier read don't linger.
        const uint8_t words = extension[0];
        drFlowName (message, words >= 3 ? drFlowRead16 (extension, size, 4) : 0, flow->text2);
        drFlowName (message, words >= 4 ? drFlowRead16 (extension, size, 6) : 0, flow->text3);
        flow->ext_value = words >= 5 ? drFlowRead16 (extension, size, 8) : 0;
        drFlowName (message, words >= 6 ? drFlowRead16 (extension, size, 10) : 0, flow->name);
        flow->ext_word = words >= 8 ? drFlowRead32 (extension, size, 12) : 0;
        const uint16_t type = words >= 9 ? drFlowRead16 (extension, size, 16) : 0;
        dr_aes67_info aes67 {};
        if (type == 3 && words >= 9)
            dr_aes67_info_decode (message, drFlowRead16 (extension, size, 18), &aes67);
        // Here type 3 alone makes the flow AES67; drFlowKind by itself would ask for decoded
        // information, as it does for receive flows.
        flow->kind = type == 3 ? DR_FLOW_KIND_AES67 : drFlowKind (type, false);
        flow->aes67_address = aes67.address;
        flow->aes67_value64 = aes67.value1;
        flow->aes67_value32 = aes67.value3;
    }
    else
    {
        // Without an extension the flow is named after its id, so flow 7 gets the name "7".
        std::snprintf (flow->name, sizeof (flow->name), "%d", (int) id);
        flow->ext_value = 0;
        std::memset (flow->text2, 0, sizeof (flow->text2));
        std::memset (flow->text3, 0, sizeof (flow->text3));
    }

    flow->slot_count = slots;
    if (flow->slots == nullptr)
    {
        // At least one element is requested, as calloc may return null for a size of 0 and that
        // would look like a failure.
        flow->slots = static_cast<dr_txchannel**> (std::calloc (table->max_slots != 0 ? table->max_slots : 1,
                                                                sizeof (dr_txchannel*)));
        if (flow->slots == nullptr)
        {
            drFlowFail (device, AUD_ERR_NOMEMORY, "AddTxFlow: No Memory");
            return AUD_ERR_NOMEMORY;
        }
    }
    // Runs over all the table's slots, not just those of the record, so that channels from a
    // longer earlier record are cleared.
    for (uint16_t j = 0; j < table->max_slots; ++j)
        flow->slots[j] = j < slots ? dr_device_txchannel (device, dgcp_read16 (record + slotsAt + 2u * j)) : nullptr;

    // The array only grows. The old contents aren't carried over, because the record supplies the
    // addresses again.
    if (flow->interface_capacity < interfaces)
    {
        auto* replaced = static_cast<dr_flow_interface*> (std::calloc (interfaces, sizeof (dr_flow_interface)));
        if (replaced == nullptr)
        {
            drFlowFail (device, AUD_ERR_NOMEMORY, "AddTxFlow: No Memory");
            return AUD_ERR_NOMEMORY;
        }
        std::free (flow->interfaces);
        flow->interfaces = replaced;
        flow->interface_capacity = interfaces;
    }
    for (uint16_t i = 0; i < interfaces; ++i)
    {
        uint32_t address = 0;
        uint16_t port = 0;
        if (drFlowAddressRecord (message, dgcp_read16 (record + 16 + 2u * i), &address, &port))
        {
            flow->interfaces[i].address = address;
            flow->interfaces[i].port = port;
        }
    }
    // Counted last: a new flow that failed above stays an uncounted spare, which no search finds
    // and the next new id takes over.
    if (added)
        ++table->count;
    return AUD_SUCCESS;
}

// ----------------------------------------------------------------------------------
// Receive flows

int dr_rxflow_record_at (const dgcp_message* message, unsigned index, dr_rxflow_record* view)
{
    // Finds a receive record and tells its layout: 0 when the entry or record does not resolve, 2
    // when bit 0x4000 of the second word is set, else 1. The view points into the message and is
    // valid only as long as the message is.
    if (message == nullptr || view == nullptr)
        return 0;
    *view = dr_rxflow_record {};
    size_t available = 0;
    const uint8_t* record = drFlowTableRecord (message, index, DR_RXFLOW_RECORD_MIN, &available);
    if (record == nullptr)
        return 0;
    view->record = record;
    view->available = available;
    view->layout = (dgcp_read16 (record + 2) & 0x4000) != 0 ? 2 : 1;
    return view->layout;
}

// Adds or updates the receive flow of one record. The shared head is read here and the channels by
// one of two layout decoders. On an error a new flow stays uncounted, while a known flow keeps its
// place with whatever was filled in by then.
aud_error AddRxFlow (dr_flow_table* table, const dr_rxflow_record* view, const dgcp_message* message)
{
    if (table == nullptr || table->device == nullptr || view == nullptr || view->record == nullptr || message == nullptr
        || view->available < DR_RXFLOW_RECORD_MIN)
        return AUD_ERR_INVALIDPARAMETER;
    dr_device* device = table->device;
    const uint8_t* record = view->record;
    const uint16_t id = dgcp_read16 (record);
    bool added = false;
    aud_error error = AUD_SUCCESS;
    dr_rxflow* flow = drFlowTakeRx (table, id, &added, "AddRxFlow: Allocating Memory For Flows",
                                    "AddRxFlow: Allocating Memory For Flow", &error);
    if (flow == nullptr)
        return error;
    dr_flow_info* info = flow->info;
    // The reset also wipes the id, which must be restored at once or dr_rxflows_find would miss a
    // flow that is already counted.
    dr_flow_info_reset (info);
    info->id = id;

    const uint16_t flags = dgcp_read16 (record + 2);
    const uint16_t interfaces = dgcp_read16 (record + 12);
    // The newer layout has its slot count at byte 36, perhaps beyond a short record, so it is read
    // with a bounds check; a record that short is refused later by the layout decoder.
    const uint16_t slots = view->layout == 2 ? drFlowRead16 (record, view->available, 36) : dgcp_read16 (record + 14);
    if (slots > table->max_slots)
    {
        drFlowFail (device, DR_ERR_CAPABILITIES_CHANGED, "AddRxFlow: NumSlots > MaxSlots");
        return DR_ERR_CAPABILITIES_CHANGED;
    }
    if (interfaces > device->sizing)
    {
        drFlowFail (device, DR_ERR_CAPABILITIES_CHANGED, "AddRxFlow: NumInterfaces > MaxInterfaces");
        return DR_ERR_CAPABILITIES_CHANGED;
    }
    info->sample_rate = dgcp_read32 (record + 4);
    info->encoding = dgcp_read16 (record + 10);
    // Packs two scattered bits into bits 0 and 1, the form dr_flow_info_merge works with: 0x0202
    // becomes 3 and 0x0200 becomes 2.
    info->flags = (uint16_t) (((flags & 2) != 0 ? 1 : 0) | ((flags & 0x200) != 0 ? 2 : 0));
    // Set when bit 0 of the flags is clear. The older layout decoder puts it back to 0 for devices
    // below version 0x2600, so the test at the end has to follow the decoding.
    info->bits = (flags & 1) == 0 ? 0xF00 : 0;
    info->slot_count = slots;

    const aud_error result = view->layout == 2
                                 ? drFlowRxNewerLayout (device, info, record, view->available, message, slots)
                                 : drFlowRxOlderLayout (device, info, record, view->available, message, interfaces, slots);
    if (result != AUD_SUCCESS)
        return result;

    // In the newer layout at most two address offsets are read, those at bytes 18 and 20; the
    // older one has as many as its interface count says.
    const uint16_t used = view->layout == 2 && interfaces > 2 ? 2 : interfaces;
    info->interface_count = used < info->interface_capacity ? used : info->interface_capacity;
    for (uint16_t i = 0; i < info->interface_count; ++i)
    {
        uint32_t address = 0;
        uint16_t port = 0;
        if (drFlowAddressRecord (message, dgcp_read16 (record + 18 + 2u * i), &address, &port))
        {
            info->interfaces[i].address = address;
            info->interfaces[i].port = port;
        }
        else
            info->interfaces[i].address = 0;
    }
    // Raised only after the whole record is decoded, which keeps a half-filled new flow out of the
    // searches.
    if (added)
        ++table->count;
    if (info->bits != 0)
        dr_device_raise_changes (device, DR_DEVICE_CHANGE_RXFLOWS);
    return AUD_SUCCESS;
}

// ----------------------------------------------------------------------------------
// Templates and subscription lists

void dr_rx_template_iterator (dr_chain_iterator* iterator, const dgcp_message* message)
{
    *iterator = { message, (uint16_t) (message != nullptr && message->length >= 14 ? dgcp_read16 (message->data + 12) : 0),
                  0, DR_RX_TEMPLATE_RECORD_MIN, 4 };
}

// Starts at the offset in bytes 14 and 15 of the message, with records of at least 4 bytes that
// hold the next offset at byte 2. A null or shorter message gives an iterator that ends at once.
void dr_rx_subscriptions_iterator (dr_chain_iterator* iterator, const dgcp_message* message)
{
    *iterator = { message, (uint16_t) (message != nullptr && message->length >= 16 ? dgcp_read16 (message->data + 14) : 0),
                  0, 4, 2 };
}

// Returns the records of a chain one by one and null at its end. After null the iterator stays at
// the end, since its next offset is 0 or its steps are used up.
const uint8_t* dr_chain_next (dr_chain_iterator* iterator)
{
    // Records take at least 4 bytes, so a chain with more steps than the message has such pieces
    // must loop. A message of 100 bytes ends after 26 records at the latest.
    if (iterator == nullptr || iterator->message == nullptr || iterator->next == 0
        || iterator->steps > iterator->message->length / 4u)
        return nullptr;
    const unsigned power = iterator->min_size >= DR_RX_TEMPLATE_RECORD_MIN ? 2 : 1;
    const uint8_t* record = dgcp_offset_resolve (iterator->message, iterator->next, 0, power, iterator->min_size);
    ++iterator->steps;
    // The next offset is fetched before the record is handed out, so the caller may stop or go on
    // without touching the iterator.
    iterator->next = record != nullptr ? dgcp_read16 (record + iterator->next_at) : 0;
    return record;
}

// Decodes up to capacity entries of one subscription list and returns how many were written. The
// record must point into this message's data, because its position is worked out from the two
// pointers.
uint16_t dr_rx_subscriptions_decode (const dgcp_message* message, const uint8_t* record,
                                     dr_rx_subscription* subscriptions, uint16_t capacity)
{
    if (message == nullptr || record == nullptr || subscriptions == nullptr)
        return 0;
    const size_t at = (size_t) (record - message->data);
    // The chain iterator vouches for 4 bytes only, but the entry count ends at byte 6, so the
    // length is tested again.
    if (at + 6 > message->length)
        return 0;
    const size_t available = message->length - at;
    uint16_t count = dgcp_read16 (record + 4);
    if (count > capacity)
        count = capacity;
    uint16_t n = 0;
    // Entries of 8 bytes follow the 6-byte head, and only whole ones are read: 30 bytes hold 6 + 3
    // * 8, so a count of 4 still yields 3.
    for (; n < count && 6 + 8u * (n + 1) <= available; ++n)
    {
        const uint8_t* entry = record + 6 + 8u * n;
        dr_rx_subscription& s = subscriptions[n];
        s.rx_channel = dgcp_read16 (entry);
        s.value8 = entry[3];
        s.value = dgcp_read16 (entry + 4);
        // A name that is absent or too long becomes empty, and the subscription is kept all the
        // same.
        drFlowShortText (message, dgcp_read16 (entry + 6), s.name);
    }
    return n;
}

// Decodes a template into information the caller made with enough capacity, and its subscriptions
// into an optional array. It touches no table; AddRxTemplate stores the result.
aud_error dr_rx_template_decode (const dgcp_message* message, const uint8_t* record, dr_flow_info* info,
                                 dr_rx_subscription* subscriptions, uint16_t capacity, uint16_t* count)
{
    if (message == nullptr || record == nullptr || info == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Set to 0 up front, so it holds a defined value on the later error and when there is no
    // subscription list.
    if (count != nullptr)
        *count = 0;
    const size_t at = (size_t) (record - message->data);
    if (at + DR_RX_TEMPLATE_RECORD_MIN > message->length)
        return AUD_ERR_INVALIDDATA;
    // Keeps the capacities and arrays and clears the rest, so interfaces the template doesn't
    // describe read as 0.
    dr_flow_info_reset (info);
    info->id = dgcp_read16 (record + 2);
    const uint32_t flags = dgcp_read32 (record + 8);
    info->flags = (uint16_t) (((flags & 2) != 0 ? 1 : 0) | ((flags & 0x200) != 0 ? 2 : 0));
    info->bits = dgcp_read32 (record + 12);
    drFlowShortText (message, dgcp_read16 (record + 16), info->name);
    drFlowShortText (message, dgcp_read16 (record + 18), info->text3);
    drFlowShortText (message, dgcp_read16 (record + 20), info->text2);
    // Taken as the device sent it, without clipping to the slot capacity; AddRxTemplate compares
    // it with the table's limit.
    info->slot_count = dgcp_read16 (record + 22);
    info->sample_rate = dgcp_read32 (record + 24);
    info->encoding = dgcp_read16 (record + 30);
    info->flow_value = dgcp_read32 (record + 32);
    info->template_value = dgcp_read16 (record + 36);
    info->template_word = dgcp_read16 (record + 38);
    info->flow_byte = record[41];

    size_t size = 0;
    const uint16_t listOffset = dgcp_read16 (record + 42);
    const uint8_t* list = listOffset != 0 ? dgcp_offset_resolve_sized (message, listOffset, 0, 0, 1, 2, &size) : nullptr;
    if (list != nullptr)
    {
        // The entry count is bounded by the interface capacity and by the bytes left: a list with
        // 10 bytes holds 2 + 2 * 4, so a count of 3 gives 2 interfaces.
        uint16_t n = list[1];
        if (n > info->interface_capacity)
            n = info->interface_capacity;
        uint16_t i = 0;
        for (; i < n && 2 + 4u * (i + 1) <= size; ++i)
        {
            const uint8_t* entry = list + 2 + 4u * i;
            // The flag is taken even when the address record doesn't resolve. Such an interface
            // still counts, with address and port 0 from the reset.
            info->interfaces[i].flag = entry[0];
            uint32_t address = 0;
            uint16_t port = 0;
            if (drFlowAddressRecord (message, dgcp_read16 (entry + 2), &address, &port))
            {
                info->interfaces[i].address = address;
                info->interfaces[i].port = port;
            }
        }
        info->interface_count = i;
    }

    const uint16_t subscriptionsOffset = dgcp_read16 (record + 6);
    const uint8_t* subscriptionList = subscriptionsOffset != 0
                                          ? dgcp_offset_resolve (message, subscriptionsOffset, 0, 1, 4)
                                          : nullptr;
    // The list is decoded only when the caller gave an array for it; a missing or unresolved list
    // is no error and leaves the count at 0.
    if (subscriptions != nullptr && subscriptionList != nullptr)
    {
        const uint16_t n = dr_rx_subscriptions_decode (message, subscriptionList, subscriptions, capacity);
        if (count != nullptr)
            *count = n;
    }
    return AUD_SUCCESS;
}

// Stores a decoded template in the receive table, under its id like a flow. The decoded
// information must not be that of a flow in this table, because the reset below would wipe it
// before it is merged.
aud_error AddRxTemplate (dr_flow_table* table, const dr_flow_info* decoded, dr_rxflow** out)
{
    // Cleared first, so the caller gets null on each error path.
    if (out != nullptr)
        *out = nullptr;
    if (table == nullptr || table->device == nullptr || decoded == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    dr_device* device = table->device;
    bool added = false;
    aud_error error = AUD_SUCCESS;
    dr_rxflow* flow = drFlowTakeRx (table, decoded->id, &added, "AddRxTemplate: Allocating Memory for flows",
                                    "AddRxTemplate: Allocating Memory for flow", &error);
    if (flow == nullptr)
        return error;
    dr_flow_info_reset (flow->info);
    flow->info->id = decoded->id;
    // Checked before the merge, which would otherwise clip the counts to the capacity and hide
    // that the device exceeds its limits.
    if (decoded->slot_count > table->max_slots)
    {
        drFlowFail (device, DR_ERR_CAPABILITIES_CHANGED, "AddRxTemplate: NumSlots > MaxSlots");
        return DR_ERR_CAPABILITIES_CHANGED;
    }
    if (decoded->interface_count > device->sizing)
    {
        drFlowFail (device, DR_ERR_CAPABILITIES_CHANGED, "AddRxTemplate: NumInterfaces > MaxInterfaces");
        return DR_ERR_CAPABILITIES_CHANGED;
    }
    uint32_t changed = 0, changedBits = 0;
    // Merged into freshly reset information with all bits in the mask, so nothing of an earlier
    // template remains. The two change words are needed by the calls but not passed on.
    dr_flow_info_merge (flow->info, decoded, DR_FLOW_MERGE_TEMPLATE_MASK, 0xFFFFFFFFu, &changed, &changedBits);
    dr_flow_info_merge_interface_flags (flow->info, decoded, &changed);
    if (added)
        ++table->count;
    if (out != nullptr)
        *out = flow;
    return AUD_SUCCESS;
}

// ----------------------------------------------------------------------------------
// Answers

aud_error dr_flows_send_query (dr_device* device, dr_request* request, bool receive, uint16_t first)
{
    // The same request is used for the first query and for each follow-up of a partial answer; the
    // message type chooses the direction.
    dgcp_buffer* packet = dr_device_begin_message (device, request, receive ? 0x3200 : 0x2200);
    // The pair holds the first id wanted and 0. Ids start at 1, so a first id of 0 is sent as 1.
    if (! dgcp_list_init (packet) || ! dgcp_list_append_pair (packet, first != 0 ? first : 1, 0))
        return AUD_ERR_NOMEMORY;
    return dr_device_send (device, request);
}

void dr_flows_handle_tx_answer (dr_device* device, dr_request* request, const dgcp_message* message)
{
    drFlowsHandleAnswer (device, request, message, false);
}

// Expects dr_rxflows_begin_read to have marked the channels before the read; without markers the
// flows are still stored, but channels that lost their flow raise no change.
void dr_flows_handle_rx_answer (dr_device* device, dr_request* request, const dgcp_message* message)
{
    drFlowsHandleAnswer (device, request, message, true);
}
