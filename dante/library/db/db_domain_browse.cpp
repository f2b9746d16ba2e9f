/*
 * Keeps a browse network in step with what a domain manager reports, for devices or for sessions
 * depending on the service's kind. Starting managed, or switching to managed later, leads to
 * ddbSubscribe, which registers ddbUpdated and ddbEnded with the lookup service. Updates reach
 * ddbUpdated, pass through the public device or session function into the network, and finish in
 * the network-changed callback. The state and the subscription id together decide whether an
 * update is still wanted. Network and service are borrowed, and both must stay alive until the
 * browser has been stopped.
 */
#include "dante/library/db/db_domain_browse.h"

#include "dante/library/aud/aud_log.h"
#include "dante/library/db/db_adhoc_resolved.h"
#include "dante/library/db/db_sdp.h"

#include <cstdlib>
#include <cstring>

namespace
{
    constexpr const char* ddbTag = "db_domain_browse";
    constexpr unsigned ddbNetwork = 0;
    // Marks the sessions stored here, so that ddbDrop can tell them from entries kept under other
    // keys.
    constexpr uint32_t ddbSessionKey = 1;

    aud_log_t* ddbLog (const db_domain_browse* b) { return aud_env_get_logger (b->env); }

    void ddbNetworkChanged (db_domain_browse* b)
    {
        if (b->network->network_changed != nullptr)
            b->network->network_changed (b->network->context);
    }

    // An update for another id, or one arriving outside the subscribed state, is refused before it
    // touches the network. The lookup service turns that error into update status 1.
    aud_error ddbUpdated (db_domain_lookup_client*, uint32_t id, void* context, const db_domain_update* update)
    {
        auto* b = static_cast<db_domain_browse*> (context);
        if (id != b->subscription || b->state != DB_DOMAIN_BROWSE_SUBSCRIBED)
            return AUD_ERR_INVALIDSTATE;
        bool changed = false;
        aud_error e = AUD_SUCCESS;
        if (update->device != nullptr)
            e = db_domain_browse_device_updated (b, update->device, update->removed, &changed);
        else if (update->session != nullptr)
            e = db_domain_sdp_browse_sdp_updated (b, update->session, update->sdp, &changed);
        // Tested apart from the error: one kind of a device may have changed before another kind
        // failed, and listeners still need to hear of it.
        if (changed)
            ddbNetworkChanged (b);
        return e;
    }

    // Handles an end that ddbDrop did not ask for, such as a refusal or the manager ending the
    // subscription. Network entries stay as they are, and clearing the id lets a later
    // db_domain_browse_set_managed subscribe again.
    void ddbEnded (db_domain_lookup_client*, uint32_t id, void* context, int status)
    {
        auto* b = static_cast<db_domain_browse*> (context);
        if (id != b->subscription)
            return;
        b->subscription = 0;
        if (b->state == DB_DOMAIN_BROWSE_SUBSCRIBED)
            b->state = DB_DOMAIN_BROWSE_WAITING;
        aud_log (ddbLog (b), AUD_LOG_DEBUG, "%s: subscription ended (%d)\n", ddbTag, status);
    }

