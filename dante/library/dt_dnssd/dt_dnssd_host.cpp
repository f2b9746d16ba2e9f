/*
 * Follows host names through long-lived A-record queries and keeps, for a host, the IPv4 addresses
 * found and the interfaces they were seen on. When the query socket is readable, a reply is
 * processed: `host_addr_callback` updates the address list and gathers change bits, then the
 * completion `notify_done_cb` passes those bits to the host's callback in one call. Hosts and
 * address records are reference counted; the host's list owns one reference to a record, which
 * must therefore be unlinked before its last release. A host released for the last time inside its
 * own callback is freed only after that callback returns.
 */
#include "dante/library/dt_dnssd/dt_dnssd.h"

#include "dante/library/aud/aud_diag_log.h"
#include "dante/library/aud/aud_event_loop.h"

#include <cstdlib>
#include <cstring>

namespace
{
    // Bits of the host's `flags`. This one is set only while the host callback runs, and makes a
    // last release wait.
    constexpr uint32_t dtHostNotifying = 1;
    // Marks a host whose count reached 0 during its callback; it tells the deferred second release
    // apart from a surplus one.
    constexpr uint32_t dtHostReleasedWhileNotifying = 2;

    const char* dtHostName (const dt_dnssd_host* host)
    {
        return host != nullptr ? host->name : "(null)";
    }

    // The mask keeps the shift below 32, where it would be undefined. Indices therefore wrap:
    // interface 3 gives 0x8, and interface 35 gives 0x8 too.
    uint32_t dtHostInterfaceBit (uint32_t interface_index)
    {
        return 1u << (interface_index & 31);
    }

    // Reads `next` only after the callback returns, so a callback must not cause the list to be
    // freed. A listener added during the walk goes to the head and is not called in this pass.
    void dtHostTell (dt_dnssd_listener* listeners, dt_dnssd_host_addr* address, int event)
    {
        for (dt_dnssd_listener* l = listeners; l != nullptr; l = l->next)
            if (l->callback != nullptr)
                l->callback (address, event, l->context);
    }

    // Leaves the head null, so a second call on the same list does nothing; an address freed along
    // with its host passes through here twice.
    void dtHostFreeListeners (dt_dnssd_listener** listeners)
    {
        while (*listeners != nullptr)
        {
            dt_dnssd_listener* next = (*listeners)->next;
            std::free (*listeners);
            *listeners = next;
        }
    }

    bool dtHostAddListener (dt_dnssd_listener** listeners, dt_dnssd_addr_listener callback, void* context)
    {
        auto* listener = static_cast<dt_dnssd_listener*> (std::calloc (1, sizeof (dt_dnssd_listener)));
        if (listener == nullptr)
            return false;
        *listener = { callback, context, *listeners };
        *listeners = listener;
        return true;
    }

    void dtHostUnlinkAddr (dt_dnssd_host* host, dt_dnssd_host_addr* address)
    {
        for (dt_dnssd_host_addr** link = &host->addresses; *link != nullptr; link = &(*link)->next)
            if (*link == address)
            {
                *link = address->next;
                address->next = nullptr;
                return;
            }
    }

    // Lets the release detect a record that its host's list still points to. A record detached
    // from its host counts as not listed.
    bool dtHostAddrListed (const dt_dnssd_host_addr* address)
    {
        if (address->host == nullptr)
            return false;
        for (const dt_dnssd_host_addr* a = address->host->addresses; a != nullptr; a = a->next)
            if (a == address)
                return true;
        return false;
    }

    /** An address's last interface went: its listeners are told, it leaves the list and
        is released. */
    void dtHostDropAddr (dt_dnssd_host* host, dt_dnssd_host_addr* address)
    {
        // Listeners are told while the record is still linked and holds the list's reference, so
        // they can read it during the call.
        address->in_callback = true;
        dtHostTell (address->listeners, address, DT_DNSSD_ADDR_EVENT_REMOVED);
        address->in_callback = false;
        // Must come before the release: a listed record whose count reaches 0 is not freed but set
        // back to 1.
        dtHostUnlinkAddr (host, address);
        dt_dnssd_host_addr_release (address);
    }

