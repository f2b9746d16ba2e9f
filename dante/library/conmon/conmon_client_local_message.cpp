// What the ConMon client does with each datagram of its local connection: validation,
// response matching, the events and the subscription records they carry. Every field
// is read only after `conmon_local_validate` accepted the message, and only inside its
// validated length; every text is copied within its field and terminated.

#include "dante/library/conmon/conmon_client.h"

#include "dante/library/aud/aud_log.h"
#include "dante/library/conmon/conmon_channels.h"
#include "dante/library/conmon/conmon_client_local.h"
#include "dante/library/conmon/conmon_status.h"
#include "dante/library/dapi/dapi_env.h"

#include <cstring>

namespace
{
    aud_log_t* clmhLog (const conmon_client* client) { return aud_env_get_logger (client->env); }

    /** Copies a text field of `field` bytes, cut to fit `size` and terminated. */
    void clmhCopyText (char* out, size_t size, const uint8_t* at, size_t field)
    {
        // The field may be filled to its last byte with no terminator, so the search for the end
        // stops at `field` and never runs into the data that follows.
        size_t n = strnlen ((const char*) at, field);
        // One byte is kept for the terminator, so `size` must be at least 1. A 32-byte field with
        // no terminator copied into a 32-byte buffer keeps 31 characters.
        if (n > size - 1)
            n = size - 1;
        std::memcpy (out, at, n);
        // Zeroing the whole rest, not just one byte, terminates the text and leaves no stale bytes
        // from a longer earlier text.
        std::memset (out + n, 0, size - n);
    }

    /** One network record of the connect response or a Networks Changed event. */
    void clmhReadNetwork (conmon_network* network, const uint8_t* record, bool older)
    {
        // The older layout fills neither `value4` nor the last two entries of `values`. They stay
        // zero, which also keeps the whole-table memcmp in `clmhNetworksChanged` meaningful.
        std::memset (network, 0, sizeof (*network));
        // The two layouts differ in size and field order. The older record is 88 bytes with the
        // fields used here starting at byte 64; the newer one needs 36 bytes, the five 4-byte
        // values from byte 16 included.
        if (older)
        {
            network->interface_index = conmon_local_read_u32 (record + 64);
            std::memcpy (network->mac, record + 68, 6);
            network->value8 = conmon_local_read_u16 (record + 74);
            network->values[0] = conmon_local_read_u32 (record + 76);
            std::memcpy (&network->values[1], record + 80, 4);   // the IPv4 address, network order
            network->values[2] = conmon_local_read_u32 (record + 84);
            return;
        }
        network->interface_index = conmon_local_read_u32 (record);
        network->value4 = conmon_local_read_u32 (record + 4);
        network->value8 = conmon_local_read_u16 (record + 8);
        std::memcpy (network->mac, record + 10, 6);
        // Entry 1, at byte 16 + 4 * 1 = 20, is the IPv4 address and is copied byte for byte to
        // stay in network order. The other four go through the 32-bit reader.
        for (int i = 0; i < 5; ++i)
        {
            if (i == 1)
                std::memcpy (&network->values[1], record + 20, 4);
            else
                network->values[i] = conmon_local_read_u32 (record + 16 + 4 * i);
        }
    }

    /** Reads `count` records of `size` bytes from `offset`; false when they do not lie
        inside the message. */
    bool clmhReadNetworks (conmon_networks* table, const uint8_t* message, size_t length, size_t count, size_t size,
                           size_t offset, bool older)
    {
        std::memset (table, 0, sizeof (*table));
        // A count above the table size is cut rather than refused, so the bounds test below covers
        // just the records that will be read.
        size_t taken = count < (size_t) CONMON_MAX_NETWORKS ? count : (size_t) CONMON_MAX_NETWORKS;
        // `offset > length` is tested before `length - offset` is computed, because the unsigned
        // subtraction would otherwise wrap to a huge value. One older record at offset 56 needs a
        // length of at least 56 + 88 = 144. With no records, size and offset are not looked at.
        if (taken > 0 && (size < (older ? 88u : 36u) || offset < CONMON_LOCAL_HEADER_SIZE || offset > length
                          || taken * size > length - offset))
            return false;
        // The count is set only once the records are known to fit, so after a false return the
        // table is empty and zeroed.
        table->count = (uint16_t) taken;
        for (size_t i = 0; i < taken; ++i)
            clmhReadNetwork (&table->networks[i], message + offset + i * size, older);
        return true;
    }