    aud_error ddbSubscribe (db_domain_browse* b)
    {
        db_domain_lookup_request request {};
        std::memcpy (request.identity, b->identity, sizeof (request.identity));
        request.flags = DB_DOMAIN_LOOKUP_NETWORKS;
        request.networks = b->networks;
        // The interface filter applies to device subscriptions only; a session browser ignores one
        // that was set.
        if (b->has_filter && b->service->kind == DB_DOMAIN_KIND_DEVICES)
        {
            request.flags |= DB_DOMAIN_LOOKUP_FILTER;
            // Writes each index big-endian whatever the host's byte order: filter[0] = 0x00000102
            // becomes the bytes 0, 0, 1, 2, and filter[1] fills bytes 4 to 7.
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 4; ++j)
                    request.filter[4 * i + j] = (uint8_t) (b->filter[i] >> (24 - 8 * j));
        }
        // Subscribed before the request goes out: the answer may carry the first update.
        b->state = DB_DOMAIN_BROWSE_SUBSCRIBED;
        uint32_t id = 0;
        const aud_error e = db_domain_lookup_start (b->service, &request, ddbUpdated, ddbEnded, b, &id);
        if (e != AUD_SUCCESS)
        {
            b->state = DB_DOMAIN_BROWSE_WAITING;
            return e;
        }
        b->subscription = id;
        // Devices are cleared only after the request went out, so a failed subscribe leaves the
        // network untouched.
        if (b->service->kind == DB_DOMAIN_KIND_DEVICES)
            db_network_clear_devices (b->network, false);
        return AUD_SUCCESS;
    }

    /** Drops the subscription and what it added. */
    void ddbDrop (db_domain_browse* b)
    {
        if (b->subscription != 0)
        {
            // The id is zeroed before cancelling because the cancel runs ddbEnded at once. Ids are
            // nonzero, so ddbEnded sees a mismatch and returns, leaving the next state to the
            // caller.
            const uint32_t id = b->subscription;
            b->subscription = 0;
            db_domain_lookup_cancel (b->service, id);
        }
        if (b->service->kind == DB_DOMAIN_KIND_DEVICES)
            db_network_clear_devices (b->network, false);
        else
            for (size_t i = b->network->num_sdps; i-- > 0;)
            {
                // Counting down keeps the loop from skipping an entry when later ones close up
                // after a removal.
                db_sdp_node* node = b->network->sdps[i];
                if (node->key == ddbSessionKey)
                    db_network_remove_sdp (b->network, ddbNetwork, ddbSessionKey, node->name, nullptr);
            }
    }

    /** One kind of a device record: updated when its part carries a TXT record, else
        cleared. */
    aud_error ddbKind (db_domain_browse* b, const dapi_device_info* device, uint32_t bit, uint32_t presence,
                       const dapi_device_service& service, db_adhoc_resolved_fn resolved, db_adhoc_lost_fn lost,
                       bool* changed)
    {
        if ((device->services & bit) != 0 && service.txt != nullptr && service.txt_length > 0)
        {
            db_adhoc_resolved r {};
            r.network = ddbNetwork;
            r.name = device->name;
            r.host = device->name;
            r.port = service.port;
            r.txt = service.txt;
            r.txt_length = service.txt_length;
            return resolved (b->network, ddbLog (b), &r, true, changed);
        }
        // The part is absent or empty. Only a device that currently shows this kind is reported
        // lost; otherwise there is nothing to undo and the update still counts as taken.
        const db_device* known = db_network_find_device (b->network, device->name);
        if (known == nullptr || (db_device_get_flags (known) & presence) == 0)
            return AUD_SUCCESS;
        return lost (b->network, ddbLog (b), ddbNetwork, device->name, changed);
    }
}

