/*
 * Runs the client side of a request and response protocol over a datagram socket. A caller
 * acquires a request, fills its message and sends it; sending stamps a sequence number, and an
 * incoming datagram with the same number is taken as the answer. Connect and disconnect requests
 * also drive the connection state, which decides what may be sent next. Two optional timers watch
 * the link: one sends keepalives, the other declares the server lost after too long a silence.
 * Clients without an event loop have no timers or read handler and must call
 * `dgcp2_client_process` themselves. Results reach the user through one event callback.
 */
#include "dante/library/dgcp2/dgcp2_client.h"

#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_socket_set.h"

#include <cstdlib>
#include <cstring>

namespace
{
    aud_log_t* dgcp2Log (const dgcp2_client* client) { return aud_env_get_logger (client->env); }

    // The event lives on the stack, so a callback must copy what it wants to keep. Without a
    // callback the event is dropped, but state changes made before the call still stand.
    void dgcp2Report (dgcp2_client* client, uint32_t flags, dgcp2_request* request, dgcp2_packet* message, aud_error error)
    {
        if (client->callback == nullptr)
            return;
        const dgcp2_client_event event { flags, request, message, error };
        client->callback (client, client->context, &event);
    }

    // Only called for clients created with `event_loop` set, for which `dgcp2_client_new` has
    // checked that the environment has a loop.
    aud_timer_queue* dgcp2Timers (dgcp2_client* client)
    {
        return aud_event_loop_get_timer_queue (aud_env_get_event_loop (client->env));
    }

    // Gives the absolute time one interval from now. The timers are armed with the interval alone;
    // this time is stored beside them so that a callback can work out how late it runs.
    aud_time dgcp2DueIn (const aud_time& interval)
    {
        aud_time due {};
        aud_time_now (&due);
        aud_time_add (&due, &interval);
        return due;
    }

    // Declared early because the restart function and the timer callback refer to each other.
    void dgcp2RecvTimerFired (aud_timer* timer, void* context);

    // Pushes the silence deadline one full interval ahead. With an interval of 4 s, a message at
    // 10 s sets it to 14 s and another at 12 s moves it to 16 s; the timer fires only if nothing
    // arrives until then. The timer is created on demand because a disconnect frees it. Without an
    // event loop this succeeds and does nothing.
    aud_error dgcp2RestartRecvTimer (dgcp2_client* client)
    {
        if (! client->event_loop)
            return AUD_SUCCESS;
        aud_error result = AUD_SUCCESS;
        if (client->recv_timer == nullptr)
            result = aud_timer_new (dgcp2Timers (client), dgcp2RecvTimerFired, client, &client->recv_timer);
        if (result == AUD_SUCCESS)
            result = aud_timer_set_oneshot (client->recv_timer, nullptr, &client->recv_interval);
        if (result == AUD_SUCCESS)
            client->recv_due = dgcp2DueIn (client->recv_interval);
        return result;
    }

    // A failure is only logged, so the send or receive that led here carries on.
    void dgcp2UpdateRecvKeepalive (dgcp2_client* client)
    {
        if (const aud_error result = dgcp2RestartRecvTimer (client))
        {
            char text[AUD_ERROR_STRING_SIZE];
            aud_log (dgcp2Log (client), AUD_LOG_ERROR, "%s: error creating recv keepalive timer: %s\n",
                     "dgcp2_client_update_recv_keepalive_timer", aud_error_to_string (result, text));
        }
    }

    void dgcp2FreeRecvTimer (dgcp2_client* client)
    {
        if (client->recv_timer != nullptr)
            aud_timer_free (client->recv_timer);
        // The null pointer tells `dgcp2RestartRecvTimer` to create a new timer next time.
        client->recv_timer = nullptr;
    }

