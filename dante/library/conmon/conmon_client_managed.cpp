/*
 * Exchanges ConMon messages for a client in a managed domain over its dapi channel, both with the
 * domain's manager and with devices found by name. Requests to the manager are sent at once, while
 * a control message to a device whose address isn't known yet waits in a queue beside a look-up.
 * Address updates and timers schedule a deferred pass, which sends messages that can now be
 * addressed and fails expired ones. Replies are matched to the client's request entries by
 * sequence number. Callbacks may re-enter this code, so list entries are unlinked before a
 * callback and the list is rescanned after it.
 */
#include "dante/library/conmon/conmon_client_managed.h"

#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_string.h"
#include "dante/library/conmon/conmon_client_local.h"
#include "dante/library/conmon/conmon_status.h"
#include "dante/library/dapi/dapi_env.h"
#include "dante/library/dapi/dapi_msg_dispatcher.h"
#include "dante/library/dapi/dapi_msg_records.h"
#include "dante/library/db/db_domain_lookup.h"

#include <cstdlib>
#include <cstring>

namespace
{
    // How long a queued control message waits for its look-up when the caller gives no timeout or
    // a zero one.
    constexpr int32_t cmDefaultTimeoutSeconds = 2;
    constexpr int32_t cmQueryIntervalSeconds = 2;
    // Bytes placed ahead of the ConMon message in a control packet; cmSendControl fills in the
    // first four, a length and a channel type.
    constexpr size_t cmSubHeaderSize = 12;

    aud_log_t* cmLog (const conmon_client_managed* part) { return aud_env_get_logger (part->env); }

    const char* cmErrorText (aud_error e, char* text) { return aud_error_to_string (e, text); }

    // Hands out the counter's value and then advances it, skipping 0 because 0 stands for "no
    // sequence" in cmFindRequest and cmComplete. After 65535 the counter wraps to 0, and the next
    // call turns that into 1, so the series runs 65534, 65535, 1, 2.
    uint16_t cmNext (uint16_t* counter)
    {
        if (*counter == 0)
            *counter = 1;
        return (*counter)++;
    }

    aud_event_loop* cmLoop (const conmon_client_managed* part) { return aud_env_get_event_loop (part->env); }

    // ------------------------------------------------------------------------------
    // Packets

    aud_error cmBeginRequest (conmon_client_managed* part, dapi_msg_writer* writer, dapi_msg_out* out, uint16_t type,
                              uint32_t node, uint16_t port, uint16_t sequence)
    {
        // Every packet built here as a request passes this check first, so cmSend can use the
        // channel without testing it again.
        if (part->channel == nullptr)
            return AUD_ERR_NOTINITIALISED;
        aud_error e = dapi_msg_dispatcher_start_packet (part->channel->dispatcher, writer, nullptr);
        if (e == AUD_SUCCESS)
            e = dapi_msg_set_destination (writer, node, port);
        if (e == AUD_SUCCESS)
            e = dapi_msg_begin_request (writer, out, type, sequence);
        return e;
    }

    aud_error cmSend (conmon_client_managed* part, dapi_msg_writer* writer)
    {
        // The size is known only once the body and strings are in place, so the limit is applied
        // here rather than while the packet is being built.
        if (dapi_msg_writer_length (writer) > DB_DOMAIN_PACKET_LIMIT)
            return AUD_ERR_MSGSIZE;
        return dapi_msg_dispatcher_send (part->channel->dispatcher, writer, part->channel->port);
    }

    /** Takes a request entry, sends the packet and tracks it under its sequence number. */
    aud_error cmTrack (conmon_client_managed* part, dapi_msg_writer* writer, uint16_t sequence,
                       conmon_client_response_fn callback, conmon_client_request** handle)
    {
        // The entry is taken before the packet is sent: if no entry can be had, nothing goes out,
        // and an answer can't arrive for a request that isn't recorded.
        conmon_client_request* entry = nullptr;
        aud_error e = conmon_client_allocate_requests (part->client);
        if (e == AUD_SUCCESS)
            e = conmon_client_request_take (part->client, CONMON_REQUEST_MANAGED, &entry);
        if (e != AUD_SUCCESS)
            return e;
        entry->callback = callback;
        // This is the number cmFindRequest looks for when the response comes in, so it has to be
        // the same one that was written into the packet.
        entry->managed_id = sequence;
        e = cmSend (part, writer);
        if (e != AUD_SUCCESS)
        {
            char text[AUD_ERROR_STRING_SIZE];
            aud_log (cmLog (part), AUD_LOG_ERROR, "Error sending packet (%s)\n", cmErrorText (e, text));
            // A failed send is reported through the return value, so the entry goes back to the
            // client instead of being completed, and the handle isn't set.
            conmon_client_request_release (part->client, entry);
            return e;
        }
        if (handle != nullptr)
            *handle = entry;
        return AUD_SUCCESS;
    }

    // Scans the client's request table for the managed entry waiting on this sequence. The kind is
    // compared as well, since the table can hold other kinds of request. Sequence 0 is refused
    // because a queued message whose packet hasn't been sent has no number yet.
    conmon_client_request* cmFindRequest (conmon_client_managed* part, uint16_t sequence)
    {
        conmon_client* client = part->client;
        if (client->requests == nullptr || sequence == 0)
            return nullptr;
        for (uint32_t i = 0; i < client->requests_size; ++i)
        {
            conmon_client_request* entry = &client->requests[i];
            if (entry->in_use && entry->kind == CONMON_REQUEST_MANAGED && entry->managed_id == sequence)
                return entry;
        }
        return nullptr;
    }

