/*
 * Builds and tears down the environment and keeps its list of clients in step with the domain
 * handler. The handler's callbacks enter here: a domain or mode change walks the registry and
 * turns each difference into change callbacks, while an incoming domain message goes to the relay,
 * which finds the destination client's channel by id. Outgoing relay packets travel the other way,
 * back into the handler. Client code reaches the environment through the registry's operation
 * table, so a client without a registry falls back on fixed defaults. While a pass runs, the
 * registry's notifying flag postpones client deletion.
 */
#include "dante/library/dapi/dapi_env.h"

#include <cstdlib>
#include <cstring>

namespace
{
    constexpr int kSupportLevel = 2;
    constexpr int kUnregisteredLevel = 3;
    constexpr uint32_t kFollows = 1;

    // Value and state come from the caller because they differ by case: a client that stops
    // following keeps its present value.
    void noDomain (dapi_domain_info* info, uint32_t value, uint32_t state)
    {
        std::memset (info->id, 0xFF, sizeof (info->id));
        info->value = value;
        info->state = state;
    }

    // One byte other than 0xFF fails the test, so an all-zero id does not count as no domain.
    bool isNoDomain (const uint8_t* id)
    {
        for (size_t i = 0; i < DAPI_DOMAIN_ID_SIZE; ++i)
            if (id[i] != 0xFF)
                return false;
        return true;
    }

    // ------------------------------------------------------------------------------
    // The environment's registry operations

    int opSupportLevel (void*) { return kSupportLevel; }
    // The context of these operations is the dapi_env stored as ops_context.
    dapi_msg_dispatcher* opRelay (void* context) { return static_cast<dapi_env*> (context)->relay; }
    void opDomainInfo (void* context, dapi_domain_info* info) { dapi_env_get_domain_info (static_cast<dapi_env*> (context), info); }

    aud_error opEndpoint (void* context, int remote, aud_sockaddr* address)
    {
        return dapi_domain_handler_get_endpoint (static_cast<dapi_env*> (context)->handler, remote, address);
    }

    int opDomainMode (void* context) { return dapi_env_get_connection_status (static_cast<dapi_env*> (context)); }

    // ------------------------------------------------------------------------------
    // Notifications

    void notify (dapi_client* client, int kind, int mode = 0)
    {
        // Only the callback is skipped here; callers update the client's record either way.
        if (! client->notifications || client->callback == nullptr)
            return;
        // Lives on the stack, so the pointer is valid only during the callback. The info is a copy
        // taken now: the old domain for the about-to-change kind, the new one for the changed
        // kind.
        dapi_change change {};
        change.kind = kind;
        change.info = client->info;
        change.mode = mode;
        client->callback (client, &change);
    }

    void applyDomain (dapi_client* client, const dapi_domain_info& info)
    {
        // Only the id decides. When it is equal, a differing value or state is left alone, and the
        // callers deal with those two themselves.
        if (std::memcmp (client->info.id, info.id, DAPI_DOMAIN_ID_SIZE) == 0)
            return;
        // The flag is up during the about-to-change callback and the copy, and down again before
        // the changed callback, which therefore sees the new record as settled.
        client->changing = true;
        notify (client, DAPI_CHANGE_DOMAIN_ABOUT_TO_CHANGE);
        client->info = info;
        client->changing = false;
        notify (client, DAPI_CHANGE_DOMAIN_CHANGED);
    }

    // Needs a client that is in the list. One without a predecessor is the head, so the registry's
    // head moves instead.
    void unlink (dapi_client* client)
    {
        dapi_registry* registry = client->registry;
        if (client->prev != nullptr)
            client->prev->next = client->next;
        else
            registry->head = client->next;
        if (client->next != nullptr)
            client->next->prev = client->prev;
        registry->count--;
        client->prev = client->next = nullptr;
    }

    void freeClient (dapi_client* client)
    {
        // Unregistered clients and those cut loose by dapi_env_delete have no registry and are in
        // no list.
        if (client->registry != nullptr)
            unlink (client);
        dapi_msg_handler_delete (client->channel);
        std::free (client);
    }

