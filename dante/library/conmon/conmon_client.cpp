/*
 * Joins a connection to a local server, an ad hoc part, a managed part and a set of channel
 * sockets behind one client object. The domain id decides the path: requests go to the ad hoc part
 * when the id is kNoDomain and to the managed part when it names a real domain, while an unknown
 * id mostly gets AUD_ERR_INVALIDSTATE. Domain notifications and changes of the local connection
 * reset handlers, subscriptions and limits, then reach the caller as event bits. Without an event
 * loop, the caller must keep calling conmon_client_process_sockets_inner, which reads the local
 * socket and then the channels.
 */
#include "dante/library/conmon/conmon_client.h"

#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_string.h"
#include "dante/library/conmon/conmon_channels.h"
#include "dante/library/conmon/conmon_client_adhoc.h"
#include "dante/library/conmon/conmon_client_local.h"
#include "dante/library/conmon/conmon_client_managed.h"
#include "dante/library/dapi/dapi_env.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>

namespace
{
    // Marks ad hoc operation. conmon_client_get_domain_id also answers it for a null client or one
    // without a domain client, so both count as ad hoc.
    const uint8_t kNoDomain[CONMON_DOMAIN_ID_SIZE] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
    // While the domain id equals this, the client is neither ad hoc nor managed, and remote
    // registrations and control messages are refused.
    const uint8_t kUnknownDomain[CONMON_DOMAIN_ID_SIZE] = {};

    aud_log_t* ccLog (const conmon_client* client) { return aud_env_get_logger (client->env); }

    // True when the type's bit is set in the configured mask: type 2 tests bit value 4. The range
    // test comes first because it guards the shift here and the callers' later use of the type as
    // an array index.
    bool ccTypeAllowed (const conmon_client* client, conmon_channel_type type)
    {
        return type < CONMON_NUM_CHANNEL_TYPES && (client->config.channel_mask & (1u << type)) != 0;
    }

    // The ad hoc id counts as known too, since only kUnknownDomain fails this test.
    bool ccDomainKnown (const conmon_client* client)
    {
        return std::memcmp (conmon_client_get_domain_id (client), kUnknownDomain, CONMON_DOMAIN_ID_SIZE) != 0;
    }

    // Reads the port from the metering channel itself rather than from the configuration. Other
    // channel types get 0, so callers can pass the result on without looking at the type.
    uint16_t ccMeteringPort (conmon_client* client, conmon_channel_type type)
    {
        return type == CONMON_CHANNEL_TYPE_METERING
                   ? conmon_channel_get_port (conmon_channels_get (client->channels, CONMON_CHANNEL_TYPE_METERING))
                   : 0;
    }

    void ccStart (const conmon_client* client, const char* fn) { aud_log (ccLog (client), AUD_LOG_DEBUG, "%s: starting", fn); }
    void ccFinish (const conmon_client* client, const char* fn) { aud_log (ccLog (client), AUD_LOG_DEBUG, "%s: finished", fn); }

    // Logs and answers the error in one step, so a caller can return its result directly.
    aud_error ccNotInitialised (const conmon_client* client, const char* fn)
    {
        aud_log (ccLog (client), AUD_LOG_ERROR, "%s: not initialised", fn);
        return AUD_ERR_NOTINITIALISED;
    }

    /** Recomputes the domain-dependent settings; true when the maximum body changed. */
    bool ccComputeDomainSettings (conmon_client* client)
    {
        // Reads the id afresh from the domain client. domain_mode and max_body are copies derived
        // from it and stay as they were until this runs again.
        const uint8_t* id = conmon_client_get_domain_id (client);
        if (std::memcmp (id, kNoDomain, CONMON_DOMAIN_ID_SIZE) == 0)
            client->domain_mode = CONMON_DOMAIN_ADHOC;
        else if (std::memcmp (id, kUnknownDomain, CONMON_DOMAIN_ID_SIZE) == 0)
            client->domain_mode = CONMON_DOMAIN_UNKNOWN;
        else
            client->domain_mode = CONMON_DOMAIN_MANAGED;
        // The old limit is kept for the return value, which ccOnDomainChange turns into
        // CONMON_EVENT_MAX_BODY. conmon_client_new ignores it.
        size_t before = client->max_body;
        // An unknown domain gets the ad hoc limit.
        client->max_body = client->domain_mode == CONMON_DOMAIN_MANAGED ? CONMON_MAX_BODY_MANAGED : CONMON_MAX_BODY_ADHOC;
        return before != client->max_body;
    }

    /** Updates the connected and ready flags; answers the event bits of what changed. */
    uint32_t ccUpdateFlags (conmon_client* client)
    {
        // The local connection decides readiness in ad hoc mode only. In a managed domain the mode
        // of the domain client decides, so a managed client can be ready with no local server
        // connected.
        bool connected = conmon_client_local_get_state (client->local) == CONMON_LOCAL_CONNECTED;
        bool changing = client->domain != nullptr && dapi_client_is_changing (client->domain);
        bool ready = false;
        // While a domain change is under way this branch is taken whatever the domain, and the
        // second factor makes ready false. With an unknown domain neither branch runs and ready
        // stays false.
        if (changing || conmon_client_is_adhoc (client))
            ready = connected && ! changing;
        else if (conmon_client_is_managed (client))
            ready = dapi_client_get_domain_mode (client->domain) == DAPI_DOMAIN_MODE_MANAGED;
        // The bits record differences from the stored flags, so the comparison must come before
        // the two assignments below. A second call with nothing changed answers 0.
        uint32_t flags = 0;
        if (connected != client->connected)
            flags |= CONMON_EVENT_CONNECTED;
        if (ready != client->ready)
            flags |= CONMON_EVENT_READY;
        // Stored before the caller raises the event, so an event callback already finds the new
        // values in the client.
        client->connected = connected;
        client->ready = ready;
        return flags;
    }