    // Tears the host down whatever its count is; the callers check that. Listeners still run from
    // here, so the host's memory goes last.
    void dtHostFree (dt_dnssd_host* host)
    {
        dt_dnssd_context* context = host->context;
        for (dt_dnssd_host** link = &context->hosts; *link != nullptr; link = &(*link)->next)
            if (*link == host)
            {
                *link = host->next;
                break;
            }
        // Ended before the addresses are freed, because the query carries this host as its context
        // and a later reply would write to it.
        dt_dnssd_handler_reset (&host->query);
        while (host->addresses != nullptr)
        {
            dt_dnssd_host_addr* address = host->addresses;
            dtHostTell (address->listeners, address, DT_DNSSD_ADDR_EVENT_REMOVED);
            // Freed here and not left to the release, since a record with other references
            // outlives the host and must not keep its listeners.
            dtHostFreeListeners (&address->listeners);
            dtHostUnlinkAddr (host, address);
            // A surviving record must not point to the freed host; with null, its later release
            // logs "[no parent]" and skips the list check.
            address->host = nullptr;
            dt_dnssd_host_addr_release (address);
        }
        // Listeners of the host itself get a null address here, meaning the host is going, so they
        // must test the pointer before using it.
        dtHostTell (host->listeners, nullptr, DT_DNSSD_ADDR_EVENT_REMOVED);
        dtHostFreeListeners (&host->listeners);
        std::free (host);
    }

    /** The host's query socket is readable: one reply, then its notification. */
    void dtHostSocketReady (int, aud_socket, unsigned, void* context)
    {
        auto* host = static_cast<dt_dnssd_host*> (context);
        // On failure no notification runs; bits already gathered in `changes` wait for the next
        // one.
        if (dt_dnssd_process_result (host->query.ref) != DT_DNS_OK)
            return;
        // May free the host, when its callback drops the last reference, so nothing after this may
        // touch it.
        dt_dnssd_run_completions (&host->query);
    }
}

dt_dnssd_host* dt_dnssd_host_new (dt_dnssd_context* context, const char* name, dt_dnssd_host_callback callback,
                                  void* callback_context)
{
    // A name of DT_DNS_MAX_NAME characters or more is refused, so the copy below is never
    // truncated and still has room for its terminator.
    if (context == nullptr || name == nullptr || std::strlen (name) >= DT_DNS_MAX_NAME)
        return nullptr;
    auto* host = static_cast<dt_dnssd_host*> (std::calloc (1, sizeof (dt_dnssd_host)));
    if (host == nullptr)
        return nullptr;
    host->context = context;
    aud_strlcpy (host->name, name, sizeof (host->name));
    host->references = 1;
    host->callback = callback;
    host->callback_context = callback_context;
    host->query.context = context;
    host->query.socket = -1;
    const dt_dns_service* service = dt_dns_service_get();
    if (service->query_record (service->context, &host->query.ref, DT_DNS_FLAG_LONG_LIVED | DT_DNS_FLAG_MULTICAST, 0, name,
                               DT_DNS_TYPE_A, DT_DNS_CLASS_IN, host_addr_callback, host)
        != DT_DNS_OK)
    {
        std::free (host);
        return nullptr;
    }
    host->query.socket = service->ref_socket (service->context, host->query.ref);
    // Without an event loop the host is still created, but nothing here watches its socket.
    if (context->loop != nullptr
        && aud_socket_set_handler (context->loop, host->query.socket, AUD_SOCKET_LIST_READ, dtHostSocketReady, host,
                                   AUD_HANDLER_MUST_NOT_EXIST)
               != AUD_SUCCESS)
    {
        // The query is already running with the host as its context, so it is ended before the
        // memory is freed.
        service->ref_end (service->context, host->query.ref);
        std::free (host);
        return nullptr;
    }
    // Linked only once nothing can fail any more, which is why the error paths above free the host
    // without unlinking it.
    host->next = context->hosts;
    context->hosts = host;
    return host;
}

void dt_dnssd_host_retain (dt_dnssd_host* host)
{
    if (host != nullptr)
        ++host->references;
}

void dt_dnssd_host_release (dt_dnssd_host* host)
{
    static const char* const function = "dt_dnssd_host_release";
    if (host == nullptr)
        return;
    // A count of 0 is legitimate only for the deferred release. Example: the callback releases the
    // sole reference, the count goes 1 to 0 and `flags` 1 to 3; `notify_done_cb` clears bit 0,
    // leaving 2, and releases again, which arrives here and frees the host.
    if (host->references == 0)
    {
        if ((host->flags & dtHostReleasedWhileNotifying) == 0)
        {
            aud_diag_log (AUD_DIAG_ERROR, "%s: release for '%s' already 0", function, host->name);
            return;
        }
        aud_diag_log (AUD_DIAG_DEBUG, "%s: post-callback cleanup of '%s'", function, host->name);
        dtHostFree (host);
        return;
    }
    --host->references;
    aud_diag_log (AUD_DIAG_DEBUG, "%s: release for '%s' is %u", function, host->name, (unsigned) host->references);
    if (host->references > 0)
        return;
    if ((host->flags & dtHostNotifying) != 0)
    {
        host->flags |= dtHostReleasedWhileNotifying;
        return;
    }
    dtHostFree (host);
}