    // Tells real silence from a timer that ran at the wrong moment. After a sleep or a long stall,
    // answers may still be waiting unread, so the expiry proves nothing about the server and the
    // wait starts again.
    void dgcp2RecvTimerFired (aud_timer*, void* context)
    {
        auto* client = static_cast<dgcp2_client*> (context);
        const char* name = "dgcp2_client_keepalive_recv_timer";
        aud_log (dgcp2Log (client), AUD_LOG_INFO, "%s: starting.\n", name);
        aud_time now {};
        aud_time_now (&now);
        const aud_time late = aud_time_sub (now, client->recv_due);
        aud_error result = AUD_SUCCESS;
        // Only whole seconds count. With a deadline of 100 s, running at 107 s is 7 s late and
        // reschedules, while running at 105.9 s gives 5 and goes on to disconnect.
        if (client->sleeping || late.seconds >= 6)
        {
            if (client->sleeping)
                aud_log (dgcp2Log (client), AUD_LOG_ERROR,
                         "%s: keepalive timer fired wile sleeping, rescheduling. Not disconnecting.\n", name);
            else
                aud_log (dgcp2Log (client), AUD_LOG_ERROR,
                         "%s: keepalive timer was excessively delayed and therefore unreliable. Not disconnecting.\n", name);
            result = dgcp2RestartRecvTimer (client);
            if (result == AUD_SUCCESS)
                return;
            // Falls through to the disconnect on purpose: with no timer armed, a lost server would
            // go unnoticed.
            char text[AUD_ERROR_STRING_SIZE];
            aud_log (dgcp2Log (client), AUD_LOG_ERROR, "%s: error resetting keepalive, disconnecting: %s\n", name,
                     aud_error_to_string (result, text));
        }
        aud_log (dgcp2Log (client), AUD_LOG_ERROR, "%s: server has disappeared, disconnecting!\n", name);
        // Set before the report so that the callback already sees the new state. Nothing is sent
        // to the server here.
        client->state = DGCP2_STATE_DISCONNECTED;
        dgcp2Report (client, DGCP2_EVENT_STATE | DGCP2_EVENT_LOST, nullptr, nullptr, AUD_ERR_TIMEDOUT);
    }

    // Sends the prepared keepalive unless the timer ran more than one whole interval late. With an
    // interval of 1 s and a due time of 50.0 s, running at 50.4 s sends, while running at 51.5 s
    // is 1.5 s late and skips. The send result is ignored, as the next period tries again.
    void dgcp2SendTimerFired (aud_timer*, void* context)
    {
        auto* client = static_cast<dgcp2_client*> (context);
        const char* name = "dgcp2_client_keepalive_send_timer";
        aud_time now {};
        aud_time_now (&now);
        const aud_time late = aud_time_sub (now, client->send_due);
        // Moved on before the lateness check, so a skipped round is also measured afresh next
        // time; `late` has already been taken from the old value.
        client->send_due = dgcp2DueIn (client->send_interval);
        if (aud_time_compare (late, client->send_interval) > 0)
        {
            aud_log (dgcp2Log (client), AUD_LOG_DEBUG,
                     "%s: keepalive transmit interval expiry was excessively delayed:%d.%06d > %d.%06d. NOT firing.\n", name,
                     (int) late.seconds, (int) late.microseconds, (int) client->send_interval.seconds,
                     (int) client->send_interval.microseconds);
            return;
        }
        aud_log (dgcp2Log (client), AUD_LOG_DEBUG, "%s: keepalive interval has expired, sending keepalive!\n", name);
        dgcp2_client_send_message (client, &client->keepalive);
    }

    void dgcp2SocketReady (int, aud_socket, unsigned, void* context)
    {
        dgcp2_client_process (static_cast<dgcp2_client*> (context));
    }

    void dgcp2HandleResponse (dgcp2_client* client, dgcp2_request* request)
    {
        client->last_matched = request;
        // The opcode comes from the request that was sent and the status from the reply, so an
        // answer is read as the answer to what was asked.
        const uint16_t opcode = dgcp2_header_opcode (&request->message);
        const uint16_t status = dgcp2_header_status (&client->received);
        uint32_t flags = DGCP2_EVENT_RESPONSE;
        if (opcode == DGCP2_OPCODE_CONNECT || opcode == DGCP2_OPCODE_DISCONNECT)
        {
            // The state must still be CONNECTING. If a disconnect was sent in the meantime, a late
            // connect answer leaves the state alone and carries no state flag.
            if (opcode == DGCP2_OPCODE_CONNECT && client->state == DGCP2_STATE_CONNECTING)
            {
                // A refusal also settles the attempt: any status other than
                // `DGCP2_STATUS_RESPONSE` goes back to DISCONNECTED.
                client->state = status == DGCP2_STATUS_RESPONSE ? DGCP2_STATE_CONNECTED : DGCP2_STATE_DISCONNECTED;
                flags |= DGCP2_EVENT_STATE;
            }
            else if (opcode == DGCP2_OPCODE_DISCONNECT && client->state != DGCP2_STATE_DISCONNECTED)
            {
                client->state = DGCP2_STATE_DISCONNECTED;
                flags |= DGCP2_EVENT_STATE;
            }
            dgcp2Report (client, flags, request, &client->received, AUD_SUCCESS);
            dgcp2_client_release_request (request);
            dgcp2Report (client, flags, request, &client->received, AUD_SUCCESS);
            return;
        }
        if (client->connection_oriented && client->state != DGCP2_STATE_CONNECTED)
            return;
        // Released before the report, so the callback can acquire the slot again for its next
        // request. Doing so rewrites the message that the event's `request` points to, so anything
        // needed from it has to be read first.
        dgcp2_client_release_request (request);
        dgcp2Report (client, flags, request, &client->received, AUD_SUCCESS);
    }
}