    void freePending (dapi_registry* registry)
    {
        for (dapi_client* client = registry->head; client != nullptr;)
        {
            // Read before the client may be freed.
            dapi_client* next = client->next;
            if (client->free_pending)
                freeClient (client);
            client = next;
        }
    }

    // Clients waiting to be freed are still linked and count as well, so their id is not given out
    // again before they are gone.
    bool idTaken (const dapi_registry* registry, uint16_t id)
    {
        for (const dapi_client* client = registry->head; client != nullptr; client = client->next)
            if (client->id == id)
                return true;
        return false;
    }

    // Returns the lowest free id above id_base: with base 1 and ids 2 and 4 in use, it gives 3.
    // The 32-bit counter ends at 0xFFFE without wrapping. Each candidate walks the whole list.
    bool allocateId (const dapi_registry* registry, uint16_t* id)
    {
        for (uint32_t candidate = (uint32_t) registry->id_base + 1; candidate < 0xFFFF; ++candidate)
            if (! idTaken (registry, (uint16_t) candidate))
            {
                *id = (uint16_t) candidate;
                return true;
            }
        return false;
    }

    dapi_msg_handler* lookupChannel (void* context, uint16_t port)
    {
        auto* registry = static_cast<dapi_registry*> (context);
        // A client waiting to be freed keeps its channel until the pass ends but is no longer
        // found for messages.
        for (dapi_client* client = registry->head; client != nullptr; client = client->next)
            if (client->id == port && ! client->free_pending)
                return client->channel;
        return nullptr;
    }

    // ------------------------------------------------------------------------------
    // Domain handler callbacks

    void onDomainChanged (void* context)
    {
        auto* env = static_cast<dapi_env*> (context);
        dapi_registry* registry = &env->registry;
        dapi_domain_info info {};
        dapi_env_get_domain_info (env, &info);
        // From here dapi_client_delete only marks a client, so the record stays linked and the
        // loop can still read its next pointer after a callback deleted it.
        registry->notifying = true;
        for (dapi_client* client = registry->head; client != nullptr; client = client->next)
        {
            if ((client->flags & kFollows) == 0 || client->free_pending)
                continue;
            // A changed id copies the whole record, so the two comparisons below normally matter
            // only when the id stayed the same. For example, state 1 to 2 with equal id and value
            // gives a single DAPI_CHANGE_DOMAIN_STATE.
            applyDomain (client, info);
            if (client->info.state != info.state)
            {
                client->info.state = info.state;
                notify (client, DAPI_CHANGE_DOMAIN_STATE);
            }
            if (client->info.value != info.value)
            {
                client->info.value = info.value;
                notify (client, DAPI_CHANGE_DOMAIN_VALUE);
            }
        }
        registry->notifying = false;
        freePending (registry);
    }

    // Unlike a domain change, this also reaches clients that do not follow the environment's
    // domain. A client whose recorded mode already matches hears nothing.
    void onModeChanged (void* context)
    {
        auto* env = static_cast<dapi_env*> (context);
        dapi_registry* registry = &env->registry;
        const int mode = registry->ops.domain_mode != nullptr ? registry->ops.domain_mode (registry->ops_context) : 0;
        registry->notifying = true;
        for (dapi_client* client = registry->head; client != nullptr; client = client->next)
        {
            if (client->free_pending || client->mode == mode)
                continue;
            client->mode = mode;
            notify (client, DAPI_CHANGE_DOMAIN_MODE, mode);
        }
        registry->notifying = false;
        freePending (registry);
    }

    void onDomainMessage (void* context, const uint8_t* data, size_t length)
    {
        auto* env = static_cast<dapi_env*> (context);
        dapi_msg_dispatcher_receive (env->relay, data, length);
    }

    // The owner is the handler passed to dapi_msg_dispatcher_set_send, not the environment.
    aud_error relaySend (void* owner, const uint8_t* packet, size_t length)
    {
        return dapi_domain_handler_send (static_cast<dapi_domain_handler*> (owner), packet, length);
    }