    // Stores the server's identity from a connect response in the client and hands the same id to
    // the channels, so that both change together. The id is cleared first, which leaves no bytes
    // of an earlier server in it.
    void clmhSetServerId (conmon_client* client, const uint8_t* device, uint16_t process)
    {
        std::memset (&client->server_id, 0, sizeof (client->server_id));
        std::memcpy (client->server_id.device_id, device, 8);
        client->server_id.process_id = process;
        client->has_server_id = true;
        conmon_channels_set_server_id (client->channels, &client->server_id);
    }

    /** A subscription record of a 0x310 response or a 0x521 event into `out`. */
    void clmhReadSubscription (conmon_subscription* out, const uint8_t* record, uint16_t version)
    {
        std::memset (out, 0, sizeof (*out));
        // Bit 0 says that the record names a source, bit 1 that it carries an address block. When
        // a bit is clear, the matching part of `out` stays zero.
        uint16_t present = conmon_local_read_u16 (record);
        // The merge treats a slot with flags 0 as free, so a record that was read starts out with
        // a flag of its own.
        out->flags = CONMON_SUBSCRIPTION_NEW;
        out->channel_type = conmon_local_read_u16 (record + 2);
        clmhCopyText (out->name, sizeof (out->name), record + 4, CONMON_LOCAL_NAME_SIZE);
        if (present & 1)
        {
            out->flags |= CONMON_SUBSCRIPTION_SOURCE;
            std::memcpy (out->source.device_id, record + 36, 8);
            out->source.process_id = conmon_local_read_u16 (record + 44);
        }
        out->status = conmon_local_read_u16 (record + 46);
        // Older records are 48 bytes and end with the status at byte 46. Reading on would run into
        // the next record or past the message.
        if (version < 0x1100)
            return;
        out->value = conmon_local_read_u16 (record + 48);
        if (version >= 0x1300)
        {
            out->extra[0] = record[50];
            out->extra[1] = record[51];
        }
        if (present & 2)
        {
            out->flags |= CONMON_SUBSCRIPTION_ADDRESSES;
            // A 72-byte record leaves 20 bytes from here: the count and the mask in the first 4,
            // then 8 bytes for each address and port pair.
            const uint8_t* block = record + 52;
            uint16_t count = conmon_local_read_u16 (block);
            out->addresses.count = count < CONMON_MAX_NETWORKS ? count : (uint16_t) CONMON_MAX_NETWORKS;
            out->addresses.valid_mask = conmon_local_read_u16 (block + 2);
            for (int i = 0; i < CONMON_MAX_NETWORKS; ++i)
            {
                // The raw address and port are kept for every slot, but a socket address is built
                // only for slots below the count whose mask bit is set. With count 2 and mask 0x2,
                // only `sockaddr[1]` is built.
                std::memcpy (&out->addresses.address[i], block + 4 + 8 * i, 4);
                out->addresses.port[i] = conmon_local_read_u16 (block + 8 + 8 * i);
                if (i < out->addresses.count && (out->addresses.valid_mask & (1u << i)) != 0)
                    aud_sockaddr_init (&out->addresses.sockaddr[i], out->addresses.address[i], out->addresses.port[i]);
            }
        }
    }