    // Zero flags mean nothing happened and raise no event, so callers can pass their collected
    // bits without testing them.
    void ccEvent (conmon_client* client, uint32_t flags)
    {
        if (flags != 0 && client->event_callback != nullptr)
            client->event_callback (client, flags);
    }

    // Runs for each notification of the domain client. The cases adjust the parts first, then the
    // common tail recomputes settings and flags and raises one event with all collected bits. The
    // exception is the about-to-change case, which raises its own event and returns.
    void ccOnDomainChange (dapi_client* domain, const dapi_change* change)
    {
        auto* client = static_cast<conmon_client*> (dapi_client_get_user (domain));
        if (client == nullptr)
            return;
        uint32_t flags = 0;
        switch (change->kind)
        {
            case DAPI_CHANGE_DOMAIN_ABOUT_TO_CHANGE:
                // The caller hears of the change before its remote handlers and subscriptions are
                // dropped below, so it can still look at them in the callback.
                ccEvent (client, CONMON_EVENT_DOMAIN_CHANGING | ccUpdateFlags (client));
                conmon_client_managed_stop (client->managed);
                conmon_client_adhoc_on_domain_changing (client->adhoc);
                conmon_client_forget_remote_state (client);
                // Returning here skips ccComputeDomainSettings, so domain_mode and max_body keep
                // their old values until a later notification.
                return;
            case DAPI_CHANGE_DOMAIN_CHANGED:
            {
                // Taken from the current domain id and not from domain_mode, which is brought up
                // to date only after the switch.
                bool adhoc = conmon_client_is_adhoc (client);
                conmon_channels_set_map_networks (client->channels, adhoc);
                conmon_client_managed_start (client->managed);
                // Serial and vendor broadcast channels are live in ad hoc mode only.
                // conmon_client_new applies the same rule when it opens them, so the two places
                // must stay in step.
                conmon_channels_set_enabled (client->channels, CONMON_CHANNEL_TYPE_SERIAL, adhoc);
                conmon_channels_set_enabled (client->channels, CONMON_CHANNEL_TYPE_VENDOR_BROADCAST, adhoc);
                flags |= CONMON_EVENT_DOMAIN_CHANGED;
                break;
            }
            case DAPI_CHANGE_DOMAIN_MODE:
                // Lookups resume with true once the domain client reports managed mode. If it
                // reports another mode while the id still names a managed domain, they get false
                // and remote handlers and subscriptions are dropped. An ad hoc or unknown domain
                // needs neither step.
                if (dapi_client_get_domain_mode (domain) == DAPI_DOMAIN_MODE_MANAGED)
                    conmon_client_managed_resume_lookups (client->managed, true);
                else if (conmon_client_is_managed (client))
                {
                    conmon_client_managed_resume_lookups (client->managed, false);
                    conmon_client_forget_remote_state (client);
                }
                flags |= CONMON_EVENT_DOMAIN_MODE;
                break;
            default:
                break;
        }
        // Done before the event goes out, so a callback told of CONMON_EVENT_MAX_BODY reads the
        // new limit.
        if (ccComputeDomainSettings (client))
            flags |= CONMON_EVENT_MAX_BODY;
        flags |= ccUpdateFlags (client);
        ccEvent (client, flags);
    }

    void ccOnDomainMessage (dapi_msg_handler*, void* context, const dapi_msg_addresses* addresses, const dapi_msg* message)
    {
        auto* client = static_cast<conmon_client*> (context);
        // conmon_client_new creates the domain client before the managed part, so the pointer is
        // null until that later step has succeeded.
        if (client != nullptr && client->managed != nullptr)
            conmon_client_managed_on_message (client->managed, addresses, message);
    }

    /** A message of a channel socket: to the own-device handler when the local server's
        device and process sent it, else to the remote one. */
    void ccOnChannelMessage (conmon_channel* channel, const conmon_message_head* head, const uint8_t* body, void* context)
    {
        auto* client = static_cast<conmon_client*> (context);
        conmon_source_id source {};
        conmon_message_get_source_id (head, &source);
        const conmon_source_id* server = conmon_client_get_server_id (client);
        // Both the process id and the device id must match, so another process on the same device
        // counts as remote. Without a server id, as when the local connection is down, all
        // messages count as remote.
        const bool own = server != nullptr && server->process_id == source.process_id
                         && std::memcmp (server->device_id, source.device_id, sizeof (source.device_id)) == 0;
        const int index = own ? CONMON_RX_OWN : CONMON_RX_REMOTE;
        // A message whose type and direction have no handler is dropped silently.
        if (conmon_message_handler handler = client->handlers[channel->type][index])
            handler (client, channel->type, index, head, body);
    }

    // Releases the parts in the reverse of the order in which they are created, the domain client
    // last. conmon_client_new also calls it on a half-built client, where parts not yet made are
    // still null from calloc. Open requests are not completed: their callbacks do not run, and
    // request handles held by the caller become invalid.
    void ccFreeParts (conmon_client* client)
    {
        std::free (client->requests);
        conmon_channels_delete (client->channels);
        conmon_client_managed_delete (client->managed);
        conmon_client_adhoc_delete (client->adhoc);
        conmon_client_local_delete (client->local);
        dapi_client_delete (client->domain);
        std::free (client);
    }
}

