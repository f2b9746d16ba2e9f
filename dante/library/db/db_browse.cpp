/*
 * Builds, starts, stops and rebuilds the set of browsers that fill one shared `db_network`,
 * following the domain reported through a registry registration. Building and starting are
 * separate steps: `db_browse_configure_domain` empties the network and replaces the browser
 * objects, then `dbBrowseStart` sets them going with the stored configuration. An owner's start
 * runs both steps; a domain change report stops the old browsers first and then runs the same two.
 * Results travel back through small static functions that hand network, node and socket events to
 * the owner's callbacks. Domain messages arrive on the registration and are passed to whichever
 * lookup client handles their type.
 */
#include "dante/library/db/db_browse.h"

#include "dante/library/aud/aud_log.h"
#include "dante/library/dapi/dapi_env.h"
#include "dante/library/db/db_adhoc_browse.h"
#include "dante/library/db/db_domain_browse.h"
#include "dante/library/db/db_domain_lookup.h"
#include "dante/library/db/db_sap_browse.h"
#include "dante/library/db/db_sdp.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace
{
    constexpr const char* dbBrowseTag = "db_browse";
    // Bit 1 is not in this mask (0x3D is 111101 in binary), so a handle created with types 0x02
    // alone gets neither an ad-hoc nor a domain device browser. With 0x03 bit 0 matches, and the
    // full `types` value is then passed on to the ad-hoc browser.
    constexpr uint32_t dbBrowseAdhocTypes = 0x3D;
    constexpr uint32_t dbBrowseSapTypes = DB_BROWSE_TYPE_SAP | DB_BROWSE_TYPE_SDP;

    aud_log_t* dbBrowseLog (const db_browse* b)
    {
        return aud_env_get_logger (b->env);
    }

    // A single byte other than 0xFF makes the identifier a real domain, so an identifier of all
    // zeros counts as one too.
    bool dbBrowseNoDomain (const uint8_t* id)
    {
        for (size_t i = 0; i < DB_DOMAIN_ID_SIZE; ++i)
            if (id[i] != 0xFF)
                return false;
        return true;
    }

    // The network knows the handle just as an opaque context; this turns it back and calls the
    // owner if a callback is set.
    void dbBrowseNodeChanged (void* context, const db_node* node, db_node_change change)
    {
        auto* b = static_cast<db_browse*> (context);
        if (b->node_changed != nullptr)
            b->node_changed (b, node, change);
    }

    void dbBrowseNetworkChanged (void* context)
    {
        auto* b = static_cast<db_browse*> (context);
        if (b->network_changed != nullptr)
            b->network_changed (b);
    }

    void dbBrowseAdhocSocketsChanged (db_adhoc_browse*, void* context)
    {
        auto* b = static_cast<db_browse*> (context);
        if (b->sockets_changed != nullptr)
            b->sockets_changed (b);
    }

    // Each pointer is nulled after its delete because the rest of the code takes a non-null
    // pointer to mean that the browser exists, and because this runs again on the next configure
    // or on deletion.
    void dbBrowseFreeBrowsers (db_browse* b)
    {
        db_adhoc_browse_delete (b->adhoc);
        b->adhoc = nullptr;
        db_sap_browse_delete (b->sap);
        b->sap = nullptr;
        db_domain_browse_delete (b->domain_devices);
        b->domain_devices = nullptr;
        db_domain_browse_delete (b->domain_sessions);
        b->domain_sessions = nullptr;
    }

    // Stops without freeing: the objects and their pointers remain until the next configure or the
    // deletion of the handle.
    void dbBrowseStopBrowsers (db_browse* b)
    {
        db_adhoc_browse_stop (b->adhoc, false);
        db_sap_browse_stop (b->sap);
        db_domain_browse_stop (b->domain_devices);
        db_domain_browse_stop (b->domain_sessions);
    }

    bool dbBrowseManaged (const db_browse* b)
    {
        return b->registration != nullptr && dapi_client_get_domain_mode (b->registration) == DAPI_DOMAIN_MODE_MANAGED;
    }

    // Offers a message to the device subscriptions first and to the session subscriptions second.
    // A lookup client is asked only while its browser exists, so messages that come in after a
    // reconfigure dropped that browser are ignored.
    void dbBrowseDomainMessage (dapi_msg_handler*, void* context, const dapi_msg_addresses* addresses, const dapi_msg* message)
    {
        auto* b = static_cast<db_browse*> (context);
        if (b == nullptr || message == nullptr)
            return;
        if (b->domain_devices != nullptr && db_domain_lookup_handles (b->device_subscriptions, message->type))
            db_domain_browse_device_update (b->device_subscriptions, addresses, message);
        else if (b->domain_sessions != nullptr && db_domain_lookup_handles (b->session_subscriptions, message->type))
            db_domain_browse_device_update (b->session_subscriptions, addresses, message);
    }

    void dbBrowseSetActive (db_browse* b, bool active)
    {
        b->registration_active = active;
        dapi_client_enable_notifications (b->registration, active);
    }

    /** Without a domain ad-hoc and SAP browsing run; in one, its state word says which
        browsers and bit 0 of its value whether browsing is enabled at all. */
    void dbBrowseDomainOf (const uint8_t* id, uint32_t state, uint32_t value, uint32_t* flags, bool* enabled)
    {
        // Worked example for a real domain: state 0x1A keeps 0xA, which is domain devices plus
        // domain sessions, and value 2 has bit 0 clear, so browsing is off. Without a domain both
        // words are ignored.
        if (dbBrowseNoDomain (id))
        {
            *flags = DB_DOMAIN_FLAG_ADHOC | DB_DOMAIN_FLAG_SAP;
            *enabled = true;
            return;
        }
        *flags = state & 0xF;
        *enabled = (value & 1) != 0;
    }

    // `configure` is true when the owner starts the handle, so the current domain is read and the
    // browsers are built here. It is false after a domain change, where the caller has just
    // configured. An error returns before `started` is set.
    aud_error dbBrowseStart (db_browse* b, bool configure)
    {
        // Defaults are filled in once. Since `config_set` stays true, a stop followed by a start
        // with a null configuration reuses the last one given.
        if (! b->config_set)
        {
            db_browse_config_init (&b->config);
            b->config_set = true;
        }
        if (configure && b->registration != nullptr)
        {
            const uint8_t* id = dapi_client_get_domain_id (b->registration);
            uint32_t flags = 0;
            bool enabled = false;
            dbBrowseDomainOf (id, dapi_client_get_domain_state (b->registration),
                              dapi_client_get_domain_value (b->registration), &flags, &enabled);
            const aud_error e = db_browse_configure_domain (b, id, flags, enabled);
            if (e != AUD_SUCCESS)
                return e;
        }
        if (b->adhoc != nullptr)
        {
            const aud_error e = db_adhoc_browse_start_config (b->adhoc, &b->config, 0);
            if (e != AUD_SUCCESS)
                return e;
        }
        // SAP listens on the interface of the first configured network alone, and a null group
        // tells it not to join one.
        if (b->sap != nullptr)
        {
            db_sap_browse_set_port (b->sap, b->sap_port);
            // a failure is logged by the SAP browser; the rest of browsing goes on
            db_sap_browse_open (b->sap, b->config.interface_indexes[0], b->sap_join ? b->sap_group : nullptr);
        }
        // A subscription that cannot be sent leaves its browser waiting for the next
        // change of the domain mode.
        const bool managed = dbBrowseManaged (b);
        db_domain_browse_start (b->domain_devices, b->domain_id, &b->config, managed);
        db_domain_browse_start (b->domain_sessions, b->domain_id, &b->config, managed);
        b->started = true;
        dbBrowseSetActive (b, true);
        return AUD_SUCCESS;
    }

    // Works out the domain the handle should now follow, compares it with the stored one and
    // rebuilds the browsers if anything differs.
    void dbBrowseDomainChange (dapi_client* client, const dapi_change* change)
    {
        auto* b = static_cast<db_browse*> (dapi_client_get_user (client));
        if (b == nullptr || change == nullptr)
            return;
        // Starting from the stored values lets a state-only or value-only report alter its own
        // part and leave the rest as it was.
        uint8_t id[DB_DOMAIN_ID_SIZE];
        std::memcpy (id, b->domain_id, sizeof (id));
        uint32_t flags = b->domain_flags;
        bool enabled = b->enabled;
        switch (change->kind)
        {
            case DAPI_CHANGE_DOMAIN_CHANGED:
                std::memcpy (id, change->info.id, sizeof (id));
                dbBrowseDomainOf (id, change->info.state, change->info.value, &flags, &enabled);
                break;
            // Outside a domain the flags are fixed at ad-hoc plus SAP, so state and value reports
            // have no effect there.
            case DAPI_CHANGE_DOMAIN_STATE:
                if (! dbBrowseNoDomain (id))
                    flags = change->info.state & 0xF;
                break;
            case DAPI_CHANGE_DOMAIN_VALUE:
                if (! dbBrowseNoDomain (id))
                    enabled = (change->info.value & 1) != 0;
                break;
            // A mode change affects just the subscriptions of the domain browsers, so the network
            // and the browser objects are kept.
            case DAPI_CHANGE_DOMAIN_MODE:
            {
                const bool managed = change->mode == DAPI_DOMAIN_MODE_MANAGED;
                db_domain_browse_set_managed (b->domain_devices, managed);
                db_domain_browse_set_managed (b->domain_sessions, managed);
                return;
            }
            default:
                return;     // the announcement before a change
        }
        // A rebuild empties the network, so reports that change nothing relevant stop here. For
        // example, a state going from 0x15 to 0x25 gives flags 5 both times.
        if (std::memcmp (id, b->domain_id, sizeof (id)) == 0 && flags == b->domain_flags && enabled == b->enabled)
            return;

        // Both values must be taken before the configure below, which overwrites `domain_id` and
        // frees the old browsers. `domain_left` is true when going from a real domain to none, and
        // stays readable during the callbacks until it is cleared at the end.
        b->domain_left = dbBrowseNoDomain (id) && ! dbBrowseNoDomain (b->domain_id);
        const bool had_browsers = b->adhoc != nullptr || b->sap != nullptr;
        aud_log (dbBrowseLog (b), AUD_LOG_DEBUG, "%s: domain changed (flags=0x%x enabled=%d)\n", dbBrowseTag,
                 (unsigned) flags, enabled ? 1 : 0);
        if (b->domain_changed != nullptr)
            b->domain_changed (b, 0);
        dbBrowseStopBrowsers (b);
        // If configuring fails nothing is started, yet phase 1 is still reported, so an owner that
        // saw phase 0 gets its counterpart.
        if (db_browse_configure_domain (b, id, flags, enabled) == AUD_SUCCESS)
            dbBrowseStart (b, false);
        if (b->domain_changed != nullptr)
            b->domain_changed (b, 1);
        // The old browsers' sockets went away with them, so an owner that watches sockets itself
        // has to collect the set again.
        if ((b->domain_left || had_browsers) && b->sockets_changed != nullptr)
            b->sockets_changed (b);
        b->domain_left = false;
    }
}