    // The socket addresses are left out of the comparison because they are derived from the count,
    // mask, addresses and ports compared here.
    bool clmhSameAddresses (const conmon_subscription& a, const conmon_subscription& b)
    {
        return a.addresses.count == b.addresses.count && a.addresses.valid_mask == b.addresses.valid_mask
               && std::memcmp (a.addresses.address, b.addresses.address, sizeof (a.addresses.address)) == 0
               && std::memcmp (a.addresses.port, b.addresses.port, sizeof (a.addresses.port)) == 0;
    }

    /** Merges the records of a validated message; answers NOBUFS when the table fills.
        The changed records are listed in `changed`. */
    aud_error clmhMergeSubscriptions (conmon_client* client, const uint8_t* message, size_t length,
                                      const conmon_subscription** changed, unsigned* changedCount)
    {
        *changedCount = 0;
        uint16_t version = conmon_local_get_version (message);
        size_t count = conmon_local_read_u16 (message + 10);
        bool older = version < 0x1100;
        size_t first = older ? 12 : 16, size = older ? 48 : 72;
        // Older messages have no field to tell the two kinds apart and always count as remote. In
        // newer ones, zero at byte 12 means that the records belong in the server's own table.
        bool remote = older || conmon_local_read_u16 (message + 12) != 0;
        // The whole list must fit before any record is read or stored. Three newer records need 16
        // + 3 * 72 = 232 bytes, two older ones 12 + 2 * 48 = 108.
        if (first + count * size > length)
            return AUD_ERR_INVALIDDATA;
        if (! remote)
        {
            // Server records are ignored, without an error, until the flag is set.
            // `process_local_message` sets it on a successful answer to
            // CONMON_LOCAL_ENABLE_TX_METERING.
            if (! client->remote_metering_enabled)
                return AUD_SUCCESS;
            // Each such message replaces the server table as a whole instead of merging into it.
            // Records beyond the table size are dropped, and `changedCount` stays 0, so the change
            // callback is not called for them.
            std::memset (client->server_subscriptions, 0, sizeof (client->server_subscriptions));
            client->server_subscription_count = 0;
            for (size_t i = 0; i < count && i < (size_t) CONMON_MAX_SUBSCRIPTIONS; ++i)
                clmhReadSubscription (&client->server_subscriptions[client->server_subscription_count++],
                                      message + first + i * size, version);
            return AUD_SUCCESS;
        }
        for (size_t i = 0; i < count; ++i)
        {
            conmon_subscription incoming {};
            clmhReadSubscription (&incoming, message + first + i * size, version);
            const conmon_subscription* stored = nullptr;
            // A full table ends the loop at this record and the later ones are not looked at.
            // Those merged before it stay stored and listed in `changed`.
            const aud_error result = conmon_client_merge_remote_subscription (client, &incoming, &stored);
            if (result != AUD_SUCCESS)
                return result;
            if (stored != nullptr && *changedCount < (unsigned) CONMON_MAX_SUBSCRIPTIONS)
                changed[(*changedCount)++] = stored;
        }
        return AUD_SUCCESS;
    }

    void clmhReportSubscriptions (conmon_client* client, const uint8_t* message, size_t length)
    {
        // The entries point into the client's `remote_subscriptions` table and are not copies, so
        // a callback sees the live records and a later merge can overwrite them.
        const conmon_subscription* changed[CONMON_MAX_SUBSCRIPTIONS] {};
        unsigned count = 0;
        aud_error result = clmhMergeSubscriptions (client, message, length, changed, &count);
        if (result != AUD_SUCCESS)
        {
            char text[AUD_ERROR_STRING_SIZE];
            aud_log (clmhLog (client), AUD_LOG_WARNING, "%s: Error merging subscriptions: %s", "process_local_message",
                     aud_error_to_string (result, text));
        }
        // This runs after a failed merge too, so that changes stored before the table filled up
        // are still reported.
        if (count > 0 && client->subscriptions_changed_callback != nullptr)
            client->subscriptions_changed_callback (client, count, changed);
    }