    /** Sends a ConMon message to a resolved device as 0x2002 under a new sequence number. */
    aud_error cmSendControl (conmon_client_managed* part, const conmon_managed_lookup* lookup, const uint8_t* message,
                             size_t length, uint16_t* sequence)
    {
        *sequence = cmNext (&part->next_request);
        dapi_msg_writer writer {};
        dapi_msg_out out {};
        aud_error e = cmBeginRequest (part, &writer, &out, CONMON_DOMAIN_CONTROL, lookup->node, lookup->port, *sequence);
        // The body holds the sub-header and the whole ConMon message. A message of 100 bytes gives
        // a body of 112, with the value 100 in its first word and the message starting at byte 12.
        if (e == AUD_SUCCESS)
            e = dapi_msg_set_body (&out, cmSubHeaderSize + length);
        if (e == AUD_SUCCESS)
        {
            uint8_t* body = dapi_msg_out_second (&out);
            dapi_put16 (body, (uint16_t) length);
            dapi_put16 (body + 2, CONMON_CHANNEL_TYPE_CONTROL);
            std::memcpy (body + cmSubHeaderSize, message, length);
            e = cmSend (part, &writer);
        }
        return e;
    }

    // ------------------------------------------------------------------------------
    // Look-ups and the queue

    conmon_managed_lookup* cmFindLookup (conmon_client_managed* part, const char* name)
    {
        // Stored names are cut to the size of the field, so the comparison stops at the same
        // point. A longer name given by a caller still finds the look-up that was made from it.
        for (conmon_managed_lookup* l = part->lookups; l != nullptr; l = l->next)
            if (std::strncmp (l->name, name, sizeof (l->name) - 1) == 0)
                return l;
        return nullptr;
    }

    // Tells whether a look-up is still in the list by comparing addresses, without reading through
    // the pointer it was given. Callers use it when the look-up may have been freed in the
    // meantime, and must do so before touching its members.
    bool cmLookupKnown (const conmon_client_managed* part, const conmon_managed_lookup* lookup)
    {
        for (const conmon_managed_lookup* l = part->lookups; l != nullptr; l = l->next)
            if (l == lookup)
                return true;
        return false;
    }

    /** Completes (and frees) every queued message of the look-up (all with null). */
    void cmCompleteQueued (conmon_client_managed* part, const conmon_managed_lookup* lookup, aud_error result)
    {
        // Walks by the address of the link, so an entry can be removed without keeping track of
        // the one before it.
        for (conmon_managed_queued** at = &part->queue; *at != nullptr;)
        {
            conmon_managed_queued* q = *at;
            if (lookup != nullptr && q->lookup != lookup)
            {
                at = &q->next;
                continue;
            }
            *at = q->next;
            // The entry is already unlinked here, and the request pointer is saved so that the
            // entry can be freed before the callback runs. A callback that queues or completes
            // messages therefore never meets it.
            conmon_client_request* request = q->request;
            std::free (q);
            conmon_client_request_complete (part->client, request, result);
            at = &part->queue;   // a callback may have changed the queue
        }
    }

    /** Unlinks and frees a look-up, cancelling its subscription, and completes its
        queued messages. */
    void cmDropLookup (conmon_client_managed* part, conmon_managed_lookup* lookup, aud_error result)
    {
        // The look-up leaves the list before anything can call back. A callback that sends to the
        // same name then creates a new look-up instead of finding the one about to be freed.
        for (conmon_managed_lookup** at = &part->lookups; *at != nullptr; at = &(*at)->next)
            if (*at == lookup)
            {
                *at = lookup->next;
                break;
            }
        if (lookup->subscription != 0)
        {
            // The id is cleared before the cancellation, because cancelling runs cmLookupEnded.
            // That function searches by id, finds nothing and returns, so the look-up isn't
            // dropped a second time.
            const uint32_t id = lookup->subscription;
            lookup->subscription = 0;
            db_domain_lookup_cancel (part->service, id);
        }
        // Queued messages point at the look-up and are matched by that pointer, so they are
        // completed before it is freed.
        cmCompleteQueued (part, lookup, result);
        std::free (lookup);
    }

    void cmDeferredPass (int cancelled, aud_event_loop*, uint32_t, void* context)
    {
        auto* part = static_cast<conmon_client_managed*> (context);
        // Cleared before the pass runs, so that callbacks within it can schedule another one. A
        // cancelled call clears the id too but does no work.
        part->deferred = 0;
        if (cancelled == 0)
            conmon_client_managed_process (part);
    }

    // Requests a run of conmon_client_managed_process from the event loop. A non-zero id means a
    // call is already pending, so several address updates in a row share one pass. If there is no
    // loop or the call can't be added, the id is reset to 0 so that a later attempt isn't blocked.
    void cmSchedule (conmon_client_managed* part)
    {
        if (part->deferred != 0)
            return;
        aud_event_loop* loop = cmLoop (part);
        if (loop == nullptr || aud_deferred_call_add (loop, cmDeferredPass, part, &part->deferred) != AUD_SUCCESS)
            part->deferred = 0;
    }

    // The look-up timer marks the earliest deadline in the queue. The expired messages are
    // completed in the deferred pass, not inside the timer callback.
    void cmTimerFired (aud_timer*, void* context) { cmSchedule (static_cast<conmon_client_managed*> (context)); }
    // Declared ahead because the query timer is created, and the first query sent, by functions
    // that come before these definitions.
    void cmSendQuery (conmon_client_managed* part);
    void cmQueryTimerFired (aud_timer*, void* context);

    conmon_managed_lookup* cmLookupOfSubscription (conmon_client_managed* part, uint32_t id)
    {
        for (conmon_managed_lookup* l = part->lookups; l != nullptr; l = l->next)
            if (l->subscription == id)
                return l;
        return nullptr;
    }