aud_error db_browse_new (dapi_env* env, uint32_t types, db_browse** out)
{
    if (env == nullptr || out == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_env* platform = dapi_env_get_aud_env (env);
    dapi_registry* registry = platform != nullptr ? aud_env_get_registry (platform) : nullptr;
    if (platform == nullptr || registry == nullptr || registry->ops.support_level == nullptr)
        return AUD_ERR_INVALIDDATA;
    const int level = registry->ops.support_level (registry->ops_context);
    if (level != 1 && level != 2)
        return AUD_ERR_INVALIDDATA;
    if (types == 0)
        return AUD_ERR_INVALIDPARAMETER;

    // Value initialisation sets every pointer to null, which the shared cleanup below depends on
    // when a step fails before the later members are created.
    auto* b = new (std::nothrow) db_browse {};
    if (b == nullptr)
        return AUD_ERR_NOMEMORY;
    b->env = platform;
    b->runtime = dapi_env_get_runtime (env);
    b->types = types;
    // Counts the requested types among the low six bits: 0x3D gives 5.
    for (unsigned i = 0; i < 6; ++i)
        if ((types & (1u << i)) != 0)
            ++b->num_dnssd_types;
    // The handle counts as outside any domain until a start reads the real one from the
    // registration.
    std::memset (b->domain_id, 0xFF, sizeof (b->domain_id));
    db_browse_config_init (&b->config);
    b->sap_port = DB_SAP_PORT;
    b->sap_join = true;
    std::snprintf (b->sap_group, sizeof (b->sap_group), "%s", DB_SAP_GROUP);

    aud_error e = db_network_new (&b->config, types, &b->network);
    if (e == AUD_SUCCESS)
    {
        db_network_set_callbacks (b->network, b, dbBrowseNodeChanged, dbBrowseNetworkChanged);
        e = dapi_client_new (registry, b, dbBrowseDomainChange, dbBrowseDomainMessage, &b->registration);
    }
    // The lookup clients need the registration's message channel. Without one both stay null, and
    // configuring then skips the domain browsers whatever the flags ask.
    if (e == AUD_SUCCESS && dapi_client_get_channel (b->registration) != nullptr)
    {
        e = db_domain_lookup_client_new (platform, b->registration, DB_DOMAIN_KIND_DEVICES, &b->device_subscriptions);
        if (e == AUD_SUCCESS)
            e = db_domain_lookup_client_new (platform, b->registration, DB_DOMAIN_KIND_SESSIONS, &b->session_subscriptions);
    }
    // One exit undoes any partial construction. `out` is not written on failure.
    if (e != AUD_SUCCESS)
    {
        db_domain_lookup_client_delete (b->device_subscriptions);
        db_domain_lookup_client_delete (b->session_subscriptions);
        dapi_client_delete (b->registration);
        db_network_delete (b->network);
        delete b;
        return e;
    }
    *out = b;
    return AUD_SUCCESS;
}

// Notifications go off first so that no domain change rebuilds browsers during teardown. The
// browsers go before the lookup clients and the network they were built on, and the registration
// outlives the lookup clients that use it.
void db_browse_delete (db_browse* b)
{
    if (b == nullptr)
        return;
    dbBrowseSetActive (b, false);
    dbBrowseFreeBrowsers (b);
    db_domain_lookup_client_delete (b->device_subscriptions);
    db_domain_lookup_client_delete (b->session_subscriptions);
    db_network_delete (b->network);
    dapi_client_delete (b->registration);
    delete b;
}

aud_error db_browse_start_config (db_browse* b, const db_browse_config* config)
{
    if (b == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (b->started)
        return AUD_ERR_INVALIDSTATE;
    // The count is checked before the copy, so a refused configuration leaves the stored one
    // untouched.
    if (config != nullptr)
    {
        if (config->num_networks == 0 || config->num_networks > DB_MAX_NETWORKS)
            return AUD_ERR_INVALIDPARAMETER;
        b->config = *config;
        b->config_set = true;
    }
    return dbBrowseStart (b, true);
}

// Notifications are turned off before the browsers stop; a domain change handled in between would
// start them again. The browser objects stay allocated, and the handle can be started again.
aud_error db_browse_stop (db_browse* b)
{
    if (b == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    db_network_clear (b->network, false);
    dbBrowseSetActive (b, false);
    dbBrowseStopBrowsers (b);
    b->started = false;
    return AUD_SUCCESS;
}

aud_error db_browse_configure_domain (db_browse* b, const uint8_t* domain_id, uint32_t flags, bool enabled)
{
    if (b == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // `memmove` permits a caller to pass the handle's own `domain_id`.
    if (domain_id != nullptr)
        std::memmove (b->domain_id, domain_id, sizeof (b->domain_id));
    else
        std::memset (b->domain_id, 0xFF, sizeof (b->domain_id));
    b->domain_flags = flags & 0xF;
    b->enabled = enabled;
    // Nodes found under the previous domain must not mix with the new one's. Freeing the old
    // browsers here also means the assignments below overwrite null pointers, not live objects.
    db_network_clear (b->network, false);
    dbBrowseFreeBrowsers (b);
    // Disabled is a success with no browsers. The domain has been stored by now, so later reports
    // are compared against it.
    if (! enabled)
        return AUD_SUCCESS;

    aud_log_t* log = dbBrowseLog (b);
    // A browser is made when the domain's flag and a requested type agree. Flags 0xA, for
    // instance, can yield the two domain browsers but neither ad-hoc nor SAP.
    if ((flags & DB_DOMAIN_FLAG_ADHOC) != 0 && (b->types & dbBrowseAdhocTypes) != 0)
    {
        const aud_error e = db_adhoc_browse_new (b->env, b->types, b->network, &b->adhoc);
        if (e != AUD_SUCCESS)
        {
            aud_log (log, AUD_LOG_WARNING, "%s: Error constructing Adhoc browsing : %d\n", dbBrowseTag, (int) e);
            b->adhoc = nullptr;
            dbBrowseFreeBrowsers (b);
            // Clearing the identifier makes a later report of the same real domain differ from the
            // stored one, so `dbBrowseDomainChange` configures again instead of returning early.
            std::memset (b->domain_id, 0, sizeof (b->domain_id));
            return e;
        }
        db_adhoc_browse_set_sockets_changed_callback (b->adhoc, dbBrowseAdhocSocketsChanged, b);
    }
    if ((flags & DB_DOMAIN_FLAG_SAP) != 0 && (b->types & dbBrowseSapTypes) != 0)
    {
        const aud_error e = db_sap_browse_new (aud_env_get_event_loop (b->env), log, b->network, &b->sap);
        if (e != AUD_SUCCESS)
        {
            aud_log (log, AUD_LOG_WARNING, "%s: Error constructing SAP browsing : %d\n", dbBrowseTag, (int) e);
            b->sap = nullptr;
        }
    }
    if ((flags & DB_DOMAIN_FLAG_DOMAIN_DEVICES) != 0 && (b->types & dbBrowseAdhocTypes) != 0 && b->device_subscriptions != nullptr)
    {
        const aud_error e = db_domain_browse_new (b->env, b->network, b->device_subscriptions, &b->domain_devices);
        if (e != AUD_SUCCESS)
        {
            dbBrowseFreeBrowsers (b);
            return e;
        }
    }
    if ((flags & DB_DOMAIN_FLAG_DOMAIN_SESSIONS) != 0 && (b->types & DB_BROWSE_TYPE_SDP) != 0
        && b->session_subscriptions != nullptr)
    {
        const aud_error e = db_domain_browse_new (b->env, b->network, b->session_subscriptions, &b->domain_sessions);
        if (e != AUD_SUCCESS)
        {
            dbBrowseFreeBrowsers (b);
            return e;
        }
    }
    return AUD_SUCCESS;
}

// The count is zeroed ahead of the checks, so the caller can read it after each early return.
aud_error db_browse_restart_failed (db_browse* b, unsigned* restarted)
{
    if (restarted != nullptr)
        *restarted = 0;
    if (b == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (b->adhoc == nullptr)
        return AUD_SUCCESS;
    return db_adhoc_browse_restart_failed (b->adhoc, restarted);
}

aud_error db_browse_get_fdset (db_browse* b, aud_fdsets* sets)
{
    if (b == nullptr || sets == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // With a runtime present the sockets are watched there, and watching them here as well would
    // handle them twice.
    if (b->runtime != nullptr)
        return AUD_ERR_NOTSUPPORTED;
    // A SAP browser can exist without an open socket, which -1 marks; such a value must not enter
    // the set.
    if (b->sap != nullptr && b->sap->socket != -1)
        aud_fdsets_add (sets, b->sap->socket);
    if (b->adhoc != nullptr)
        db_adhoc_browse_get_sockets (b->adhoc, sets);
    return AUD_SUCCESS;
}

void db_browse_set_context (db_browse* b, void* context)
{
    if (b != nullptr)
        b->context = context;
}

void* db_browse_get_context (const db_browse* b)
{
    return b != nullptr ? b->context : nullptr;
}

// Passing null turns the callback off, since it is tested before each call. The same holds for the
// three setters that follow.
void db_browse_set_node_changed_callback (db_browse* b, db_browse_node_changed_fn callback)
{
    if (b != nullptr)
        b->node_changed = callback;
}

void db_browse_set_network_changed_callback (db_browse* b, db_browse_network_changed_fn callback)
{
    if (b != nullptr)
        b->network_changed = callback;
}

void db_browse_set_sockets_changed_callback (db_browse* b, db_browse_sockets_changed_fn callback)
{
    if (b != nullptr)
        b->sockets_changed = callback;
}

void db_browse_set_domain_changed_callback (db_browse* b, db_browse_domain_changed_fn callback)
{
    if (b != nullptr)
        b->domain_changed = callback;
}

// The handle keeps ownership. The same network object is cleared and refilled across domain
// changes, so the pointer stays valid until `db_browse_delete`, but its nodes do not.
db_network* db_browse_get_network (const db_browse* b)
{
    return b != nullptr ? b->network : nullptr;
}

void db_browse_set_sap_endpoint (db_browse* b, uint16_t port, const char* group)
{
    if (b == nullptr)
        return;
    b->sap_port = port;
    b->sap_join = group != nullptr;
    std::snprintf (b->sap_group, sizeof (b->sap_group), "%s", group != nullptr ? group : "");
}

uint16_t db_browse_get_sap_port (const db_browse* b)
{
    return b != nullptr ? db_sap_browse_get_bound_port (b->sap) : 0;
}