    void clmhNetworksChanged (conmon_client* client, const uint8_t* message, size_t length)
    {
        conmon_networks table {};
        uint16_t version = conmon_local_get_version (message);
        size_t count = conmon_local_read_u16 (message + 10);
        // Before version 0x1200 the records have a fixed size of 88 and start at byte 12. From
        // then on the message itself gives the record size at byte 12 and the offset of the first
        // record at byte 14.
        bool ok = version < 0x1200
                      ? clmhReadNetworks (&table, message, length, count, 88, 12, true)
                      : clmhReadNetworks (&table, message, length, count, conmon_local_read_u16 (message + 12),
                                          conmon_local_read_u16 (message + 14), false);
        // A table that does not fit is dropped whole, and the client keeps the networks it had.
        if (! ok)
        {
            aud_log (clmhLog (client), AUD_LOG_ERROR, "%s: Error validating: %s!", "conmon_client_handle_local_event_message",
                     conmon_local_status_name (CONMON_LOCAL_STATUS_INVALID_DATA));
            return;
        }
        // An event that repeats the known table ends here, so neither the interface update nor the
        // callback runs without a real change.
        if (std::memcmp (&table, &client->networks, sizeof (table)) == 0)
            return;
        // The new table is in place before the interfaces are updated, and both steps are done
        // before the callback, which can therefore read the current state from the client.
        client->networks = table;
        conmon_client_update_interfaces (client);
        if (client->networks_changed_callback != nullptr)
            client->networks_changed_callback (client);
    }

    void clmhDispatch (conmon_client* client, conmon_channel_type type, int index, const conmon_message_head* head,
                       const uint8_t* body)
    {
        // Both values come from the message and index `handlers` below, so they are checked first.
        // A valid pair with no handler registered drops the message silently.
        if (type >= CONMON_NUM_CHANNEL_TYPES || (index != CONMON_RX_OWN && index != CONMON_RX_REMOTE))
        {
            aud_log (clmhLog (client), AUD_LOG_ERROR, "%s: Error validating: %s!", "conmon_client_handle_local_event_message",
                     conmon_local_status_name (CONMON_LOCAL_STATUS_INVALID_DATA));
            return;
        }
        if (conmon_message_handler handler = client->handlers[type][index])
            handler (client, type, index, head, body);
    }

    void clmhChannelMessage (conmon_client* client, const uint8_t* message)
    {
        auto type = (conmon_channel_type) conmon_local_read_u16 (message + 10);
        int index = conmon_local_read_u16 (message + 12);
        // The head is copied to the stack while `body` points into the received message. Both are
        // passed by pointer, so a handler that needs them after it returns must copy them.
        conmon_message_head head {};
        std::memcpy (head.bytes, message + 16, CONMON_MESSAGE_HEAD_SIZE);
        const uint8_t* body = message + 16 + CONMON_MESSAGE_HEAD_SIZE;
        if (type != CONMON_CHANNEL_TYPE_CONTROL)
        {
            clmhDispatch (client, type, index, &head, body);
            return;
        }
        // Only the low two bits count: a byte of 0x07 gives 3. With a domain set, 3 passes only
        // for a managed client and 2 only for an ad hoc one, while 0 and 1 always pass. Without a
        // domain nothing is filtered.
        uint8_t delivery = message[15] & 3;
        if (client->domain != nullptr)
        {
            if (delivery == 3 && ! conmon_client_is_managed (client))
                return;
            if (delivery == 2 && ! conmon_client_is_adhoc (client))
                return;
        }
        // The value is held in the client only while the handler runs, because the handler's
        // arguments do not include it. Messages of other channel types never set it.
        client->control_delivery = delivery;
        clmhDispatch (client, type, index, &head, body);
        client->control_delivery = 0;
    }

