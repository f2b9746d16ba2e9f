/*
 * Tracks one client's subscriptions at the domain manager in a linked list and connects the
 * manager's messages to their callbacks. db_domain_lookup_start sends the request and then links
 * an entry; db_domain_browse_device_update takes incoming messages, matching answers by sequence
 * number and updates and ends by subscription id. ddlDeliver decodes a record for the owner, and
 * ddlEnd is the path by which cancel, refusal and a manager's end all finish. The ending flag
 * hides an entry from those paths while its end callback runs. Callbacks run inside these
 * functions, which go on using the client afterwards, so a callback must not delete it.
 */
#include "dante/library/db/db_domain_lookup.h"

#include "dante/library/aud/aud_log.h"
#include "dante/library/dapi/dapi_env.h"
#include "dante/library/dapi/dapi_msg_dispatcher.h"

#include <cstdlib>
#include <cstring>

namespace
{
    constexpr const char* ddlTag = "db_domain_lookup";

    // The unsubscribe and update types are derived from this value as +1 and +2, and
    // db_domain_lookup_handles tests the range, so each kind's three types must stay consecutive:
    // 0x2009 to 0x200B for devices.
    uint16_t ddlSubscribeType (const db_domain_lookup_client* c) { return c->kind == DB_DOMAIN_KIND_DEVICES ? 0x2009 : 0x200C; }
    uint16_t ddlUnsubscribeType (const db_domain_lookup_client* c) { return (uint16_t) (ddlSubscribeType (c) + 1); }
    uint16_t ddlUpdateType (const db_domain_lookup_client* c) { return (uint16_t) (ddlSubscribeType (c) + 2); }

    aud_log_t* ddlLog (const db_domain_lookup_client* c) { return aud_env_get_logger (c->env); }

    db_domain_lookup* ddlFind (const db_domain_lookup_client* c, uint32_t id)
    {
        for (db_domain_lookup* l = c->head; l != nullptr; l = l->next)
            if (l->id == id)
                return l;
        return nullptr;
    }

    // Walks the links rather than the entries, so removing the head needs no special case. The
    // entry is not freed here.
    void ddlUnlink (db_domain_lookup_client* c, db_domain_lookup* lookup)
    {
        for (db_domain_lookup** at = &c->head; *at != nullptr; at = &(*at)->next)
            if (*at == lookup)
            {
                *at = lookup->next;
                return;
            }
    }

    // Skips 0, which the message handler uses for a missing sequence number. After 65535 the
    // counter wraps to 0 and the next call hands out 1. Subscribes and unsubscribes draw from the
    // same counter.
    uint16_t ddlNextSequence (db_domain_lookup_client* c)
    {
        if (c->next_sequence == 0)
            c->next_sequence = 1;
        return c->next_sequence++;
    }

    aud_error ddlSend (db_domain_lookup_client* c, dapi_msg_writer* writer)
    {
        // A packet of exactly 1424 bytes still goes out; at 1425 nothing is sent.
        if (dapi_msg_writer_length (writer) > DB_DOMAIN_PACKET_LIMIT)
            return AUD_ERR_MSGSIZE;
        return dapi_msg_dispatcher_send (c->channel->dispatcher, writer, c->channel->port);
    }

    aud_error ddlSendUnsubscribe (db_domain_lookup_client* c, uint32_t id)
    {
        dapi_msg_writer writer {};
        aud_error e = dapi_msg_dispatcher_start_packet (c->channel->dispatcher, &writer, nullptr);
        if (e == AUD_SUCCESS)
            e = dapi_msg_set_destination (&writer, DB_DOMAIN_MANAGER_NODE, DB_DOMAIN_MANAGER_PORT);
        dapi_msg_out out {};
        if (e == AUD_SUCCESS)
            e = dapi_msg_begin_request (&writer, &out, ddlUnsubscribeType (c), ddlNextSequence (c));
        if (e == AUD_SUCCESS)
            e = dapi_msg_write_value32 (&out, id);
        if (e == AUD_SUCCESS)
            e = ddlSend (c, &writer);
        return e;
    }

    /** Runs the end callback with the subscription still known, then forgets it. */
    void ddlEnd (db_domain_lookup_client* c, db_domain_lookup* lookup, int status)
    {
        // Set before the callback, so that cancelling the same id from inside it returns success
        // without a second message or a second callback.
        lookup->ending = true;
        if (lookup->status != nullptr)
            lookup->status (c, lookup->id, lookup->context, status);
        // Searched from the head only now, because the callback may have started or cancelled
        // other subscriptions and changed the links. The entry is gone after this, so callers must
        // not use it again.
        ddlUnlink (c, lookup);
        std::free (lookup);
    }

