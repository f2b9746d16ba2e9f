/*
 * Keeps the list of domains a manager offers and the one currently selected, and runs the session
 * those lists arrive on. The login object's results move the handler from state 4 through 5 to 7,
 * the TLS client's connection moves it to 8, and the first list to arrive moves it to 9, where
 * messages flow. dapi_domain_handler_set_state is the hub: it starts and stops socket watching and
 * the keepalive, resets the login and clears the lists when state 9 ends. Changes gather as flags
 * in one shared event, which deliverEvents hands out and clears once a step is finished.
 */
#include "dante/library/dapi/dapi_domain_handler.h"

#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/dapi/dapi_auth.h"
#include "dante/library/dapi/dapi_msg.h"
#include "dante/library/dapi/dapi_trust.h"
#include "dante/library/tls/tls_tcp_client.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
    const char* const kListFunction = "dapi_domain_handler_process_domain_list";
    constexpr uint32_t kInitialCapacity = 4;
    // Permission n is bit n % 8 of byte n / 8 in a message's masks and bit n + 1 of a domain's
    // permissions, so the 28 permissions occupy bits 1 to 28 and bit 0 stays apart.
    constexpr int kPermissionCount = 28;

    // ------------------------------------------------------------------------------
    // Domain lists

    aud_error listReserve (dapi_domain_list* list, uint32_t wanted)
    {
        // Growth moves the array, so pointers into the list, such as those from listFindKey, do
        // not outlive a reserve or append that grows it.
        if (wanted <= list->capacity)
            return AUD_SUCCESS;
        // Doubles, or takes the wanted size when that is larger: capacity 4 grows to 8 for 5
        // wanted but to 20 for 20. A zeroed list has capacity 0, where doubling alone would get
        // nowhere.
        uint32_t next = list->capacity * 2;
        if (next < wanted)
            next = wanted;
        auto* items = static_cast<dapi_domain*> (std::calloc (next, sizeof (dapi_domain)));
        if (items == nullptr)
            return AUD_ERR_NOMEMORY;
        // The old array is freed after the copy, so a failed allocation leaves the list as it was.
        if (list->items != nullptr)
            std::memcpy (items, list->items, list->count * sizeof (dapi_domain));
        std::free (list->items);
        list->items = items;
        list->capacity = next;
        return AUD_SUCCESS;
    }

    // On failure the list is unchanged. The domain must not be an item of this same list, because
    // growing frees the old array before the item is copied.
    aud_error listAppend (dapi_domain_list* list, const dapi_domain& domain)
    {
        const aud_error result = listReserve (list, list->count + 1);
        if (result == AUD_SUCCESS)
            list->items[list->count++] = domain;
        return result;
    }

    void listFree (dapi_domain_list* list)
    {
        std::free (list->items);
        *list = {};
    }

    // Compares raw bytes in order: the same domains in another order count as different, and so do
    // leftover bytes behind a name's terminator. This is why domains are zeroed before they are
    // filled.
    bool listsEqual (const dapi_domain_list& a, const dapi_domain_list& b)
    {
        return a.count == b.count && (a.count == 0 || std::memcmp (a.items, b.items, a.count * sizeof (dapi_domain)) == 0);
    }

    /** Makes `list` hold only the no-domain entry; true when that changed it. */
    bool listResetToNone (dapi_domain_list* list)
    {
        dapi_domain none {};
        dapi_domain_make_none (&none);
        // Compared before the append below, which overwrites item 0.
        const bool same = list->count == 1 && std::memcmp (&list->items[0], &none, sizeof (none)) == 0;
        list->count = 0;
        // With room for one item already reserved the append cannot fail; if it does, the list is
        // left empty, which counts as a change.
        if (listAppend (list, none) != AUD_SUCCESS)
            return true;
        return ! same;
    }

    // The first match wins when keys repeat. The pointer refers into the list and holds until the
    // list next changes.
    const dapi_domain* listFindKey (const dapi_domain_list& list, uint16_t key)
    {
        for (uint32_t i = 0; i < list.count; ++i)
            if (list.items[i].key == key)
                return &list.items[i];
        return nullptr;
    }

    const dapi_domain* listFindId (const dapi_domain_list& list, const uint8_t* id)
    {
        for (uint32_t i = 0; i < list.count; ++i)
            if (std::memcmp (list.items[i].id, id, DAPI_DOMAIN_ID_SIZE) == 0)
                return &list.items[i];
        return nullptr;
    }

    // ------------------------------------------------------------------------------
    // Events and selection

    void deliverEvents (dapi_domain_handler* h)
    {
        // The flags are cleared even when events are suppressed or no callback is set, so such
        // events are dropped and not kept for later. The handler must survive the callback, as its
        // event is written afterwards.
        if (h->event.flags != 0 && h->event_callback != nullptr && ! h->suppress_events)
            h->event_callback (&h->event, h->event_context);
        h->event.flags = 0;
        h->event.error = AUD_SUCCESS;
    }

    // There is room for one error: a second one raised before delivery replaces the first. The
    // caller has to see to the delivery.
    void raiseError (dapi_domain_handler* h, aud_error error)
    {
        h->event.flags |= DAPI_DOMAIN_EVENT_ERROR;
        h->event.error = error;
    }

    void domainInfoChanged (dapi_domain_handler* h)
    {
        if (h->callbacks.domain_info != nullptr)
            h->callbacks.domain_info (h->callbacks.context);
    }

    // Null selects an empty, all-zero domain. A different id replaces the whole current domain and
    // raises the CURRENT event; with the same id just a changed role is taken over, and that is
    // reported through the domain_info callback alone.
    void selectDomain (dapi_domain_handler* h, const dapi_domain* found)
    {
        dapi_domain chosen {};
        // Copied before callbacks run, so the choice no longer depends on the list that `found`
        // points into.
        if (found != nullptr)
            chosen = *found;
        if (std::memcmp (chosen.id, h->current.id, DAPI_DOMAIN_ID_SIZE) != 0)
        {
            h->current = chosen;
            h->event.flags |= DAPI_DOMAIN_EVENT_CURRENT;
            domainInfoChanged (h);
        }
        else if (chosen.role != h->current.role)
        {
            h->current.role = chosen.role;
            domainInfoChanged (h);
        }
    }

    void selectByKey (dapi_domain_handler* h, uint16_t key)
    {
        selectDomain (h, listFindKey (h->known, key));
    }

    // ------------------------------------------------------------------------------
    // Sockets and keepalive

    void unwatch (dapi_domain_handler* h)
    {
        // Clears the handlers of exactly the sockets that watch recorded. Resetting the count
        // afterwards makes a second call do nothing.
        aud_event_loop* loop = aud_env_get_event_loop (h->env);
        for (uint32_t i = 0; i < h->sockets.count; ++i)
            aud_socket_set_handler (loop, h->sockets.sockets[i], AUD_SOCKET_LIST_READ, nullptr, nullptr, AUD_HANDLER_SET);
        h->sockets.count = 0;
    }

    // Declared ahead because onTlsReadable and watch refer to each other.
    void watch (dapi_domain_handler* h);

    void onTlsReadable (int, aud_socket, unsigned, void* context)
    {
        auto* h = static_cast<dapi_domain_handler*> (context);
        tls_tcp_client_process (h->tls);
        // The state is read after the processing, since onTlsState and onTlsData can take the
        // handler out of states 7 to 9. While it is still in them, the sockets are collected
        // afresh in case the client now uses others.
        if (h->state >= 7 && h->state <= 9)
            watch (h);
    }

    void watch (dapi_domain_handler* h)
    {
        // The old handlers go first: once the set is refilled, sockets that dropped out of it
        // could no longer be found to clear them.
        unwatch (h);
        tls_tcp_client_add_fds (h->tls, &h->sockets);
        aud_event_loop* loop = aud_env_get_event_loop (h->env);
        for (uint32_t i = 0; i < h->sockets.count; ++i)
            aud_socket_set_handler (loop, h->sockets.sockets[i], AUD_SOCKET_LIST_READ, onTlsReadable, h, AUD_HANDLER_SET);
    }

    // Arms a one-shot timer from now, so each call pushes the keepalive back and one is sent after
    // a full interval without a send through dapi_domain_handler_send.
    void restartKeepalive (dapi_domain_handler* h)
    {
        if (h->keepalive == nullptr)
            return;
        const aud_time delay { (int32_t) h->interval, 0 };
        aud_timer_set_oneshot (h->keepalive, nullptr, &delay);
    }

    void onKeepalive (aud_timer*, void* context)
    {
        auto* h = static_cast<dapi_domain_handler*> (context);
        // Returning without rearming ends the chain; set_state starts it again on the next entry
        // to state 9.
        if (h->state != 9)
            return;
        tls_tcp_client_send (h->tls, DAPI_TLS_KEEPALIVE, nullptr, 0);
        restartKeepalive (h);
    }

    // ------------------------------------------------------------------------------
    // Login and TLS callbacks

    void failLogin (dapi_domain_handler* h, const char* text, aud_error error)
    {
        std::fputs (text, stderr);
        // Going to state 2 also resets the login object, so the manager has to be identified again
        // before another login. The error is just raised here; delivery is left to the caller.
        dapi_domain_handler_set_state (h, 2);
        raiseError (h, error);
    }

    // May run inside dapi_auth__login when the transfer ends at once, so the handler's state must
    // already be right before that call. Every case leads to the single delivery at the end.
    void onLoginResult (void* context, int result)
    {
        auto* h = static_cast<dapi_domain_handler*> (context);
        switch (result)
        {
            case DAPI_AUTH_OK:
                // Success has two meanings, told apart by the pair of states: 3 with an identified
                // login object means the manager is known, 5 with a held token means the login
                // worked. Any other pair is treated as a failure.
                if (h->state == 3 && dapi_auth_get_state (h->login) == DAPI_AUTH_STATE_IDENTIFIED)
                {
                    dapi_domain_handler_set_state (h, 4);
                    if (h->auto_login)
                    {
                        // The stored credentials are passed as pointers into the buffers, so the
                        // buffers are cleared after the call. They serve for one automatic login.
                        dapi_domain_handler_login (h, (const char*) h->user.data, (const char*) h->password.data);
                        dapi_text_buffer_get_ops()->clear (&h->user);
                        dapi_text_buffer_get_ops()->clear (&h->password);
                    }
                }
                else if (h->state == 5 && dapi_auth_get_state (h->login) == DAPI_AUTH_STATE_TOKEN)
                {
                    uint16_t port = 0;
                    int version = 0;
                    const char* pin = nullptr;
                    size_t pinLength = 0;
                    // These getters refuse when the login object is in too low a state; the test
                    // for a held token has ruled that out, so their results are not checked.
                    dapi_auth_get_service_port (h->login, &port);
                    dapi_auth_get_api_version (h->login, &version);
                    dapi_auth_get_pin (h->login, &pin, &pinLength);
                    const char* embedded = dapi_embedded_pin();
                    // The lengths are compared first, which keeps memcmp inside both strings.
                    const bool isEmbedded = pin != nullptr && embedded != nullptr && std::strlen (embedded) == pinLength
                                            && std::memcmp (pin, embedded, pinLength) == 0;
                    // The client needs its authority certificate before it can connect. The break
                    // still reaches deliverEvents, so the failure is reported.
                    if (dapi_domain_handler_prepare_tls (h) != AUD_SUCCESS)
                    {
                        failLogin (h, "CA Certificate Error.\n", AUD_ERR_CONNREFUSED);
                        break;
                    }
                    tls_tcp_client_set_pinned_public_key (h->tls, version == 1 && isEmbedded ? "" : pin);
                    // The host is the handler's own, while the port came with the token.
                    // Connecting precedes state 7 because entering that state makes watch collect
                    // the client's sockets.
                    tls_tcp_client_connect (h->tls, h->host.data != nullptr ? (const char*) h->host.data : "", port);
                    dapi_domain_handler_set_state (h, 7);
                }
                else
                    failLogin (h, "Unknown Error occurred.\n", AUD_ERR_FAULT);
                break;
            case DAPI_AUTH_UNAUTHORISED:     failLogin (h, "Request Unauthorised.\n", AUD_ERR_POLICY); break;
            case DAPI_AUTH_CONNECT_FAILED:   failLogin (h, "Failed to connect.\n", AUD_ERR_CONNREFUSED); break;
            case DAPI_AUTH_CONNECTION_ERROR: failLogin (h, "Unknown connection error.\n", AUD_ERR_CONNREFUSED); break;
            case DAPI_AUTH_SSL_CONNECT:      failLogin (h, "SSL Handshake Error.\n", AUD_ERR_CONNREFUSED); break;
            case DAPI_AUTH_CA_CERTIFICATE:   failLogin (h, "CA Certificate Error.\n", AUD_ERR_CONNREFUSED); break;
            case DAPI_AUTH_MALFORMED:        failLogin (h, "Response was malformed.\n", AUD_ERR_INVALIDDATA); break;
            default:                         failLogin (h, "Unknown Error occurred.\n", AUD_ERR_FAULT); break;
        }
        deliverEvents (h);
    }

    void onTlsState (tls_tcp_client*, int state, void* context)
    {
        auto* h = static_cast<dapi_domain_handler*> (context);
        if (state == TLS_TCP_CLIENT_CONNECTED)
        {
            const uint8_t zero[4] = {};
            // The hello goes out before the token. State 8 then lasts until the first domain list
            // arrives.
            tls_tcp_client_send (h->tls, DAPI_TLS_HELLO, zero, sizeof (zero));
            dapi_domain_handler_set_state (h, 8);
            const char* token = nullptr;
            size_t length = 0;
            if (dapi_auth_get_token (h->login, &token, &length) == AUD_SUCCESS)
                tls_tcp_client_send (h->tls, DAPI_TLS_TOKEN, reinterpret_cast<const uint8_t*> (token), length);
            // The token pointer belongs to the login object, so it is dropped only after sending.
            // This has to be explicit: set_state drops the token just for states below 5, and the
            // handler is now in state 8.
            dapi_auth_drop_token (h->login);
        }
        else if (state == TLS_TCP_CLIENT_DISCONNECTED)
        {
            dapi_domain_handler_set_state (h, 2);
            // A disconnect marked as local raises no error. The mark covers one disconnect and is
            // cleared, so the next one counts as an error again.
            if (! h->local_close)
                raiseError (h, AUD_ERR_NOTCONN);
            h->local_close = false;
        }
        deliverEvents (h);
    }

    void onTlsData (tls_tcp_client*, uint32_t type, const uint8_t* data, size_t length, void* context)
    {
        auto* h = static_cast<dapi_domain_handler*> (context);
        // The counters take in whatever arrives, including messages that are then ignored because
        // of their type or the state.
        h->received_messages++;
        h->received_bytes += length;
        // A message is passed on in state 9 and at an address divisible by 4; the receiver gets a
        // pointer into the client's data, not a copy made here.
        if (type == DAPI_TLS_MESSAGE && h->state == 9 && ((uintptr_t) data % 4) == 0)
        {
            if (h->callbacks.domain_message != nullptr)
                h->callbacks.domain_message (h->callbacks.context, data, length);
        }
        else if (type == DAPI_TLS_LIST)
        {
            // The first list completes the session. The second test is a separate `if` so that
            // this same list is processed at once, and the state change and the new list reach the
            // event callback together.
            if (h->state == 8)
                dapi_domain_handler_set_state (h, 9);
            if (h->state == 9)
                dapi_domain_handler_process_domain_list (h, data, length);
        }
        // After a processed list the flags are already clear and this does nothing. It matters
        // when the list was rejected early and a state change is still waiting.
        deliverEvents (h);
    }

    // ------------------------------------------------------------------------------
    // Domain list decoding

    bool field (const dapi_msg& m, uint16_t item, size_t at, size_t width, const uint8_t** out)
    {
        // Offsets in a message are 16 bits wide. Without this check item 65530 with `at` 40 would
        // give 65570, which the cast would wrap to 34 and so read an unrelated place.
        if ((size_t) item + at > 0xFFFF)
            return false;
        *out = dapi_msg_bytes_at (&m, (uint16_t) (item + at), width);
        return *out != nullptr;
    }

    /** The permission masks of an item: known and granted, byte n for permissions 8n..8n+7. */
    bool readMasks (const dapi_msg& m, uint16_t item, uint16_t flags, uint8_t known[4], uint8_t granted[4])
    {
        const uint8_t* p = nullptr;
        // First form: the item holds the offset of a 10-byte set made of a count, four known bytes
        // and four granted bytes.
        if ((flags & 0x20) != 0)
        {
            if (! field (m, item, 40, 2, &p))
                return false;
            const uint8_t* set = dapi_msg_bytes_at (&m, dapi_be16 (p), 10);
            if (set == nullptr || dapi_be16 (set) > 4)
                return false;
            const size_t n = dapi_be16 (set);
            // Bytes beyond the count become unknown, not denied. With a count of 2, permissions 0
            // to 15 come from the message, and 16 to 27 keep what the role gives.
            std::memset (known, 0, 4);
            std::memset (granted, 0, 4);
            std::memcpy (known, set + 2, n);
            std::memcpy (granted, set + 6, n);
        }
        // Second form, used when its three flags are all set: a count and separate offsets for the
        // known and granted bytes. It is read last, so it replaces the first form if an item has
        // both.
        if ((flags & 0x1C0) == 0x1C0)
        {
            if (! field (m, item, 42, 6, &p))
                return false;
            const size_t n = dapi_be16 (p);
            // The arrays hold four bytes, so a larger count would overrun them.
            if (n > 4)
                return false;
            // With a count of 0 nothing is copied and the offsets are not looked up; `p` merely
            // has to be non-null to pass the check below.
            const uint8_t* k = n == 0 ? p : dapi_msg_bytes_at (&m, dapi_be16 (p + 2), n);
            const uint8_t* g = n == 0 ? p : dapi_msg_bytes_at (&m, dapi_be16 (p + 4), n);
            if (k == nullptr || g == nullptr)
                return false;
            std::memset (known, 0, 4);
            std::memset (granted, 0, 4);
            std::memcpy (known, k, n);
            std::memcpy (granted, g, n);
        }
        return true;
    }

    /** 1: decoded into `out`; 0: skipped (name too long); -1: cannot be decoded. */
    int readItem (const dapi_msg& m, uint16_t item, dapi_domain* out)
    {
        const uint8_t* p = nullptr;
        // The first 20 bytes hold the flags, the id and the name's offset, and must be there
        // whatever the flags say.
        if (! field (m, item, 0, 20, &p))
            return -1;
        const uint16_t flags = dapi_be16 (p);
        // Checking the full 56 bytes here is what lets the read at offset 52 further down go
        // unchecked. Both reads start at the item, so `p` is the same.
        if ((flags & 0x400) != 0 && ! field (m, item, 0, 56, &p))
            return -1;
        *out = {};
        if ((flags & 1) != 0 && field (m, item, 2, DAPI_DOMAIN_ID_SIZE, &p))
            std::memcpy (out->id, p, DAPI_DOMAIN_ID_SIZE);
        // The name is the one field an item must have. Other fields without their flag keep the
        // zeros set above, but a field that is flagged and cannot be read fails the item.
        if ((flags & 2) == 0 || ! field (m, item, 18, 2, &p))
            return -1;
        const char* name = dapi_msg_string_at (&m, dapi_be16 (p));
        if (name == nullptr)
            return -1;
        if ((flags & 4) != 0)
        {
            if (! field (m, item, 20, 2, &p))
                return -1;
            out->key = dapi_be16 (p);
        }
        if ((flags & 8) != 0)
        {
            if (! field (m, item, 22, 2, &p))
                return -1;
            out->role = dapi_be16 (p);
        }
        if ((flags & 0x10) != 0)
        {
            if (! field (m, item, 24, DAPI_DOMAIN_ID_SIZE, &p))
                return -1;
            std::memcpy (out->second_id, p, DAPI_DOMAIN_ID_SIZE);
        }
        // The default marks all 28 permissions as known (8 + 8 + 8 + 4 bits) and none as granted,
        // so an item without masks is denied permissions 0 to 27 whatever its role.
        uint8_t known[4] = { 0xFF, 0xFF, 0xFF, 0x0F };
        uint8_t granted[4] = {};
        if (! readMasks (m, item, flags, known, granted))
            return -1;
        if ((flags & 0x200) != 0)
        {
            if (! field (m, item, 48, 2, &p))
                return -1;
            const char* text = dapi_msg_string_at (&m, dapi_be16 (p));
            if (text == nullptr)
                return -1;
            // Longer text is cut. The last byte stays zero from clearing `out`, which keeps the
            // text terminated.
            std::strncpy (out->second_text, text, DAPI_DOMAIN_TEXT_SIZE - 1);
        }
        if ((flags & 0x400) != 0)
        {
            field (m, item, 52, 2, &p);
            const uint16_t itemFlags = dapi_be16 (p);
            // The bits are reordered: 1 stays 1, 2 becomes 4, 4 becomes 2 and 8 stays 8. A message
            // value of 5 thus gives 1 + 2 = 3. An item without these flags gets 2, the same as a
            // message value of 4.
            out->flags = ((itemFlags & 1) != 0 ? 1u : 0u) | ((itemFlags & 4) != 0 ? 2u : 0u)
                         | ((itemFlags & 8) != 0 ? 8u : 0u) | ((itemFlags & 2) != 0 ? 4u : 0u);
        }
        else
            out->flags = 2;

        // Checked after the other fields, so an item that is also malformed still gives -1. The
        // limit leaves room for the terminator.
        if (std::strlen (name) >= DAPI_DOMAIN_TEXT_SIZE)
        {
            std::fprintf (stderr, "%s: Domain label was longer than expected and was truncated.\n", kListFunction);
            return 0;
        }
        std::memcpy (out->name, name, std::strlen (name) + 1);

        // The role supplies the starting value and the masks override it for the permissions they
        // know. Bit 0 is set for every domain, and the loop does not touch it.
        uint32_t mask = out->role == DAPI_DOMAIN_ROLE_ALL ? DAPI_DOMAIN_ALL_PERMISSIONS : 0;
        mask |= 1;
        for (int permission = 0; permission < kPermissionCount; ++permission)
        {
            // Permission 9, for example, is tested with value 2 in byte 1 and ends up as bit 10 of
            // the mask.
            const uint8_t bit = (uint8_t) (1u << (permission % 8));
            if ((known[permission / 8] & bit) == 0)
                continue;
            if ((granted[permission / 8] & bit) != 0)
                mask |= 1u << (permission + 1);
            else
                mask &= ~(1u << (permission + 1));
        }
        out->permissions = mask;
        return 1;
    }
}