// Returns null for a missing environment, a missing loop when one is asked for, or lack of memory.
// Without `request_slot` the slot table has capacity 0, and such a client matches no responses. A
// version other than 1 is taken as 2.
dgcp2_client* dgcp2_client_new (aud_env* env, bool event_loop, int version, bool request_slot)
{
    if (env == nullptr || (event_loop && aud_env_get_event_loop (env) == nullptr))
        return nullptr;
    auto* client = static_cast<dgcp2_client*> (std::calloc (1, sizeof (dgcp2_client)));
    if (client == nullptr)
        return nullptr;
    if (aud_slot_table_init (&client->slots, request_slot ? 1 : 0) != AUD_SUCCESS)
    {
        std::free (client);
        return nullptr;
    }
    client->env = env;
    client->event_loop = event_loop;
    client->version = version == 1 ? 1 : 2;
    // Zero from `calloc` can be a valid descriptor, so the unset socket needs its own value.
    client->socket = AUD_SOCKET_INVALID;
    client->requests[0].client = client;
    dgcp2_packet_init (&client->requests[0].message, client->version);
    dgcp2_packet_init (&client->keepalive, client->version);
    dgcp2_packet_init (&client->received, client->version);
    return client;
}

void dgcp2_client_delete (dgcp2_client* client)
{
    if (client == nullptr)
        return;
    // Comes first because the timers and the read handler hold this client as their context and
    // would otherwise run on freed memory.
    dgcp2_client_close (client);
    aud_slot_table_destroy (&client->slots);
    std::free (client);
}

// Binds the client to an open socket and an identity. With a server address, messages are sent to
// it and other senders are filtered out; without one, plain send and receive are used, so the
// socket has to be connected already. Also run this before `dgcp2_client_acquire_request`, which
// copies the identity into the message.
aud_error dgcp2_client_initialise (dgcp2_client* client, const aud_instance_id* id, aud_socket socket,
                                   bool connection_oriented, bool linger, const aud_sockaddr* server)
{
    if (client == nullptr || ! aud_socket_is_valid (socket))
        return AUD_ERR_INVALIDPARAMETER;
    aud_instance_id identifier {};
    if (id != nullptr)
        identifier = *id;
    else
    {
        aud_sockaddr local {};
        // Without a given id, the local port is the only non-zero part of the identity. If the
        // name cannot be read, that part stays zero as well and the call goes on.
        if (aud_socket_get_name (socket, &local) == AUD_SUCCESS)
            identifier.process_id = aud_sockaddr_get_port (&local);
    }
    std::memcpy (client->client_id, identifier.device_id, DGCP2_CLIENT_ID_SIZE);
    client->client_port = identifier.process_id;
    client->socket = socket;
    client->connection_oriented = connection_oriented;
    client->linger = linger;
    if (server != nullptr)
    {
        client->server = *server;
        client->flags |= DGCP2_FLAG_SERVER_ADDRESS;
    }
    else
        client->flags &= ~DGCP2_FLAG_SERVER_ADDRESS;
    dgcp2_header_set_client_id (&client->requests[0].message, client->client_port, client->client_id);
    dgcp2_header_set_client_id (&client->keepalive, client->client_port, client->client_id);

    char text[AUD_INSTANCE_ID_TEXT_SIZE];
    aud_log (dgcp2Log (client), AUD_LOG_DEBUG, "%s: Client id is now %s\n", "dgcp2_client_initialise",
             aud_instance_id_to_text (&identifier, text));
    // An error here is returned after the socket, identity and server address have been stored;
    // nothing is rolled back.
    if (client->event_loop)
        return aud_socket_set_handler (aud_env_get_event_loop (client->env), socket, AUD_SOCKET_LIST_READ,
                                       dgcp2SocketReady, client, AUD_HANDLER_SET);
    return AUD_SUCCESS;
}