bool dt_dnssd_host_add_listener (dt_dnssd_host* host, dt_dnssd_addr_listener callback, void* context)
{
    return host != nullptr && dtHostAddListener (&host->listeners, callback, context);
}

bool dt_dnssd_host_addr_add_listener (dt_dnssd_host_addr* address, dt_dnssd_addr_listener callback, void* context)
{
    return address != nullptr && dtHostAddListener (&address->listeners, callback, context);
}

// Both sides are compared in network order, so the bytes of an A record can be passed without
// conversion.
dt_dnssd_host_addr* dt_dnssd_host_find_addr (const dt_dnssd_host* host, uint32_t address)
{
    for (dt_dnssd_host_addr* a = host != nullptr ? host->addresses : nullptr; a != nullptr; a = a->next)
        if (a->address.addr.sin_addr.s_addr == address)
            return a;
    return nullptr;
}

// Takes a reference only when the record has no interface yet; one reference stands for the whole
// set. A record seen on interface 2 and then 3 goes from 0x4 to 0xC with its reference count
// unchanged.
void dt_dnssd_host_addr_retain (dt_dnssd_host_addr* address, uint32_t interface_index)
{
    if (address == nullptr)
        return;
    if (address->interfaces == 0)
    {
        ++address->references;
        aud_diag_log (AUD_DIAG_DEBUG, "%s: retain for '%s' (0x%p) is %u", "dt_dnssd_host_addr_retain",
                      dtHostName (address->host), (void*) address, (unsigned) address->references);
    }
    const uint32_t bit = dtHostInterfaceBit (interface_index);
    if ((address->interfaces & bit) == 0)
    {
        address->interfaces |= bit;
        ++address->interface_count;
    }
}

void dt_dnssd_host_addr_release (dt_dnssd_host_addr* address)
{
    static const char* const function = "dt_dnssd_host_addr_release";
    if (address == nullptr || address->references == 0)
        return;
    --address->references;
    char text[AUD_SOCKADDR_STRING_SIZE] = {};
    aud_inet_ntoa (address->address.addr.sin_addr.s_addr, text, sizeof (text));
    if (address->host != nullptr)
        aud_diag_log (AUD_DIAG_DEBUG, "%s: release for %s for '%s' (0x%p) is %u", function, text, address->host->name,
                      (void*) address, (unsigned) address->references);
    else
        aud_diag_log (AUD_DIAG_DEBUG, "%s: release for %s [no parent] (0x%p) is %u", function, text, (void*) address,
                      (unsigned) address->references);
    if (address->references > 0)
        return;
    // The list still owns a reference, so reaching 0 here means one release too many. The count is
    // put back to 1, as freeing would leave the list with a dangling pointer.
    if (dtHostAddrListed (address))
    {
        address->references = 1;
        aud_diag_log (AUD_DIAG_CRITICAL, "%s: release while still in list - too many 'release' calls?", function);
        return;
    }
    dtHostFreeListeners (&address->listeners);
    std::free (address);
}