aud_error db_domain_browse_new (aud_env* env, db_network* network, db_domain_lookup_client* service, db_domain_browse** out)
{
    if (env == nullptr || network == nullptr || service == nullptr || out == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Zeroed memory already gives the idle state, no subscription and no filter.
    auto* b = static_cast<db_domain_browse*> (std::calloc (1, sizeof (db_domain_browse)));
    if (b == nullptr)
        return AUD_ERR_NOMEMORY;
    b->env = env;
    b->network = network;
    b->service = service;
    b->networks = 1;
    *out = b;
    return AUD_SUCCESS;
}

void db_domain_browse_delete (db_domain_browse* b)
{
    if (b == nullptr)
        return;
    // Must come before the free: the lookup service holds this pointer as callback context until
    // the subscription is cancelled.
    db_domain_browse_stop (b);
    std::free (b);
}

// The indexes are copied and read at the next subscribe; a subscription already running keeps the
// filter it was sent with.
void db_domain_browse_set_interface_filter (db_domain_browse* b, const uint32_t* indexes)
{
    if (b == nullptr)
        return;
    b->has_filter = indexes != nullptr;
    b->filter[0] = indexes != nullptr ? indexes[0] : 0;
    b->filter[1] = indexes != nullptr ? indexes[1] : 0;
}

aud_error db_domain_browse_start (db_domain_browse* b, const uint8_t* identity, const db_browse_config* config, bool managed)
{
    if (b == nullptr || identity == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (b->state != DB_DOMAIN_BROWSE_IDLE)
        return AUD_ERR_INVALIDSTATE;
    std::memcpy (b->identity, identity, sizeof (b->identity));
    // Clamped to 1 or 2: no configuration or a count of 0 gives 1, and a count of 3 gives 2.
    b->networks = config != nullptr && config->num_networks >= 2 ? 2 : 1;
    b->state = DB_DOMAIN_BROWSE_WAITING;
    return managed ? ddbSubscribe (b) : AUD_SUCCESS;
}

aud_error db_domain_browse_set_managed (db_domain_browse* b, bool managed)
{
    if (b == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (b->state == DB_DOMAIN_BROWSE_IDLE)
        return AUD_SUCCESS;
    // A waiting browser whose earlier subscribe failed or was ended has id 0, so calling this
    // again retries. With a live id it does nothing.
    if (managed)
        return b->subscription == 0 ? ddbSubscribe (b) : AUD_SUCCESS;
    ddbDrop (b);
    b->state = DB_DOMAIN_BROWSE_WAITING;
    return AUD_SUCCESS;
}

void db_domain_browse_stop (db_domain_browse* b)
{
    if (b == nullptr || b->state == DB_DOMAIN_BROWSE_IDLE)
        return;
    ddbDrop (b);
    b->state = DB_DOMAIN_BROWSE_IDLE;
}

aud_error db_domain_browse_device_updated (db_domain_browse* b, const dapi_device_info* device, bool removed, bool* changed)
{
    if (b == nullptr || device == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (device->name[0] == 0)
        return AUD_ERR_INVALIDDATA;
    if (removed)
    {
        // Removing a device that is not there succeeds, so a repeated removal is still answered as
        // accepted.
        if (db_network_find_device (b->network, device->name) == nullptr)
            return AUD_SUCCESS;
        return db_network_remove_device (b->network, ddbNetwork, device->name, changed);
    }
    aud_error first = AUD_SUCCESS;
    // The three calls run in order and none is skipped when an earlier one fails. A bad media part
    // therefore does not hold back the ConMon part, and the first error is the one returned.
    const aud_error results[3] = {
        ddbKind (b, device, DAPI_SERVICE_ARC, DB_BROWSE_TYPE_MEDIA_DEVICE, device->arc, db_adhoc_browse_media_device_resolved,
                 db_adhoc_browse_media_device_lost, changed),
        ddbKind (b, device, DAPI_SERVICE_CMC, DB_BROWSE_TYPE_CONMON_DEVICE, device->cmc, db_adhoc_browse_conmon_device_resolved,
                 db_adhoc_browse_conmon_device_lost, changed),
        ddbKind (b, device, DAPI_SERVICE_ZIZ, DB_BROWSE_TYPE_ZIZ_DEVICE, device->ziz, db_adhoc_browse_ziz_device_resolved,
                 db_adhoc_browse_ziz_device_lost, changed),
    };
    for (aud_error e : results)
        if (first == AUD_SUCCESS)
            first = e;
    return first;
}

aud_error db_domain_sdp_browse_sdp_updated (db_domain_browse* b, const char* session, const char* sdp, bool* changed)
{
    if (b == nullptr || session == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (sdp == nullptr || sdp[0] == 0)
    {
        if (db_network_find_sdp (b->network, ddbSessionKey, session) == nullptr)
            return AUD_SUCCESS;
        return db_network_remove_sdp (b->network, ddbNetwork, ddbSessionKey, session, changed);
    }
    db_sdp* parsed = nullptr;
    aud_error e = db_sdp_new (sdp, std::strlen (sdp), &parsed);
    // Returning here leaves the network alone, so a session keeps its previous SDP when the new
    // text does not parse.
    if (e != AUD_SUCCESS)
    {
        aud_log (ddbLog (b), AUD_LOG_WARNING, "%s: Error parsing sdp \"%s\"\n", ddbTag, session);
        return e;
    }
    e = db_network_update_sdp (b->network, ddbNetwork, ddbSessionKey, session, parsed, changed);
    if (e != AUD_SUCCESS)
        aud_log (ddbLog (b), AUD_LOG_WARNING, "%s: Error adding sdp \"%s\" to tree\n", ddbTag, session);
    return e;
}
