/*
 * Assembles the discovery records from the inside out and dismantles them from the outside in.
 * Each constructor allocates a zeroed record and writes `out` only once every step has worked, so
 * a failed call leaves the caller owning what it passed in. The discovery object joins one UDP
 * object and one mDNS browse, and the URL object wraps the discovery. Stopping only detaches the
 * registration and the browse; deleting stops first and then frees. Pointers to freed parts are
 * cleared along the way, which lets a delete that failed half way be repeated.
 */
#include "dante/library/ddm/ddm_discovery.h"

#include "dante/library/aud/aud_env.h"
#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_socket_set.h"

#include <cstdlib>
#include <new>

namespace
{
    // `ddm_client_url_discovery_new` stores its `env` unchecked, so a null one can reach the
    // logging calls.
    aud_log_t* loggerOf (aud_env* env)
    {
        return env != nullptr ? aud_env_get_logger (env) : nullptr;
    }

    // Takes one datagram off the socket queue per call, as an unread one would leave the socket
    // readable. Contents, length and receive result are all ignored.
    void dropDatagrams (int, aud_socket socket, unsigned, void*)
    {
        uint8_t buffer[1500];
        size_t length = sizeof (buffer);
        aud_socket_recv (socket, buffer, &length);
    }

    // The timers made here are created but not scheduled, so their callback has no work to do.
    void nothingDue (aud_timer*, void*) {}

    // Also cleans up a half-built object: an invalid socket and a null timer are skipped. The read
    // handler has to go before the socket is closed, or the loop would still be watching a closed
    // descriptor.
    void deleteUdp (ddm_udp_discovery* udp)
    {
        if (aud_socket_is_valid (udp->socket))
        {
            aud_socket_set_handler (udp->loop, udp->socket, AUD_SOCKET_LIST_READ, nullptr, nullptr, AUD_HANDLER_SET);
            aud_socket_close (&udp->socket);
        }
        if (udp->timer != nullptr)
            aud_timer_free (udp->timer);
        std::free (udp->registrations);
        std::free (udp);
    }

    // Can be called repeatedly: the browse pointer is cleared after the first call, so
    // `stop_browse` sees each browse once. Its result is ignored.
    void stopMdns (ddm_mdns_browse* mdns)
    {
        mdns->state = DDM_DISCOVERY_STOPPED;
        if (mdns->browse != nullptr && mdns->ops != nullptr && mdns->ops->stop_browse != nullptr)
            mdns->ops->stop_browse (mdns->dnssd_context, mdns->browse);
        mdns->browse = nullptr;
    }

    // Frees the record only after its DNS-SD context is gone. If `delete_context` fails, the
    // record keeps the context pointer for another attempt, and the browse is by then already
    // stopped.
    aud_error deleteMdns (ddm_mdns_browse* mdns)
    {
        stopMdns (mdns);
        if (mdns->dnssd_context != nullptr && mdns->ops != nullptr && mdns->ops->delete_context != nullptr)
        {
            const aud_error error = mdns->ops->delete_context (mdns->dnssd_context);
            if (error != AUD_SUCCESS)
                return error;
        }
        std::free (mdns);
        return AUD_SUCCESS;
    }
}

//==============================================================================
aud_error ddm_udp_discovery_new (aud_env* env, aud_socket socket, uint32_t capacity, ddm_udp_discovery** out)
{
    aud_event_loop* loop = env != nullptr ? aud_env_get_event_loop (env) : nullptr;
    if (loop == nullptr || out == nullptr || ! aud_socket_is_valid (socket) || capacity == 0)
        return AUD_ERR_INVALIDPARAMETER;
    auto* udp = static_cast<ddm_udp_discovery*> (std::calloc (1, sizeof (ddm_udp_discovery)));
    auto* table = static_cast<ddm_udp_registration*> (std::calloc (capacity, sizeof (ddm_udp_registration)));
    // Either allocation may have failed alone; `free` accepts null, so one branch covers both
    // cases.
    if (udp == nullptr || table == nullptr)
    {
        std::free (udp);
        std::free (table);
        return AUD_ERR_NOMEMORY;
    }
    udp->loop = loop;
    udp->socket = socket;
    udp->registrations = table;
    udp->capacity = capacity;
    aud_error error = aud_timer_new (aud_event_loop_get_timer_queue (loop), nothingDue, udp, &udp->timer);
    if (error == AUD_SUCCESS)
        error = aud_socket_set_handler (loop, socket, AUD_SOCKET_LIST_READ, dropDatagrams, udp, AUD_HANDLER_MUST_NOT_EXIST);
    if (error != AUD_SUCCESS)
    {
        udp->socket = AUD_SOCKET_INVALID;   // the caller keeps its socket
        // With the socket marked invalid, this frees just the timer, the table and the record.
        deleteUdp (udp);
        return error;
    }
    *out = udp;
    return AUD_SUCCESS;
}