    aud_error ddlRespond (db_domain_lookup_client* c, const dapi_msg_addresses* request, uint16_t type, uint16_t sequence,
                          uint16_t status)
    {
        dapi_msg_writer writer {};
        aud_error e = dapi_msg_dispatcher_start_packet (c->channel->dispatcher, &writer, request);
        dapi_msg_out out {};
        if (e == AUD_SUCCESS)
            e = dapi_msg_begin_response (&writer, &out, type, sequence);
        if (e == AUD_SUCCESS)
        {
            // The status follows the two-byte sequence number in the response's first part.
            dapi_put16 (dapi_msg_out_first (&out) + 2, status);
            e = ddlSend (c, &writer);
        }
        return e;
    }

    /** Decodes the update a device body carries and hands it to the subscription's
        owner: the update's answer status. */
    uint16_t ddlDeliver (db_domain_lookup_client* c, const dapi_msg* message, const dapi_device_body& body)
    {
        // The update points at these locals, so an owner must copy whatever it wants to keep
        // beyond the callback.
        db_domain_update update {};
        dapi_device_info device {};
        dapi_device_light light {};
        if (c->kind == DB_DOMAIN_KIND_DEVICES)
        {
            // A final answer without a record: the manager knows no such device.
            if ((body.flags & 2) == 0 && (body.flags & 1) == 0)
                return DB_DOMAIN_UPDATE_NOT_AN_UPDATE;
            if ((body.flags & 2) != 0 && dapi_device_record_read (message, body.record_offset, &device) != AUD_SUCCESS)
                return DB_DOMAIN_UPDATE_BAD;
            // With bit 1 set but no record, the device stays zeroed: the owner gets a removal with
            // an empty name.
            update.device = &device;
            update.removed = device.services == 0;
        }
        else
        {
            if ((body.flags & 4) == 0)
                return DB_DOMAIN_UPDATE_NOT_AN_UPDATE;
            if (dapi_device_light_read (message, body.record_offset, &light) != AUD_SUCCESS || light.first == nullptr
                || light.first[0] == 0)
                return DB_DOMAIN_UPDATE_BAD;
            update.session = light.first;
            // A missing SDP becomes an empty text, which owners read as the session having gone.
            update.sdp = light.second != nullptr ? light.second : "";
        }
        db_domain_lookup* lookup = ddlFind (c, body.value);
        // An entry whose end callback is running counts as unknown, so its owner gets no update
        // after the end.
        if (lookup == nullptr || lookup->ending)
            return DB_DOMAIN_UPDATE_BAD;
        if (lookup->result == nullptr)
            return DB_DOMAIN_UPDATE_ACCEPTED;
        // Only the callback's result is used after the call, since the owner may cancel this
        // subscription from inside it and the entry would then be freed.
        return lookup->result (c, lookup->id, lookup->context, &update) == AUD_SUCCESS ? DB_DOMAIN_UPDATE_ACCEPTED
                                                                                      : DB_DOMAIN_UPDATE_FAILED;
    }
}

aud_error db_domain_lookup_client_new (aud_env* env, dapi_client* domain, int kind, db_domain_lookup_client** out)
{
    // The domain client must already have its channel. The pointer is borrowed and used for each
    // send, so the channel has to outlive this service.
    if (env == nullptr || domain == nullptr || out == nullptr || dapi_client_get_channel (domain) == nullptr
        || (kind != DB_DOMAIN_KIND_DEVICES && kind != DB_DOMAIN_KIND_SESSIONS))
        return AUD_ERR_INVALIDPARAMETER;
    auto* c = static_cast<db_domain_lookup_client*> (std::calloc (1, sizeof (db_domain_lookup_client)));
    if (c == nullptr)
        return AUD_ERR_NOMEMORY;
    c->env = env;
    c->channel = dapi_client_get_channel (domain);
    c->kind = kind;
    c->next_id = 1;
    c->next_sequence = 1;
    *out = c;
    return AUD_SUCCESS;
}

// Owners are not told, and the ids they hold become useless. Where end callbacks are needed,
// db_domain_lookup_end_all has to run first.
void db_domain_lookup_client_delete (db_domain_lookup_client* c)
{
    if (c == nullptr)
        return;
    while (c->head != nullptr)
    {
        db_domain_lookup* next = c->head->next;
        std::free (c->head);
        c->head = next;
    }
    std::free (c);
}

