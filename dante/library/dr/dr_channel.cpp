/*
 * Keeps a device's transmit and receive channel records in step with the device, and sends the
 * requests that change them. dr_channels_new lays out one record per channel, marked stale;
 * dr_channels_send_query asks from the first stale channel, and the answer handlers copy entries
 * into the records, clear the marks and query again while the device reports more. The setters
 * don't write the new setting into the record: they send a request and, for names, mutes, enabling
 * and subscriptions, mark the channel stale so that a later query fetches the result. The two
 * arrays belong to the device, and their presence decides whether channel ids can be looked up.
 * Change notices are gathered while an answer is read and raised before the request goes on or
 * completes.
 */
#include "dante/library/dr/dr_channel.h"

#include "dante/library/aud/aud_id.h"
#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_string.h"
#include "dante/library/dr/dr_device.h"
#include "dante/library/dr/dr_devices.h"
#include "dante/library/dr/dr_error.h"
#include "dante/library/dr/dr_txlabels.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    // A transmit entry holds the id at byte 0, a flag word at 2, the format record's offset at 4
    // and the name's offset at 6.
    constexpr size_t drChannelTxEntrySize = DGCP_ENTRY_CHANNEL;

    /** The channels of a direction that have records (none before the capabilities). */
    uint16_t drChannelCount (const dr_device* device, bool receive)
    {
        // Tying the count to the array means a loop up to this count can use the record lookups
        // without a null check; dr_channels_send_query and the answer handlers rely on that.
        if (receive)
            return device->rxchannels != nullptr ? device->rx_count : 0;
        return device->txchannels != nullptr ? device->tx_count : 0;
    }

    aud_log_t* drChannelLogger (const dr_device* device)
    {
        return device != nullptr && device->devices != nullptr ? aud_env_get_logger (device->devices->env) : nullptr;
    }

    // The top bit and the low 12 bits decide; bits 12 to 14 are ignored. So 0x8112 is partial,
    // while 0x0112 and 0x8001 are not.
    bool drChannelAnswerIsPartial (uint16_t status)
    {
        return (status & 0x8000) != 0 && (status & 0x0FFF) == DGCP_STATUS_MORE;
    }

    /** Copies a text into a field, cut to fit and zero-filled behind it, so that the same
        text always leaves the same bytes. True when the field changed. */
    bool drChannelSetText (char* field, size_t size, const char* text)
    {
        // The scratch buffer has the size of the subscription field, so no field passed here may
        // be larger. It starts zeroed because the comparison below covers the whole field,
        // including the bytes behind the terminator.
        char copy[DR_CHANNEL_SUBSCRIPTION_SIZE] = {};
        aud_strlcpy (copy, text != nullptr ? text : "", size);
        if (std::memcmp (copy, field, size) == 0)
            return false;
        std::memcpy (field, copy, size);
        return true;
    }

    // Both arguments must have the same type for T to be deduced, which is why callers cast
    // computed values to the field's type. Callers gather the result with |=, so that one changed
    // field is enough for a notice.
    template <typename T>
    bool drChannelSet (T& field, T value)
    {
        if (field == value)
            return false;
        field = value;
        return true;
    }

    /** The format record an entry names (2-byte aligned, at least 8 bytes, behind the
        entries); an absent or unreadable record gives an empty format. */
    bool drChannelSetFormat (dr_channel_format* field, const dgcp_message* message, uint16_t offset, size_t entry_size)
    {
        // Starting from a cleared format makes a missing record wipe an earlier format instead of
        // leaving it in place.
        dr_channel_format format;
        dr_channel_format_clear (&format);
        size_t available = 0;
        // A record must start behind the last entry: three transmit entries of 8 bytes give 12 + 3
        // x 8 = 36, so an offset of 20 would point into the entries and is refused.
        const uint32_t lower = DGCP_LIST_HEADER_SIZE + (uint32_t) dgcp_list_count (message) * (uint32_t) entry_size;
        // Power 1 asks for 2-byte alignment. The bytes left up to the end of the message come back
        // in `available`, which tells the decoder how far it may read.
        const uint8_t* record = offset != 0 ? dgcp_offset_resolve_sized (message, offset, lower, 0, 1, 8, &available)
                                            : nullptr;
        if (record != nullptr)
            dr_format_from_wire (record, available, &format);
        if (dr_channel_format_equal (field, &format))
            return false;
        *field = format;
        return true;
    }

    /** A text of the answer behind its entries; null when absent or unreadable. */
    const char* drChannelString (const dgcp_message* message, uint16_t offset, size_t entry_size)
    {
        return offset != 0 ? dgcp_list_string_after_entries (message, offset, entry_size) : nullptr;
    }

    // ------------------------------------------------------------------------------
    // Updating from answer entries

    void drChannelUpdateTx (dr_txchannel* channel, const dgcp_message* message, const uint8_t* entry, bool* changed)
    {
        const uint16_t id = dgcp_read16 (entry);
        // Bits 1 to 3 of the word become flag bits 0 to 2, and bit 0x100 says whether the channel
        // has a value. For example 0x0106 gives flags 3 and leaves the value alone.
        const uint16_t word = dgcp_read16 (entry + 2);
        *changed |= drChannelSet (channel->id, id);
        // Cleared before the name is checked, so an entry with an unusable name still counts as
        // answered. Otherwise the follow-up query would start at this same channel again.
        channel->stale = 0;
        const char* name = drChannelString (message, dgcp_read16 (entry + 6), drChannelTxEntrySize);
        // A rejected name ends the update here, with the old flags, name, format and value kept.
        if (! dr_channel_name_is_valid (name))
            return;
        *changed |= drChannelSet (channel->flags, (uint16_t) ((word >> 1) & 7));
        *changed |= drChannelSetText (channel->name, sizeof (channel->name), name);
        if (drChannelSetFormat (&channel->format, message, dgcp_read16 (entry + 4), drChannelTxEntrySize))
        {
            // The encoding list is derived from the format, so it has to be rebuilt whenever the
            // format changes and at no other time.
            channel->encoding_count = dr_channel_format_list_encodings (&channel->format, channel->encodings);
            *changed = true;
        }
        // A clear bit resets the value. With the bit set the value is left as it is, since the
        // entry doesn't carry it; dr_channels_handle_tx_values stores it.
        if ((word & 0x100) == 0)
            *changed |= drChannelSet (channel->value, DR_CHANNEL_VALUE_UNKNOWN);
    }

    // Fills a receive record from its entry. Fields are stored as they are read, so an error
    // return near the end leaves the earlier ones updated and `changed` set; the caller must raise
    // the notice in that case too.
    aud_error drChannelUpdateRx (dr_rxchannel* channel, const dgcp_message* message, const uint8_t* entry, bool* changed)
    {
        const size_t size = DR_RXCHANNEL_ENTRY_SIZE;
        // The word's scattered bits are packed into two fields: 0x8 and 0x400 become bits 1 and 4
        // of flags2, 0x10 and 0x20 become bits 1 and 2 of flags. For example 0x0430 gives flags2 =
        // 4 and flags = 3.
        const uint16_t word = dgcp_read16 (entry + 2);
        *changed |= drChannelSet (channel->id, dgcp_read16 (entry));
        // Cleared ahead of the returns below, so that a follow-up query moves past this channel
        // even when part of its entry is refused.
        channel->stale = 0;

        // Offset 0 is a legal "no name" and empties the field. A non-zero offset whose text can't
        // be read or isn't valid stops the update without an error, and the remaining fields keep
        // their old values.
        const uint16_t nameOffset = dgcp_read16 (entry + 10);
        const char* name = drChannelString (message, nameOffset, size);
        if (nameOffset != 0 && ! dr_channel_name_is_valid (name))
            return AUD_SUCCESS;
        *changed |= drChannelSetText (channel->name, sizeof (channel->name), name);

        *changed |= drChannelSet (channel->flags2, (uint16_t) (((word & 0x8) != 0 ? 1 : 0) | ((word & 0x400) != 0 ? 4 : 0)));
        *changed |= drChannelSet (channel->flags, (uint16_t) (((word & 0x10) != 0 ? 1 : 0) | ((word & 0x20) != 0 ? 2 : 0)));
        *changed |= drChannelSetFormat (&channel->format, message, dgcp_read16 (entry + 4), size);

        // The loop ends at the first clear mask bit. Mask 3 with bits 2 stores 0 and then 1; mask
        // 1 touches the first status and leaves the second as it was.
        const uint8_t mask = entry[12];
        const uint8_t bits = entry[13];
        for (unsigned i = 0; i < 2 && (mask & (1u << i)) != 0; ++i)
            *changed |= drChannelSet (channel->network_status[i], (uint8_t) ((bits >> i) & 1));
        *changed |= drChannelSet (channel->network_mask, mask);
        *changed |= drChannelSet (channel->network_bits, bits);

        // The value stays unknown unless the word has bit 0x100, the offset resolves behind the
        // entries, the record's first byte is at least 2 and four bytes are present. The value
        // then sits in bytes 2 and 3 of the record.
        uint16_t value = DR_CHANNEL_VALUE_UNKNOWN;
        size_t available = 0;
        const uint16_t extraOffset = dgcp_read16 (entry + 18);
        const uint32_t lower = DGCP_LIST_HEADER_SIZE + (uint32_t) dgcp_list_count (message) * (uint32_t) size;
        const uint8_t* extra = (word & 0x100) != 0 && extraOffset != 0
                                   ? dgcp_offset_resolve_sized (message, extraOffset, lower, 0, 0, 1, &available)
                                   : nullptr;
        if (extra != nullptr && extra[0] >= 2 && available >= 4)
            value = dgcp_read16 (extra + 2);
        *changed |= drChannelSet (channel->value, value);

        // A subscription counts only when both texts resolve. If either is missing, the channel,
        // device and joined texts are emptied together, so they never disagree.
        const char* subscribedChannel = drChannelString (message, dgcp_read16 (entry + 6), size);
        const char* subscribedDevice = drChannelString (message, dgcp_read16 (entry + 8), size);
        if (subscribedChannel != nullptr && subscribedDevice != nullptr)
        {
            if (! dr_channel_name_is_valid (subscribedChannel))
                return AUD_ERR_INVALIDPARAMETER;
            // The device name "." is accepted only with the self flag, which is tested in flags2
            // as this same entry has just set it. The flags must therefore be stored before this
            // point.
            if (std::strcmp (subscribedDevice, ".") == 0 && (channel->flags2 & DR_RXCHANNEL_FLAG2_SELF) == 0)
                return AUD_ERR_INVALIDPARAMETER;
            *changed |= drChannelSetText (channel->subscribed_channel, sizeof (channel->subscribed_channel), subscribedChannel);
            *changed |= drChannelSetText (channel->subscribed_device, sizeof (channel->subscribed_device), subscribedDevice);
            // Joined from the stored fields and not from the message, so that it agrees with them
            // even if a text was cut to fit. The zeroed buffer keeps the comparison in
            // drChannelSetText stable.
            char text[DR_CHANNEL_SUBSCRIPTION_SIZE] = {};
            std::snprintf (text, sizeof (text), "%s@%s", channel->subscribed_channel, channel->subscribed_device);
            *changed |= drChannelSetText (channel->subscription, sizeof (channel->subscription), text);
        }
        else
        {
            *changed |= drChannelSetText (channel->subscribed_channel, sizeof (channel->subscribed_channel), nullptr);
            *changed |= drChannelSetText (channel->subscribed_device, sizeof (channel->subscribed_device), nullptr);
            *changed |= drChannelSetText (channel->subscription, sizeof (channel->subscription), nullptr);
        }
        *changed |= drChannelSet (channel->subscription_status, entry[14]);
        return AUD_SUCCESS;
    }

    // ------------------------------------------------------------------------------
    // Sending

    /** Takes a request and writes the opcode's header into it. */
    aud_error drChannelBegin (dr_device* device, dr_channel_response_handler handler, uint16_t opcode,
                              dr_request** request, dgcp_buffer** packet)
    {
        // On failure neither a request nor a packet is usable and the caller just returns. On
        // success the caller holds the request and must send or cancel it on every path.
        const aud_error result = dr_device_new_request (device, handler, request);
        if (result != AUD_SUCCESS)
            return result;
        *packet = dr_device_begin_message (device, *request, opcode);
        return AUD_SUCCESS;
    }

    /** A request whose body is one id range naming the channel. */
    aud_error drChannelSendIdList (dr_device* device, uint16_t id, uint16_t opcode, dr_channel_response_handler handler,
                                   dr_request** out)
    {
        dr_request* request = nullptr;
        dgcp_buffer* packet = nullptr;
        aud_error result = drChannelBegin (device, handler, opcode, &request, &packet);
        if (result != AUD_SUCCESS)
            return result;
        // The empty list is 12 bytes long and the range adds 4. Channel 5 is written as the pair
        // (0, 5). A range list takes no entry for id 0, which is why the public calls refuse such
        // a channel beforehand.
        if (! dgcp_list_init (packet) || ! dgcp_list_add_range_id (packet, id))
        {
            // The request was already taken, so it has to be given back when the body can't be
            // built. After dr_device_send_or_cancel no such step is needed.
            dr_devices_cancel_request (device->devices, request);
            return AUD_ERR_NOMEMORY;
        }
        return dr_device_send_or_cancel (device, request, out);
    }

    /** Fails a write that the packet could not take. */
    aud_error drChannelCancel (dr_device* device, dr_request* request, aud_error error)
    {
        dr_devices_cancel_request (device->devices, request);
        return error;
    }

    // The record's mark decides where dr_channels_send_query starts; the component mark records on
    // the device that its receive channels are out of date. Callers do this after a successful
    // send, so a request that never left changes nothing.
    void drChannelMarkRxStale (dr_rxchannel* channel)
    {
        channel->stale = 1;
        dr_device_mark_component_flag_stale (channel->device, DR_DEVICE_COMPONENT_RXCHANNELS);
    }

    void drChannelMarkTxStale (dr_txchannel* channel)
    {
        channel->stale = 1;
        dr_device_mark_component_flag_stale (channel->device, DR_DEVICE_COMPONENT_TXCHANNELS);
    }

    /** The label checks shared by adding and removing: a valid name that is no
        channel's own name. */
    aud_error drChannelCheckLabel (dr_txchannel* channel, const char* label)
    {
        // The search is limited to channel names, and labels are left to the callers. The two
        // errors let a caller tell the channel's own name from one used by another channel.
        if (! dr_channel_name_is_valid (label))
            return AUD_ERR_INVALIDPARAMETER;
        const dr_txchannel* owner = dr_device_find_txchannel (channel->device, label, DR_TXCHANNEL_MATCH_NAME);
        if (owner == channel)
            return DR_ERR_LABEL_IS_OWN_NAME;
        if (owner != nullptr)
            return DR_ERR_LABEL_IS_OTHER_NAME;
        return AUD_SUCCESS;
    }

    // Serves both label requests. Adding passes the target channel and the text, with label id 0
    // for a new label; removing passes the label's id with channel 0 and no text, and the entry
    // builder writes no text for a zero channel.
    aud_error drChannelSendLabel (dr_txchannel* channel, dr_channel_response_handler handler, dr_request** out,
                                  uint16_t labelId, uint16_t channelId, const char* label)
    {
        dr_device* device = channel->device;
        dr_request* request = nullptr;
        dgcp_buffer* packet = nullptr;
        aud_error result = drChannelBegin (device, handler, 0x2011, &request, &packet);
        if (result != AUD_SUCCESS)
            return result;
        // The 6-byte entry must be reserved before the text is added, because the text goes behind
        // the entry array: 12 + 6 = 18 is where it starts.
        if (! dgcp_list_reserve (packet, 1, DGCP_ENTRY_ID_VALUE_STRING)
            || ! dgcp_list_add_id_value_string (packet, labelId, channelId, label))
            return drChannelCancel (device, request, AUD_ERR_NOMEMORY);
        return dr_device_send_or_cancel (device, request, out);
    }

    // The normal end of a channel query. The stale mark is cleared before the request completes,
    // so that anything run on completion finds the component up to date.
    void drChannelsEnd (dr_device* device, dr_request* request, unsigned component)
    {
        dr_device_clear_component_stale (device, component);
        dr_device_complete (device, request, AUD_SUCCESS);
    }

    // Common handler for both directions. It applies the entries in order and then either asks for
    // the rest with the same request, goes on to the transmit values, or finishes. Every early
    // exit raises the notice for what was already stored, since those records stay changed.
    void drChannelsHandleAnswer (dr_device* device, dr_request* request, const dgcp_message* message, bool receive)
    {
        const size_t entrySize = receive ? DR_RXCHANNEL_ENTRY_SIZE : drChannelTxEntrySize;
        const uint16_t count = drChannelCount (device, receive);
        const uint32_t changeFlag = receive ? DR_DEVICE_CHANGE_RXCHANNELS : DR_DEVICE_CHANGE_TXCHANNELS;
        bool changed = false;
        const unsigned entries = dgcp_list_count (message);
        for (unsigned i = 0; i < entries; ++i)
        {
            const uint8_t* entry = dgcp_list_entry (message, i, entrySize);
            // The id is read only from an entry that lies within the message. A short message and
            // id 0 both end the request as invalid data.
            const uint16_t id = entry != nullptr ? dgcp_read16 (entry) : 0;
            if (entry == nullptr || id == 0)
            {
                if (changed)
                    dr_device_raise_changes (device, changeFlag);
                dr_device_complete (device, request, AUD_ERR_INVALIDDATA);
                return;
            }
            // An id above the count means the device has more channels than its records allow for,
            // so the capabilities are reported as changed. This check also keeps the lookups below
            // from giving null; with no records the count is 0 and any id stops here.
            if (id > count)
            {
                if (changed)
                    dr_device_raise_changes (device, changeFlag);
                dr_device_fail (device, request, DR_ERR_CAPABILITIES_CHANGED,
                                receive ? "RxChannelQuery: invalid ID" : "TxChannelQuery: invalid ID");
                return;
            }
            aud_error result = AUD_SUCCESS;
            if (receive)
                result = drChannelUpdateRx (dr_device_rxchannel (device, id), message, entry, &changed);
            else
                drChannelUpdateTx (dr_device_txchannel (device, id), message, entry, &changed);
            // Only a receive entry can fail, through its subscription texts.
            if (result != AUD_SUCCESS)
            {
                if (changed)
                    dr_device_raise_changes (device, changeFlag);
                dr_device_complete (device, request, result);
                return;
            }
        }
        if (changed)
            dr_device_raise_changes (device, changeFlag);

        // Entries read so far have lost their stale mark, so the next query starts at the first
        // channel still unanswered. If channels 1 to 16 of 32 came in, it asks from 17.
        if (drChannelAnswerIsPartial (dgcp_message_result (message)))
        {
            const aud_error result = dr_channels_send_query (device, request, receive);
            if (result == AUD_SUCCESS)
                return;
            // AUD_ERR_NOTFOUND means no channel is stale any more, so the answer is treated as the
            // last one despite its status. Other errors end the request.
            if (result != AUD_ERR_NOTFOUND)
            {
                dr_device_complete (device, request, result);
                return;
            }
        }
        // Devices with this capability bit are asked for the transmit values in a second step,
        // using the same request. The component isn't cleared yet; dr_channels_handle_tx_values
        // does that when the values arrive.
        if (! receive && (device->capabilities & 0x200) != 0)
        {
            dgcp_buffer* packet = dr_device_begin_message (device, request, 0x2032);
            aud_error result = AUD_ERR_NOMEMORY;
            if (dgcp_list_init (packet) && dgcp_list_append_pair (packet, 1, 0))
                result = dr_device_send (device, request);
            // A packet that couldn't be built and a failed send both end the request here, and the
            // component stays stale.
            if (result != AUD_SUCCESS)
                dr_device_complete (device, request, result);
            return;
        }
        drChannelsEnd (device, request, receive ? DR_DEVICE_COMPONENT_RXCHANNELS : DR_DEVICE_COMPONENT_TXCHANNELS);
    }
}