// Runs inside `dt_dnssd_process_result`. Replies refused by the checks return before the
// completion is registered, so on their own they cause no notification.
void host_addr_callback (dt_dns_ref, uint32_t flags, uint32_t interface_index, dt_dns_error error, const char* fullname,
                         uint16_t rrtype, uint16_t, uint16_t rdlength, const void* rdata, uint32_t, void* context)
{
    static const char* const function = "host_addr_callback";
    auto* host = static_cast<dt_dnssd_host*> (context);
    const char* name = fullname != nullptr ? fullname : "";
    if (host == nullptr)
    {
        aud_diag_log (AUD_DIAG_ERROR, "%s: no host in callback for '%s', type %u", function, name, (unsigned) rrtype);
        return;
    }
    if (error != DT_DNS_OK)
        return;
    if (rrtype != DT_DNS_TYPE_A)
    {
        aud_diag_log (AUD_DIAG_CRITICAL, "%s: Unexpected RR type %u while resolving address for '%s'", function,
                      (unsigned) rrtype, name);
        return;
    }
    if (rdlength != 4 || rdata == nullptr)
    {
        aud_diag_log (AUD_DIAG_ERROR, "%s: Invalid rdlen = %u for A record", function, (unsigned) rdlength);
        return;
    }
    uint32_t value = 0;
    // Copied bytewise because `rdata` need not be aligned for a 32-bit read; the value stays in
    // network order.
    std::memcpy (&value, rdata, 4);
    aud_address address {};
    if (aud_sockaddr_init (&address, value, 0) != AUD_SUCCESS)
    {
        aud_diag_log (AUD_DIAG_ERROR, "%s: bad address (type %u) while resolving '%s'", function, (unsigned) rrtype, name);
        return;
    }
    const bool added = (flags & DT_DNS_FLAG_ADD) != 0;
    char text[AUD_SOCKADDR_STRING_SIZE] = {};
    aud_inet_ntoa (value, text, sizeof (text));
    aud_diag_log (AUD_DIAG_DEBUG, "%s: '%s': address '%s' %s on interface %u", function, host->name, text,
                  added ? "added" : "removed", (unsigned) interface_index);

    dt_dnssd_host_addr* known = dt_dnssd_host_find_addr (host, value);
    if (added)
    {
        if (known != nullptr)
        {
            dt_dnssd_host_addr_retain (known, interface_index);
            // Set even when the interface was already recorded, so a repeated add still reaches
            // the host callback, though listeners hear only of new records.
            host->changes |= DT_DNSSD_HOST_ADDRESS_ADDED;
        }
        else
        {
            auto* record = static_cast<dt_dnssd_host_addr*> (std::calloc (1, sizeof (dt_dnssd_host_addr)));
            if (record == nullptr)
            {
                aud_diag_log (AUD_DIAG_CRITICAL, "%s: memory error", function);
                return;
            }
            // This is the list's own reference, given up in `dtHostDropAddr` or when the host is
            // freed.
            record->references = 1;
            record->host = host;
            record->interfaces = dtHostInterfaceBit (interface_index);
            record->interface_count = 1;
            record->address = address;
            record->next = host->addresses;
            host->addresses = record;
            host->changes |= DT_DNSSD_HOST_ADDRESS_ADDED;
            // Told after linking, so a listener can already find the record through its host and
            // attach a listener to it.
            dtHostTell (host->listeners, record, DT_DNSSD_ADDR_EVENT_ADDED);
        }
    }
    else if (known != nullptr)
    {
        const uint32_t bit = dtHostInterfaceBit (interface_index);
        // The test keeps `interface_count` equal to the number of set bits; a repeated removal
        // would otherwise take it below 0. With 0xC and count 2, removal on interface 2 leaves 0x8
        // and 1, and removal on 3 leaves 0 and drops the record.
        if ((known->interfaces & bit) != 0)
        {
            known->interfaces &= ~bit;
            --known->interface_count;
        }
        // Set even if the address remains on another interface, so the host callback has to look
        // at the list to know whether it is gone.
        host->changes |= DT_DNSSD_HOST_ADDRESS_REMOVED;
        if (known->interface_count == 0)
        {
            known->interfaces = 0;
            dtHostDropAddr (host, known);
        }
    }
    // The notification waits until the reply has been processed, so an add and a removal in the
    // same reply give one call with flags 3.
    dt_dnssd_register_completion (&host->query, notify_done_cb, host);
}

void notify_done_cb (dt_dnssd_handler*, void* context)
{
    static const char* const function = "notify_done_cb";
    auto* host = static_cast<dt_dnssd_host*> (context);
    if (host == nullptr)
        return;
    if (host->changes != 0 && host->callback != nullptr)
    {
        aud_diag_log (AUD_DIAG_NOTICE, "%s: '%s' firing (callback=%p flags=0x%0x)", function, host->name,
                      (void*) host->callback, (unsigned) host->changes);
        host->flags |= dtHostNotifying;
        host->callback (host, host->changes, host->callback_context);
        host->flags &= ~dtHostNotifying;
    }
    else
        aud_diag_log (AUD_DIAG_NOTICE, "%s: '%s' no callback / flags (callback=%p flags=0x%0x)", function, host->name,
                      (void*) host->callback, (unsigned) host->changes);
    // Checked before `changes` is cleared, because the host no longer exists after the release.
    if ((host->flags & dtHostReleasedWhileNotifying) != 0)
    {
        dt_dnssd_host_release (host);   // the deferred release: the host is freed now
        return;
    }
    // Reached without a callback too, so such changes are dropped and not saved for later.
    host->changes = 0;
}