    // Copies the device's new address into each look-up of that name. It only records the address
    // and asks for a pass; the waiting messages are sent from there. It can run inside
    // db_domain_lookup_start, before the message that caused the look-up has been queued.
    aud_error cmLookupUpdated (db_domain_lookup_client*, uint32_t, void* context, const db_domain_update* update)
    {
        auto* part = static_cast<conmon_client_managed*> (context);
        if (update->device == nullptr || update->device->name[0] == 0)
            return AUD_SUCCESS;
        bool schedule = false;
        for (conmon_managed_lookup* l = part->lookups; l != nullptr; l = l->next)
        {
            if (std::strncmp (l->name, update->device->name, sizeof (l->name) - 1) != 0)
                continue;
            // A removed device goes back to node 0, which means unresolved. New control messages
            // to it are then queued again instead of being sent to the old address.
            const uint32_t node = update->removed ? 0 : update->device->domain_node;
            const uint16_t port = update->removed ? 0 : update->device->domain_port;
            const bool changed = l->node != node || l->port != port;
            l->node = node;
            l->port = port;
            // The first answer to a subscription asks for a pass even if the address is unchanged;
            // after that only a change does. A repeated update with the same node and port
            // therefore costs nothing.
            if (changed || l->waiting)
                schedule = true;
            l->waiting = false;
        }
        if (schedule)
        {
            cmSchedule (part);
            // The pending pass sets this timer again from whatever is left in the queue, so the
            // old deadline is no longer needed.
            aud_timer_cancel (part->lookup_timer);
        }
        return AUD_SUCCESS;
    }

    // Called when the service ends a subscription, whether cancelled or failed. It drops the
    // look-up, which also completes the messages waiting on it. An id that matches nothing belongs
    // to a look-up already removed by cmDropLookup or conmon_client_managed_stop.
    void cmLookupEnded (db_domain_lookup_client* service, uint32_t id, void* context, int status)
    {
        auto* part = static_cast<conmon_client_managed*> (context);
        conmon_managed_lookup* lookup = cmLookupOfSubscription (part, id);
        if (lookup == nullptr)
            return;
        // The subscription is over, so the id is cleared to keep cmDropLookup from cancelling it
        // again.
        lookup->subscription = 0;
        aud_error result = AUD_ERR_NOTFOUND;
        // Only a failed look-up has a state worth turning into an error; any other ending is
        // reported as not found.
        if (status == DB_DOMAIN_LOOKUP_FAILED)
        {
            uint16_t state = 0;
            db_domain_lookup_get_state (service, id, &state);
            result = conmon_domain_result_to_error (state);
        }
        cmDropLookup (part, lookup, result);
    }

    aud_error cmSubscribeLookup (conmon_client_managed* part, conmon_managed_lookup* lookup)
    {
        db_domain_lookup_request request {};
        std::memcpy (request.identity, conmon_client_get_domain_id (part->client), sizeof (request.identity));
        aud_strlcpy (request.name, lookup->name, sizeof (request.name));
        request.flags = DB_DOMAIN_LOOKUP_BY_NAME;
        // Set before the start call, since the first answer may arrive during that call and clears
        // the flag. Setting it afterwards would mark an answered look-up as still waiting.
        lookup->waiting = true;
        return db_domain_lookup_start (part->service, &request, cmLookupUpdated, cmLookupEnded, part, &lookup->subscription);
    }

    // Sets the look-up timer to the earliest deadline in the queue, or stops it when the queue is
    // empty. The whole queue is scanned because it is ordered by arrival, not by deadline: a
    // message queued at 0 s with a 5 s timeout and one queued at 1 s with 2 s expire at 5 s and 3
    // s, so the timer is set for 3 s.
    void cmArmLookupTimer (conmon_client_managed* part)
    {
        const aud_time* earliest = nullptr;
        for (const conmon_managed_queued* q = part->queue; q != nullptr; q = q->next)
            if (earliest == nullptr || aud_time_compare (q->deadline, *earliest) < 0)
                earliest = &q->deadline;
        if (earliest == nullptr)
            aud_timer_cancel (part->lookup_timer);
        else
            aud_timer_set_oneshot (part->lookup_timer, earliest, nullptr);
    }

    // ------------------------------------------------------------------------------
    // Received messages

    /** The subscription record of a 0x2011 answer or a 0x2013 request. */
    void cmReadSubscription (const dapi_record_2011& record, conmon_subscription* out)
    {
        *out = conmon_subscription {};
        // The flags name the members filled in below; the rest stay zero from the reset above.
        out->flags = CONMON_SUBSCRIPTION_TYPE | CONMON_SUBSCRIPTION_NAME | CONMON_SUBSCRIPTION_VALUE
                     | CONMON_SUBSCRIPTION_SOURCE | CONMON_SUBSCRIPTION_ADDRESSES;
        out->channel_type = record.words[0];
        out->status = record.words[1];
        out->value = record.words[2];
        aud_strlcpy (out->name, record.item != nullptr ? record.item : "", sizeof (out->name));
        std::memcpy (out->source.device_id, record.bytes, sizeof (out->source.device_id));
        out->source.process_id = record.pair[0];
        out->addresses.count = 1;
        // A record carries one address, so bit 0 is the only one used. It stays clear when the
        // address is 0, although the count is still 1.
        out->addresses.valid_mask = record.raw != 0 ? 1 : 0;
        out->addresses.address[0] = record.raw;
        out->addresses.port[0] = record.pair[1];
        aud_sockaddr_init (&out->addresses.sockaddr[0], record.raw, record.pair[1]);
    }