// ----------------------------------------------------------------------------------
// Configuration

void conmon_client_config_init (conmon_client_config* config, const char* name)
{
    // Zero is a meaningful default here: fixed_domain and metering_may_fail are off, and the
    // serial and vendor broadcast ports fall back to their defaults in conmon_client_new.
    std::memset (config, 0, sizeof (*config));
    aud_strlcpy (config->name, name != nullptr ? name : "", sizeof (config->name));
    // The default server is on the same machine, through the loopback address.
    aud_sockaddr_init (&config->server, htonl (INADDR_LOOPBACK), CONMON_LOCAL_PORT_DEFAULT);
    config->version = CONMON_LOCAL_VERSION_DEFAULT;
    config->channel_mask = CONMON_CHANNEL_MASK_DEFAULT;
}

// The caller owns the result and releases it with conmon_client_config_delete. conmon_client_new
// copies the structure, so it can be released right after that call. Answers null when memory runs
// out.
conmon_client_config* conmon_client_config_new (const char* name)
{
    auto* config = static_cast<conmon_client_config*> (std::calloc (1, sizeof (conmon_client_config)));
    if (config != nullptr)
        conmon_client_config_init (config, name);
    return config;
}

void conmon_client_config_delete (conmon_client_config* config) { std::free (config); }

const char* conmon_channel_type_to_string (conmon_channel_type type)
{
    // Indexed directly by the enum value, so the order must match the enum and there must be a
    // name for each type below CONMON_NUM_CHANNEL_TYPES.
    static const char* const names[] = { "control", "metering", "status", "broadcast", "local",
                                         "serial", "keepalive", "vendor_broadcast", "monitoring" };
    return type < CONMON_NUM_CHANNEL_TYPES ? names[type] : "unknown";
}

// ----------------------------------------------------------------------------------
// Lifetime