    void clmhNamedChannelMessage (conmon_client* client, const uint8_t* message)
    {
        auto type = (conmon_channel_type) conmon_local_read_u16 (message + 10);
        int index = conmon_local_read_u16 (message + 12);
        char name[CONMON_LOCAL_NAME_SIZE];
        clmhCopyText (name, sizeof (name), message + 16, CONMON_LOCAL_NAME_SIZE);
        conmon_message_head head {};
        std::memcpy (head.bytes, message + 48, CONMON_MESSAGE_HEAD_SIZE);
        // The name and head are locals of this function, published through the client for the
        // length of the dispatch. An empty name is published as null, and both pointers must be
        // cleared before returning or they would dangle.
        client->dispatch_name = name[0] != 0 ? name : nullptr;
        client->dispatch_head = &head;
        clmhDispatch (client, type, index, &head, message + 48 + CONMON_MESSAGE_HEAD_SIZE);
        client->dispatch_name = nullptr;
        client->dispatch_head = nullptr;
    }
}

// ----------------------------------------------------------------------------------

void conmon_client_set_ipc_connect_response_data (conmon_client* client, const uint8_t* message, size_t length)
{
    uint16_t version = conmon_local_get_version (message);
    client->server_flags = conmon_local_read_u16 (message + 10);
    clmhCopyText (client->device_name, sizeof (client->device_name), message + 12, CONMON_LOCAL_NAME_SIZE);
    conmon_networks table {};
    if (version < 0x1200)
    {
        // The older response has no DNS domain name, so one left from an earlier connection is
        // cleared, as are the server values below.
        std::memset (client->dns_domain_name, 0, sizeof (client->dns_domain_name));
        clmhSetServerId (client, message + 44, conmon_local_read_u16 (message + 52));
        client->server_values[0] = client->server_values[1] = 0;
        // The fit test is made inside the reader. If the records do not fit, the table stays empty
        // and the client ends up with no networks, while the other response data is kept.
        clmhReadNetworks (&table, message, length, conmon_local_read_u16 (message + 54), 88, 56, true);
    }
    else
    {
        clmhCopyText (client->dns_domain_name, sizeof (client->dns_domain_name), message + 44, CONMON_LOCAL_DNS_NAME_SIZE);
        clmhSetServerId (client, message + 300, conmon_local_read_u16 (message + 308));
        // The two values at bytes 316 and 320 exist only from version 0x1400. For 0x1200 up to
        // that they are set to 0 and not read from bytes that mean something else.
        bool withValues = version >= 0x1400;
        client->server_values[0] = withValues ? conmon_local_read_u32 (message + 316) : 0;
        client->server_values[1] = withValues ? conmon_local_read_u32 (message + 320) : 0;
        size_t size = conmon_local_read_u16 (message + 312);
        // Records smaller than the fields read are not read.
        if (size >= 36)
            clmhReadNetworks (&table, message, length, conmon_local_read_u16 (message + 310), size,
                              conmon_local_read_u16 (message + 314), false);
    }
    client->networks = table;
    conmon_client_update_interfaces (client);
}

// Handles a message with event status by opcode; unknown opcodes are ignored and still succeed.
// `processing_event` is set while callbacks and handlers run, so each case must leave through
// `break`: a return inside the switch would leave the flag set.
aud_error conmon_client_handle_local_event_message (conmon_client* client, const uint8_t* message, size_t length)
{
    client->processing_event = true;
    switch (conmon_local_get_opcode (message))
    {
        case CONMON_LOCAL_NETWORKS_CHANGED:
            clmhNetworksChanged (client, message, length);
            break;
        case CONMON_LOCAL_NAME_CHANGED:
        {
            char name[CONMON_LOCAL_NAME_SIZE];
            clmhCopyText (name, sizeof (name), message + 10, CONMON_LOCAL_NAME_SIZE);
            // The callback runs only on a real change and after the new name is stored. An event
            // repeating the current name does nothing.
            if (std::strcmp (name, client->device_name) != 0)
            {
                std::memcpy (client->device_name, name, sizeof (name));
                if (client->device_name_changed_callback != nullptr)
                    client->device_name_changed_callback (client);
            }
            break;
        }
        case CONMON_LOCAL_DNS_NAME_CHANGED:
        {
            char name[CONMON_LOCAL_DNS_NAME_SIZE];
            clmhCopyText (name, sizeof (name), message + 10, CONMON_LOCAL_DNS_NAME_SIZE);
            if (std::strcmp (name, client->dns_domain_name) != 0)
            {
                std::memcpy (client->dns_domain_name, name, sizeof (name));
                if (client->dns_domain_name_changed_callback != nullptr)
                    client->dns_domain_name_changed_callback (client);
            }
            break;
        }
        case CONMON_LOCAL_CHANNEL_MESSAGE:
            clmhChannelMessage (client, message);
            break;
        case CONMON_LOCAL_NAMED_CHANNEL_MESSAGE:
            clmhNamedChannelMessage (client, message);
            break;
        case CONMON_LOCAL_SUBSCRIPTIONS_CHANGED:
            clmhReportSubscriptions (client, message, length);
            break;
        default:
            break;
    }
    client->processing_event = false;
    return AUD_SUCCESS;
}