// A null handle marks a free entry, which is why null is refused as a handle. With capacity 2, A
// and B take entries 0 and 1 and C gets NOBUFS; once A is cleared, C would go into entry 0.
aud_error ddm_udp_discovery_register (ddm_udp_discovery* udp, void* handle, void* context)
{
    if (udp == nullptr || handle == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    for (uint32_t i = 0; i < udp->capacity; ++i)
    {
        if (udp->registrations[i].handle == nullptr)
        {
            udp->registrations[i] = { handle, context };
            return AUD_SUCCESS;
        }
    }
    return AUD_ERR_NOBUFS;
}

aud_error ddm_mdns_browse_new (const ddm_dnssd_ops* ops, void* dnssd_context, void* browse, ddm_mdns_browse** out)
{
    if (ops == nullptr || out == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    auto* mdns = static_cast<ddm_mdns_browse*> (std::calloc (1, sizeof (ddm_mdns_browse)));
    if (mdns == nullptr)
        return AUD_ERR_NOMEMORY;
    *mdns = { ops, dnssd_context, browse, DDM_DISCOVERY_RUNNING };
    *out = mdns;
    return AUD_SUCCESS;
}

aud_error ddm_discovery_new (aud_env* env, ddm_udp_discovery* udp, ddm_mdns_browse* mdns, ddm_discovery** out)
{
    aud_event_loop* loop = env != nullptr ? aud_env_get_event_loop (env) : nullptr;
    if (loop == nullptr || udp == nullptr || mdns == nullptr || out == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    auto* discovery = static_cast<ddm_discovery*> (std::calloc (1, sizeof (ddm_discovery)));
    if (discovery == nullptr)
        return AUD_ERR_NOMEMORY;
    // Registration is the last step that can fail, so the error path has only the timer and the
    // record to undo, and `udp` and `mdns` stay with the caller.
    aud_error error = aud_timer_new (aud_event_loop_get_timer_queue (loop), nothingDue, discovery, &discovery->timer);
    if (error == AUD_SUCCESS)
        error = ddm_udp_discovery_register (udp, discovery, nullptr);
    if (error != AUD_SUCCESS)
    {
        if (discovery->timer != nullptr)
            aud_timer_free (discovery->timer);
        std::free (discovery);
        return error;
    }
    discovery->env = env;
    discovery->udp = udp;
    // The discovery's own address is its registration handle; `ddm_discovery_stop` searches the
    // table for it.
    discovery->udp_handle = discovery;
    discovery->mdns = mdns;
    discovery->state = DDM_DISCOVERY_RUNNING;
    *out = discovery;
    return AUD_SUCCESS;
}

aud_error ddm_client_url_discovery_new (aud_env* env, ddm_discovery* discovery, ddm_client_url_discovery** out)
{
    if (discovery == nullptr || out == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    auto* url = static_cast<ddm_client_url_discovery*> (std::calloc (1, sizeof (ddm_client_url_discovery)));
    if (url == nullptr)
        return AUD_ERR_NOMEMORY;
    *url = { env, discovery, false };
    *out = url;
    return AUD_SUCCESS;
}

//==============================================================================
aud_error ddm_discovery_stop (ddm_discovery* discovery)
{
    if (discovery == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_log (loggerOf (discovery->env), AUD_LOG_INFO, "%s: Stopping discovery\n", "ddm_discovery_stop");
    aud_log (loggerOf (discovery->env), AUD_LOG_INFO, "%s: DDM DNS discovery complete\n", "ddm_discovery_mark_dns_complete");
    // Only cancelled here; the timer is freed in `ddm_discovery_delete`.
    if (discovery->timer != nullptr)
        aud_timer_cancel (discovery->timer);
    discovery->state = DDM_DISCOVERY_STOPPED;
    // `udp` is null when an earlier delete got past the UDP object and then failed. The scan does
    // not stop at the first match, so duplicate registrations are cleared too.
    if (discovery->udp != nullptr)
        for (uint32_t i = 0; i < discovery->udp->capacity; ++i)
            if (discovery->udp->registrations[i].handle == discovery->udp_handle)
                discovery->udp->registrations[i] = { nullptr, nullptr };
    if (discovery->mdns != nullptr)
        stopMdns (discovery->mdns);
    return AUD_SUCCESS;
}

aud_error ddm_discovery_delete (ddm_discovery* discovery)
{
    if (discovery == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    ddm_discovery_stop (discovery);
    if (discovery->udp != nullptr)
    {
        deleteUdp (discovery->udp);
        // Cleared at once, so that a repeated delete after an mDNS failure does not free the UDP
        // object twice.
        discovery->udp = nullptr;
    }
    if (discovery->mdns != nullptr)
    {
        const aud_error error = deleteMdns (discovery->mdns);
        if (error != AUD_SUCCESS)
        {
            aud_log (loggerOf (discovery->env), AUD_LOG_ERROR, "%s: Unable to delete mDNS discovery\n", "ddm_discovery_delete");
            return error;
        }
        discovery->mdns = nullptr;
    }
    if (discovery->timer != nullptr)
        aud_timer_free (discovery->timer);
    std::free (discovery);
    return AUD_SUCCESS;
}

aud_error ddm_client_url_discovery_delete (ddm_client_url_discovery* url)
{
    if (url == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Set before any teardown and left true if a later step fails.
    url->stopping = true;
    if (url->discovery != nullptr)
    {
        aud_error error = ddm_discovery_stop (url->discovery);
        if (error != AUD_SUCCESS)
        {
            aud_log (loggerOf (url->env), AUD_LOG_ERROR, "%s: Unable to stop URL discovery\n", "ddm_client_url_discovery_delete");
            return error;
        }
        error = ddm_discovery_delete (url->discovery);
        // Stops the discovery a second time internally, which finds the registration and browse
        // already cleared but logs both stop messages again. On failure `url->discovery` still
        // points to a live record, so the caller can repeat the whole call.
        if (error != AUD_SUCCESS)
        {
            aud_log (loggerOf (url->env), AUD_LOG_ERROR, "%s: Unable to delete DDM discovery\n", "ddm_client_url_discovery_delete");
            return error;
        }
        url->discovery = nullptr;
    }
    std::free (url);
    return AUD_SUCCESS;
}