aud_error conmon_client_new (dapi_env* env, const conmon_client_config* config, conmon_client** out)
{
    // On failure *out is left untouched; it is written only once the client is complete.
    if (env == nullptr || config == nullptr || out == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_env* audEnv = dapi_env_get_aud_env (env);
    dapi_registry* registry = aud_env_get_registry (audEnv);
    if (registry == nullptr)
        return AUD_ERR_INVALIDDATA;
    // The zeroed memory matters: ccFreeParts, conmon_client_get_domain_id and the request
    // functions take a null pointer to mean that a part does not exist yet.
    auto* client = static_cast<conmon_client*> (std::calloc (1, sizeof (conmon_client)));
    if (client == nullptr)
        return AUD_ERR_NOMEMORY;
    client->env = audEnv;
    client->dapi = env;
    client->config = *config;
    // The caller may have filled the structure without conmon_client_config_init, so the name is
    // forced to end within its array.
    client->config.name[CONMON_LOCAL_NAME_SIZE - 1] = 0;
    // Only the size is set here. The table itself is created by conmon_client_allocate_requests,
    // and until then conmon_client_set_max_requests can still change the size.
    client->requests_size = CONMON_DEFAULT_MAX_REQUESTS;

    // The domain client comes first because the mode tests and ccComputeDomainSettings further
    // down read the domain id through it.
    aud_error result = dapi_client_new (registry, client, ccOnDomainChange, ccOnDomainMessage, &client->domain);
    if (result != AUD_SUCCESS)
    {
        ccFreeParts (client);
        // AUD_ERR_NOTFOUND reaches the caller as AUD_ERR_NOMEMORY; other errors pass unchanged.
        return result == AUD_ERR_NOTFOUND ? AUD_ERR_NOMEMORY : result;
    }
    int level = dapi_client_get_support_level (client->domain);
    // conmon_client_is_managed requires level 2. At level 1 a client with a real domain id is
    // therefore neither ad hoc nor managed.
    if (level != 1 && level != 2)
    {
        ccFreeParts (client);
        return AUD_ERR_INVALIDDATA;
    }
    // A fixed domain is set before the parts are built and before the mode and body limit are
    // computed from the id.
    if (client->config.fixed_domain)
        result = dapi_client_set_domain (client->domain, client->config.domain_id);
    // From here on a step runs only if the ones before it succeeded, and a failure falls through
    // to the single cleanup near the end.
    if (result == AUD_SUCCESS)
        result = conmon_client_local_new (client, &client->local);
    if (result == AUD_SUCCESS)
        result = conmon_client_adhoc_new (client, &client->adhoc);
    if (result == AUD_SUCCESS)
        result = conmon_client_managed_new (client, &client->managed);
    if (result == AUD_SUCCESS)
    {
        ccComputeDomainSettings (client);
        // The network and interface tables are still all zero at this point;
        // conmon_client_update_interfaces fills the interfaces once a network table is there. The
        // mask is cut down to the channel types in CONMON_CHANNEL_MASK_DIRECT.
        result = conmon_channels_new (audEnv, &client->networks, client->interfaces,
                                      client->config.channel_mask & CONMON_CHANNEL_MASK_DIRECT, false, &client->channels);
    }
    if (result == AUD_SUCCESS)
    {
        conmon_channels_set_server_id (client->channels, nullptr);
        conmon_channels_set_map_networks (client->channels, conmon_client_is_adhoc (client));
        bool adhoc = conmon_client_is_adhoc (client);
        for (int type = 0; type < CONMON_NUM_CHANNEL_TYPES; ++type)
            conmon_channel_set_handler (conmon_channels_get (client->channels, (conmon_channel_type) type), ccOnChannelMessage,
                                        client);
        if (conmon_channel* metering = conmon_channels_get (client->channels, CONMON_CHANNEL_TYPE_METERING))
        {
            // The entries of reads_per_event belong to metering, serial and vendor broadcast, in
            // that order.
            conmon_channel_set_max_reads (metering, client->config.reads_per_event[0]);
            aud_error meteringResult = conmon_channel_initialise_remote_unicast (metering, client->config.metering_port);
            // With metering_may_fail set, the client is still created when the metering socket
            // cannot be opened. Otherwise the error skips the serial and vendor steps and ends the
            // creation.
            if (meteringResult != AUD_SUCCESS && ! client->config.metering_may_fail)
                result = meteringResult;
        }
        conmon_channel* serial = conmon_channels_get (client->channels, CONMON_CHANNEL_TYPE_SERIAL);
        if (result == AUD_SUCCESS && serial != nullptr)
        {
            conmon_channel_set_max_reads (serial, client->config.reads_per_event[1]);
            uint32_t group = 0;
            // The group lies in the link-local multicast block, which routers do not forward, so
            // serial messages stay on the local network segment.
            aud_inet_aton ("224.0.0.232", &group);
            const uint16_t port = client->config.serial_port != 0 ? client->config.serial_port : CONMON_SERIAL_PORT_DEFAULT;
            result = conmon_channel_initialise_remote_multicast (serial, port, group);
            // The socket is opened in any domain but enabled only in ad hoc mode, so a later
            // change of domain just has to switch the channel on or off.
            conmon_channels_set_enabled (client->channels, CONMON_CHANNEL_TYPE_SERIAL, adhoc);
        }
        conmon_channel* vendor = conmon_channels_get (client->channels, CONMON_CHANNEL_TYPE_VENDOR_BROADCAST);
        // Without a multicast address in the configuration the vendor channel is left unopened,
        // and that is no error. The zeroed default configuration is such a case.
        if (result == AUD_SUCCESS && vendor != nullptr && aud_ipv4_is_multicast (client->config.vendor_broadcast_address))
        {
            conmon_channel_set_max_reads (vendor, client->config.reads_per_event[2]);
            const uint16_t port = client->config.vendor_broadcast_port != 0 ? client->config.vendor_broadcast_port
                                                                             : CONMON_VENDOR_BROADCAST_PORT_DEFAULT;
            result = conmon_channel_initialise_remote_multicast (vendor, port, client->config.vendor_broadcast_address);
            conmon_channels_set_enabled (client->channels, CONMON_CHANNEL_TYPE_VENDOR_BROADCAST, adhoc);
        }
    }
    if (result != AUD_SUCCESS)
    {
        ccFreeParts (client);
        return result;
    }
    // Comes last because ccOnDomainChange uses the managed part, the ad hoc part and the channels,
    // which must all exist before a notification arrives.
    dapi_client_enable_notifications (client->domain, true);
    *out = client;
    return AUD_SUCCESS;
}

aud_error conmon_client_delete (conmon_client* client)
{
    if (client == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // No callback may reach the caller while the client goes away.
    client->event_callback = nullptr;
    client->sockets_changed_callback = nullptr;
    // Done while the other parts still exist, because the code for a lost connection,
    // conmon_client_on_local_connection_lost, works on the domain client, the channels and the
    // request table.
    conmon_client_local_disconnect (client->local);
    ccFreeParts (client);
    return AUD_SUCCESS;
}

// Answers the size in effect, which may differ from the one asked for. Setting 64 before the table
// exists answers 64; asking for 128 after it has been allocated still answers 64. Passing 0 just
// queries the size.
uint32_t conmon_client_set_max_requests (conmon_client* client, uint32_t n)
{
    if (client == nullptr)
        return 0;
    if (n != 0 && client->requests == nullptr)
        client->requests_size = n;
    return client->requests_size;
}

// The setters in this group need a valid client; the context getter also accepts null. The context
// is stored as a plain pointer and is not released with the client.
void conmon_client_set_context (conmon_client* client, void* context) { client->context = context; }
void* conmon_client_get_context (const conmon_client* client) { return client != nullptr ? client->context : nullptr; }
// A null callback turns events off, because ccEvent tests it before calling.
void conmon_client_set_event_callback (conmon_client* client, conmon_client_event_fn callback) { client->event_callback = callback; }
void conmon_client_set_sockets_changed_callback (conmon_client* client, conmon_client_callback callback) { client->sockets_changed_callback = callback; }
void conmon_client_set_networks_changed_callback (conmon_client* client, conmon_client_callback callback) { client->networks_changed_callback = callback; }
void conmon_client_set_dante_device_name_changed_callback (conmon_client* client, conmon_client_callback callback) { client->device_name_changed_callback = callback; }
void conmon_client_set_dns_domain_name_changed_callback (conmon_client* client, conmon_client_callback callback) { client->dns_domain_name_changed_callback = callback; }
void conmon_client_set_subscriptions_changed_callback (conmon_client* client, conmon_client_subscriptions_changed_fn callback) { client->subscriptions_changed_callback = callback; }

aud_error conmon_client_connect (conmon_client* client, conmon_client_response_fn callback, conmon_client_request** handle)
{
    if (client == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error result = conmon_client_local_connect (client->local, callback);
    // The handle points at the entry built into the local part, not into the request table, so
    // connecting takes no table slot and works before the table is allocated.
    if (handle != nullptr)
        *handle = result == AUD_SUCCESS ? &client->local->pending : nullptr;
    return result;
}

aud_error conmon_client_set_auto_reconnect (conmon_client* client, bool enabled)
{
    if (client == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    return conmon_client_local_set_auto_reconnect (client->local, enabled);
}

// ----------------------------------------------------------------------------------
// Request table

aud_error conmon_client_allocate_requests (conmon_client* client)
{
    // The table is created once and never resized or moved, so pointers to its entries stay valid
    // until the client is deleted. Repeated calls succeed without doing anything.
    if (client->requests != nullptr)
        return AUD_SUCCESS;
    client->requests = static_cast<conmon_client_request*> (std::calloc (client->requests_size, sizeof (conmon_client_request)));
    return client->requests != nullptr ? AUD_SUCCESS : AUD_ERR_NOMEMORY;
}

// Hands out a free entry, cleared except for its kind. The caller fills in callback and sequence
// and must end it with conmon_client_request_release or conmon_client_request_complete.
aud_error conmon_client_request_take (conmon_client* client, uint8_t kind, conmon_client_request** entry)
{
    if (client->requests == nullptr)
        return AUD_ERR_NOMEMORY;
    for (uint32_t i = 0; i < client->requests_size; ++i)
    {
        // The search starts behind the entry taken last and wraps round. With 4 entries and
        // requests_next at 3 it tries 3, 0, 1, 2; if 3 is free, the next search starts at 0. A
        // freshly released entry is thus not reused at once while others are free.
        uint32_t at = (client->requests_next + i) % client->requests_size;
        conmon_client_request* candidate = &client->requests[at];
        if (candidate->in_use)
            continue;
        *candidate = conmon_client_request {};
        candidate->in_use = true;
        candidate->kind = kind;
        client->requests_in_use++;
        client->requests_next = (at + 1) % client->requests_size;
        *entry = candidate;
        return AUD_SUCCESS;
    }
    // All entries are in use. This differs from AUD_ERR_NOMEMORY above, which means the table was
    // never allocated.
    return AUD_ERR_NOBUFS;
}

// Releasing null or an entry already free does nothing, so the count of used entries is not
// lowered twice. The other fields keep their values until conmon_client_request_take clears them.
void conmon_client_request_release (conmon_client* client, conmon_client_request* entry)
{
    if (entry == nullptr || ! entry->in_use)
        return;
    entry->in_use = false;
    if (client->requests_in_use > 0)
        client->requests_in_use--;
}

// The callback runs before the release, so it can still read the entry, and a request it starts
// itself gets a different slot. After this call the entry may be handed out again, so pointers to
// it must not be kept.
void conmon_client_request_complete (conmon_client* client, conmon_client_request* entry, aud_error result)
{
    conmon_client_response_fn callback = entry->callback;
    if (callback != nullptr)
        callback (client, entry, result);
    conmon_client_request_release (client, entry);
}

// Matches local requests only; an entry of another kind with the same sequence number is passed
// over. Answers null when nothing matches or the table does not exist.
conmon_client_request* conmon_client_request_find_local (conmon_client* client, uint16_t sequence)
{
    if (client->requests == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < client->requests_size; ++i)
    {
        conmon_client_request* entry = &client->requests[i];
        if (entry->in_use && entry->kind == CONMON_REQUEST_LOCAL && entry->sequence == sequence)
            return entry;
    }
    return nullptr;
}

// ----------------------------------------------------------------------------------
// Monitoring, subscriptions and control

aud_error conmon_client_register_monitoring_messages (conmon_client* client, conmon_client_response_fn callback,
                                                      conmon_client_request** handle, conmon_channel_type type,
                                                      int index, conmon_message_handler handler)
{
    static const char* const fn = "conmon_client_register_monitoring_messages";
    if (client == nullptr || (index != CONMON_RX_OWN && index != CONMON_RX_REMOTE))
        return AUD_ERR_INVALIDPARAMETER;
    // Cleared early so that later error returns, and successes that need no request, leave the
    // caller with a null handle.
    if (handle != nullptr)
        *handle = nullptr;
    ccStart (client, fn);
    // Must precede the write to handlers below, which uses the type as an index.
    if (! ccTypeAllowed (client, type))
        return ccNotInitialised (client, fn);
    // Remote messages need a known domain. Own-device messages come from the local server and can
    // be registered without one.
    if (index == CONMON_RX_REMOTE && ! ccDomainKnown (client))
        return AUD_ERR_INVALIDSTATE;
    const bool managed = conmon_client_is_managed (client);
    // In a managed domain, own-device messages and the local channel type are not available,
    // whichever of the two the caller asks for.
    if (managed && (index == CONMON_RX_OWN || type == CONMON_CHANNEL_TYPE_LOCAL))
        return AUD_ERR_INVALIDSTATE;
    // Stored before the registration is sent, so that a message arriving right after it finds its
    // handler. A null handler unregisters: the calls below pass handler != nullptr as the on or
    // off switch.
    client->handlers[type][index] = handler;
    const bool adhoc = conmon_client_is_adhoc (client);
    // For these two types storing the handler is all there is to do. No request is made, so the
    // callback is not called and the handle stays null.
    if ((index == CONMON_RX_OWN || adhoc)
        && (type == CONMON_CHANNEL_TYPE_SERIAL || type == CONMON_CHANNEL_TYPE_VENDOR_BROADCAST))
    {
        ccFinish (client, fn);
        return AUD_SUCCESS;
    }
    uint16_t port = ccMeteringPort (client, type);
    // Own-device registrations take the ad hoc part even while the domain is unknown; otherwise
    // the mode chooses the part.
    aud_error result = index == CONMON_RX_OWN || adhoc
                           ? conmon_client_adhoc_register_monitoring_messages (client->adhoc, callback, handle, type, index,
                                                                               port, handler != nullptr)
                           : conmon_client_managed_register_monitoring_messages (client->managed, callback, handle, type,
                                                                                 index, port, handler != nullptr);
    ccFinish (client, fn);
    return result;
}

namespace
{
    // Common end of the subscribe and unsubscribe calls. A null name stands for a global
    // subscription. The caller has already checked the type and logged the start; the finish is
    // logged here.
    aud_error ccSubscribe (conmon_client* client, const char* fn, conmon_client_response_fn callback,
                           conmon_client_request** handle, conmon_channel_type type, const char* name, bool subscribe)
    {
        if (handle != nullptr)
            *handle = nullptr;
        uint16_t port = ccMeteringPort (client, type);
        // This answer remains when the client is neither ad hoc nor managed, in which case no
        // request is made.
        aud_error result = AUD_ERR_INVALIDSTATE;
        if (conmon_client_is_adhoc (client))
            result = conmon_client_adhoc_subscribe (client->adhoc, callback, handle, type, name, port, subscribe);
        else if (conmon_client_is_managed (client))
            result = conmon_client_managed_subscribe (client->managed, callback, handle, type, name, port, subscribe);
        ccFinish (client, fn);
        return result;
    }
}

aud_error conmon_client_subscribe (conmon_client* client, conmon_client_response_fn callback, conmon_client_request** handle,
                                   conmon_channel_type type, const char* device_name)
{
    static const char* const fn = "conmon_client_subscribe";
    if (client == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    ccStart (client, fn);
    if (! ccTypeAllowed (client, type))
        return ccNotInitialised (client, fn);
    return ccSubscribe (client, fn, callback, handle, type, device_name, true);
}

aud_error conmon_client_subscribe_global (conmon_client* client, conmon_client_response_fn callback,
                                          conmon_client_request** handle, conmon_channel_type type)
{
    static const char* const fn = "conmon_client_subscribe_global";
    if (client == nullptr || type >= CONMON_NUM_CHANNEL_TYPES)
        return AUD_ERR_INVALIDPARAMETER;
    ccStart (client, fn);
    // Set before the mode is looked at. With no usable domain the call just leaves this mark,
    // which conmon_client_is_global_subscription reports, and succeeds with a null handle and
    // without calling the callback.
    client->global_subscriptions[type] = true;
    if (! conmon_client_is_adhoc (client) && ! conmon_client_is_managed (client))
    {
        if (handle != nullptr)
            *handle = nullptr;
        ccFinish (client, fn);
        return AUD_SUCCESS;
    }
    return ccSubscribe (client, fn, callback, handle, type, nullptr, true);
}

aud_error conmon_client_unsubscribe (conmon_client* client, conmon_client_response_fn callback, conmon_client_request** handle,
                                     conmon_channel_type type, const char* device_name)
{
    static const char* const fn = "conmon_client_unsubscribe";
    if (client == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    ccStart (client, fn);
    if (! ccTypeAllowed (client, type))
        return ccNotInitialised (client, fn);
    // The records go before the request is made, whatever its outcome. Flags of 0 mark an empty
    // slot, and a null device name matches records with an empty name.
    for (conmon_subscription& record : client->remote_subscriptions)
        if (record.flags != 0 && record.channel_type == type
            && std::strncmp (record.name, device_name != nullptr ? device_name : "", CONMON_LOCAL_NAME_SIZE) == 0)
            record = conmon_subscription {};
    return ccSubscribe (client, fn, callback, handle, type, device_name, false);
}

aud_error conmon_client_send_control_message (conmon_client* client, conmon_client_response_fn callback,
                                              conmon_client_request** handle, const char* target, uint16_t word,
                                              const uint8_t* vendor_id, const uint8_t* body, size_t body_size,
                                              const aud_time* timeout)
{
    static const char* const fn = "conmon_client_send_control_message";
    // A null body is accepted when its size is 0, for messages without content.
    if (client == nullptr || (body == nullptr && body_size != 0))
        return AUD_ERR_INVALIDPARAMETER;
    if (handle != nullptr)
        *handle = nullptr;
    if (! ccDomainKnown (client))
        return AUD_ERR_INVALIDSTATE;
    // The limit follows the domain mode, so the same body may fit in one mode and be refused in
    // the other.
    if (body_size > client->max_body)
        return AUD_ERR_TRUNCATED;
    // For this vendor id the body needs at least 8 bytes: 7 answer AUD_ERR_MSGSIZE, 8 pass. Other
    // ids, or none, have no lower limit.
    if (vendor_id != nullptr && std::memcmp (vendor_id, CONMON_VENDOR_ID_VIVOZEZI, CONMON_VENDOR_ID_SIZE) == 0 && body_size < 8)
    {
        aud_log (ccLog (client), AUD_LOG_ERROR, "%s: message (body) size too small %u\n", fn, (unsigned) body_size);
        return AUD_ERR_MSGSIZE;
    }
    const char* server = conmon_client_get_server_device_name (client);
    // Null, an empty name and the server's own name all mean the local device. While the server is
    // not connected its name is null, so a target is then local only when null or empty.
    bool local = target == nullptr || target[0] == 0 || (server != nullptr && std::strcmp (target, server) == 0);
    if (conmon_client_is_managed (client))
    {
        // Control messages to the own device cannot be sent in a managed domain. In ad hoc mode
        // the target is passed on as given and local plays no part.
        if (local)
            return AUD_ERR_INVALIDSTATE;
        return conmon_client_managed_send_control_message (client->managed, callback, handle, target, word, vendor_id, body,
                                                           body_size, timeout);
    }
    return conmon_client_adhoc_send_control_message (client->adhoc, callback, handle, target, word, vendor_id, body,
                                                     body_size, timeout);
}

// ----------------------------------------------------------------------------------
// Queries

const char* conmon_client_get_server_device_name (const conmon_client* client)
{
    return client != nullptr && conmon_client_local_get_state (client->local) == CONMON_LOCAL_CONNECTED ? client->device_name
                                                                                                        : nullptr;
}

// Answers null unless the id has been received and the connection is up. The pointer leads into
// the client, where conmon_client_on_local_connection_lost zeroes the id, so copy it to keep it.
const conmon_source_id* conmon_client_get_server_id (const conmon_client* client)
{
    return client != nullptr && client->has_server_id && conmon_client_local_get_state (client->local) == CONMON_LOCAL_CONNECTED
               ? &client->server_id
               : nullptr;
}

const char* conmon_client_get_device_name_for_id (const conmon_client* client, const conmon_source_id* id)
{
    if (client == nullptr || id == nullptr)
        return nullptr;
    // The sources are tried in order: the local server, the subscriptions, then the message being
    // dispatched. Here the process id must match as well as the device id.
    if (const conmon_source_id* server = conmon_client_get_server_id (client))
        if (std::memcmp (server->device_id, id->device_id, 8) == 0 && server->process_id == id->process_id)
            return client->device_name;
    // Subscriptions are matched by the 8 byte device id alone, so any process of a subscribed
    // device gets its name. Records without CONMON_SUBSCRIPTION_SOURCE have no source to compare
    // and are skipped.
    for (const conmon_subscription& record : client->remote_subscriptions)
        if (record.flags != 0 && (record.flags & CONMON_SUBSCRIPTION_SOURCE) != 0
            && std::memcmp (record.source.device_id, id->device_id, 8) == 0)
            return record.name;
    // Covers a sender that is neither the server nor subscribed, as long as its message is the one
    // recorded in dispatch_head.
    if (client->dispatch_name != nullptr && client->dispatch_head != nullptr)
    {
        conmon_source_id source {};
        conmon_message_get_source_id (client->dispatch_head, &source);
        if (std::memcmp (source.device_id, id->device_id, 8) == 0 && source.process_id == id->process_id)
            return client->dispatch_name;
    }
    return nullptr;
}

const uint8_t* conmon_client_get_domain_id (const conmon_client* client)
{
    if (client == nullptr || client->domain == nullptr)
        return kNoDomain;
    return dapi_client_get_domain_id (client->domain);
}

const char* conmon_client_get_dns_domain_name (const conmon_client* client) { return client->dns_domain_name; }
const conmon_networks* conmon_client_get_networks (const conmon_client* client) { return &client->networks; }
int conmon_client_get_connection_state (const conmon_client* client) { return conmon_client_local_get_state (client->local); }
// A stored value, updated by ccComputeDomainSettings. conmon_client_is_adhoc and
// conmon_client_is_managed read the id afresh and may differ from it during a domain change.
uint8_t conmon_client_get_domain_mode (const conmon_client* client) { return client->domain_mode; }
size_t conmon_client_get_max_body (const conmon_client* client) { return client->max_body; }

bool conmon_client_is_global_subscription (const conmon_client* client, conmon_channel_type type)
{
    return type < CONMON_NUM_CHANNEL_TYPES && client->global_subscriptions[type];
}

// Answers the whole array, empty slots included; a record with flags of 0 is unused.
const conmon_subscription* conmon_client_get_remote_subscriptions (const conmon_client* client) { return client->remote_subscriptions; }

// The array belongs to the client and count tells how many of its entries are valid. Pass null for
// count if it is not wanted.
const conmon_subscription* conmon_client_get_server_subscriptions (const conmon_client* client, unsigned* count)
{
    if (count != nullptr)
        *count = client->server_subscription_count;
    return client->server_subscriptions;
}

const char* conmon_subscription_get_device_name (const conmon_subscription* s) { return s != nullptr ? s->name : nullptr; }
uint16_t conmon_subscription_get_status (const conmon_subscription* s) { return s != nullptr ? s->status : 0; }

bool conmon_client_is_adhoc (const conmon_client* client)
{
    return std::memcmp (conmon_client_get_domain_id (client), kNoDomain, CONMON_DOMAIN_ID_SIZE) == 0;
}

// Not the opposite of conmon_client_is_adhoc: both are false for an unknown domain and for support
// level 1 with a real domain id, so callers must test each.
bool conmon_client_is_managed (const conmon_client* client)
{
    return client->domain != nullptr && dapi_client_get_support_level (client->domain) == 2 && ccDomainKnown (client)
           && ! conmon_client_is_adhoc (client);
}

// ----------------------------------------------------------------------------------
// Processing

aud_error conmon_client_process_sockets_inner (conmon_client* client, aud_time* wait)
{
    static const char* const fn = "conmon_client_process_sockets_inner";
    if (client == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    size_t size = sizeof (client->rx_buffer);
    // A timeout just means nothing was waiting and counts as success. An interrupted read returns
    // success at once, without processing the channels or writing *wait. Other errors are held in
    // result until the channels have had their turn.
    aud_error result = conmon_client_local_read (client->local, client->rx_buffer, &size);
    if (result == AUD_SUCCESS && size > 0)
        process_local_message (client, client->rx_buffer, size);
    else if (result == AUD_ERR_TIMEDOUT)
        result = AUD_SUCCESS;
    else if (result == AUD_ERR_INTERRUPTED)
        return AUD_SUCCESS;

    // With an event loop the channels are not polled here. Without one this call is what moves
    // them, followed by the local part's actions if the channels reported no error.
    if (aud_env_get_event_loop (client->env) == nullptr)
    {
        aud_error channels = conmon_channels_process (client->channels);
        if (channels != AUD_SUCCESS)
        {
            char text[AUD_ERROR_STRING_SIZE];
            // A channel error is logged but not returned; the result speaks for the local socket
            // alone.
            aud_log (ccLog (client), AUD_LOG_ERROR, "%s: Error processing channels: %s", fn, aud_error_to_string (channels, text));
        }
        else
            conmon_client_local_process_actions (client->local);
    }

    if (result != AUD_SUCCESS)
    {
        // A refused or reset connection is first offered to the local part. If it takes care of
        // the error, only the log entry is left out; the caller still gets the error code.
        bool handled = (result == AUD_ERR_CONNREFUSED || result == AUD_ERR_CONNRESET)
                       && conmon_client_local_on_socket_error (client->local, result);
        if (! handled)
        {
            char text[AUD_ERROR_STRING_SIZE];
            aud_log (ccLog (client), AUD_LOG_ERROR, "%s: Error reading local socket: %s", fn, aud_error_to_string (result, text));
        }
    }
    // Asked for last, after messages and errors have been dealt with, so that it reflects the
    // state they left behind.
    if (wait != nullptr)
        *wait = conmon_client_local_get_wait (client->local);
    return result;
}

// ----------------------------------------------------------------------------------
// Connection data

void conmon_client_forget_remote_state (conmon_client* client)
{
    // Starts at 1, so type 0, "control" in the name table, keeps its remote handler and global
    // mark. Own-device handlers are not touched for any type.
    for (int type = 1; type < CONMON_NUM_CHANNEL_TYPES; ++type)
    {
        client->handlers[type][CONMON_RX_REMOTE] = nullptr;
        client->global_subscriptions[type] = false;
    }
    for (conmon_subscription& record : client->remote_subscriptions)
        record = conmon_subscription {};
}

// Brings the client back to its state before the connection. In a managed domain the remote
// handlers and subscriptions survive, because they do not go through the local server.
void conmon_client_on_local_connection_lost (conmon_client* client)
{
    if (conmon_client_is_adhoc (client))
        conmon_client_forget_remote_state (client);
    conmon_channels_close_tx_sockets (client->channels);
    // Local requests are released without calling their callbacks, since no answer can come any
    // more. Requests of other kinds stay open.
    if (client->requests != nullptr)
        for (uint32_t i = 0; i < client->requests_size; ++i)
            if (client->requests[i].in_use && client->requests[i].kind == CONMON_REQUEST_LOCAL)
                conmon_client_request_release (client, &client->requests[i]);
    // Own-device handlers must be registered again after a reconnect.
    for (auto& handlers : client->handlers)
        handlers[CONMON_RX_OWN] = nullptr;
    std::memset (client->device_name, 0, sizeof (client->device_name));
    std::memset (&client->networks, 0, sizeof (client->networks));
    std::memset (client->interfaces, 0, sizeof (client->interfaces));
    std::memset (&client->server_id, 0, sizeof (client->server_id));
    // From now on ccOnChannelMessage treats all messages as remote, until a new server id is set.
    client->has_server_id = false;
    conmon_channels_set_server_id (client->channels, nullptr);
}

void conmon_client_on_local_state_changed (conmon_client* client)
{
    // Called only with automatic reconnection on, and before the connected and ready flags are
    // recomputed on the next line, so this callback still sees the old ones.
    if (client->local->auto_reconnect && client->sockets_changed_callback != nullptr)
        client->sockets_changed_callback (client);
    // The connection bit is always included, so an event goes out even if neither flag changed.
    ccEvent (client, CONMON_EVENT_CONNECTION | ccUpdateFlags (client));
}

// Looks up the interface of each network and then brings the channels up to date. Answers false at
// the first interface that cannot be found; the entries after it stay zero and the channels are
// left as they were.
bool conmon_client_update_interfaces (conmon_client* client)
{
    std::memset (client->interfaces, 0, sizeof (client->interfaces));
    // Limited by the size of the array as well as by the count in the network table, so a larger
    // count cannot write past the end.
    for (uint16_t i = 0; i < client->networks.count && i < CONMON_MAX_NETWORKS; ++i)
    {
        aud_error result = aud_interface_find_by_index (&client->interfaces[i], client->networks.networks[i].interface_index);
        if (result != AUD_SUCCESS)
        {
            char text[AUD_ERROR_STRING_SIZE];
            aud_log (ccLog (client), AUD_LOG_WARNING, "%s: Error initialising interfaces: %s", "conmon_client_update_interfaces",
                     aud_error_to_string (result, text));
            return false;
        }
    }
    // The transmit multicast sockets open with the first network table.
    aud_error result = conmon_channels_initialise (client->channels);
    // A failure here is only logged: the channels are still updated and the answer is true.
    if (result != AUD_SUCCESS)
    {
        char text[AUD_ERROR_STRING_SIZE];
        aud_log (ccLog (client), AUD_LOG_WARNING, "%s: Error initialising channels: %s", "conmon_client_update_interfaces",
                 aud_error_to_string (result, text));
    }
    conmon_channels_update (client->channels);
    return true;
}