    // The relay goes first because it holds the handler as its send owner; the handler and runtime
    // go before the aud_env they were made with. This also runs on a half-built environment, where
    // parts not yet made are still null from calloc.
    void freeParts (dapi_env* env)
    {
        dapi_msg_dispatcher_delete (env->relay);
        env->relay = nullptr;
        dapi_domain_handler_delete (env->handler);
        env->handler = nullptr;
        aud_runtime_delete (env->runtime);
        env->runtime = nullptr;
        if (env->env != nullptr)
        {
            // The registry is embedded in the dapi_env, which the callers free next, so the
            // aud_env must let go of it first.
            aud_env_set_registry (env->env, nullptr);
            aud_env_delete_private (env->env);
            env->env = nullptr;
        }
        if (env->shared != nullptr)
            aud_env_release (env->shared);
        env->shared = nullptr;
    }
}

// ----------------------------------------------------------------------------------

aud_error dapi_env_new (dapi_env** env)
{
    return dapi_env_new_with_options (nullptr, env);
}

aud_error dapi_env_new_with_options (const dapi_env_options* options, dapi_env** out)
{
    if (out == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    auto* env = static_cast<dapi_env*> (std::calloc (1, sizeof (dapi_env)));
    if (env == nullptr)
        return AUD_ERR_NOMEMORY;
    // Only missing options select the default of 120 seconds; an interval of 0 in given options is
    // passed on unchanged.
    const uint32_t interval = options != nullptr ? options->interval : DAPI_DOMAIN_DEFAULT_INTERVAL;

    aud_error result = aud_env_acquire_shared (&env->shared);
    if (result == AUD_SUCCESS)
        result = aud_env_new_private (AUD_ENV_HAS_LOGGER | AUD_ENV_HAS_EVENT_LOOP, &env->env);
    if (result == AUD_SUCCESS)
    {
        // The registry is filled in before the aud_env is given its address. With id_base 1 the
        // first client gets id 2, clear of the relay's own port.
        env->registry.env = env->env;
        env->registry.id_base = 1;
        env->registry.ops = { opSupportLevel, opRelay, opDomainInfo, opEndpoint, opDomainMode };
        env->registry.ops_context = env;
        aud_env_set_registry (env->env, &env->registry);
        result = aud_runtime_new (env->env, &env->runtime);
    }
    if (result == AUD_SUCCESS)
    {
        // Positional, in the order of the struct: context, domain_message, domain_info, state.
        const dapi_domain_handler_callbacks callbacks { env, onDomainMessage, onDomainChanged, onModeChanged };
        result = dapi_domain_handler_new (env->env, &callbacks, &interval, &env->handler);
    }
    if (result == AUD_SUCCESS)
        result = dapi_msg_dispatcher_new (&env->relay);
    if (result == AUD_SUCCESS)
    {
        dapi_msg_dispatcher_set_buffer (env->relay, env->relay_buffer, sizeof (env->relay_buffer));
        dapi_msg_dispatcher_set_lookup (env->relay, lookupChannel, &env->registry, env);
        // The handler pointer is handed over by value, so the handler has to exist before this
        // step.
        dapi_msg_dispatcher_set_send (env->relay, relaySend, env->handler);
        dapi_msg_dispatcher_set_own_port (env->relay, DAPI_MSG_OWN_PORT);
    }
    if (result != AUD_SUCCESS)
    {
        // The output pointer is left untouched on failure.
        freeParts (env);
        std::free (env);
        return result;
    }
    *out = env;
    return AUD_SUCCESS;
}

aud_error dapi_env_delete (dapi_env* env)
{
    if (env == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error result = AUD_SUCCESS;
    // Clients still registered are cut loose so that deleting them later touches
    // nothing of the freed environment.
    if (env->registry.head != nullptr)
    {
        // The error only reports the leftover clients; everything is freed all the same, so the
        // environment must not be used or deleted again.
        result = AUD_ERR_INVALIDSTATE;
        for (dapi_client* client = env->registry.head; client != nullptr;)
        {
            dapi_client* next = client->next;
            // Channels were made on the relay, so they go while it still exists.
            dapi_msg_handler_delete (client->channel);
            client->channel = nullptr;
            client->registry = nullptr;
            client->prev = client->next = nullptr;
            client = next;
        }
        env->registry.head = nullptr;
        env->registry.count = 0;
    }
    freeParts (env);
    std::free (env);
    return result;
}

aud_runtime* dapi_env_get_runtime (const dapi_env* env) { return env != nullptr ? env->runtime : nullptr; }
dapi_domain_handler* dapi_env_get_domain_handler (const dapi_env* env) { return env != nullptr ? env->handler : nullptr; }
aud_env* dapi_env_get_aud_env (const dapi_env* env) { return env != nullptr ? env->env : nullptr; }
dapi_msg_dispatcher* dapi_env_get_relay (const dapi_env* env) { return env != nullptr ? env->relay : nullptr; }

void dapi_env_get_domain_info (const dapi_env* env, dapi_domain_info* info)
{
    if (info == nullptr)
        return;
    if (env == nullptr || env->handler == nullptr)
    {
        noDomain (info, 5, 3);
        return;
    }
    dapi_domain current {};
    dapi_domain_handler_get_current (env->handler, &current);
    std::memcpy (info->id, current.id, sizeof (info->id));
    info->value = current.permissions;
    // A real domain reports the low four bits of its flags, so flags 0x12 give state 2. The
    // no-domain id gives state 5 whatever its flags are.
    info->state = isNoDomain (current.id) ? DAPI_DOMAIN_STATE_NONE : (current.flags & 0xF);
}

int dapi_env_get_connection_status (const dapi_env* env)
{
    // Public state 6 is handler state 9, a domain session. Connecting or merely identified still
    // counts as ad hoc.
    return env != nullptr && dapi_domain_handler_get_public_state (env->handler) == 6 ? DAPI_DOMAIN_MODE_MANAGED
                                                                                       : DAPI_DOMAIN_MODE_ADHOC;
}

// ----------------------------------------------------------------------------------
// Clients

aud_error dapi_client_new (dapi_registry* registry, void* user, dapi_client_change_callback callback,
                           dapi_msg_handler_callback channel_handler, dapi_client** out)
{
    if (out == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    auto* client = static_cast<dapi_client*> (std::calloc (1, sizeof (dapi_client)));
    if (client == nullptr)
        return AUD_ERR_NOMEMORY;
    client->user = user;
    client->callback = callback;
    // An unregistered client keeps id 0, has no channel and does not have the follow bit set.
    if (registry == nullptr)
    {
        client->support_level = kUnregisteredLevel;
        noDomain (&client->info, 5, 3);
        client->mode = DAPI_DOMAIN_MODE_ADHOC;
        *out = client;
        return AUD_SUCCESS;
    }
    const dapi_registry_ops& ops = registry->ops;
    client->support_level = ops.support_level != nullptr ? ops.support_level (registry->ops_context) : kUnregisteredLevel;
    client->flags = kFollows;
    dapi_domain_info info {};
    // Defaults that stand only when the registry has no domain_info operation.
    noDomain (&info, 5, 3);
    if (ops.domain_info != nullptr)
        ops.domain_info (registry->ops_context, &info);
    // Starting from the current domain and mode means the next pass reports only what changes
    // after this point.
    client->info = info;
    client->mode = ops.domain_mode != nullptr ? ops.domain_mode (registry->ops_context) : 0;
    if (! allocateId (registry, &client->id))
    {
        std::free (client);
        return AUD_ERR_NOTFOUND;
    }
    // Without a relay the client is still created, with a null channel.
    dapi_msg_dispatcher* relay = ops.relay != nullptr ? ops.relay (registry->ops_context) : nullptr;
    if (relay != nullptr)
    {
        aud_error result = dapi_msg_handler_new (relay, client->id, &client->channel);
        if (result == AUD_SUCCESS)
            result = dapi_msg_handler_set_callback (client->channel, channel_handler, user);
        if (result != AUD_SUCCESS)
        {
            dapi_msg_handler_delete (client->channel);
            std::free (client);
            return result;
        }
    }
    // Set only once nothing can fail any more, so the error paths above free a client that was
    // never linked.
    client->registry = registry;
    // Appended at the end: notifications reach clients in the order they registered.
    dapi_client** tail = &registry->head;
    // The tail walks the links themselves, so an empty list needs no special case: it then still
    // points at the registry's head.
    dapi_client* prev = nullptr;
    while (*tail != nullptr)
    {
        prev = *tail;
        tail = &(*tail)->next;
    }
    *tail = client;
    client->prev = prev;
    registry->count++;
    *out = client;
    return AUD_SUCCESS;
}

void dapi_client_delete (dapi_client* client)
{
    if (client == nullptr)
        return;
    // A pass is walking the list, so the client is only marked; freePending releases it when the
    // pass ends.
    if (client->registry != nullptr && client->registry->notifying)
    {
        client->free_pending = true;
        return;
    }
    freeClient (client);
}

aud_error dapi_client_set_domain (dapi_client* client, const uint8_t* id)
{
    if (client == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    dapi_domain_info info {};
    if (id != nullptr)
    {
        if (! isNoDomain (id))
            return AUD_ERR_NOTSUPPORTED;
        client->flags &= ~kFollows;
        // Keeps the client's present value, so only the id and state differ from before.
        noDomain (&info, client->info.value, 3);
        applyDomain (client, info);
        // Needed when the client already had the no-domain id, since applyDomain then returns
        // without copying. No state notification is sent for it.
        client->info.state = 3;
        return AUD_SUCCESS;
    }
    client->flags |= kFollows;
    noDomain (&info, 5, 3);
    // A client without a registry sets the follow bit but gets the defaults from the line above.
    if (client->registry != nullptr && client->registry->ops.domain_info != nullptr)
        client->registry->ops.domain_info (client->registry->ops_context, &info);
    applyDomain (client, info);
    // Covers the case of an unchanged id. Value and state are brought up to date silently, unlike
    // in onDomainChanged.
    client->info.value = info.value;
    client->info.state = info.state;
    return AUD_SUCCESS;
}

void dapi_client_enable_notifications (dapi_client* client, bool enabled)
{
    if (client != nullptr)
        client->notifications = enabled;
}

void* dapi_client_get_user (const dapi_client* client) { return client != nullptr ? client->user : nullptr; }
int dapi_client_get_support_level (const dapi_client* client) { return client != nullptr ? client->support_level : 0; }
uint16_t dapi_client_get_id (const dapi_client* client) { return client != nullptr ? client->id : 0; }
int dapi_client_get_domain_mode (const dapi_client* client) { return client != nullptr ? client->mode : 0; }
// Points into the client's own record: the bytes change in place with the domain, and the pointer
// ends with the client.
const uint8_t* dapi_client_get_domain_id (const dapi_client* client) { return client != nullptr ? client->info.id : nullptr; }
uint32_t dapi_client_get_domain_value (const dapi_client* client) { return client != nullptr ? client->info.value : 0; }
uint32_t dapi_client_get_domain_state (const dapi_client* client) { return client != nullptr ? client->info.state : 0; }
bool dapi_client_is_changing (const dapi_client* client) { return client != nullptr && client->changing; }
dapi_msg_handler* dapi_client_get_channel (const dapi_client* client) { return client != nullptr ? client->channel : nullptr; }

aud_error dapi_client_get_endpoint (const dapi_client* client, int remote, aud_sockaddr* address)
{
    if (client == nullptr || address == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Also the result for a client cut loose by dapi_env_delete, whose registry pointer was
    // cleared.
    if (client->registry == nullptr || client->registry->ops.endpoint == nullptr)
        return AUD_ERR_NOTCONN;
    return client->registry->ops.endpoint (client->registry->ops_context, remote, address);
}
