/*
 * Keeps the client's socket connection to the local ConMon server as a state machine: no
 * connection, connecting, connected and, in auto-reconnect mode, waiting to reconnect. Opening the
 * socket sends a connect message that is held in a single pending record; its response stores the
 * server's data and moves the state to connected. Ordinary requests use entries of the client's
 * request table instead and share the sequence counter with the pending messages. In
 * auto-reconnect mode each state arms its own time-out, run by event-loop timers or, without a
 * loop, by deadlines that the application's processing calls check. A manual connection has
 * neither time-outs nor keepalives. State changes go through one function, which decides what is
 * armed and what the client is told.
 */
#include "dante/library/conmon/conmon_client_local.h"

#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_socket_set.h"
#include "dante/library/conmon/conmon_status.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>

namespace
{
    aud_log_t* cclLog (const conmon_client_local* c) { return aud_env_get_logger (c->env); }
    aud_event_loop* cclLoop (const conmon_client_local* c) { return aud_env_get_event_loop (c->env); }

    void cclHandleSendKeepalive (aud_timer*, void* context);
    void cclHandleConnectionTimeout (aud_timer*, void* context);
    void cclHandleSocketEvent (int flags, aud_socket socket, unsigned list_index, void* context);

    // Hands out 1 to 65535 and then starts again at 1: after 65535 the increment gives 0, which is
    // replaced. Zero has to stay unused because cclSendPending takes it to mean that a message has
    // no number yet.
    uint16_t cclNextSequence (conmon_client_local* c)
    {
        uint16_t sequence = c->next_sequence;
        c->next_sequence = (uint16_t) (c->next_sequence + 1);
        if (c->next_sequence == 0)
            c->next_sequence = 1;
        return sequence;
    }

    // The number of bytes to send comes from the message's own header, so the message must be
    // completely built before this call. Without an open socket the result is NOTCONN.
    aud_error cclSendRaw (conmon_client_local* c, const uint8_t* message)
    {
        if (! aud_socket_is_valid (c->socket))
            return AUD_ERR_NOTCONN;
        size_t length = conmon_local_get_length (message);
        return aud_socket_send (c->socket, message, &length);
    }

    aud_time cclSeconds (int32_t seconds) { return aud_time { seconds, 0 }; }

    // Called after a successful send, so that a keepalive goes out only after a full interval
    // without other traffic. It does nothing for a manual connection or before the connection is
    // established.
    void cclRestartKeepalive (conmon_client_local* c)
    {
        if (! c->auto_reconnect || c->state != CONMON_LOCAL_CONNECTED)
            return;
        if (c->keepalive_timer != nullptr)
            aud_timer_set_periodic (c->keepalive_timer, nullptr, &c->keepalive_interval);
        else
        {
            aud_time_now (&c->next_keepalive);
            aud_time_add (&c->next_keepalive, &c->keepalive_interval);
        }
    }

    void cclStopTimers (conmon_client_local* c)
    {
        if (c->keepalive_timer != nullptr)
            aud_timer_cancel (c->keepalive_timer);
        if (c->timeout_timer != nullptr)
            aud_timer_cancel (c->timeout_timer);
        // A deadline with zero seconds means "not armed"; conmon_client_local_process_actions and
        // conmon_client_local_get_wait both test for that.
        c->next_keepalive = aud_time {};
        c->next_timeout = aud_time {};
    }

    /** Arms the timers of the current state (auto-reconnect mode). */
    void cclArmTimers (conmon_client_local* c)
    {
        int32_t timeout = 0, keepalive = 0;
        // A connect attempt gets 2 seconds and a reconnect waits 5. An established connection gets
        // 10 seconds with a keepalive every 3, so on an idle line keepalives leave at about 3, 6
        // and 9 seconds before the time-out is reached. Without a connection nothing is armed.
        switch (c->state)
        {
            case CONMON_LOCAL_CONNECTING:        timeout = 2; break;
            case CONMON_LOCAL_CONNECTED:         timeout = 10; keepalive = 3; break;
            case CONMON_LOCAL_RECONNECT_PENDING: timeout = 5; break;
            default: return;
        }
        c->timeout_interval = cclSeconds (timeout);
        c->keepalive_interval = cclSeconds (keepalive);
        aud_time now {};
        aud_time_now (&now);
        // The timer is periodic because a failed reconnect attempt leaves the state unchanged and
        // so arms nothing itself; the next period brings the next attempt.
        if (c->timeout_timer != nullptr)
            aud_timer_set_periodic (c->timeout_timer, nullptr, &c->timeout_interval);
        else
        {
            c->next_timeout = now;
            aud_time_add (&c->next_timeout, &c->timeout_interval);
        }
        if (keepalive == 0)
            return;
        if (c->keepalive_timer != nullptr)
            aud_timer_set_periodic (c->keepalive_timer, nullptr, &c->keepalive_interval);
        else
        {
            c->next_keepalive = now;
            aud_time_add (&c->next_keepalive, &c->keepalive_interval);
        }
    }