// Can be called again to change the intervals: an existing send timer is re-armed, not joined by a
// second one.
aud_error dgcp2_client_set_keepalives (dgcp2_client* client, uint16_t protocol, const aud_time* send_interval,
                                       const aud_time* recv_interval)
{
    // An interval is refused only when neither part is positive: 0 s with 500000 µs passes, 0 s
    // with 0 µs does not.
    if (client == nullptr || protocol == 0 || send_interval == nullptr || recv_interval == nullptr
        || (send_interval->seconds <= 0 && send_interval->microseconds <= 0)
        || (recv_interval->seconds <= 0 && recv_interval->microseconds <= 0))
        return AUD_ERR_INVALIDPARAMETER;
    client->flags |= DGCP2_FLAG_KEEPALIVES;
    client->send_interval = *send_interval;
    client->recv_interval = *recv_interval;
    dgcp2_header_init (&client->keepalive, protocol, DGCP2_OPCODE_KEEPALIVE);
    dgcp2_header_set_client_id (&client->keepalive, client->client_port, client->client_id);
    if (! client->event_loop)
        return AUD_SUCCESS;
    if (client->send_timer == nullptr)
    {
        if (aud_error e = aud_timer_schedule_periodic (dgcp2Timers (client), dgcp2SendTimerFired, nullptr,
                                                       &client->send_interval, client, &client->send_timer))
            return e;
    }
    else
        aud_timer_set_periodic (client->send_timer, nullptr, &client->send_interval);
    // Has to follow each arming of the send timer, because `dgcp2SendTimerFired` measures its
    // lateness against it.
    client->send_due = dgcp2DueIn (client->send_interval);
    // The silence countdown starts right away, before any message has come from the server.
    return dgcp2RestartRecvTimer (client);
}

void dgcp2_client_set_context (dgcp2_client* client, void* context) { client->context = context; }
void dgcp2_client_set_event_callback (dgcp2_client* client, dgcp2_client_event_callback callback) { client->callback = callback; }
int dgcp2_client_get_state (const dgcp2_client* client) { return client->state; }