bool db_domain_lookup_handles (const db_domain_lookup_client* c, uint16_t type)
{
    return c != nullptr && type >= ddlSubscribeType (c) && type <= ddlUpdateType (c);
}

aud_error db_domain_lookup_start (db_domain_lookup_client* c, const db_domain_lookup_request* request,
                                  db_domain_lookup_result_fn result, db_domain_lookup_status_fn status, void* context,
                                  uint32_t* id)
{
    if (c == nullptr || request == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    auto* lookup = static_cast<db_domain_lookup*> (std::calloc (1, sizeof (db_domain_lookup)));
    if (lookup == nullptr)
        return AUD_ERR_NOMEMORY;
    lookup->request = *request;
    // Forces a terminator into the private copy, so at most 31 characters of a name are used.
    lookup->request.name[sizeof (lookup->request.name) - 1] = 0;
    lookup->result = result;
    lookup->status = status;
    lookup->context = context;
    // After the 32-bit counter wraps, this passes over 0, which owners use for having no
    // subscription, and ids still in the list.
    do
        lookup->id = c->next_id++;
    while (lookup->id == 0 || ddlFind (c, lookup->id) != nullptr);
    // Kept because the manager's answer carries this number and not the subscription id.
    lookup->sequence = ddlNextSequence (c);

    dapi_msg_writer writer {};
    aud_error e = dapi_msg_dispatcher_start_packet (c->channel->dispatcher, &writer, nullptr);
    if (e == AUD_SUCCESS)
        e = dapi_msg_set_destination (&writer, DB_DOMAIN_MANAGER_NODE, DB_DOMAIN_MANAGER_PORT);
    dapi_msg_out out {};
    if (e == AUD_SUCCESS)
        e = dapi_msg_begin_request (&writer, &out, ddlSubscribeType (c), lookup->sequence);
    // Each flag decides whether its optional field is passed or left null. Flags 6, a name and a
    // network count, pass those two and no filter; flags 4 pass only the network count.
    const uint32_t flags = lookup->request.flags;
    const bool named = (flags & DB_DOMAIN_LOOKUP_BY_NAME) != 0;
    if (e == AUD_SUCCESS)
        e = dapi_msg_write_device_query (&out, lookup->request.identity, lookup->id, named ? lookup->request.name : nullptr,
                                         (flags & DB_DOMAIN_LOOKUP_FILTER) != 0 ? lookup->request.filter : nullptr,
                                         (flags & DB_DOMAIN_LOOKUP_NETWORKS) != 0 ? &lookup->request.networks : nullptr);
    if (e == AUD_SUCCESS)
        e = ddlSend (c, &writer);
    // The entry is not linked yet, so freeing it is the whole cleanup and the end callback does
    // not run.
    if (e != AUD_SUCCESS)
    {
        char text[AUD_ERROR_STRING_SIZE];
        aud_log (ddlLog (c), AUD_LOG_ERROR, "%s: Error sending subscription (%s)\n", ddlTag, aud_error_to_string (e, text));
        std::free (lookup);
        return e;
    }
    lookup->next = c->head;
    c->head = lookup;
    if (id != nullptr)
        *id = lookup->id;
    return AUD_SUCCESS;
}

aud_error db_domain_lookup_cancel (db_domain_lookup_client* c, uint32_t id)
{
    if (c == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    db_domain_lookup* lookup = ddlFind (c, id);
    if (lookup == nullptr)
        return AUD_ERR_NOTFOUND;
    if (lookup->ending)
        return AUD_SUCCESS;
    const aud_error e = ddlSendUnsubscribe (c, id);
    // A failed send is only logged. The subscription is dropped here regardless, and a later
    // update for its id is answered with status 5.
    if (e != AUD_SUCCESS)
    {
        char text[AUD_ERROR_STRING_SIZE];
        aud_log (ddlLog (c), AUD_LOG_DEBUG, "%s: Error sending unsubscribe (%s)\n", ddlTag, aud_error_to_string (e, text));
    }
    ddlEnd (c, lookup, DB_DOMAIN_LOOKUP_CANCELLED);
    return AUD_SUCCESS;
}

// A nonzero state can be read only from inside the end callback of a refused subscription: it is
// set just before that callback, and the entry is freed right after it.
aud_error db_domain_lookup_get_state (const db_domain_lookup_client* c, uint32_t id, uint16_t* state)
{
    if (c == nullptr || state == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    const db_domain_lookup* lookup = ddlFind (c, id);
    if (lookup == nullptr)
        return AUD_ERR_NOTFOUND;
    *state = lookup->state;
    return AUD_SUCCESS;
}

void db_domain_lookup_end_all (db_domain_lookup_client* c)
{
    if (c == nullptr)
        return;
    // A callback may cancel others: take the first live one each time.
    for (;;)
    {
        // Entries already ending are skipped because an outer ddlEnd is still running their
        // callback and will free them. Each cancel removes its entry, so the loop finishes unless
        // end callbacks keep starting new subscriptions.
        db_domain_lookup* lookup = c->head;
        while (lookup != nullptr && lookup->ending)
            lookup = lookup->next;
        if (lookup == nullptr)
            return;
        db_domain_lookup_cancel (c, lookup->id);
    }
}

aud_error db_domain_browse_device_update (db_domain_lookup_client* c, const dapi_msg_addresses* addresses,
                                          const dapi_msg* message)
{
    if (c == nullptr || message == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (! db_domain_lookup_handles (c, message->type))
        return AUD_ERR_NOTFOUND;
    // Without addresses the kind stays unset, so no branch below matches and the message is
    // ignored with success.
    const int kind = addresses != nullptr ? addresses->kind : DAPI_MSG_KIND_UNSET;
    // A first part too short for a sequence number gives 0, which no request of ours carries.
    const uint16_t sequence = message->length_a >= 2 ? dapi_be16 (message->first) : 0;

    if (message->type == ddlSubscribeType (c) && kind == DAPI_MSG_KIND_RESPONSE)
    {
        if (message->length_a < 4 || sequence == 0)
            return AUD_ERR_INVALIDDATA;
        const uint16_t status = dapi_be16 (message->first + 2);
        db_domain_lookup* lookup = c->head;
        // The ending test keeps a repeated refusal from ending the same subscription twice.
        while (lookup != nullptr && (lookup->ending || lookup->sequence != sequence))
            lookup = lookup->next;
        if (lookup == nullptr)
            return AUD_ERR_NOTFOUND;
        if (status != 0)
        {
            aud_log (ddlLog (c), AUD_LOG_DEBUG, "%s: subscription %u refused (status %u)\n", ddlTag, (unsigned) lookup->id,
                     (unsigned) status);
            // Stored before ddlEnd so the end callback can ask for the refusal status.
            lookup->state = status;
            ddlEnd (c, lookup, DB_DOMAIN_LOOKUP_FAILED);
            return AUD_SUCCESS;
        }
        dapi_device_body body {};
        if (message->length_b >= 24 && dapi_device_body_read (message, message->type, &body) == AUD_SUCCESS)
        {
            // ddlDeliver finds the owner through the body's value, so the id found by sequence
            // number is put there. Its status is dropped: a response gets no answer, and the
            // subscription stands even if the record was not taken.
            body.value = lookup->id;
            ddlDeliver (c, message, body);
        }
        return AUD_SUCCESS;
    }

    if (message->type == ddlUpdateType (c) && kind == DAPI_MSG_KIND_REQUEST)
    {
        dapi_device_body body {};
        // This status stands when the body cannot be read, so the manager still gets an answer.
        uint16_t status = DB_DOMAIN_UPDATE_BAD;
        if (dapi_device_body_read (message, message->type, &body) == AUD_SUCCESS)
            status = ddlDeliver (c, message, body);
        // Answered after delivery because the status reports what the owner made of the update.
        // Without a source address there is nowhere to reply to, and a failed reply does not alter
        // the result.
        if (addresses != nullptr && addresses->has_source)
            ddlRespond (c, addresses, message->type, sequence, status);
        return status == DB_DOMAIN_UPDATE_ACCEPTED ? AUD_SUCCESS : AUD_ERR_INVALIDDATA;
    }

    if (message->type == ddlUnsubscribeType (c) && kind == DAPI_MSG_KIND_REQUEST)
    {
        // The id is read from the second part, so four bytes must be present first.
        if (message->length_b < 4 || message->second == nullptr)
            return AUD_ERR_INVALIDDATA;
        db_domain_lookup* lookup = ddlFind (c, dapi_be32 (message->second));
        if (lookup == nullptr || lookup->ending)
            return AUD_ERR_NOTFOUND;
        // The manager has already ended it, so unlike a cancel this sends no unsubscribe request.
        ddlEnd (c, lookup, DB_DOMAIN_LOOKUP_ENDED);
        return AUD_SUCCESS;
    }
    // Answers to our own unsubscribes and anything else of these types.
    return AUD_SUCCESS;
}