// ----------------------------------------------------------------------------------

void dapi_domain_make_none (dapi_domain* domain)
{
    *domain = {};
    // The all-ones id is what set_state looks for when a session ends, and the key is what the
    // list processing falls back to; both have to match this entry.
    std::memset (domain->id, 0xFF, DAPI_DOMAIN_ID_SIZE);
    domain->key = DAPI_DOMAIN_NO_KEY;
    domain->flags = 5;
    domain->permissions = DAPI_DOMAIN_ALL_PERMISSIONS;
}

aud_error dapi_domain_handler_new (aud_env* env, const dapi_domain_handler_callbacks* callbacks,
                                   const uint32_t* interval, dapi_domain_handler** handler)
{
    // The event loop is required because the keepalive timer and the socket handlers hang on it.
    if (env == nullptr || handler == nullptr || aud_env_get_event_loop (env) == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Zeroed memory is what lets dapi_domain_handler_delete clean up a half-built handler: parts
    // not yet made are null and the lists are empty. It also makes 0 the starting state.
    auto* h = static_cast<dapi_domain_handler*> (std::calloc (1, sizeof (dapi_domain_handler)));
    if (h == nullptr)
        return AUD_ERR_NOMEMORY;
    h->env = env;
    h->interval = interval != nullptr ? *interval : DAPI_DOMAIN_DEFAULT_INTERVAL;
    if (callbacks != nullptr)
        h->callbacks = *callbacks;
    h->event.handler = h;

    aud_error result = aud_timer_new (aud_event_loop_get_timer_queue (aud_env_get_event_loop (env)), onKeepalive, h, &h->keepalive);
    if (result == AUD_SUCCESS)
        result = dapi_auth_new (env, &h->login);
    if (result == AUD_SUCCESS)
    {
        dapi_auth_set_context (h->login, h);
        dapi_auth_set_callback (h->login, onLoginResult);
        result = tls_tcp_client_new (env, &h->tls);
    }
    if (result == AUD_SUCCESS)
        result = listReserve (&h->known, kInitialCapacity);
    if (result == AUD_SUCCESS)
        result = listReserve (&h->incoming, kInitialCapacity);
    if (result != AUD_SUCCESS)
    {
        dapi_domain_handler_delete (h);
        return result;
    }
    tls_tcp_client_set_context (h->tls, h);
    tls_tcp_client_set_state_callback (h->tls, onTlsState);
    tls_tcp_client_set_data_callback (h->tls, onTlsData);
    h->offer_no_domain = true;
    h->start_with_no_domain = true;
    // Cannot fail, since the list has its initial capacity, so item 0 exists for the line below.
    // The caller's pointer is written only once everything has succeeded.
    listResetToNone (&h->known);
    h->current = h->known.items[0];
    *handler = h;
    return AUD_SUCCESS;
}

aud_error dapi_domain_handler_prepare_tls (dapi_domain_handler* handler)
{
    if (handler == nullptr || handler->tls == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // The embedded authority is loaded on first use and kept for later connections. A failure
    // leaves the flag unset, so the next call tries again.
    if (! handler->tls_ready)
        handler->tls_ready = tls_tcp_client_init (handler->tls, dapi_embedded_ca_certificate()) == AUD_SUCCESS;
    return handler->tls_ready ? AUD_SUCCESS : AUD_ERR_FAULT;
}

void dapi_domain_handler_delete (dapi_domain_handler* handler)
{
    if (handler == nullptr)
        return;
    // Comes first, while the socket set and environment are usable: the socket handlers carry this
    // object as their context and must not outlive it.
    unwatch (handler);
    const auto* ops = dapi_text_buffer_get_ops();
    ops->free (&handler->user);
    ops->free (&handler->password);
    ops->free (&handler->host);
    if (handler->keepalive != nullptr)
        aud_timer_free (handler->keepalive);
    if (handler->login != nullptr)
        dapi_auth_delete (handler->login);
    if (handler->tls != nullptr)
        tls_tcp_client_delete (&handler->tls);
    listFree (&handler->known);
    listFree (&handler->incoming);
    std::free (handler);
}

aud_error dapi_domain_handler_get_current (const dapi_domain_handler* handler, dapi_domain* domain)
{
    if (handler == nullptr || domain == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    *domain = handler->current;
    return AUD_SUCCESS;
}

uint32_t dapi_domain_handler_get_flags (const dapi_domain_handler* handler)
{
    return handler == nullptr ? 0 : handler->current.flags;
}

uint32_t dapi_domain_handler_get_permissions (const dapi_domain_handler* handler)
{
    return handler == nullptr ? 0 : handler->current.permissions;
}

// Maps the internal steps to coarser public states, so that moves within a login or connection are
// not seen outside.
int dapi_domain_handler_get_public_state (const dapi_domain_handler* handler)
{
    if (handler == nullptr)
        return 0;
    switch (handler->state)
    {
        case 0: case 1: case 2: return handler->state;
        // An automatic login counts as public state 5 from identification on; otherwise the caller
        // sees 3 and 4 and is expected to log in.
        case 3: case 4:         return handler->auto_login ? 5 : handler->state;
        case 5: case 6: case 7: case 8: return 5;
        case 9:                 return 6;
        default:                return 7;
    }
}

// Copies the first match out, so the result stays valid when the list changes. When nothing
// matches, the output is zeroed as well as NOTFOUND returned.
aud_error dapi_domain_handler_find_by_key (const dapi_domain_handler* handler, uint16_t key, dapi_domain* domain)
{
    if (handler == nullptr || domain == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    const dapi_domain* found = listFindKey (handler->known, key);
    *domain = found != nullptr ? *found : dapi_domain {};
    return found != nullptr ? AUD_SUCCESS : AUD_ERR_NOTFOUND;
}

aud_error dapi_domain_handler_find_by_id (const dapi_domain_handler* handler, const uint8_t* id, dapi_domain* domain)
{
    if (handler == nullptr || id == nullptr || domain == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    const dapi_domain* found = listFindId (handler->known, id);
    *domain = found != nullptr ? *found : dapi_domain {};
    return found != nullptr ? AUD_SUCCESS : AUD_ERR_NOTFOUND;
}

aud_error dapi_domain_handler_get_endpoint (const dapi_domain_handler* handler, int remote, aud_sockaddr* address)
{
    if (handler == nullptr || address == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (handler->state != 9)
        return AUD_ERR_NOTCONN;
    return tls_tcp_client_get_endpoint (handler->tls, remote, address);
}

aud_error dapi_domain_handler_send (dapi_domain_handler* handler, const uint8_t* data, size_t length)
{
    if (handler == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (handler->state != 9)
        return AUD_ERR_INVALIDSTATE;
    // An empty message may come with a null pointer.
    if (data == nullptr && length != 0)
        return AUD_ERR_INVALIDPARAMETER;
    tls_tcp_client_send (handler->tls, DAPI_TLS_MESSAGE, data, length);
    handler->sent_messages++;
    handler->sent_bytes += length;
    // A message shows the peer activity just as a keepalive does, so the next keepalive can wait a
    // full interval.
    restartKeepalive (handler);
    return AUD_SUCCESS;
}

aud_error dapi_domain_handler_login (dapi_domain_handler* handler, const char* user, const char* password)
{
    if (handler == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (handler->state != 4)
        return AUD_ERR_INVALIDSTATE;
    // Set before the request because onLoginResult may run inside it, and accepts a token in state
    // 5 only.
    dapi_domain_handler_set_state (handler, 5);
    const aud_error result = dapi_auth__login (handler->login, user != nullptr ? user : "", password != nullptr ? password : "");
    // If the callback has already failed the login, the state is no longer 5. Failing again would
    // overwrite its more precise error.
    if (result != AUD_SUCCESS && handler->state == 5)
        failLogin (handler, "Unknown Error occurred.\n", AUD_ERR_FAULT);
    return result;
}

void dapi_domain_handler_set_event_callback (dapi_domain_handler* handler, dapi_domain_event_callback callback, void* context)
{
    if (handler == nullptr)
        return;
    handler->event_callback = callback;
    handler->event_context = context;
}

void dapi_domain_handler_set_state (dapi_domain_handler* h, int state)
{
    // Setting the present state again has no effect; it does not restart the keepalive, for
    // instance.
    if (h == nullptr || h->state == state)
        return;
    const int old = h->state;
    // Taken before the change, for comparison at the end. Event flags raised in this function are
    // delivered by the caller.
    const int oldPublic = dapi_domain_handler_get_public_state (h);
    // Leaving state 9 makes the received domains void. This runs while the state still reads 9, so
    // the domain_info callback comes before the change of state, and the state callback after it.
    if (old == 9)
    {
        listResetToNone (&h->incoming);
        if (listResetToNone (&h->known))
            h->event.flags |= DAPI_DOMAIN_EVENT_LIST;
        uint8_t id[DAPI_DOMAIN_ID_SIZE];
        // The known list now holds just the no-domain entry. The all-ones id finds it, while the
        // zero id finds nothing and so selects an empty domain.
        std::memset (id, h->start_with_no_domain ? 0xFF : 0, sizeof (id));
        selectDomain (h, listFindId (h->known, id));
        aud_timer_cancel (h->keepalive);
    }
    h->state = state;
    if (state == 9)
        restartKeepalive (h);
    // Moves between states 7, 8 and 9 keep the existing handlers; only entering or leaving that
    // range changes them.
    const bool wasWatched = old >= 7 && old <= 9;
    const bool watched = state >= 7 && state <= 9;
    if (watched && ! wasWatched)
        watch (h);
    else if (! watched && wasWatched)
        unwatch (h);
    // Below 3 the login object forgets the manager; in 3 and 4 it loses just its token or running
    // transfer. Higher states leave it alone, since the token is still needed there.
    if (state < 3)
        dapi_auth_reset (h->login);
    else if (state < 5)
        dapi_auth_drop_token (h->login);
    const int newPublic = dapi_domain_handler_get_public_state (h);
    // The callback marks the start or end of a full session, while the event reports any public
    // change. Going from 8 to 9 triggers both, from 5 to 7 neither, as both of those are public
    // state 5.
    if ((oldPublic == 6) != (newPublic == 6) && h->callbacks.state != nullptr)
        h->callbacks.state (h->callbacks.context);
    if (oldPublic != newPublic)
        h->event.flags |= DAPI_DOMAIN_EVENT_STATE;
}

void dapi_domain_handler_process_domain_list (dapi_domain_handler* h, const uint8_t* packet, size_t length)
{
    if (h == nullptr)
        return;
    dapi_msg_reader reader {};
    dapi_msg m {};
    if (packet == nullptr || dapi_msg_open (&reader, packet, length) != AUD_SUCCESS)
    {
        std::fprintf (stderr, "%s: Failed to read domain list packet.\n", kListFunction);
        return;
    }
    aud_error result = dapi_msg_read (&reader, 0, &m);
    if (result == AUD_SUCCESS && (m.second == nullptr || m.length_b < 2))
        result = AUD_ERR_INVALIDDATA;
    uint16_t listFlags = 0, arrayOffset = 0, firstKey = 0, lastKey = 0;
    const uint8_t* items = nullptr;
    uint16_t count = 0;
    if (result == AUD_SUCCESS)
    {
        listFlags = dapi_be16 (m.second);
        if ((listFlags & 1) != 0)
        {
            if (m.length_b < 4)
                result = AUD_ERR_INVALIDDATA;
            else
            {
                arrayOffset = dapi_be16 (m.second + 2);
                // Read in two steps: the 4-byte head gives the count, then the whole array is
                // checked with 2 bytes per item. A count of 3 needs 4 + 6 = 10 bytes.
                const uint8_t* array = dapi_msg_bytes_at (&m, arrayOffset, 4);
                count = array != nullptr ? dapi_be16 (array) : 0;
                items = array == nullptr ? nullptr : dapi_msg_bytes_at (&m, arrayOffset, 4 + 2 * (size_t) count);
                if (items == nullptr)
                    result = AUD_ERR_INVALIDDATA;
            }
        }
        if (result == AUD_SUCCESS && (listFlags & 2) != 0)
        {
            if (m.length_b < 8)
                result = AUD_ERR_INVALIDDATA;
            else
            {
                firstKey = dapi_be16 (m.second + 4);
                lastKey = dapi_be16 (m.second + 6);
            }
        }
    }
    // A list rejected here has not touched the known domains, and flags already raised stay for
    // the caller to deliver.
    if (result != AUD_SUCCESS)
    {
        std::fprintf (stderr, "%s: Failed to read domain list message: %s (%d)\n", kListFunction,
                      aud_error_get_name (result) != nullptr ? aud_error_get_name (result) : "", (int) result);
        return;
    }
    // A last key of 0 means the message is a complete list, even when it carries the range flag.
    const bool ranged = lastKey != 0;

    h->incoming.count = 0;
    // One place more than the count, for the no-domain entry, so the appends below need no further
    // memory.
    if (listReserve (&h->incoming, count + 1u) != AUD_SUCCESS)
        return;
    // A complete list replaces everything, so the no-domain entry must be added again. In a ranged
    // update it is treated like any known entry and stays if its key lies outside the range.
    if (h->offer_no_domain && ! ranged)
    {
        dapi_domain none {};
        dapi_domain_make_none (&none);
        listAppend (&h->incoming, none);
    }
    for (uint16_t i = 0; i < count; ++i)
    {
        dapi_domain decoded {};
        const int read = readItem (m, dapi_be16 (items + 4 + 2 * i), &decoded);
        if (read < 0)
        {
            std::fprintf (stderr, "%s: Failed to read domain item in message.\n", kListFunction);
            // An undecodable item ends the reading, but the items before it are still merged. An
            // item skipped for its long name does not stop the others.
            break;
        }
        if (read > 0)
            listAppend (&h->incoming, decoded);
    }

    // Merge into the known list.
    dapi_domain_list merged {};
    // Known entries outside the range stay; inside it they are replaced, or dropped if the message
    // lacks them; what remains is appended. Known keys 1, 5, 9 with range 4 to 9 and incoming 9, 6
    // give 1, 9, 6. With nothing known yet, the incoming items are simply taken.
    if (ranged && h->known.count != 0)
    {
        if (listReserve (&merged, h->known.count + h->incoming.count) != AUD_SUCCESS)
            return;
        std::vector<bool> used (h->incoming.count, false);
        for (uint32_t i = 0; i < h->known.count; ++i)
        {
            const dapi_domain& entry = h->known.items[i];
            if (entry.key < firstKey || entry.key > lastKey)
            {
                listAppend (&merged, entry);
                continue;
            }
            for (uint32_t j = 0; j < h->incoming.count; ++j)
                if (! used[j] && h->incoming.items[j].key == entry.key)
                {
                    listAppend (&merged, h->incoming.items[j]);
                    // Each incoming item is used once, so repeated keys pair up one to one and the
                    // leftover loop does not add an item twice.
                    used[j] = true;
                    break;
                }
        }
        for (uint32_t j = 0; j < h->incoming.count; ++j)
            if (! used[j])
                listAppend (&merged, h->incoming.items[j]);
    }
    else
    {
        // Asking for one more than needed gives the list an array even when nothing came in.
        if (listReserve (&merged, h->incoming.count + 1) != AUD_SUCCESS)
            return;
        for (uint32_t j = 0; j < h->incoming.count; ++j)
            listAppend (&merged, h->incoming.items[j]);
    }
    if (! listsEqual (merged, h->known))
    {
        listFree (&h->known);
        // The merged array now belongs to the handler, so it is freed only in the other branch,
        // where nothing changed and no event is due.
        h->known = merged;
        h->event.flags |= DAPI_DOMAIN_EVENT_LIST;
    }
    else
        listFree (&merged);

    // Refresh or replace the current domain.
    const dapi_domain* found = listFindId (h->known, h->current.id);
    // The current domain is a copy, so a new list does not update it by itself. Role, flags and
    // permissions are refreshed without a CURRENT event, because the id is the same.
    if (found != nullptr)
    {
        const bool changed = found->role != h->current.role || found->flags != h->current.flags
                             || found->permissions != h->current.permissions;
        h->current.role = found->role;
        h->current.flags = found->flags;
        h->current.permissions = found->permissions;
        if (changed)
            domainInfoChanged (h);
    }
    else
        selectByKey (h, h->offer_no_domain ? DAPI_DOMAIN_NO_KEY : 0);
    deliverEvents (h);
}