// ----------------------------------------------------------------------------------
// Records

aud_error dr_channels_new (dr_device* device)
{
    // tx_count and rx_count must be set before this call. Any earlier arrays are freed first, so
    // channel pointers handed out before become invalid, even if the allocation then fails.
    if (device == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    dr_channels_delete (device);
    // At least one record is allocated, because calloc may answer null for zero elements and that
    // would look like a lack of memory.
    auto* tx = static_cast<dr_txchannel*> (std::calloc (device->tx_count != 0 ? device->tx_count : 1, sizeof (dr_txchannel)));
    auto* rx = static_cast<dr_rxchannel*> (std::calloc (device->rx_count != 0 ? device->rx_count : 1, sizeof (dr_rxchannel)));
    if (tx == nullptr || rx == nullptr)
    {
        // Either both arrays are installed or neither; freeing the one that is null does nothing.
        std::free (tx);
        std::free (rx);
        return AUD_ERR_NOMEMORY;
    }
    for (uint16_t i = 0; i < device->tx_count; ++i)
    {
        // Ids start at 1, one above the array index. The value and format are set explicitly
        // because zeroed memory doesn't stand for "unknown", and the stale mark makes the first
        // query begin at channel 1.
        tx[i].id = (uint16_t) (i + 1);
        tx[i].value = DR_CHANNEL_VALUE_UNKNOWN;
        tx[i].device = device;
        tx[i].stale = 1;
        dr_channel_format_clear (&tx[i].format);
    }
    for (uint16_t i = 0; i < device->rx_count; ++i)
    {
        rx[i].id = (uint16_t) (i + 1);
        rx[i].value = DR_CHANNEL_VALUE_UNKNOWN;
        rx[i].device = device;
        rx[i].stale = 1;
        dr_channel_format_clear (&rx[i].format);
    }
    device->txchannels = tx;
    device->rxchannels = rx;
    return AUD_SUCCESS;
}

// The counts on the device stay as they are. Setting the pointers to null is what makes
// drChannelCount answer 0 and the lookups answer null, and it allows a second call.
void dr_channels_delete (dr_device* device)
{
    if (device == nullptr)
        return;
    std::free (device->txchannels);
    std::free (device->rxchannels);
    device->txchannels = nullptr;
    device->rxchannels = nullptr;
}

// Ids run from 1 to tx_count, so id 1 is the first element. The device's state isn't checked,
// which lets the answer handlers use it; dr_device_txchannel_with_id adds that check.
dr_txchannel* dr_device_txchannel (dr_device* device, uint16_t id)
{
    if (device == nullptr || device->txchannels == nullptr || id == 0 || id > device->tx_count)
        return nullptr;
    return &device->txchannels[id - 1];
}

dr_rxchannel* dr_device_rxchannel (dr_device* device, uint16_t id)
{
    if (device == nullptr || device->rxchannels == nullptr || id == 0 || id > device->rx_count)
        return nullptr;
    return &device->rxchannels[id - 1];
}

namespace
{
    bool drChannelsReachable (const dr_device* device)
    {
        return device != nullptr && device->state == DR_DEVICE_STATE_ACTIVE;
    }

    // The outputs are emptied before anything is checked, so a caller that ignores an error still
    // sees no channels. An active device without records gives success with count 0. The array
    // handed out is the device's own and must not be freed.
    template <typename Channel>
    aud_error drChannelsGet (dr_device* device, uint16_t* count, Channel** channels, uint16_t deviceCount,
                             Channel* records)
    {
        if (count != nullptr)
            *count = 0;
        if (channels != nullptr)
            *channels = nullptr;
        if (device == nullptr || count == nullptr || channels == nullptr)
            return AUD_ERR_INVALIDPARAMETER;
        if (! drChannelsReachable (device))
            return AUD_ERR_INVALIDSTATE;
        if (records != nullptr && deviceCount > 0)
        {
            *count = deviceCount;
            *channels = records;
        }
        return AUD_SUCCESS;
    }
}

aud_error dr_device_get_txchannels (dr_device* device, uint16_t* count, dr_txchannel** channels)
{
    // The device is tested here as well, because these arguments are evaluated before
    // drChannelsGet can refuse a null device.
    return drChannelsGet (device, count, channels, device != nullptr ? device->tx_count : (uint16_t) 0,
                          device != nullptr ? device->txchannels : nullptr);
}

aud_error dr_device_get_rxchannels (dr_device* device, uint16_t* count, dr_rxchannel** channels)
{
    return drChannelsGet (device, count, channels, device != nullptr ? device->rx_count : (uint16_t) 0,
                          device != nullptr ? device->rxchannels : nullptr);
}

dr_txchannel* dr_device_txchannel_with_id (dr_device* device, uint16_t id)
{
    return drChannelsReachable (device) ? dr_device_txchannel (device, id) : nullptr;
}

dr_rxchannel* dr_device_rxchannel_with_id (dr_device* device, uint16_t id)
{
    return drChannelsReachable (device) ? dr_device_rxchannel (device, id) : nullptr;
}

dr_rxchannel* dr_device_rxchannel_at_index (dr_device* device, uint16_t index)
{
    // Index 65535 would wrap to id 0, which is no channel.
    return drChannelsReachable (device) && index < UINT16_MAX ? dr_device_rxchannel (device, (uint16_t) (index + 1)) : nullptr;
}

// The one rule for channel names, labels and the names in a subscription; "." as a device name is
// handled by the callers before they ask here.
bool dr_channel_name_is_valid (const char* name)
{
    return aud_label_is_valid (name);
}

// Asks for the channels from the first stale one onwards, reusing the given request. On failure
// the request stays with the caller, who has to complete or cancel it.
aud_error dr_channels_send_query (dr_device* device, dr_request* request, bool receive)
{
    const uint16_t count = drChannelCount (device, receive);
    uint16_t first = 0;
    // The counter is wider than the ids: with 65535 channels a 16-bit one would wrap to 0 and the
    // loop would not end.
    for (uint32_t id = 1; id <= count && first == 0; ++id)
    {
        const uint16_t channel = (uint16_t) id;
        const uint32_t stale = receive ? dr_device_rxchannel (device, channel)->stale : dr_device_txchannel (device, channel)->stale;
        if (stale != 0)
            first = channel;
    }
    // Not a failure as such: nothing is stale, so nothing is sent. drChannelsHandleAnswer takes it
    // as the end of the query.
    if (first == 0)
        return AUD_ERR_NOTFOUND;
    dgcp_buffer* packet = dr_device_begin_message (device, request, receive ? 0x3000 : 0x2000);
    // If channels 1 to 3 are fresh and 4 is stale, the pair is (4, 0). The first value is never 0
    // here, which matters because an all-zero pair would not be added.
    if (! dgcp_list_init (packet) || ! dgcp_list_append_pair (packet, first, 0))
        return AUD_ERR_NOMEMORY;
    return dr_device_send (device, request);
}

void dr_channels_handle_tx_answer (dr_device* device, dr_request* request, const dgcp_message* message)
{
    drChannelsHandleAnswer (device, request, message, false);
}

void dr_channels_handle_rx_answer (dr_device* device, dr_request* request, const dgcp_message* message)
{
    drChannelsHandleAnswer (device, request, message, true);
}

void dr_channels_handle_tx_values (dr_device* device, dr_request* request, const dgcp_message* message)
{
    bool changed = false;
    const unsigned entries = dgcp_list_count (message);
    for (unsigned i = 0; i < entries; ++i)
    {
        // Entries are 6 bytes: first id, last id, value. The entry (2, 4, 7) gives channels 2, 3
        // and 4 the value 7.
        const uint8_t* entry = dgcp_list_entry (message, i, 6);
        // A message that ends early isn't an error here; the values read up to that point are kept
        // and the request still succeeds.
        if (entry == nullptr)
            break;
        uint16_t first = dgcp_read16 (entry);
        uint16_t last = dgcp_read16 (entry + 2);
        const uint16_t value = dgcp_read16 (entry + 4);
        if (! dr_channel_range_clip (&first, &last, drChannelCount (device, false)))
            continue;
        // The lookup result is used unchecked, so the range must already be clipped to existing
        // channels. The wide counter lets a range end at 65535.
        for (uint32_t id = first; id <= last; ++id)
            changed |= drChannelSet (dr_device_txchannel (device, (uint16_t) id)->value, value);
    }
    if (changed)
        dr_device_raise_changes (device, DR_DEVICE_CHANGE_TXCHANNELS);
    drChannelsEnd (device, request, DR_DEVICE_COMPONENT_TXCHANNELS);
}

void dr_channels_handle_tx_enable (dr_device* device, dr_request* request, const dgcp_message* message)
{
    const bool enable = dgcp_message_opcode (message) == 0x2020;
    // The answer supplies just the opcode; the channels are read back from the request that was
    // sent. The request's message must therefore still be intact at this point.
    const dgcp_message asked = dr_device_request_message (request);
    uint16_t first = 0, last = 0;
    // The pairs end where dgcp_list_pair finds none. A single channel was stored as (0, id) by
    // drChannelSendIdList, and the clip receives it in that form.
    for (unsigned i = 0; dgcp_list_pair (&asked, i, &first, &last); ++i)
    {
        if (! dr_channel_range_clip (&first, &last, drChannelCount (device, false)))
            continue;
        for (uint32_t id = first; id <= last; ++id)
        {
            dr_txchannel* channel = dr_device_txchannel (device, (uint16_t) id);
            if (enable)
                channel->flags |= DR_TXCHANNEL_FLAG_BIT1;
            else
                channel->flags &= (uint16_t) ~DR_TXCHANNEL_FLAG_BIT1;
        }
    }
    dr_device_raise_changes (device, DR_DEVICE_CHANGE_TXCHANNELS);
    dr_device_complete (device, request, AUD_SUCCESS);
}

// ----------------------------------------------------------------------------------
// Receive channels

aud_error dr_rxchannel_subscribe (dr_rxchannel* channel, dr_channel_response_handler handler, dr_request** out,
                                  const char* device_name, const char* channel_name)
{
    // A null channel name unsubscribes, and the device name is then ignored. Otherwise both names
    // are checked before a request is taken, so bad input costs no request.
    static const char* const function = "dr_rxchannel_subscribe";
    if (channel == nullptr || channel->device == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (channel->id == 0)
        return AUD_ERR_INVALIDSTATE;
    dr_device* device = channel->device;
    if (channel_name == nullptr)
    {
        aud_log (drChannelLogger (device), AUD_LOG_DEBUG, "%s: unsubscribing %d\n", function, (int) channel->id);
        const aud_error result = drChannelSendIdList (device, channel->id, 0x3014, handler, out);
        if (result != AUD_SUCCESS)
            return result;
    }
    else
    {
        // "." stands for the device itself and is allowed only if the channel's self flag is set.
        // It has to be handled apart from the ordinary device names checked below.
        if (device_name != nullptr && std::strcmp (device_name, ".") == 0)
        {
            if ((channel->flags2 & DR_RXCHANNEL_FLAG2_SELF) == 0)
                return AUD_ERR_NOTSUPPORTED;
        }
        else if (! dr_channel_name_is_valid (device_name))
            return AUD_ERR_INVALIDPARAMETER;
        if (! dr_channel_name_is_valid (channel_name))
            return AUD_ERR_INVALIDPARAMETER;
        aud_log (drChannelLogger (device), AUD_LOG_DEBUG, "%s: subscribing %d to %s@%s\n", function, (int) channel->id,
                 channel_name, device_name);
        dr_request* request = nullptr;
        dgcp_buffer* packet = nullptr;
        aud_error result = drChannelBegin (device, handler, 0x3010, &request, &packet);
        if (result != AUD_SUCCESS)
            return result;
        // The entry takes the channel name first and the device name second, the reverse of this
        // function's parameters.
        if (! dgcp_list_reserve (packet, 1, DGCP_ENTRY_ID_TWO_STRINGS)
            || ! dgcp_list_add_id_two_strings (packet, channel->id, channel_name, device_name))
            return drChannelCancel (device, request, AUD_ERR_NOMEMORY);
        result = dr_device_send_or_cancel (device, request, out);
        if (result != AUD_SUCCESS)
            return result;
    }
    // Reached only when the request was sent. The record keeps showing the old subscription until
    // the next answer, and the receive flows are marked as well, which renaming and muting don't
    // do.
    drChannelMarkRxStale (channel);
    dr_device_mark_component_stale (device, DR_DEVICE_COMPONENT_RXFLOWS);
    return AUD_SUCCESS;
}

aud_error dr_rxchannel_set_name (dr_rxchannel* channel, dr_channel_response_handler handler, dr_request** out,
                                 const char* name)
{
    static const char* const function = "dr_rxchannel_set_name";
    if (channel == nullptr || channel->device == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (channel->id == 0)
        return AUD_ERR_INVALIDSTATE;
    // A null name is let through: it asks for the default name, and the entry then carries no
    // text.
    if (name != nullptr && ! dr_channel_name_is_valid (name))
        return AUD_ERR_INVALIDPARAMETER;
    dr_device* device = channel->device;
    if (name != nullptr)
        aud_log (drChannelLogger (device), AUD_LOG_DEBUG, "%s: renaming %d to %s\n", function, (int) channel->id, name);
    else
        aud_log (drChannelLogger (device), AUD_LOG_DEBUG, "%s: renaming %d to default value\n", function, (int) channel->id);
    dr_request* request = nullptr;
    dgcp_buffer* packet = nullptr;
    aud_error result = drChannelBegin (device, handler, 0x3001, &request, &packet);
    if (result != AUD_SUCCESS)
        return result;
    if (! dgcp_list_reserve (packet, 1, DGCP_ENTRY_ID_STRING) || ! dgcp_list_add_id_string (packet, channel->id, name))
        return drChannelCancel (device, request, AUD_ERR_NOMEMORY);
    result = dr_device_send_or_cancel (device, request, out);
    if (result == AUD_SUCCESS)
        drChannelMarkRxStale (channel);
    return result;
}

aud_error dr_rxchannel_set_mute (dr_rxchannel* channel, dr_channel_response_handler handler, dr_request** out, bool mute)
{
    if (channel == nullptr || channel->device == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (channel->id == 0)
        return AUD_ERR_INVALIDSTATE;
    // The record's mute flag isn't touched here, so dr_rxchannel_is_muted reports the old state
    // until the channel is queried again.
    const aud_error result = drChannelSendIdList (channel->device, channel->id, mute ? 0x3031 : 0x3030, handler, out);
    if (result == AUD_SUCCESS)
        drChannelMarkRxStale (channel);
    return result;
}

// The pointer leads into the record: its text changes with later answers, and it is invalid once
// the channels are deleted. The same holds for the transmit name and the subscription name.
const char* dr_rxchannel_get_name (const dr_rxchannel* channel)
{
    return channel != nullptr ? channel->name : nullptr;
}

uint32_t dr_rxchannel_get_sample_rate (const dr_rxchannel* channel)
{
    return channel != nullptr && channel->id != 0 ? channel->format.sample_rate : 0;
}

const char* dr_rxchannel_get_subscription_name (const dr_rxchannel* channel)
{
    // An unsubscribed channel has an empty text in its record, which is turned into null here.
    return channel != nullptr && channel->subscription[0] != 0 ? channel->subscription : nullptr;
}

bool dr_rxchannel_is_muted (const dr_rxchannel* channel)
{
    return channel != nullptr && (channel->flags & DR_RXCHANNEL_FLAG_MUTED) != 0;
}

// ----------------------------------------------------------------------------------
// Transmit channels

aud_error dr_txchannel_add_label (dr_txchannel* channel, dr_channel_response_handler handler, dr_request** out,
                                  const char* label, uint32_t flags)
{
    if (channel == nullptr || channel->device == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (channel->id == 0)
        return AUD_ERR_INVALIDSTATE;
    const aud_error checked = drChannelCheckLabel (channel, label);
    if (checked != AUD_SUCCESS)
        return checked;
    uint16_t labelId = 0;
    const dr_txchannel* holder = dr_txlabels_find (channel->device, label);
    // The channel already has the label, so nothing is sent and the handler isn't used. The
    // request output is set to null, and a caller must not wait for an answer then.
    if (holder == channel)
    {
        if (out != nullptr)
            *out = nullptr;
        return AUD_SUCCESS;
    }
    // A label held by another channel is taken over only with the move flag. The existing label id
    // is then sent with the new channel's id, whereas an unused label goes out with id 0.
    if (holder != nullptr)
    {
        if ((flags & DR_TXCHANNEL_LABEL_MOVE) == 0)
            return DR_ERR_LABEL_ON_OTHER_CHANNEL;
        labelId = dr_txlabels_find_id (channel->device, label);
    }
    return drChannelSendLabel (channel, handler, out, labelId, channel->id, label);
}

aud_error dr_txchannel_remove_label (dr_txchannel* channel, dr_channel_response_handler handler, dr_request** out,
                                     const char* label)
{
    if (channel == nullptr || channel->device == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (channel->id == 0)
        return AUD_ERR_INVALIDSTATE;
    const aud_error checked = drChannelCheckLabel (channel, label);
    if (checked != AUD_SUCCESS)
        return checked;
    // The label has to be held by this very channel; an unknown label and one on another channel
    // give different errors.
    const dr_txchannel* holder = dr_txlabels_find (channel->device, label);
    if (holder == nullptr)
        return DR_ERR_LABEL_NOT_FOUND;
    if (holder != channel)
        return DR_ERR_LABEL_ON_OTHER_CHANNEL;
    // Channel id 0 with no text is what makes this a removal; the label id alone says which label
    // is meant.
    return drChannelSendLabel (channel, handler, out, dr_txlabels_find_id (channel->device, label), 0, nullptr);
}

aud_error dr_txchannel_set_enabled (dr_txchannel* channel, dr_channel_response_handler handler, dr_request** out,
                                    bool enable)
{
    if (channel == nullptr || channel->device == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (channel->id == 0)
        return AUD_ERR_INVALIDSTATE;
    const aud_error result = drChannelSendIdList (channel->device, channel->id, enable ? 0x2020 : 0x2021, handler, out);
    if (result == AUD_SUCCESS)
        drChannelMarkTxStale (channel);
    return result;
}

aud_error dr_txchannel_set_muted (dr_txchannel* channel, dr_channel_response_handler handler, dr_request** out, bool mute)
{
    if (channel == nullptr || channel->device == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (channel->id == 0)
        return AUD_ERR_INVALIDSTATE;
    // Muting uses the higher opcode of its pair, while enabling above uses the lower one, so the
    // two conditions can't be copied from each other.
    const aud_error result = drChannelSendIdList (channel->device, channel->id, mute ? 0x2031 : 0x2030, handler, out);
    if (result == AUD_SUCCESS)
        drChannelMarkTxStale (channel);
    return result;
}

aud_error dr_txchannel_get_labels (const dr_txchannel* channel, uint16_t* count, dr_txlabel_record* records)
{
    if (channel == nullptr || count == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (channel->id == 0)
        return AUD_ERR_INVALIDSTATE;
    // `count` is both input and output, so the capacity must be read before it is overwritten.
    // Without a record array the capacity is 0, and the incoming count is ignored.
    const uint16_t capacity = records != nullptr ? *count : 0;
    *count = dr_txlabels_list (channel->device, channel, records, capacity);
    return AUD_SUCCESS;
}

const char* dr_txchannel_get_name (const dr_txchannel* channel)
{
    return channel != nullptr ? channel->name : nullptr;
}

uint32_t dr_txchannel_get_sample_rate (const dr_txchannel* channel)
{
    return channel != nullptr && channel->id != 0 ? channel->format.sample_rate : 0;
}

bool dr_txchannel_is_enabled (const dr_txchannel* channel)
{
    return channel != nullptr && (channel->flags & DR_TXCHANNEL_FLAG_ENABLED) != 0;
}

bool dr_txchannel_is_muted (const dr_txchannel* channel)
{
    return channel != nullptr && (channel->flags & DR_TXCHANNEL_FLAG_MUTED) != 0;
}

// Finds a channel by name, by label or by either, as `match` says. The lowest id wins: if channel
// 2 holds the label "Mic" and channel 3 is named "Mic", a search for both kinds returns channel 2.
dr_txchannel* dr_device_find_txchannel (dr_device* device, const char* name, uint32_t match)
{
    if (device == nullptr || name == nullptr || device->txchannels == nullptr)
        return nullptr;
    // The label is looked up once, ahead of the loop. When there is no holder the pointer is null
    // and can't equal a channel below.
    const dr_txchannel* labelled = (match & DR_TXCHANNEL_MATCH_LABEL) != 0 ? dr_txlabels_find (device, name) : nullptr;
    for (uint32_t id = 1; id <= device->tx_count; ++id)
    {
        dr_txchannel* channel = dr_device_txchannel (device, (uint16_t) id);
        // Names are compared without regard to case, and channels whose name isn't known yet are
        // skipped so that an empty search text can't match them.
        if ((match & DR_TXCHANNEL_MATCH_NAME) != 0 && channel->name[0] != 0 && aud_strcasecmp (channel->name, name) == 0)
            return channel;
        if (channel == labelled)
            return channel;
    }
    return nullptr;
}