    // The single place where the state changes. In auto-reconnect mode the timers are stopped and
    // armed anew even when the state stays the same, which restarts its time-out. `notify` matters
    // only in that mode; a manual connection reports nothing but its arrival in CONNECTED.
    void cclToState (conmon_client_local* c, int state, const char* cause, const char* reason, bool notify)
    {
        int old = c->state;
        if (old != state)
            aud_log (cclLog (c), AUD_LOG_INFO, "%s(%s): %s->%s (%s)\n", "conmon_client_local_to_state_inner", cause,
                     conmon_client_local_state_to_string (old), conmon_client_local_state_to_string (state), reason);
        if (c->auto_reconnect)
        {
            // The order counts: old timers are stopped before the new state is stored,
            // cclArmTimers reads that state, and the client is told last, so its callback finds
            // the state and the timers already in place.
            cclStopTimers (c);
            c->state = state;
            cclArmTimers (c);
            if (notify && old != state)
                conmon_client_on_local_state_changed (c->client);
            return;
        }
        c->state = state;
        if (old != state && state == CONMON_LOCAL_CONNECTED)
            conmon_client_on_local_state_changed (c->client);
    }

    // Must run before the socket is closed, since the loop's handler is registered under the
    // socket's value and could not be removed once that value is gone.
    void cclUnwatch (conmon_client_local* c)
    {
        aud_event_loop* loop = cclLoop (c);
        if (loop != nullptr && aud_socket_is_valid (c->socket))
            aud_socket_set_handler (loop, c->socket, AUD_SOCKET_LIST_READ, nullptr, nullptr, AUD_HANDLER_SET);
    }

    /** Sends a connect or keepalive as the pending request. */
    aud_error cclSendPending (conmon_client_local* c, uint8_t* message, conmon_client_response_fn callback)
    {
        // Only one connect or keepalive can be outstanding. A caller that wants to replace it has
        // to clear the record first, as the keepalive handler and the version retry do.
        if (c->pending.in_use)
            return AUD_ERR_INVALIDSTATE;
        if (conmon_local_get_sequence (message) == 0)
            conmon_local_set_sequence (message, cclNextSequence (c));
        // A failed send also returns success but leaves the pending record unused. A caller that
        // needs to know whether the message left has to look at `pending.in_use`.
        if (cclSendRaw (c, message) != AUD_SUCCESS)
            return AUD_SUCCESS;   // the connection time-out acts on it in auto-reconnect mode
        cclRestartKeepalive (c);
        c->pending.in_use = true;
        c->pending.kind = CONMON_REQUEST_LOCAL;
        c->pending.sequence = conmon_local_get_sequence (message);
        c->pending.opcode = conmon_local_get_opcode (message);
        c->pending.callback = callback;
        return AUD_SUCCESS;
    }

    // Overwrites the client's shared transmit buffer, so no other message may be waiting there.
    // The mode is read from `auto_reconnect`, which must therefore be set before the socket is
    // opened.
    aud_error cclSendConnect (conmon_client_local* c, conmon_client_response_fn callback)
    {
        conmon_client* client = c->client;
        std::memset (client->tx_buffer, 0, sizeof (client->tx_buffer));
        conmon_local_build_connect (client->tx_buffer, client->config.version, client->config.name,
                                    (uint16_t) (c->auto_reconnect ? 10 : 0));
        return cclSendPending (c, client->tx_buffer, callback);
    }