aud_error process_local_message (conmon_client* client, const uint8_t* message, size_t length)
{
    static const char* const fn = "process_local_message";
    if (client == nullptr || message == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Nothing may be read from the message before this check. A rejected message also does not
    // restart the connection time-out, unlike every accepted one below.
    uint16_t failure = conmon_local_validate (message, length);
    if (failure != 0)
    {
        aud_log (clmhLog (client), AUD_LOG_ERROR, "%s: Error validating: %s!", fn, conmon_local_status_name (failure));
        return AUD_ERR_INVALIDDATA;
    }
    conmon_client_local* local = client->local;
    uint16_t status = conmon_local_get_status (message);
    // Events answer no request, so they are handled before any sequence number is matched.
    if (status == CONMON_LOCAL_STATUS_EVENT)
    {
        conmon_client_handle_local_event_message (client, message, length);
        conmon_client_local_restart_timeout (local);
        return AUD_SUCCESS;
    }
    uint16_t sequence = conmon_local_get_sequence (message);
    uint16_t opcode = conmon_local_get_opcode (message);
    // The outstanding connect or keepalive is kept in `local->pending`, outside the request table,
    // and is checked first. `entry` is therefore null exactly when `pending` is true, which the
    // code below relies on.
    bool pending = local->pending.in_use && local->pending.sequence == sequence;
    conmon_client_request* entry = pending ? nullptr : conmon_client_request_find_local (client, sequence);
    // An answer that matches nothing is logged but is not an error. It still shows that the server
    // is alive, so the time-out restarts.
    if (! pending && entry == nullptr)
    {
        aud_log (clmhLog (client), AUD_LOG_INFO, "%s: Unhandled response seqnum=0x%04x opcode=0x%04x", fn, sequence, opcode);
        conmon_client_local_restart_timeout (local);
        return AUD_SUCCESS;
    }
    uint16_t expected = pending ? local->pending.opcode : entry->opcode;
    // A matching sequence number alone is not enough: the answer must carry the opcode that was
    // sent. Otherwise the request is finished with INVALIDDATA, so it does not stay open, and the
    // message's contents are not used.
    if (expected != opcode)
    {
        aud_log (clmhLog (client), AUD_LOG_ERROR, "%s: Response seqnum=0x%04x has opcode 0x%04x, expected 0x%04x", fn,
                 sequence, opcode, expected);
        if (pending)
        {
            // The record is copied because clearing the pending one would lose its callback.
            conmon_client_request record = local->pending;
            conmon_client_local_clear_pending (local);
            if (record.callback != nullptr)
                record.callback (client, &local->pending, AUD_ERR_INVALIDDATA);
        }
        else
            conmon_client_request_complete (client, entry, AUD_ERR_INVALIDDATA);
        conmon_client_local_restart_timeout (local);
        return AUD_SUCCESS;
    }
    switch (opcode)
    {
        case CONMON_LOCAL_NULL:
            if (pending)
                conmon_client_local_clear_pending (local);
            break;
        case CONMON_LOCAL_CONNECT:
            // A connect answer to the pending record drives the connection state and is passed on
            // whatever its status. One that matches a table entry just completes that request.
            if (pending)
                conmon_client_local_on_connect_response (local, message, length);
            else
                conmon_client_request_complete (client, entry, conmon_local_status_to_error (status));
            break;
        default:
            if (pending)
            {
                conmon_client_local_clear_pending (local);
                break;
            }
            // Only a successful response changes the client's data. An error status skips this
            // block and reaches the caller through the completion below.
            if (status == CONMON_LOCAL_STATUS_RESPONSE)
            {
                if (opcode == CONMON_LOCAL_SET_NAME)
                    clmhCopyText (client->device_name, sizeof (client->device_name), message + 10, CONMON_LOCAL_NAME_SIZE);
                else if (opcode == CONMON_LOCAL_SUBSCRIBE && length >= 11)
                {
                    const conmon_subscription* changed[CONMON_MAX_SUBSCRIPTIONS] {};
                    unsigned count = 0;
                    clmhMergeSubscriptions (client, message, length, changed, &count);
                    // The request is completed after the records are merged and before the change
                    // callback, so the table is already up to date when the request ends. The
                    // `break` avoids completing it a second time below.
                    conmon_client_request_complete (client, entry, AUD_SUCCESS);
                    if (count > 0 && client->subscriptions_changed_callback != nullptr)
                        client->subscriptions_changed_callback (client, count, changed);
                    break;
                }
                else if (opcode == CONMON_LOCAL_ENABLE_TX_METERING)
                    client->remote_metering_enabled = true;
            }
            conmon_client_request_complete (client, entry, conmon_local_status_to_error (status));
            break;
    }
    conmon_client_local_restart_timeout (local);
    return AUD_SUCCESS;
}

aud_error conmon_client_merge_remote_subscription (conmon_client* client, const conmon_subscription* incoming,
                                                  const conmon_subscription** changed)
{
    *changed = nullptr;
    // A record is identified by channel type, `value` and name together. Messages before version
    // 0x1100 carry no `value`, so theirs is 0.
    conmon_subscription* match = nullptr;
    conmon_subscription* free = nullptr;
    for (conmon_subscription& record : client->remote_subscriptions)
    {
        if (record.flags == 0)
        {
            // The first free slot is only remembered, as the match may come later. With slot 1
            // free and the match in slot 2, slot 2 is updated and no duplicate is made in slot 1.
            if (free == nullptr)
                free = &record;
            continue;
        }
        if (record.channel_type == incoming->channel_type && record.value == incoming->value
            && std::strcmp (record.name, incoming->name) == 0)
        {
            match = &record;
            break;
        }
    }
    const bool isNew = match == nullptr;
    if (isNew)
    {
        // A full table refuses only new records; those already in it can still be updated.
        if (free == nullptr)
            return AUD_ERR_NOBUFS;
        match = free;
    }
    // `isNew` comes first so that a free slot's old contents do not matter. Of the flags, only
    // those for the source and the addresses count, so a difference in CONMON_SUBSCRIPTION_NEW
    // alone is not a change.
    const bool differs = isNew || match->status != incoming->status
                         || std::memcmp (&match->source, &incoming->source, sizeof (incoming->source)) != 0
                         || ((match->flags ^ incoming->flags) & (CONMON_SUBSCRIPTION_SOURCE | CONMON_SUBSCRIPTION_ADDRESSES)) != 0
                         || ! clmhSameAddresses (*match, *incoming) || match->extra[0] != incoming->extra[0]
                         || match->extra[1] != incoming->extra[1];
    // With no difference `changed` stays null and the caller does not report the record. Otherwise
    // the whole record is overwritten, flags included, and the slot's address is returned.
    if (! differs)
        return AUD_SUCCESS;
    *match = *incoming;
    *changed = match;
    return AUD_SUCCESS;
}