    // Feeds a received subscription into the client's own table and reports it to the client's
    // callback. A merge error is logged and goes no further, so it doesn't keep the callers from
    // completing the request or answering the message.
    void cmMergeSubscription (conmon_client_managed* part, const dapi_record_2011& record)
    {
        conmon_subscription incoming {};
        cmReadSubscription (record, &incoming);
        const conmon_subscription* changed = nullptr;
        const aud_error e = conmon_client_merge_remote_subscription (part->client, &incoming, &changed);
        if (e != AUD_SUCCESS)
        {
            char text[AUD_ERROR_STRING_SIZE];
            aud_log (cmLog (part), AUD_LOG_WARNING, "%s: Error merging subscriptions: %s\n", "conmon_client_managed",
                     cmErrorText (e, text));
        }
        conmon_client* client = part->client;
        // The merge sets this pointer when there is a change to report. The callback takes an
        // array of pointers, here an array of one.
        if (changed != nullptr && client->subscriptions_changed_callback != nullptr)
            client->subscriptions_changed_callback (client, 1, &changed);
    }

    // Ends whatever was waiting for this sequence. Domain queries and tracked requests draw their
    // numbers from the same counter, so the pending query is checked first and the request table
    // after it. A sequence that matches neither is ignored.
    void cmComplete (conmon_client_managed* part, uint16_t sequence, uint16_t status)
    {
        if (sequence != 0 && sequence == part->pending_query)
        {
            // An answer to the query ends its repetition whatever its status says, because the
            // status isn't looked at here.
            part->pending_query = 0;
            aud_timer_cancel (part->query_timer);
            return;
        }
        if (conmon_client_request* entry = cmFindRequest (part, sequence))
            conmon_client_request_complete (part->client, entry, conmon_domain_status_to_error (status));
    }

    /** A ConMon message from a device: delivered to the remote handler of its channel. */
    void cmDeliver (conmon_client_managed* part, const dapi_msg_addresses* addresses, const dapi_msg* message, int kind)
    {
        // The four words read below take up these 8 bytes: channel type, name offset, message
        // length and message offset.
        if (message->length_b < 8 || message->second == nullptr)
            return;
        const uint8_t* p = message->second;
        const auto type = (conmon_channel_type) dapi_be16 (p);
        const uint16_t nameOffset = dapi_be16 (p + 2);
        const uint16_t length = dapi_be16 (p + 4);
        const char* name = nameOffset != 0 ? dapi_msg_string_at (message, nameOffset) : nullptr;
        const uint8_t* bytes = dapi_msg_bytes_at (message, dapi_be16 (p + 6), length);
        // A name is optional, with offset 0 meaning none, but an offset that leads to no string
        // rejects the message. The type check has to come before the handler table is indexed with
        // it, and the length check before the head is copied.
        if ((nameOffset != 0 && name == nullptr) || bytes == nullptr || length < CONMON_MESSAGE_HEAD_SIZE
            || type >= CONMON_NUM_CHANNEL_TYPES)
            return;
        conmon_message_head head {};
        std::memcpy (head.bytes, bytes, CONMON_MESSAGE_HEAD_SIZE);
        // The length is given twice, in the packet's record and in the message's own head. The
        // message is dropped if they differ, so a handler can go by the head for the size of the
        // body.
        if (conmon_message_get_length (&head) != length)
            return;
        const uint16_t sequence = message->length_a >= 2 ? dapi_be16 (message->first) : 0;
        // A request asks for an acknowledgement through bit 0 of the second word: 0x0003 asks for
        // one, 0x0002 doesn't. Too short a first part counts as not asking. Responses are never
        // answered, which would otherwise set off an exchange without end.
        const bool answer = kind == DAPI_MSG_KIND_REQUEST && message->length_a >= 4 && (dapi_be16 (message->first + 2) & 1) != 0;
        if (answer && part->channel != nullptr)
        {
            dapi_msg_writer writer {};
            dapi_msg_out out {};
            // The reply is sent before the handler is looked up, so the sender gets its
            // acknowledgement even when no handler is registered for the channel. A failed reply
            // doesn't stop delivery.
            aud_error e = dapi_msg_dispatcher_start_packet (part->channel->dispatcher, &writer, addresses);
            if (e == AUD_SUCCESS)
                e = dapi_msg_begin_response (&writer, &out, message->type, sequence);
            if (e == AUD_SUCCESS)
                cmSend (part, &writer);
        }
        conmon_client* client = part->client;
        conmon_message_handler handler = client->handlers[type][CONMON_RX_REMOTE];
        if (handler == nullptr)
            return;
        // These let the handler ask the client for the name and head of the current message. They
        // point into the received packet and to a local variable, so they are valid only during
        // the call and are cleared straight after it.
        client->dispatch_name = name;
        client->dispatch_head = &head;
        handler (client, type, CONMON_RX_REMOTE, &head, bytes + CONMON_MESSAGE_HEAD_SIZE);
        client->dispatch_name = nullptr;
        client->dispatch_head = nullptr;
    }
}

// ----------------------------------------------------------------------------------
// Lifetime