    /** Closes the connection: Disconnect when asked, the socket, the client's data. */
    void cclClose (conmon_client_local* c, bool sendDisconnect, aud_error error, bool notify, const char* cause)
    {
        cclUnwatch (c);
        // The Disconnect is a courtesy whose result is ignored. It uses a small buffer of its own,
        // leaving the shared transmit buffer alone, and has to go out before the socket is closed.
        if (sendDisconnect && aud_socket_is_valid (c->socket))
        {
            uint8_t message[CONMON_LOCAL_HEADER_SIZE] {};
            conmon_local_build_header_only (message, c->client->config.version, CONMON_LOCAL_DISCONNECT);
            conmon_local_set_sequence (message, cclNextSequence (c));
            cclSendRaw (c, message);
        }
        aud_socket_close (&c->socket);
        if (notify && c->client->sockets_changed_callback != nullptr)
            c->client->sockets_changed_callback (c->client);
        conmon_client_on_local_connection_lost (c->client);
        // The record is copied because it is cleared before the callback runs. The callback and
        // the in-use flag are taken from the copy, while the callback still receives the address
        // of the record itself, by then all zero.
        conmon_client_request pending = c->pending;
        if (c->auto_reconnect)
        {
            c->pending = conmon_client_request {};
            cclToState (c, CONMON_LOCAL_RECONNECT_PENDING, cause, "auto-connection disconnected", true);
        }
        else
        {
            // The state is already NO_CONNECTION when the callback runs, so the callback sees a
            // connection that has ended.
            cclToState (c, CONMON_LOCAL_NO_CONNECTION, cause, "manual connection disconnected", true);
            c->pending = conmon_client_request {};
            if (notify && pending.in_use && pending.callback != nullptr)
                pending.callback (c->client, &c->pending, error);
        }
        c->pending = conmon_client_request {};
    }

    void cclHandleSendKeepalive (aud_timer*, void* context)
    {
        auto* c = static_cast<conmon_client_local*> (context);
        static const char* const fn = "ccl_handle_send_keepalive";
        if (c->state != CONMON_LOCAL_CONNECTED)
        {
            aud_log (cclLog (c), AUD_LOG_DEBUG, "%s: finished (not connected)\n", fn);
            return;
        }
        aud_log (cclLog (c), AUD_LOG_DEBUG, "%s: sending keepalive\n", fn);
        // A keepalive that was never answered must not block the next one, since cclSendPending
        // refuses a second pending message. Dropping the old record is harmless to callers because
        // keepalives carry no callback.
        c->pending = conmon_client_request {};
        // The zeroed header leaves the sequence at 0, which makes cclSendPending assign a fresh
        // number.
        uint8_t message[CONMON_LOCAL_HEADER_SIZE] {};
        conmon_local_build_header_only (message, c->client->config.version, CONMON_LOCAL_NULL);
        aud_error result = cclSendPending (c, message, nullptr);
        if (result != AUD_SUCCESS)
        {
            char text[AUD_ERROR_STRING_SIZE];
            aud_log (cclLog (c), AUD_LOG_ERROR, "%s: error sending keepalive message: %s", fn, aud_error_to_string (result, text));
        }
    }

    void cclHandleConnectionTimeout (aud_timer*, void* context)
    {
        conmon_client_local_process_connection_timeout (static_cast<conmon_client_local*> (context));
    }

    void cclHandleSocketEvent (int, aud_socket socket, unsigned list_index, void* context)
    {
        auto* c = static_cast<conmon_client_local*> (context);
        if (list_index != AUD_SOCKET_LIST_READ)
        {
            aud_log (cclLog (c), AUD_LOG_ERROR, "%s: unhandled event type %u for socket %d\n", "ccl_handle_socket_event",
                     list_index, socket);
            return;
        }
        // No wait time is asked for, because with an event loop the connection's due actions are
        // driven by its timers.
        conmon_client_process_sockets_inner (c->client, nullptr);
    }
}

// ----------------------------------------------------------------------------------

const char* conmon_client_local_state_to_string (int state)
{
    switch (state)
    {
        case CONMON_LOCAL_NO_CONNECTION:     return "NO_CONNECTION";
        case CONMON_LOCAL_CONNECTING:        return "CONNECTING";
        case CONMON_LOCAL_CONNECTED:         return "CONNECTED";
        case CONMON_LOCAL_RECONNECT_PENDING: return "RECONNECT_PENDING";
        default:                             return "???";
    }
}