// Claims a slot and prepares its message with the client's version and identity. With a single
// slot, a second acquire fails with the slot table's error until the first request is released, by
// an answer, a refused send or the caller.
aud_error dgcp2_client_acquire_request (dgcp2_client* client, uint16_t protocol, uint16_t opcode, dgcp2_request** request)
{
    if (client == nullptr || request == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    uint32_t index = 0;
    if (aud_error e = aud_slot_table_acquire (&client->slots, &index))
        return e;
    dgcp2_request* slot = &client->requests[index];
    slot->client = client;
    slot->index = index;
    slot->in_use = true;
    dgcp2_packet_init (&slot->message, client->version);
    dgcp2_header_set_client_id (&slot->message, client->client_port, client->client_id);
    dgcp2_header_init (&slot->message, protocol, opcode);
    *request = slot;
    return AUD_SUCCESS;
}

// The `in_use` check turns a second release into NOTFOUND, so the slot is not handed back twice.
// That matters because the send and response paths release requests on their own.
aud_error dgcp2_client_release_request (dgcp2_request* request)
{
    if (request == nullptr || ! request->in_use)
        return AUD_ERR_NOTFOUND;
    request->in_use = false;
    // Keeps later events from pointing to a request that has been given back.
    if (request->client->last_matched == request)
        request->client->last_matched = nullptr;
    return aud_slot_table_release (&request->client->slots, request->index);
}

// Stamps the next sequence number into the message and sends as many bytes as its header states,
// so the header must be complete beforehand. Requests and keepalives share the counter. The number
// stays in the message, where `dgcp2_client_handle_datagram` looks for it.
aud_error dgcp2_client_send_message (dgcp2_client* client, dgcp2_packet* message)
{
    if (client == nullptr || message == nullptr || ! aud_socket_is_valid (client->socket))
        return AUD_ERR_INVALIDPARAMETER;
    // Incremented first, so numbering starts at 1 for a new or closed client; 0xffff is followed
    // by 0x0000. A failed send uses up its number too.
    const uint16_t seqnum = ++client->seqnum;
    dgcp2_header_set_seqnum (message, seqnum);
    size_t length = dgcp2_header_length (message);
    aud_log (dgcp2Log (client), AUD_LOG_DEBUG, "%s: sending message (seqnum=0x%04x, opcode=0x%04x len=0x%04zx)\n",
             "dgcp2_client_send_message", seqnum, dgcp2_header_opcode (message), length);
    const size_t wanted = length;
    aud_error result = (client->flags & DGCP2_FLAG_SERVER_ADDRESS) != 0
                           ? aud_socket_sendto (client->socket, message->raw, &length, &client->server)
                           : aud_socket_send (client->socket, message->raw, &length);
    // A datagram that went out short cannot be completed by a second send, so it counts as an
    // error.
    if (result == AUD_SUCCESS && length != wanted)
        result = AUD_ERR_MSGSIZE;
    return result;
}

// Checks the opcode against the connection state, sends, and then moves the state on. Who holds
// the request afterwards depends on the outcome: a refused request is released here, a failed send
// normally leaves it with the caller, and a sent one waits for its answer, except for a disconnect
// without linger.
aud_error dgcp2_client_send_request (dgcp2_request* request)
{
    if (request == nullptr || ! request->in_use)
        return AUD_ERR_INVALIDPARAMETER;
    dgcp2_client* client = request->client;
    const uint16_t opcode = dgcp2_header_opcode (&request->message);
    aud_error refused = AUD_SUCCESS;
    if (client->connection_oriented)
    {
        // While connecting or disconnecting, only a disconnect may go out. An ordinary request
        // sent before the connect is answered therefore gets INVALIDSTATE and loses its slot.
        switch (client->state)
        {
            case DGCP2_STATE_DISCONNECTED:  refused = opcode == DGCP2_OPCODE_CONNECT ? AUD_SUCCESS : AUD_ERR_INVALIDSTATE; break;
            case DGCP2_STATE_CONNECTING:
            case DGCP2_STATE_DISCONNECTING: refused = opcode == DGCP2_OPCODE_DISCONNECT ? AUD_SUCCESS : AUD_ERR_INVALIDSTATE; break;
            case DGCP2_STATE_CONNECTED:     refused = opcode == DGCP2_OPCODE_CONNECT ? AUD_ERR_INVALIDSTATE : AUD_SUCCESS; break;
            default:                        refused = AUD_ERR_INVALIDPARAMETER; break;
        }
    }
    else if (opcode == DGCP2_OPCODE_CONNECT || opcode == DGCP2_OPCODE_DISCONNECT)
        refused = AUD_ERR_INVALIDPARAMETER;
    if (refused != AUD_SUCCESS)
    {
        dgcp2_client_release_request (request);
        return refused;
    }

    const aud_error sent = dgcp2_client_send_message (client, &request->message);
    if (sent != AUD_SUCCESS)
    {
        // The server is already gone, which is what a disconnect wants, so this counts as success
        // and no answer is awaited.
        if ((sent == AUD_ERR_CONNREFUSED || sent == AUD_ERR_CONNRESET) && opcode == DGCP2_OPCODE_DISCONNECT)
        {
            client->state = DGCP2_STATE_DISCONNECTED;
            dgcp2_client_release_request (request);
            dgcp2Report (client, DGCP2_EVENT_STATE, nullptr, nullptr, AUD_SUCCESS);
            return AUD_SUCCESS;
        }
        // The request is still in use: the caller can send it again or must release it, or the
        // slot stays taken.
        return sent;
    }
    if (opcode == DGCP2_OPCODE_CONNECT)
    {
        // Changed only after the send worked, so a failed connect leaves the client DISCONNECTED
        // and free to try again.
        client->state = DGCP2_STATE_CONNECTING;
        dgcp2Report (client, DGCP2_EVENT_STATE, request, nullptr, AUD_SUCCESS);
        // Gives the server a full interval to answer the connect, and creates the timer again if
        // an earlier disconnect freed it.
        if ((client->flags & DGCP2_FLAG_KEEPALIVES) != 0)
            dgcp2UpdateRecvKeepalive (client);
    }
    else if (opcode == DGCP2_OPCODE_DISCONNECT)
    {
        // With linger the client waits in DISCONNECTING for the server's answer. Without it the
        // disconnect is complete once sent, and a reply that still arrives finds no active
        // request.
        if (client->linger)
            client->state = DGCP2_STATE_DISCONNECTING;
        else
        {
            dgcp2_client_release_request (request);
            client->state = DGCP2_STATE_DISCONNECTED;
        }
        dgcp2Report (client, DGCP2_EVENT_STATE, request, nullptr, AUD_SUCCESS);
        // Silence is expected after a disconnect, so the countdown ends. A later connect or server
        // message creates the timer again.
        if (client->event_loop)
            dgcp2FreeRecvTimer (client);
    }
    // The request itself shows that the client is alive, so the keepalive period restarts. With an
    // interval of 2 s and a keepalive due at 10 s, a request sent at 9 s moves it to 11 s.
    if ((client->flags & DGCP2_FLAG_KEEPALIVES) != 0 && client->event_loop && client->send_timer != nullptr)
    {
        aud_timer_set_periodic (client->send_timer, nullptr, &client->send_interval);
        client->send_due = dgcp2DueIn (client->send_interval);
    }
    return AUD_SUCCESS;
}

// Checks one datagram and passes it on as an event, as the answer to a request or as a keepalive
// answer. Malformed and unmatched messages are logged and dropped, and the caller is not told.
void dgcp2_client_handle_datagram (dgcp2_client* client, const uint8_t* data, size_t size)
{
    const char* name = "dgcp2_client_process";
    if (size < client->received.header_length)
    {
        aud_log (dgcp2Log (client), AUD_LOG_WARNING, "%s: message too small (%u < %u)\n", name, (unsigned) size, 20u);
        return;
    }
    if (size > DGCP2_MESSAGE_MAX)
        size = DGCP2_MESSAGE_MAX;
    // `dgcp2_client_process` receives straight into this buffer; clearing it in that case would
    // wipe the message. For other data the clearing removes what a longer earlier message left
    // behind.
    if (data != client->received.raw)
    {
        std::memset (client->received.raw, 0, sizeof (client->received.raw));
        std::memcpy (client->received.raw, data, size);
    }
    dgcp2_packet* message = &client->received;
    // The length in the header has to equal the received size exactly: a header stating 40 bytes
    // on a 36-byte datagram is dropped. This also rejects an oversized datagram cut down above,
    // unless its header states just the maximum.
    if (dgcp2_header_length (message) != size)
    {
        aud_log (dgcp2Log (client), AUD_LOG_WARNING, "%s: invalid size in message (msg=%u, recved=%u)\n", name,
                 (unsigned) dgcp2_header_length (message), (unsigned) size);
        return;
    }
    const uint16_t status = dgcp2_header_status (message);
    // Done before any matching, so events, keepalive answers and even unmatched messages prove
    // that the server is there. A not-connected status does not extend the deadline.
    if ((client->flags & DGCP2_FLAG_KEEPALIVES) != 0 && status != DGCP2_STATUS_NOT_CONNECTED)
    {
        aud_log (dgcp2Log (client), AUD_LOG_DEBUG, "%s: Got a server message, updating keepalives...\n", name);
        dgcp2UpdateRecvKeepalive (client);
    }
    // Events answer no request, so they leave before the sequence numbers are compared. Outside
    // CONNECTED they are dropped without a log line, for example while a connect is still
    // unanswered.
    if (status == DGCP2_STATUS_EVENT)
    {
        if (client->state == DGCP2_STATE_CONNECTED)
            dgcp2Report (client, DGCP2_EVENT_EVENT, nullptr, message, AUD_SUCCESS);
        return;
    }
    const uint16_t seqnum = dgcp2_header_seqnum (message);
    for (dgcp2_request& request : client->requests)
        if (request.in_use && dgcp2_header_seqnum (&request.message) == seqnum && client->slots.capacity > 0)
        {
            dgcp2HandleResponse (client, &request);
            return;
        }
    // There is one keepalive packet, holding the number of the latest send. If keepalive 0x0008
    // went out after 0x0007, a late answer to 0x0007 ends up in the other branch and is ignored.
    if ((client->flags & DGCP2_FLAG_KEEPALIVES) != 0 && seqnum == dgcp2_header_seqnum (&client->keepalive))
        aud_log (dgcp2Log (client), AUD_LOG_VERBOSE, "%s: Got a keepalive response\n", name);
    else
        aud_log (dgcp2Log (client), AUD_LOG_INFO,
                 "%s: No active request for non-event message with seqnum 0x%04x: ignoring message\n", name, seqnum);
}

// Reads and handles datagrams until none is waiting. The client is used again after each callback,
// so a callback may close it but must not delete it.
aud_error dgcp2_client_process (dgcp2_client* client)
{
    if (client == nullptr || ! aud_socket_is_valid (client->socket))
        return AUD_ERR_INVALIDPARAMETER;
    const char* name = "dgcp2_client_process";
    aud_log (dgcp2Log (client), AUD_LOG_VERBOSE, "%s: starting\n", name);
    for (;;)
    {
        // The receive call overwrites the size with what it read, so the full capacity has to be
        // set again on each pass.
        size_t size = sizeof (client->received.raw);
        aud_sockaddr from {};
        const bool checkSender = (client->flags & DGCP2_FLAG_SERVER_ADDRESS) != 0;
        // `dgcp2_client_handle_datagram` does not clear its own buffer, so bytes of the previous
        // message have to be removed here.
        std::memset (client->received.raw, 0, sizeof (client->received.raw));
        const aud_error result = checkSender ? aud_socket_recvfrom (client->socket, client->received.raw, &size, &from)
                                             : aud_socket_recv (client->socket, client->received.raw, &size);
        // The normal way out: nothing is left to read, so the caller gets success.
        if (result == AUD_ERR_TIMEDOUT)
        {
            aud_log (dgcp2Log (client), AUD_LOG_VERBOSE, "%s: timed out\n", name);
            return AUD_SUCCESS;
        }
        // A connected UDP socket reads a closed server port as CONNREFUSED here: the
        // same loss of the server as a reset.
        if (result == AUD_ERR_CONNRESET || result == AUD_ERR_CONNREFUSED)
        {
            aud_log (dgcp2Log (client), AUD_LOG_ERROR, "%s: error recving (CONNRESET): disconnecting\n", name);
            client->state = DGCP2_STATE_DISCONNECTED;
            dgcp2Report (client, DGCP2_EVENT_STATE, client->last_matched, nullptr, result);
            return result;
        }
        // Other receive errors end the loop but leave the connection state as it was and raise no
        // event.
        if (result != AUD_SUCCESS)
        {
            char text[AUD_ERROR_STRING_SIZE];
            aud_log (dgcp2Log (client), AUD_LOG_ERROR, "%s: error recving: %s\n", name, aud_error_to_string (result, text));
            return result;
        }
        char source[64] = "";
        if (checkSender)
            aud_sockaddr_to_string (&from, source, sizeof (source));
        aud_log (dgcp2Log (client), AUD_LOG_VERBOSE, "%s: read a message (size=%u source=%s\n", name, (unsigned) size, source);
        // An unconnected socket accepts datagrams from any sender. A stray one is skipped before
        // it can extend the silence deadline or match a request, and reading goes on with the
        // next.
        if (checkSender && ! aud_sockaddr_equal (&from, &client->server))
        {
            char server[64];
            aud_log (dgcp2Log (client), AUD_LOG_WARNING, "%s: not from server (server=%s address=%s)\n", name,
                     aud_sockaddr_to_string (&client->server, server, sizeof (server)), source);
            continue;
        }
        dgcp2_client_handle_datagram (client, client->received.raw, size);
        // A callback run for this message may have called `dgcp2_client_close`, which invalidates
        // the socket; the loop must not receive on it again.
        if (! aud_socket_is_valid (client->socket))
            return AUD_SUCCESS;
    }
}

// Detaches the client from its loop and forgets the socket without closing it, so that remains the
// caller's job. The connection state, held requests and the keepalive flag are left as they are.
// After a new `dgcp2_client_initialise`, keepalives are sent again only once
// `dgcp2_client_set_keepalives` has recreated the send timer.
aud_error dgcp2_client_close (dgcp2_client* client)
{
    if (client == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (client->event_loop)
    {
        aud_event_loop* loop = aud_env_get_event_loop (client->env);
        // Has to happen while the socket is still stored, since the handler is looked up by it.
        if (aud_socket_is_valid (client->socket))
            aud_socket_set_handler (loop, client->socket, AUD_SOCKET_LIST_READ, nullptr, nullptr, AUD_HANDLER_SET);
        if (client->send_timer != nullptr)
            aud_timer_free (client->send_timer);
        client->send_timer = nullptr;
        dgcp2FreeRecvTimer (client);
    }
    client->socket = AUD_SOCKET_INVALID;
    client->seqnum = 0;
    return AUD_SUCCESS;
}