aud_error conmon_client_managed_new (conmon_client* client, conmon_client_managed** out)
{
    if (client == nullptr || out == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    auto* part = static_cast<conmon_client_managed*> (std::calloc (1, sizeof (conmon_client_managed)));
    if (part == nullptr)
        return AUD_ERR_NOMEMORY;
    part->env = client->env;
    part->client = client;
    // Both counters start at 1 since 0 is kept free. One numbers the packets, the other the ConMon
    // message heads inside them.
    part->next_request = 1;
    part->next_head = 1;
    aud_error e = AUD_SUCCESS;
    // Without a dapi channel the object is still created, but its channel and service stay null.
    // cmBeginRequest then refuses to build packets, and conmon_client_managed_start does nothing.
    if (client->domain != nullptr && dapi_client_get_channel (client->domain) != nullptr)
    {
        part->channel = dapi_client_get_channel (client->domain);
        e = db_domain_lookup_client_new (client->env, client->domain, DB_DOMAIN_KIND_DEVICES, &part->service);
    }
    aud_event_loop* loop = cmLoop (part);
    // The timers need an event loop. Without one they stay null, and the domain query is sent once
    // instead of being repeated.
    if (e == AUD_SUCCESS && loop != nullptr)
    {
        e = aud_timer_new (aud_event_loop_get_timer_queue (loop), cmTimerFired, part, &part->lookup_timer);
        if (e == AUD_SUCCESS)
            e = aud_timer_new (aud_event_loop_get_timer_queue (loop), cmQueryTimerFired, part, &part->query_timer);
    }
    if (e != AUD_SUCCESS)
    {
        // Whatever hasn't been created yet is still null from calloc, and the caller's pointer is
        // left untouched.
        conmon_client_managed_delete (part);
        return e;
    }
    *out = part;
    return AUD_SUCCESS;
}

// Frees everything the object owns without running request callbacks. Queued messages are simply
// discarded; conmon_client_managed_stop is the call that completes their requests.
void conmon_client_managed_delete (conmon_client_managed* part)
{
    if (part == nullptr)
        return;
    // The pending call holds a pointer to this object, so it has to be withdrawn before the object
    // is freed.
    if (part->deferred != 0)
        aud_deferred_call_cancel (cmLoop (part), part->deferred, cmDeferredPass, part);
    part->deferred = 0;
    aud_timer_free (part->lookup_timer);
    aud_timer_free (part->query_timer);
    while (part->queue != nullptr)
    {
        conmon_managed_queued* next = part->queue->next;
        std::free (part->queue);
        part->queue = next;
    }
    while (part->lookups != nullptr)
    {
        conmon_managed_lookup* next = part->lookups->next;
        std::free (part->lookups);
        part->lookups = next;
    }
    // Deleted after the look-ups are gone: an end callback during the deletion then searches an
    // empty list and has nothing to drop.
    db_domain_lookup_client_delete (part->service);
    std::free (part);
}

// Sends the first domain query right away and repeats it every two seconds until cmComplete sees
// an answer. It has no effect unless the client is managed and has a channel.
void conmon_client_managed_start (conmon_client_managed* part)
{
    if (part == nullptr || part->channel == nullptr || ! conmon_client_is_managed (part->client))
        return;
    cmSendQuery (part);
    const aud_time interval { cmQueryIntervalSeconds, 0 };
    if (part->query_timer != nullptr)
        aud_timer_set_periodic (part->query_timer, nullptr, &interval);
}

namespace
{
    // Sends the client's domain id to the manager under a fresh sequence number. Each repeat
    // replaces the pending number: if query 7 is followed by query 8, only an answer to 8 stops
    // the timer, and a late answer to 7 is passed over.
    void cmSendQuery (conmon_client_managed* part)
    {
        static const char* const fn = "conmon_client_managed_start";
        const uint16_t sequence = cmNext (&part->next_request);
        dapi_msg_writer writer {};
        dapi_msg_out out {};
        aud_error e = cmBeginRequest (part, &writer, &out, CONMON_DOMAIN_QUERY, DB_DOMAIN_MANAGER_NODE, DB_DOMAIN_MANAGER_PORT,
                                      sequence);
        if (e == AUD_SUCCESS)
            e = dapi_msg_set_body (&out, CONMON_DOMAIN_ID_SIZE);
        if (e == AUD_SUCCESS)
        {
            std::memcpy (dapi_msg_out_second (&out), conmon_client_get_domain_id (part->client), CONMON_DOMAIN_ID_SIZE);
            e = cmSend (part, &writer);
        }
        if (e != AUD_SUCCESS)
        {
            char text[AUD_ERROR_STRING_SIZE];
            aud_log (cmLog (part), AUD_LOG_DEBUG, "%s: Error sending domain query (%s)\n", fn, cmErrorText (e, text));
        }
        // The query is repeated until it is answered, a failed send included.
        part->pending_query = sequence;
    }

    // Repeats the query while it is unanswered. Each tick also asks for a pass over the queue,
    // whether or not a query was sent.
    void cmQueryTimerFired (aud_timer*, void* context)
    {
        auto* part = static_cast<conmon_client_managed*> (context);
        if (part->pending_query != 0)
            cmSendQuery (part);
        cmSchedule (part);
    }
}

// Ends all activity but keeps the object, so it can be started again. Unlike deletion, it
// completes every queued message, with AUD_ERR_NOTFOUND.
void conmon_client_managed_stop (conmon_client_managed* part)
{
    if (part == nullptr)
        return;
    // With no query pending, a late answer can't be taken for the current one.
    part->pending_query = 0;
    aud_timer_cancel (part->query_timer);
    aud_timer_cancel (part->lookup_timer);
    if (part->deferred != 0)
        aud_deferred_call_cancel (cmLoop (part), part->deferred, cmDeferredPass, part);
    part->deferred = 0;
    // Done while the look-ups still exist, because the queue entries point at them.
    cmCompleteQueued (part, nullptr, AUD_ERR_NOTFOUND);
    while (part->lookups != nullptr)
    {
        conmon_managed_lookup* lookup = part->lookups;
        part->lookups = lookup->next;
        lookup->subscription = 0;
        std::free (lookup);
    }
    // The list was emptied first, so the end callbacks set off here find no look-up and can't free
    // one twice.
    db_domain_lookup_end_all (part->service);
}

// Subscribes again the look-ups that have no subscription, or ends those that have one. Ending a
// look-up also completes the messages queued on it, so callers must expect request callbacks
// during this call.
void conmon_client_managed_resume_lookups (conmon_client_managed* part, bool resume)
{
    if (part == nullptr)
        return;
    if (resume)
    {
        for (conmon_managed_lookup* l = part->lookups; l != nullptr;)
        {
            conmon_managed_lookup* next = l->next;
            // Look-ups that are already subscribed are skipped, so starting again from the head of
            // the list after a failure doesn't subscribe them twice.
            if (l->subscription == 0 && cmSubscribeLookup (part, l) != AUD_SUCCESS)
            {
                l->subscription = 0;
                cmDropLookup (part, l, AUD_ERR_NOTFOUND);
                next = part->lookups;   // completions may have changed the list
            }
            l = next;
        }
        return;
    }
    // Each cancellation's end callback drops its look-up.
    for (conmon_managed_lookup* l = part->lookups; l != nullptr;)
    {
        // Look-ups without a subscription have nothing to cancel and are left in the list.
        if (l->subscription == 0)
        {
            l = l->next;
            continue;
        }
        db_domain_lookup_cancel (part->service, l->subscription);
        // The cancelled look-up has been freed by its end callback, and request callbacks may have
        // changed the list, so the scan starts again from the head.
        l = part->lookups;
    }
}

// ----------------------------------------------------------------------------------
// Requests

aud_error conmon_client_managed_register_monitoring_messages (conmon_client_managed* part, conmon_client_response_fn callback,
                                                              conmon_client_request** handle, conmon_channel_type type,
                                                              int index, uint16_t metering_port, bool register_flag)
{
    if (part == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Cleared first, so that the caller holds a null handle after any of the errors below.
    if (handle != nullptr)
        *handle = nullptr;
    const conmon_client_config& config = part->client->config;
    // The manager has to be told the address of a vendor broadcast, so registering without a
    // configured one is refused before a sequence number is used up.
    if (type == CONMON_CHANNEL_TYPE_VENDOR_BROADCAST && config.vendor_broadcast_address == 0)
        return AUD_ERR_NOTSUPPORTED;
    const uint16_t sequence = cmNext (&part->next_request);
    dapi_msg_writer writer {};
    dapi_msg_out out {};
    aud_error e = cmBeginRequest (part, &writer, &out, CONMON_DOMAIN_REGISTER, DB_DOMAIN_MANAGER_NODE,
                                  DB_DOMAIN_MANAGER_PORT, sequence);
    if (e == AUD_SUCCESS)
        e = dapi_msg_set_body (&out, 28);
    if (e != AUD_SUCCESS)
        return e;
    uint8_t* body = dapi_msg_out_second (&out);
    // Words go through dapi_put16, while the domain id and the address are copied byte for byte.
    // The id starts at byte 8 and has to end by byte 24, where the address begins.
    dapi_put16 (body, register_flag ? 1 : 0);
    dapi_put16 (body + 2, type);
    dapi_put16 (body + 4, (uint16_t) index);
    dapi_put16 (body + 6, metering_port);
    std::memcpy (body + 8, conmon_client_get_domain_id (part->client), CONMON_DOMAIN_ID_SIZE);
    if (type == CONMON_CHANNEL_TYPE_VENDOR_BROADCAST)
        std::memcpy (body + 24, &config.vendor_broadcast_address, 4);
    return cmTrack (part, &writer, sequence, callback, handle);
}

aud_error conmon_client_managed_subscribe (conmon_client_managed* part, conmon_client_response_fn callback,
                                           conmon_client_request** handle, conmon_channel_type type, const char* name,
                                           uint16_t metering_port, bool subscribe_flag)
{
    if (part == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (handle != nullptr)
        *handle = nullptr;
    aud_sockaddr own {};
    uint32_t address = 0;
    // The client's own endpoint goes into the request as the address to reach it at. Metering
    // can't do without it and fails here; for other channel types the address is sent as 0.
    const aud_error endpoint = dapi_client_get_endpoint (part->client->domain, 0, &own);
    if (endpoint == AUD_SUCCESS)
        address = own.addr.sin_addr.s_addr;
    else if (type == CONMON_CHANNEL_TYPE_METERING)
        return endpoint;
    char cut[CONMON_LOCAL_NAME_SIZE] = {};
    // A missing name becomes an empty one. No string is then added to the packet, and the name
    // offset stays 0, the same mark for "no name" that cmDeliver reads.
    aud_strlcpy (cut, name != nullptr ? name : "", sizeof (cut));
    const uint16_t sequence = cmNext (&part->next_request);
    dapi_msg_writer writer {};
    dapi_msg_out out {};
    aud_error e = cmBeginRequest (part, &writer, &out, CONMON_DOMAIN_SUBSCRIBE, DB_DOMAIN_MANAGER_NODE,
                                  DB_DOMAIN_MANAGER_PORT, sequence);
    if (e == AUD_SUCCESS)
        e = dapi_msg_set_body (&out, 28);
    uint16_t nameOffset = 0;
    if (e == AUD_SUCCESS && cut[0] != 0)
        e = dapi_msg_heap_add_string (&out, &nameOffset, cut);
    if (e != AUD_SUCCESS)
        return e;
    uint8_t* body = dapi_msg_out_second (&out);
    dapi_put16 (body, type);
    dapi_put16 (body + 2, subscribe_flag ? 1 : 0);
    dapi_put16 (body + 4, metering_port);
    dapi_put16 (body + 6, nameOffset);
    std::memcpy (body + 8, conmon_client_get_domain_id (part->client), CONMON_DOMAIN_ID_SIZE);
    std::memcpy (body + 24, &address, 4);
    return cmTrack (part, &writer, sequence, callback, handle);
}

aud_error conmon_client_managed_send_control_message (conmon_client_managed* part, conmon_client_response_fn callback,
                                                      conmon_client_request** handle, const char* name, uint16_t word,
                                                      const uint8_t* vendor_id, const uint8_t* body, size_t body_size,
                                                      const aud_time* timeout)
{
    // A null body is accepted only with size 0. The name is required because it is the key of the
    // look-up.
    if (part == nullptr || name == nullptr || name[0] == 0 || (body == nullptr && body_size != 0))
        return AUD_ERR_INVALIDPARAMETER;
    if (handle != nullptr)
        *handle = nullptr;
    // Both the local message buffer and the one in a queue entry are sized for this limit, so the
    // copies below depend on this check.
    if (body_size > CONMON_MAX_BODY_MANAGED)
        return AUD_ERR_TRUNCATED;
    if (part->service == nullptr)
        return AUD_ERR_NOTINITIALISED;
    char text[AUD_ERROR_STRING_SIZE];

    // Messages to the same device share one look-up, which stays subscribed after the first
    // message so that later ones can be sent straight away.
    conmon_managed_lookup* lookup = cmFindLookup (part, name);
    bool created = false;
    if (lookup == nullptr)
    {
        lookup = static_cast<conmon_managed_lookup*> (std::calloc (1, sizeof (conmon_managed_lookup)));
        if (lookup == nullptr)
        {
            aud_log (cmLog (part), AUD_LOG_ERROR, "Error adding lookup (%s)\n", cmErrorText (AUD_ERR_NOMEMORY, text));
            return AUD_ERR_NOMEMORY;
        }
        aud_strlcpy (lookup->name, name, sizeof (lookup->name));
        lookup->next = part->lookups;
        // The look-up is linked before it is subscribed, because the update and end callbacks find
        // it through the list and may run during the subscription.
        part->lookups = lookup;
        // Remembered so that a failure further down removes the look-up made for this message, but
        // leaves alone one that earlier messages rely on.
        created = true;
        const aud_error e = cmSubscribeLookup (part, lookup);
        if (e != AUD_SUCCESS)
        {
            aud_log (cmLog (part), AUD_LOG_ERROR, "Error adding lookup (%s)\n", cmErrorText (e, text));
            lookup->subscription = 0;
            cmDropLookup (part, lookup, AUD_ERR_NOTFOUND);
            return e;
        }
        // The subscription's answer may already have ended the look-up.
        if (! cmLookupKnown (part, lookup))
            return AUD_ERR_NOTFOUND;
    }

    uint8_t message[CONMON_MESSAGE_HEAD_SIZE + CONMON_MAX_BODY_MANAGED];
    conmon_message_head head {};
    const conmon_source_id* server = conmon_client_get_server_id (part->client);
    // The head is finished now, even for a message that will wait, so its own number follows the
    // order of the calls and not the order of sending.
    conmon_message_head_init (&head, word, body_size, cmNext (&part->next_head), server != nullptr ? server->process_id : 0,
                              server != nullptr ? server->device_id : nullptr, vendor_id);
    std::memcpy (message, head.bytes, CONMON_MESSAGE_HEAD_SIZE);
    if (body_size != 0)
        std::memcpy (message + CONMON_MESSAGE_HEAD_SIZE, body, body_size);
    const size_t length = CONMON_MESSAGE_HEAD_SIZE + body_size;

    conmon_client_request* entry = nullptr;
    aud_error e = conmon_client_allocate_requests (part->client);
    if (e == AUD_SUCCESS)
        e = conmon_client_request_take (part->client, CONMON_REQUEST_MANAGED, &entry);
    if (e != AUD_SUCCESS)
    {
        aud_log (cmLog (part), AUD_LOG_ERROR, "Error adding control message (%s)\n", cmErrorText (e, text));
        if (created)
            cmDropLookup (part, lookup, AUD_ERR_NOTFOUND);
        return e;
    }
    entry->callback = callback;

    // A new look-up goes through the queue even if its address has already arrived; the deferred
    // pass then sends the message. Otherwise node 0 means the address is unknown.
    if (created || lookup->node == 0)
    {
        auto* q = static_cast<conmon_managed_queued*> (std::calloc (1, sizeof (conmon_managed_queued)));
        if (q == nullptr)
        {
            conmon_client_request_release (part->client, entry);
            aud_log (cmLog (part), AUD_LOG_ERROR, "Error adding control message (%s)\n", cmErrorText (AUD_ERR_NOMEMORY, text));
            if (created)
                cmDropLookup (part, lookup, AUD_ERR_NOTFOUND);
            return AUD_ERR_NOMEMORY;
        }
        q->lookup = lookup;
        q->request = entry;
        q->length = length;
        std::memcpy (q->message, message, length);
        aud_time_now (&q->deadline);
        // The timeout covers only the wait for the device's address, not the wait for its answer.
        // With none given, a message queued at 10.5 s expires at 12.5 s.
        const aud_time wait = timeout != nullptr && (timeout->seconds != 0 || timeout->microseconds != 0)
                                  ? *timeout
                                  : aud_time { cmDefaultTimeoutSeconds, 0 };
        aud_time_add (&q->deadline, &wait);
        // Kept in the order the messages were given.
        conmon_managed_queued** at = &part->queue;
        while (*at != nullptr)
            at = &(*at)->next;
        *at = q;
        // An answer that came with the subscription resolved the look-up already.
        if (lookup->node != 0)
            cmSchedule (part);
        else if (part->deferred == 0)
            cmArmLookupTimer (part);
        if (handle != nullptr)
            *handle = entry;
        return AUD_SUCCESS;
    }

    // The address is known, so the message is sent now and the timeout isn't used.
    uint16_t sequence = 0;
    e = cmSendControl (part, lookup, message, length, &sequence);
    if (e != AUD_SUCCESS)
    {
        aud_log (cmLog (part), AUD_LOG_ERROR, "Error writing control message (%s)\n", cmErrorText (e, text));
        conmon_client_request_release (part->client, entry);
        return e;
    }
    // The number is known only after sending. From here on cmComplete can match the device's
    // response to this entry.
    entry->managed_id = sequence;
    if (handle != nullptr)
        *handle = entry;
    return AUD_SUCCESS;
}

// ----------------------------------------------------------------------------------
// The deferred pass

void conmon_client_managed_process (conmon_client_managed* part)
{
    if (part == nullptr)
        return;
    aud_time now {};
    // The time is read once, so all messages in this pass are judged against the same moment.
    aud_time_now (&now);
    for (conmon_managed_queued** at = &part->queue; *at != nullptr;)
    {
        conmon_managed_queued* q = *at;
        // The look-up is checked against the list before its node is read, because callbacks
        // earlier in the pass may have dropped it.
        const bool resolved = cmLookupKnown (part, q->lookup) && q->lookup->node != 0;
        // Being resolved comes first: a message whose address is known is sent even if its
        // deadline has passed. An unresolved one with a deadline of 12.5 s stays at 12.4 s and
        // fails at 12.5 s.
        if (! resolved && aud_time_compare (now, q->deadline) < 0)
        {
            at = &q->next;
            continue;
        }
        *at = q->next;
        conmon_client_request* request = q->request;
        aud_error result = AUD_ERR_NOTFOUND;
        if (resolved)
        {
            uint16_t sequence = 0;
            result = cmSendControl (part, q->lookup, q->message, q->length, &sequence);
            // The request stays open after a successful send and is completed by the device's
            // response, which is found through this number.
            if (result == AUD_SUCCESS)
                request->managed_id = sequence;
        }
        std::free (q);
        // Only messages that failed or expired are completed here. After a successful send no
        // callback has run, so the walk simply goes on from the link that now leads to the next
        // entry.
        if (! resolved || result != AUD_SUCCESS)
        {
            conmon_client_request_complete (part->client, request, result);
            at = &part->queue;   // a callback may have changed the queue
        }
    }
    // Messages still waiting need the timer set to their earliest deadline, since an address
    // update cancels it when it asks for a pass.
    cmArmLookupTimer (part);
}

// ----------------------------------------------------------------------------------
// Received messages

void conmon_client_managed_on_message (conmon_client_managed* part, const dapi_msg_addresses* addresses,
                                       const dapi_msg* message)
{
    if (part == nullptr || message == nullptr || addresses == nullptr)
        return;
    const int kind = addresses->kind;
    const uint16_t type = message->type;
    // The first part may be short, and a missing word reads as 0: no sequence, or a status of
    // success.
    const uint16_t sequence = message->length_a >= 2 ? dapi_be16 (message->first) : 0;
    const uint16_t status = message->length_a >= 4 ? dapi_be16 (message->first + 2) : 0;

    // The look-up service is asked first, and message types it claims never reach the switch
    // below. Its updates come back through cmLookupUpdated.
    if (db_domain_lookup_handles (part->service, type))
    {
        db_domain_browse_device_update (part->service, addresses, message);
        return;
    }
    switch (type)
    {
        case CONMON_DOMAIN_CONTROL:
        case CONMON_DOMAIN_REGISTER:
        case CONMON_DOMAIN_QUERY:
            // These types matter here only as answers to packets this client sent; requests of the
            // same types are ignored.
            if (kind == DAPI_MSG_KIND_RESPONSE)
                cmComplete (part, sequence, status);
            return;

        case CONMON_DOMAIN_MESSAGE:
        case CONMON_DOMAIN_MESSAGE_ALT:
            // A response with a sequence answers an earlier request. One with sequence 0 can't
            // match any, so it is treated as a message and delivered like a request, but without
            // an acknowledgement.
            if (kind == DAPI_MSG_KIND_RESPONSE && sequence != 0)
                cmComplete (part, sequence, status);
            else if (kind == DAPI_MSG_KIND_REQUEST || kind == DAPI_MSG_KIND_RESPONSE)
                cmDeliver (part, addresses, message, kind);
            return;

        case CONMON_DOMAIN_SUBSCRIBE:
        {
            if (kind != DAPI_MSG_KIND_RESPONSE)
                return;
            if (status == 0)
            {
                dapi_record_2011 record {};
                if (dapi_record_2011_read (message, &record) != AUD_SUCCESS)
                    return;
                // Merged before the request is completed, so that the request's callback already
                // sees the new subscription in the client's table.
                cmMergeSubscription (part, record);
            }
            cmComplete (part, sequence, status);
            return;
        }

        // The manager reports a subscription on its own initiative here, so there is no request of
        // the client's to complete. The record is merged and then acknowledged under the sender's
        // sequence number.
        case CONMON_DOMAIN_SUBSCRIPTION:
        {
            if (kind != DAPI_MSG_KIND_REQUEST || part->channel == nullptr)
                return;
            dapi_record_2011 record {};
            if (dapi_record_2011_read (message, &record) != AUD_SUCCESS)
                return;
            cmMergeSubscription (part, record);
            dapi_msg_writer writer {};
            dapi_msg_out out {};
            aud_error e = dapi_msg_dispatcher_start_packet (part->channel->dispatcher, &writer, addresses);
            if (e == AUD_SUCCESS)
                e = dapi_msg_begin_response (&writer, &out, CONMON_DOMAIN_SUBSCRIPTION, sequence);
            if (e == AUD_SUCCESS)
                cmSend (part, &writer);
            return;
        }

        default:
            return;
    }
}