// Creates the connection without opening a socket. The caller owns the result and releases it with
// conmon_client_local_delete; on failure `*connection` is left as it was.
aud_error conmon_client_local_new (conmon_client* client, conmon_client_local** connection)
{
    if (client == nullptr || connection == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    auto* c = static_cast<conmon_client_local*> (std::calloc (1, sizeof (conmon_client_local)));
    if (c == nullptr)
        return AUD_ERR_NOMEMORY;
    c->env = client->env;
    c->client = client;
    // Has to be set before the timers are created, because the failure path below runs the full
    // delete, which looks at the socket.
    c->socket = AUD_SOCKET_INVALID;
    c->state = CONMON_LOCAL_NO_CONNECTION;
    c->next_sequence = 1;
    // Timers exist only when the environment has an event loop at this moment. Elsewhere a null
    // timer pointer selects the stored deadlines instead.
    if (aud_event_loop* loop = cclLoop (c))
    {
        aud_timer_queue* queue = aud_event_loop_get_timer_queue (loop);
        aud_error result = aud_timer_new (queue, cclHandleSendKeepalive, c, &c->keepalive_timer);
        if (result == AUD_SUCCESS)
            result = aud_timer_new (queue, cclHandleConnectionTimeout, c, &c->timeout_timer);
        if (result != AUD_SUCCESS)
        {
            // Works on a half-built object: if the second timer fails, the first is freed and the
            // null one is skipped.
            conmon_client_local_delete (c);
            return result;
        }
    }
    *connection = c;
    return AUD_SUCCESS;
}

// Releases the connection silently: no Disconnect is sent and no callback runs. For an orderly
// end, conmon_client_local_disconnect has to be called first. Null is accepted.
void conmon_client_local_delete (conmon_client_local* c)
{
    if (c == nullptr)
        return;
    cclUnwatch (c);
    aud_socket_close (&c->socket);
    if (c->keepalive_timer != nullptr)
        aud_timer_free (c->keepalive_timer);
    if (c->timeout_timer != nullptr)
        aud_timer_free (c->timeout_timer);
    std::free (c);
}

// Prepares what each attempt needs and runs before every one of them. The request table is
// allocated here, which is why its size has to be chosen before the first connect.
aud_error conmon_client_pre_connect (conmon_client* client)
{
    aud_error result = conmon_client_allocate_requests (client);
    if (result != AUD_SUCCESS)
        return result;
    // Address family 0 marks an empty record. The resolved address is stored in the client's
    // configuration, so later attempts find it filled and skip this step.
    if (client->config.server.addr.sin_family == 0)
    {
        result = aud_resolve_address (&client->config.server, AF_INET, "127.0.0.1", "8900");
        if (result != AUD_SUCCESS)
        {
            aud_log (aud_env_get_logger (client->env), AUD_LOG_ERROR, "%s: Unknown address %s port %s",
                     "conmon_client_pre_connect", "127.0.0.1", "8900");
            return result;
        }
    }
    // An address given without a port gets 8900; any other port is kept.
    if (aud_sockaddr_get_port (&client->config.server) == 0)
        aud_sockaddr_set_port (&client->config.server, CONMON_LOCAL_PORT_DEFAULT);
    return AUD_SUCCESS;
}

// Opens the socket, has it watched and sends the connect message, but leaves the state to the
// caller. Failures after the opening close the socket again; otherwise the next attempt would be
// turned away with ISCONN.
aud_error conmon_client_local_open_socket (conmon_client_local* c, conmon_client_response_fn callback, bool notify)
{
    static const char* const fn = "conmon_client_local_open_socket";
    if (aud_socket_is_valid (c->socket))
    {
        aud_log (cclLog (c), AUD_LOG_WARNING, "%s: Already connected", fn);
        return AUD_ERR_ISCONN;
    }
    aud_error result = aud_socket_open_connected (&c->socket, &c->client->config.server);
    if (result != AUD_SUCCESS)
    {
        aud_log (cclLog (c), AUD_LOG_ERROR, "%s: Error initialising socket", fn);
        return result;
    }
    aud_log (cclLog (c), AUD_LOG_DEBUG, "%s: opened conmon client socket %d\n", fn, c->socket);
    // Reads happen on the thread that drives the runtime, which a blocking socket could hold up. A
    // failure here is logged and does not end the attempt.
    if (aud_socket_set_blocking (c->socket, false) != AUD_SUCCESS)
        aud_log (cclLog (c), AUD_LOG_WARNING, "%s: Could not set conmon socket %d to blocking", fn, c->socket);
    if (aud_event_loop* loop = cclLoop (c))
    {
        result = aud_socket_set_handler (loop, c->socket, AUD_SOCKET_LIST_READ, cclHandleSocketEvent, c, AUD_HANDLER_SET);
        if (result != AUD_SUCCESS)
        {
            aud_log (cclLog (c), AUD_LOG_WARNING, "%s: Could not add ConMon socket %d to event loop: %s (%d)", fn, c->socket,
                     aud_error_get_name (result), (int) result);
            aud_socket_close (&c->socket);
            return result;
        }
    }
    else
    {
        aud_log (cclLog (c), AUD_LOG_NOTICE, "%s: No event loop in env, assuming application is managing sockets", fn);
        // Without an event loop the application waits on the sockets itself, so it is told that
        // there is a new one. The manual connect passes false and skips this.
        if (notify && c->client->sockets_changed_callback != nullptr)
            c->client->sockets_changed_callback (c->client);
    }
    // An error here means that another message was still pending. A connect message that could not
    // be sent counts as success and leaves the socket open; in auto-reconnect mode the 2-second
    // time-out then closes it.
    result = cclSendConnect (c, callback);
    if (result != AUD_SUCCESS)
    {
        cclUnwatch (c);
        aud_socket_close (&c->socket);
    }
    return result;
}

aud_error conmon_client_local_connect (conmon_client_local* c, conmon_client_response_fn callback)
{
    static const char* const fn = "conmon_client_local_connect";
    if (c->auto_reconnect)
    {
        aud_log (cclLog (c), AUD_LOG_WARNING, "%s: Invalid state auto-reconnect enabled", fn);
        return AUD_ERR_INVALIDSTATE;
    }
    if (c->state != CONMON_LOCAL_NO_CONNECTION)
    {
        aud_log (cclLog (c), AUD_LOG_WARNING, "%s: Invalid state (Already connecting / connected)", fn);
        return AUD_ERR_INVALIDSTATE;
    }
    aud_error result = conmon_client_pre_connect (c->client);
    if (result == AUD_SUCCESS)
        result = conmon_client_local_open_socket (c, callback, false);
    if (result != AUD_SUCCESS)
        return result;
    // Changing the state after the send loses no response, because the socket is read later on
    // this same thread.
    cclToState (c, CONMON_LOCAL_CONNECTING, fn, "Connecting", true);
    return AUD_SUCCESS;
}

aud_error conmon_client_local_set_auto_reconnect (conmon_client_local* c, bool enabled)
{
    if (! enabled)
    {
        if (c->auto_reconnect)
            conmon_client_local_disconnect (c);
        return AUD_SUCCESS;
    }
    if (c->auto_reconnect)
        return AUD_SUCCESS;
    // A manual connection has to be disconnected before the mode can be switched on.
    if (c->state != CONMON_LOCAL_NO_CONNECTION)
        return AUD_ERR_INVALIDSTATE;
    // Set before the socket is opened, since both the connect message and cclToState depend on the
    // flag.
    c->auto_reconnect = true;
    aud_error result = conmon_client_pre_connect (c->client);
    if (result == AUD_SUCCESS)
        result = conmon_client_local_open_socket (c, nullptr, true);
    // Even when the first attempt fails, the reconnect timer tries again.
    cclToState (c, result == AUD_SUCCESS ? CONMON_LOCAL_CONNECTING : CONMON_LOCAL_RECONNECT_PENDING,
                "conmon_client_local_set_auto_reconnect", "Connecting", true);
    return AUD_SUCCESS;
}

aud_error conmon_client_local_disconnect (conmon_client_local* c)
{
    static const char* const fn = "conmon_client_local_disconnect";
    aud_log (cclLog (c), AUD_LOG_INFO, "%s: disconnecting", fn);
    if (aud_socket_is_valid (c->socket))
    {
        cclUnwatch (c);
        uint8_t message[CONMON_LOCAL_HEADER_SIZE] {};
        conmon_local_build_header_only (message, c->client->config.version, CONMON_LOCAL_DISCONNECT);
        conmon_local_set_sequence (message, cclNextSequence (c));
        cclSendRaw (c, message);
        aud_socket_close (&c->socket);
    }
    conmon_client_on_local_connection_lost (c->client);
    c->pending = conmon_client_request {};
    if (c->auto_reconnect)
    {
        // Leaving auto-reconnect takes two steps. The first goes through RECONNECT_PENDING while
        // the flag is still set, so the client is told that the connection ended; the second
        // settles in NO_CONNECTION with the flag cleared.
        cclStopTimers (c);
        cclToState (c, CONMON_LOCAL_RECONNECT_PENDING, fn, "auto-connection disconnected", true);
        // The step above has just armed the 5-second reconnect time-out. It must be stopped here,
        // because once the flag is cleared cclToState no longer touches the timers.
        cclStopTimers (c);
        c->auto_reconnect = false;
        cclToState (c, CONMON_LOCAL_NO_CONNECTION, fn, "disabling auto-connection", true);
    }
    else
        cclToState (c, CONMON_LOCAL_NO_CONNECTION, fn, "manual connection disconnected", true);
    return AUD_SUCCESS;
}

// Sends an already built message and, when a callback or a handle is wanted, records it in the
// request table. The message is changed in place: it receives its sequence number here. On any
// error the handle stays null.
aud_error conmon_client_local_send_request (conmon_client_local* c, conmon_client_response_fn callback,
                                            uint8_t* message, conmon_client_request** handle)
{
    if (handle != nullptr)
        *handle = nullptr;
    if (c->state != CONMON_LOCAL_CONNECTING && c->state != CONMON_LOCAL_CONNECTED)
        return AUD_ERR_NOTCONN;
    // Nobody is interested in the answer, so no table entry is used up. If bit 0 of the server's
    // flags is set, the message is also marked as needing no reply.
    if (callback == nullptr && handle == nullptr)
    {
        if (c->client->server_flags & 1)
            conmon_local_set_status_word (message, CONMON_LOCAL_STATUS_NO_REPLY);
        return conmon_client_local_send (c, message);
    }
    conmon_client_request* entry = nullptr;
    // Taken before sending, so that with a full table nothing goes out whose answer could not be
    // matched. If the send fails, the entry is given back without its callback being called.
    aud_error result = conmon_client_request_take (c->client, CONMON_REQUEST_LOCAL, &entry);
    if (result != AUD_SUCCESS)
        return result;
    conmon_local_set_sequence (message, cclNextSequence (c));
    result = cclSendRaw (c, message);
    if (result != AUD_SUCCESS)
    {
        conmon_client_request_release (c->client, entry);
        return result;
    }
    cclRestartKeepalive (c);
    // These values let a later response find its entry. Filling them in after the send is early
    // enough, as responses are read on this same thread.
    entry->sequence = conmon_local_get_sequence (message);
    entry->opcode = conmon_local_get_opcode (message);
    entry->callback = callback;
    if (handle != nullptr)
        *handle = entry;
    return AUD_SUCCESS;
}

aud_error conmon_client_local_send (conmon_client_local* c, uint8_t* message)
{
    conmon_local_set_sequence (message, cclNextSequence (c));
    aud_error result = cclSendRaw (c, message);
    if (result == AUD_SUCCESS)
        cclRestartKeepalive (c);
    return result;
}

aud_error conmon_client_local_read (conmon_client_local* c, uint8_t* buffer, size_t* size)
{
    // A closed connection reads as an empty result and not as an error, so callers have to check
    // the size as well. `size` must point to a valid variable.
    if (! aud_socket_is_valid (c->socket))
    {
        *size = 0;
        return AUD_SUCCESS;
    }
    return aud_socket_recv (c->socket, buffer, size);
}

int conmon_client_local_get_state (const conmon_client_local* c) { return c != nullptr ? c->state : CONMON_LOCAL_NO_CONNECTION; }

void conmon_client_local_clear_pending (conmon_client_local* c) { c->pending = conmon_client_request {}; }

// Starts the 10 seconds of an established connection again. If this is not called in time, the
// time-out closes the connection, whatever the client itself has sent.
void conmon_client_local_restart_timeout (conmon_client_local* c)
{
    if (! c->auto_reconnect || c->state != CONMON_LOCAL_CONNECTED)
        return;
    if (c->timeout_timer != nullptr)
        aud_timer_set_periodic (c->timeout_timer, nullptr, &c->timeout_interval);
    else
    {
        aud_time_now (&c->next_timeout);
        aud_time_add (&c->next_timeout, &c->timeout_interval);
    }
}

aud_error conmon_client_local_on_connect_response (conmon_client_local* c, const uint8_t* message, size_t length)
{
    static const char* const fn = "conmon_client_local_on_connect_response";
    conmon_client* client = c->client;
    uint16_t status = conmon_local_get_status (message);
    uint16_t serverVersion = conmon_local_get_version (message);
    // An older server may reject the connect message's size. With 0x1503 configured and a server
    // at 0x1300, the configuration drops to 0x1300 and the connect is sent again with the same
    // callback. This cannot repeat endlessly, since the configured version is then below 0x1400.
    // The lower version stays in force for later messages.
    if (status == CONMON_LOCAL_STATUS_INVALID_SIZE && client->config.version >= 0x1400 && serverVersion < 0x1400)
    {
        client->config.version = serverVersion;
        conmon_client_request before = c->pending;
        // cclSendPending would refuse the retry while the first connect is still recorded.
        c->pending = conmon_client_request {};
        // The in-use test is needed because a failed send also returns success. In that case the
        // first record is put back and the server's rejection is handled below.
        if (cclSendConnect (c, before.callback) == AUD_SUCCESS && c->pending.in_use)
            return AUD_SUCCESS;
        c->pending = before;   // answered below as the failure it is
    }
    if (status == CONMON_LOCAL_STATUS_RESPONSE)
    {
        // Guards against a response that does not belong to the connect now pending, for example a
        // late one to an earlier attempt.
        if (! c->pending.in_use || c->pending.sequence != conmon_local_get_sequence (message))
        {
            aud_log (cclLog (c), AUD_LOG_NOTICE, "%s: connection handle mismatch, ignoring message!\n", fn);
            return AUD_ERR_INVALIDDATA;
        }
        // Stored before the state changes, so a callback told of CONNECTED can already read the
        // server's data.
        conmon_client_set_ipc_connect_response_data (client, message, length);
    }
    if (c->auto_reconnect)
    {
        c->pending = conmon_client_request {};
        if (status == CONMON_LOCAL_STATUS_RESPONSE)
            cclToState (c, CONMON_LOCAL_CONNECTED, fn, "auto-connection completed", true);
        else
            cclToState (c, CONMON_LOCAL_RECONNECT_PENDING, fn, "auto-connection failed", true);
        return AUD_SUCCESS;
    }
    // The state comes before the callback, so the callback can send requests at once.
    if (status == CONMON_LOCAL_STATUS_RESPONSE)
        cclToState (c, CONMON_LOCAL_CONNECTED, fn, "manual connection completed", true);
    conmon_client_response_fn callback = c->pending.callback;
    if (callback != nullptr)
        callback (client, &c->pending, conmon_local_status_to_error (status));
    c->pending = conmon_client_request {};
    return AUD_SUCCESS;
}

// Tells the caller whether the error was dealt with by closing the connection. That happens while
// connecting in either mode, and when connected only with auto-reconnect. Otherwise the result is
// false and the connection is left untouched.
bool conmon_client_local_on_socket_error (conmon_client_local* c, aud_error error)
{
    if (c->state == CONMON_LOCAL_CONNECTING)
    {
        aud_log (cclLog (c), AUD_LOG_INFO, "%s: Got a CONNREFUSED while waiting for a connect response, aborting connect\n",
                 "conmon_client_local_on_socket_error");
        // No Disconnect is sent on a socket that has just reported an error. For a manual connect
        // this call also passes the error to the waiting callback.
        cclClose (c, false, error, true, "conmon_client_local_on_socket_error");
        return true;
    }
    if (c->state == CONMON_LOCAL_CONNECTED && c->auto_reconnect)
    {
        c->pending = conmon_client_request {};
        cclClose (c, false, error, true, "conmon_client_local_on_socket_error");
        return true;
    }
    return false;
}

// One time-out serves two purposes: while connecting or connected it ends the connection, and in
// RECONNECT_PENDING it starts the next attempt.
aud_error conmon_client_local_process_connection_timeout (conmon_client_local* c)
{
    static const char* const fn = "conmon_client_local_process_connection_timeout";
    switch (c->state)
    {
        case CONMON_LOCAL_CONNECTING:
        case CONMON_LOCAL_CONNECTED:
            cclClose (c, true, AUD_ERR_TIMEDOUT, true, fn);
            if (c->state != CONMON_LOCAL_RECONNECT_PENDING)
                cclToState (c, CONMON_LOCAL_RECONNECT_PENDING, fn, "connection timed out", true);
            return AUD_SUCCESS;
        case CONMON_LOCAL_RECONNECT_PENDING:
        {
            aud_error result = conmon_client_pre_connect (c->client);
            if (result == AUD_SUCCESS)
                result = conmon_client_local_open_socket (c, nullptr, true);
            // Opening the socket can run the application's sockets-changed callback, which may
            // itself change the state. Only an unchanged state is moved on. After a failed attempt
            // it stays RECONNECT_PENDING and the next time-out tries again.
            if (result == AUD_SUCCESS && c->state == CONMON_LOCAL_RECONNECT_PENDING)
                cclToState (c, CONMON_LOCAL_CONNECTING, fn, "Connecting", true);
            return result;
        }
        default:
            aud_log (cclLog (c), AUD_LOG_WARNING, "%s: Ignoring event in unexpected state %s\n", fn,
                     conmon_client_local_state_to_string (c->state));
            return AUD_SUCCESS;
    }
}

// Does by polling what the timers do when there is an event loop, so it has to be called
// regularly. It returns at once for a manual connection or when a loop exists.
aud_error conmon_client_local_process_actions (conmon_client_local* c)
{
    static const char* const fn = "conmon_client_local_process_actions";
    if (! c->auto_reconnect || cclLoop (c) != nullptr)
        return AUD_SUCCESS;
    aud_time now {};
    aud_time_now (&now);
    aud_error result = AUD_SUCCESS;
    if (c->next_timeout.seconds != 0 && aud_time_compare (now, c->next_timeout) >= 0)
    {
        aud_log (cclLog (c), AUD_LOG_DEBUG, "%s: time to process connection timeout\n", fn);
        // Cleared first, so that the test after the call can tell whether a state change armed a
        // new deadline. If none did, as after a failed reconnect at second 100, the next attempt
        // is set for second 105.
        c->next_timeout = aud_time {};
        result = conmon_client_local_process_connection_timeout (c);
        if (c->next_timeout.seconds == 0 && c->state != CONMON_LOCAL_NO_CONNECTION)
        {
            c->next_timeout = now;
            aud_time_add (&c->next_timeout, &c->timeout_interval);
        }
    }
    // Checked after the time-out on purpose: closing the connection clears this deadline, so no
    // keepalive follows on a connection that has just ended.
    if (c->next_keepalive.seconds != 0 && aud_time_compare (now, c->next_keepalive) >= 0)
    {
        aud_log (cclLog (c), AUD_LOG_DEBUG, "%s: time to send keepalive\n", fn);
        // Counted from now and not from the missed deadline, so a late call sends one keepalive
        // and no burst. With a deadline at 12 and a call at 20, the next is due at 23.
        c->next_keepalive = now;
        aud_time_add (&c->next_keepalive, &c->keepalive_interval);
        cclHandleSendKeepalive (nullptr, c);
    }
    return result;
}

// Gives the time until the earlier of the two deadlines: with a time-out at 30, a keepalive at 23
// and the clock at 21, the answer is 2 seconds. Zero stands both for nothing armed and for a
// deadline already reached.
aud_time conmon_client_local_get_wait (const conmon_client_local* c)
{
    aud_time due {};
    for (const aud_time* t : { &c->next_timeout, &c->next_keepalive })
        if (t->seconds != 0 && (due.seconds == 0 || aud_time_compare (*t, due) < 0))
            due = *t;
    if (due.seconds == 0)
        return aud_time {};
    aud_time now {};
    aud_time_now (&now);
    if (aud_time_compare (due, now) <= 0)
        return aud_time {};
    return aud_time_sub (due, now);
}
