/*
 * Talks to a service on the loopback address over a dgcp2 channel and keeps a local copy of what
 * it reports: capabilities, interface options and state. A client is created, given a port and
 * callback if wanted, opened with cmm_client_init, and then sends requests, one at a time, tracked
 * by `pending`. Answers and notifications arrive in cmm_client_on_event, which updates the copies
 * and their bits in `valid`, collects what changed as flags, and makes at most one callback at the
 * end. The getters return pointers into those copies, or null while the matching bit is clear.
 */
#include "dante/library/cmm/cmm_client.h"

#include "dante/library/dapi/dapi_env.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
    aud_log_t* cmmLog (const cmm_client* client) { return aud_env_get_logger (client->env); }

    void cmmSetConnectionState (cmm_client* client, int state, uint32_t* flags)
    {
        // Only a real change raises the flag, so repeated reports of one state do not reach the
        // callback. The values used are 0 for closed, 1 for connecting and 2 for connected.
        if (client->connection_state == state)
            return;
        aud_log (cmmLog (client), AUD_LOG_DEBUG, "%s: state is now %u (was %u)\n", "_cmm_client_set_connection_state",
                 (unsigned) state, (unsigned) client->connection_state);
        client->connection_state = state;
        *flags |= CMM_CLIENT_EVENT_CONNECTION;
    }

    /** The channel closed: nothing the service told us holds any more. */
    void cmmChannelClosed (cmm_client* client, uint32_t* flags)
    {
        // No answer will come for the outstanding request, so it is given back and reported as
        // done; the event's own error then tells the callback why.
        if (client->pending != nullptr)
        {
            dgcp2_client_release_request (client->pending);
            client->pending = nullptr;
            *flags |= CMM_CLIENT_EVENT_REQUEST_DONE;
        }
        // Each copy raises its flag only if it was valid, so a second close in a row reports
        // nothing new. The capabilities are left as they are and are compared again at the next
        // connect.
        if ((client->valid & CMM_VALID_OPTIONS) != 0)
        {
            std::memset (&client->options, 0, sizeof (client->options));
            client->valid &= ~CMM_VALID_OPTIONS;
            *flags |= CMM_CLIENT_EVENT_OPTIONS;
        }
        if ((client->valid & CMM_VALID_STATE) != 0)
        {
            std::memset (&client->state, 0, sizeof (client->state));
            client->valid &= ~CMM_VALID_STATE;
            *flags |= CMM_CLIENT_EVENT_STATE;
        }
        if (client->process_flag)
        {
            client->process_flag = false;
            *flags |= CMM_CLIENT_EVENT_PROCESS_FLAG;
        }
        // Comes last among the changes, but the order is not visible outside: the callback runs
        // only after all of them.
        cmmSetConnectionState (client, 0, flags);
    }

    // Takes over a state from either source, a SET_CONFIG response or a state event, and raises
    // flags only for what differs from the stored copy.
    void cmmStoreState (cmm_client* client, const cmm_state& state, uint32_t* flags)
    {
        if ((client->valid & CMM_VALID_STATE) == 0 || std::memcmp (&client->state, &state, sizeof (state)) != 0)
        {
            client->state = state;
            client->valid |= CMM_VALID_STATE;
            *flags |= CMM_CLIENT_EVENT_STATE;
        }
        // Looks for this process's own entry by the id taken in cmm_client_init. The loop is
        // bounded by the array size as well as by the reported count. If the process is not
        // listed, process_flag keeps its value.
        for (uint16_t i = 0; i < state.num_processes && i < CMM_MAX_PROCESSES; ++i)
            if (state.processes[i].id == client->process_id)
            {
                const bool flag = state.processes[i].flag != 0;
                if (flag != client->process_flag)
                {
                    client->process_flag = flag;
                    *flags |= CMM_CLIENT_EVENT_PROCESS_FLAG;
                }
                break;
            }
    }

    // A template because cmm_options and cmm_interface_list are separate types that both have
    // `count` and `interfaces`. The result points into the list and lives as long as it does.
    template <typename List>
    const cmm_interface* cmmFindByName (const List* list, const uint16_t* name)
    {
        if (list == nullptr || name == nullptr)
            return nullptr;
        for (uint16_t i = 0; i < list->count; ++i)
        {
            const uint16_t* entry = list->interfaces[i].name;
            int c = 0;
            // Stops at the first difference, at the end of the name or at the full width. An entry
            // "eth0" against "eth" stops at index 3, where only the name has ended, so it is no
            // match.
            while (c < CMM_NAME_CHARS && entry[c] == name[c] && name[c] != 0)
                ++c;
            // A name that fills all CMM_NAME_CHARS units has no terminator, so reaching the full
            // width counts as equal.
            if (c == CMM_NAME_CHARS || (entry[c] == 0 && name[c] == 0))
                return &list->interfaces[i];
        }
        return nullptr;
    }

    template <typename List>
    const cmm_interface* cmmFindByMac (const List* list, const uint8_t* mac)
    {
        if (list == nullptr || mac == nullptr)
            return nullptr;
        for (uint16_t i = 0; i < list->count; ++i)
            if (std::memcmp (list->interfaces[i].mac, mac, CMM_MAC_SIZE) == 0)
                return &list->interfaces[i];
        return nullptr;
    }

    /** The name as UTF-8 text of at most 511 bytes. */
    std::string cmmNarrowName (const uint16_t* name)
    {
        std::string text;
        for (int i = 0; i < CMM_NAME_CHARS && name[i] != 0; ++i)
        {
            // Each 16-bit unit is converted on its own into one to three bytes: 0x00E9 gives C3
            // A9, and 0x20AC gives E2 82 AC.
            const uint16_t c = name[i];
            char bytes[3];
            size_t n = 0;
            if (c < 0x80)
                bytes[n++] = (char) c;
            else if (c < 0x800)
            {
                bytes[n++] = (char) (0xC0 | (c >> 6));
                bytes[n++] = (char) (0x80 | (c & 0x3F));
            }
            else
            {
                bytes[n++] = (char) (0xE0 | (c >> 12));
                bytes[n++] = (char) (0x80 | ((c >> 6) & 0x3F));
                bytes[n++] = (char) (0x80 | (c & 0x3F));
            }
            // Checked before appending, so a long name is cut between characters and never inside
            // a multi-byte sequence.
            if (text.size() + n > 511)
                break;
            text.append (bytes, n);
        }
        return text;
    }
}

cmm_client* cmm_client_new (aud_env* env)
{
    // The registry is needed below to create the domain client, so an environment without one
    // cannot carry a client.
    if (env == nullptr || aud_env_get_registry (env) == nullptr)
        return nullptr;
    // The zeroed record already means connection state 0, no valid copies and no pending request.
    auto* client = static_cast<cmm_client*> (std::calloc (1, sizeof (cmm_client)));
    if (client == nullptr)
        return nullptr;
    client->env = env;
    // Zero can be a real descriptor, so the zeroed field has to be set to the invalid value before
    // anything tests or closes it.
    client->socket = AUD_SOCKET_INVALID;
    if (dapi_client_new (aud_env_get_registry (env), client, nullptr, nullptr, &client->domain) != AUD_SUCCESS)
    {
        // Nothing else has been created yet, so freeing the record is enough; later failures go
        // through cmm_client_delete.
        std::free (client);
        return nullptr;
    }
    const int level = dapi_client_get_support_level (client->domain);
    // An unsupported level leaves the channel null and so shares the cleanup path of a channel
    // that could not be created.
    client->channel = (level == 1 || level == 2) ? dgcp2_client_new (env, true, 2, true) : nullptr;
    if (client->channel == nullptr)
    {
        cmm_client_delete (client);
        return nullptr;
    }
    return client;
}

void cmm_client_delete (cmm_client* client)
{
    if (client == nullptr)
        return;
    // The channel works on the socket, so it goes before the socket is closed. Also runs for a
    // client that cmm_client_new built only in part, which is why the domain is tested.
    dgcp2_client_delete (client->channel);
    aud_socket_close (&client->socket);
    if (client->domain != nullptr)
        dapi_client_delete (client->domain);
    std::free (client);
}

aud_error cmm_client_set_server_port (cmm_client* client, uint16_t port)
{
    if (client == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // The port is read only when cmm_client_init opens the socket, so a later change would have no
    // effect. Port 0 selects CMM_DEFAULT_PORT.
    if (aud_socket_is_valid (client->socket))
        return AUD_ERR_INVALIDSTATE;
    client->server_port = port;
    return AUD_SUCCESS;
}

aud_error cmm_client_init (cmm_client* client, const char* name)
{
    if (client == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // A valid socket is the mark of an opened client, so a second call is refused instead of
    // replacing it.
    if (aud_socket_is_valid (client->socket))
        return AUD_ERR_INVALIDSTATE;
    aud_sockaddr server {};
    aud_sockaddr_init (&server, htonl (INADDR_LOOPBACK), client->server_port != 0 ? client->server_port : CMM_DEFAULT_PORT);
    if (aud_error e = aud_socket_open_connected (&client->socket, &server))
        return e;
    aud_log (cmmLog (client), AUD_LOG_DEBUG, "%s: opened cmm client socket %d\n", "cmm_client_init", client->socket);
    // From here on each step runs only if the one before succeeded, and a single block below
    // undoes them all.
    aud_error result = aud_socket_set_blocking (client->socket, false);
    if (result == AUD_SUCCESS)
        result = dgcp2_client_initialise (client->channel, nullptr, client->socket, true, false, nullptr);
    // In seconds: 10 for sending and 31 for receiving, so the receive limit is longer than three
    // send intervals.
    const aud_time send { 10, 0 };
    const aud_time receive { 31, 0 };
    if (result == AUD_SUCCESS)
        result = dgcp2_client_set_keepalives (client->channel, CMM_PROTOCOL, &send, &receive);
    if (result != AUD_SUCCESS)
    {
        // Closed in this order because the channel was handed the socket.
        dgcp2_client_close (client->channel);
        aud_socket_close (&client->socket);
        return result;
    }
    // Connected only after the whole setup succeeded. The context is what cmm_client_on_event
    // casts back to the client, so both must be set before events are processed.
    dgcp2_client_set_event_callback (client->channel, cmm_client_on_event);
    dgcp2_client_set_context (client->channel, client);
    // A long name is cut to the buffer and still terminated, and a null name becomes an empty one.
    std::snprintf (client->name, sizeof (client->name), "%s", name != nullptr ? name : "");
    // Sent when registering, and later used to find this process in the reported state.
    client->process_id = (uint32_t) ::getpid();
    client->process_flag = false;
    return AUD_SUCCESS;
}

// These short accessors use the client directly, so it must not be null.
void cmm_client_set_context (cmm_client* client, void* context) { client->context = context; }
void* cmm_client_get_context (const cmm_client* client) { return client->context; }
void cmm_client_set_event_callback (cmm_client* client, cmm_client_event_callback callback) { client->callback = callback; }
int cmm_client_get_connection_state (const cmm_client* client) { return client->connection_state; }
dgcp2_client* cmm_client_get_channel (const cmm_client* client) { return client->channel; }

// Sends the name, process id and current flag to the service. Success means only that the request
// went out; its outcome comes later as CMM_CLIENT_EVENT_REQUEST_DONE.
aud_error cmm_client_register (cmm_client* client)
{
    if (client == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // There is one slot for an outstanding request, shared with cmm_client_set_system_config, so
    // the two calls also exclude each other.
    if (client->pending != nullptr)
        return AUD_ERR_INVALIDSTATE;
    dgcp2_request* request = nullptr;
    aud_error result = dgcp2_client_acquire_request (client->channel, CMM_PROTOCOL, CMM_OPCODE_REGISTER, &request);
    if (result != AUD_SUCCESS)
        return result;
    result = cmm_register_body_write (&request->message, client->name, client->process_id, client->process_flag);
    if (result == AUD_SUCCESS)
        result = dgcp2_client_send_request (request);
    if (result != AUD_SUCCESS)
    {
        // A request that was not sent still belongs to this function and has to be given back.
        dgcp2_client_release_request (request);
        return result;
    }
    // Remembered so that the response can be matched to it by pointer.
    client->pending = request;
    return AUD_SUCCESS;
}

// Follows the same steps as cmm_client_register: acquire, write the body, send, remember. The
// configuration is only read here, and the service's answer can bring a new state, which
// cmm_client_on_event stores.
aud_error cmm_client_set_system_config (cmm_client* client, const cmm_system_config* config)
{
    if (client == nullptr || config == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (client->pending != nullptr)
        return AUD_ERR_INVALIDSTATE;
    dgcp2_request* request = nullptr;
    aud_error result = dgcp2_client_acquire_request (client->channel, CMM_PROTOCOL, CMM_OPCODE_SET_CONFIG, &request);
    if (result != AUD_SUCCESS)
        return result;
    result = cmm_set_config_body_write (&request->message, config);
    if (result == AUD_SUCCESS)
    {
        aud_log (cmmLog (client), AUD_LOG_DEBUG, "%s: Sending SET CONFIG request with config:\n", "cmm_client_set_system_config");
        cmm_config_print (cmmLog (client), AUD_LOG_DEBUG, "  ", config);
        result = dgcp2_client_send_request (request);
    }
    if (result != AUD_SUCCESS)
    {
        dgcp2_client_release_request (request);
        return result;
    }
    client->pending = request;
    aud_log (cmmLog (client), AUD_LOG_DEBUG, "%s: Sent request, request id is %p\n", "cmm_client_set_system_config",
             (void*) request);
    return AUD_SUCCESS;
}

void cmm_client_on_event (dgcp2_client* channel, void* context, const dgcp2_client_event* event)
{
    auto* client = static_cast<cmm_client*> (context);
    const char* name = "cmm_client_on_event";
    aud_log (cmmLog (client), AUD_LOG_DEBUG, "%s: flags=0x%08x\n", name, event->flags);
    uint32_t flags = 0;
    // Starts as the channel's own error and is replaced below when the pending request completes.
    aud_error result = event->error;

    // A lost channel takes precedence, so its state is not looked at as well. The response and
    // event parts further down are tested independently of this.
    if ((event->flags & DGCP2_EVENT_LOST) != 0)
        cmmChannelClosed (client, &flags);
    else if ((event->flags & DGCP2_EVENT_STATE) != 0)
    {
        const int state = dgcp2_client_get_state (channel);
        if (state == DGCP2_STATE_CONNECTING)
            cmmSetConnectionState (client, 1, &flags);
        else if (state == DGCP2_STATE_CONNECTED)
        {
            // Read into a local copy first, so a missing or unreadable message leaves the stored
            // capabilities alone. No flag is raised for them; the callback learns of them with the
            // connection change.
            cmm_capabilities capabilities {};
            if (event->message != nullptr && cmm_capabilities_read (event->message, &capabilities) == AUD_SUCCESS
                && ((client->valid & CMM_VALID_CAPABILITIES) == 0
                    || std::memcmp (&capabilities, &client->capabilities, sizeof (capabilities)) != 0))
            {
                client->capabilities = capabilities;
                client->valid |= CMM_VALID_CAPABILITIES;
            }
            cmmSetConnectionState (client, 2, &flags);
        }
        else
            cmmChannelClosed (client, &flags);
    }

    if ((event->flags & DGCP2_EVENT_RESPONSE) != 0 && event->request != nullptr)
    {
        // A request can end without a message, so status is meaningful only when there is one.
        const uint16_t status = event->message != nullptr ? dgcp2_header_status (event->message) : 0;
        // The opcode is taken from the request that was sent, because the response may be missing.
        if (dgcp2_header_opcode (&event->request->message) == CMM_OPCODE_SET_CONFIG)
        {
            if (event->message == nullptr)
                aud_log (cmmLog (client), AUD_LOG_ERROR, "%s: SET_CONFIG failed: no response\n", name);
            else
            {
                // A refusal is logged, but the message is still tried as a state, so a state sent
                // along with an error status is stored too.
                if (status != DGCP2_STATUS_RESPONSE)
                    aud_log (cmmLog (client), AUD_LOG_ERROR, "%s: SET_CONFIG response status=%s\n", name,
                             cmm_status_name (status));
                cmm_state state;
                if (cmm_state_read (event->message, &state) == AUD_SUCCESS)
                {
                    aud_log (cmmLog (client), AUD_LOG_DEBUG, "%s: SET_CONFIG: state is now:\n", name);
                    cmm_state_print (cmmLog (client), AUD_LOG_DEBUG, "  ", &state);
                    cmmStoreState (client, state, &flags);
                }
            }
        }
        if (event->request == client->pending)
        {
            // Cleared before the callback at the end, so the callback can send the next request
            // straight away.
            client->pending = nullptr;
            flags |= CMM_CLIENT_EVENT_REQUEST_DONE;
            // No message means no answer, reported as NODATA; otherwise the status in the header
            // decides.
            result = event->message != nullptr ? cmm_status_to_error (status) : AUD_ERR_NODATA;
        }
    }

    if ((event->flags & DGCP2_EVENT_EVENT) != 0 && event->message != nullptr)
    {
        char text[AUD_ERROR_STRING_SIZE];
        const uint16_t type = dgcp2_header_opcode (event->message);
        if (type == CMM_EVENT_OPTIONS)
        {
            cmm_options options;
            // An unreadable message is only logged, and the stored options stay as they were.
            if (const aud_error e = cmm_options_read (event->message, &options))
                aud_log (cmmLog (client), AUD_LOG_ERROR, "%s: Error reading options: %s\n", name, aud_error_to_string (e, text));
            else
            {
                aud_log (cmmLog (client), AUD_LOG_DEBUG, "%s: options are:", name);
                cmm_interfaces_print (cmmLog (client), AUD_LOG_DEBUG, "  ", options.interfaces, options.count);
                // The first options after a connect always count as new, as the valid bit was
                // cleared on closing; after that only a difference raises the flag.
                if ((client->valid & CMM_VALID_OPTIONS) == 0 || std::memcmp (&options, &client->options, sizeof (options)) != 0)
                {
                    client->options = options;
                    client->valid |= CMM_VALID_OPTIONS;
                    flags |= CMM_CLIENT_EVENT_OPTIONS;
                }
            }
        }
        else if (type == CMM_EVENT_STATE)
        {
            cmm_state state;
            if (const aud_error e = cmm_state_read (event->message, &state))
                aud_log (cmmLog (client), AUD_LOG_ERROR, "%s: Error reading state: %s\n", name, aud_error_to_string (e, text));
            else
            {
                aud_log (cmmLog (client), AUD_LOG_DEBUG, "%s: state is:", name);
                cmm_state_print (cmmLog (client), AUD_LOG_DEBUG, "  ", &state);
                cmmStoreState (client, state, &flags);
            }
        }
    }

    // Runs after all copies are updated, so the getters give the new values inside the callback.
    // An event that changed nothing makes no call, even if it carried an error.
    if (flags != 0 && client->callback != nullptr)
    {
        // Lives on the stack, so the callback must copy what it wants to keep.
        const cmm_client_event out { flags, result };
        client->callback (client, &out);
    }
}

// ----------------------------------------------------------------------------------

const cmm_capabilities* cmm_client_get_capabilities (const cmm_client* client)
{
    // Like the two getters below, returns a pointer into the client: later events overwrite the
    // contents, so it is not a snapshot.
    return client != nullptr && (client->valid & CMM_VALID_CAPABILITIES) != 0 ? &client->capabilities : nullptr;
}

const cmm_options* cmm_client_get_interface_options (const cmm_client* client)
{
    // Null before the first options event and again after the channel closes.
    return client != nullptr && (client->valid & CMM_VALID_OPTIONS) != 0 ? &client->options : nullptr;
}

const cmm_state* cmm_client_get_state (const cmm_client* client)
{
    return client != nullptr && (client->valid & CMM_VALID_STATE) != 0 ? &client->state : nullptr;
}

// One buffer per client, for the caller to fill and pass to cmm_client_set_system_config. It has
// no valid bit, and its contents stay between uses until the caller clears them.
cmm_system_config* cmm_client_get_config_buffer (cmm_client* client) { return client != nullptr ? &client->config : nullptr; }

uint32_t cmm_capabilities_get_max_interfaces (const cmm_capabilities* capabilities)
{
    return capabilities != nullptr ? capabilities->max_interfaces : 0;
}

const cmm_interface_list* cmm_state_get_interfaces (const cmm_client* client)
{
    const cmm_state* state = cmm_client_get_state (client);
    // Gives the current list, not the pending one, which can be reached through
    // cmm_client_get_state.
    return state != nullptr ? &state->current : nullptr;
}

uint16_t cmm_interfaces_get_count (const cmm_interface_list* list) { return list != nullptr ? list->count : 0; }
uint16_t cmm_interfaces_get_count (const cmm_options* list) { return list != nullptr ? list->count : 0; }

const cmm_interface* cmm_interfaces_get_interface (const cmm_interface_list* list, uint16_t index)
{
    // Bounded by the array size as well as the count, so a count above CMM_CONFIG_INTERFACES
    // cannot lead past the array.
    return list != nullptr && index < list->count && index < CMM_CONFIG_INTERFACES ? &list->interfaces[index] : nullptr;
}

const cmm_interface* cmm_interfaces_get_interface (const cmm_options* list, uint16_t index)
{
    // Same rule as above, with the larger type's own limit, CMM_OPTION_INTERFACES.
    return list != nullptr && index < list->count && index < CMM_OPTION_INTERFACES ? &list->interfaces[index] : nullptr;
}

const uint16_t* cmm_interface_get_name (const cmm_interface* entry) { return entry != nullptr ? entry->name : nullptr; }
const uint8_t* cmm_interface_get_mac (const cmm_interface* entry) { return entry != nullptr ? entry->mac : nullptr; }
const cmm_interface* cmm_interfaces_find_by_name (const cmm_options* list, const uint16_t* name) { return cmmFindByName (list, name); }
const cmm_interface* cmm_interfaces_find_by_mac (const cmm_options* list, const uint8_t* mac) { return cmmFindByMac (list, mac); }
const cmm_interface* cmm_interfaces_find_by_name (const cmm_interface_list* list, const uint16_t* name) { return cmmFindByName (list, name); }
const cmm_interface* cmm_interfaces_find_by_mac (const cmm_interface_list* list, const uint8_t* mac) { return cmmFindByMac (list, mac); }

void cmm_config_clear_interfaces (cmm_system_config* config)
{
    // Clears the entries and the count together; the flags and the lock setting of the
    // configuration stay.
    if (config != nullptr)
        std::memset (&config->interfaces, 0, sizeof (config->interfaces));
}

// Adds only an interface the options contain, found by its MAC address. The config flags are not
// touched, so CMM_CONFIG_HAS_INTERFACES is up to the caller.
aud_error cmm_config_add_interface (cmm_system_config* config, const cmm_options* options, const uint8_t* mac)
{
    // A full list answers INVALIDPARAMETER like a null argument, while an address not among the
    // options answers INVALIDDATA.
    if (config == nullptr || options == nullptr || mac == nullptr || config->interfaces.count >= CMM_CONFIG_INTERFACES)
        return AUD_ERR_INVALIDPARAMETER;
    const cmm_interface* entry = cmmFindByMac (options, mac);
    if (entry == nullptr)
        return AUD_ERR_INVALIDDATA;
    // Copies the whole entry, so the configuration does not depend on the options, which a later
    // event may replace. With a count of 1 the entry goes to index 1 and the count becomes 2.
    config->interfaces.interfaces[config->interfaces.count++] = *entry;
    return AUD_SUCCESS;
}

// Takes up a position with an all-zero entry, so that the interfaces added after it land at the
// next index.
aud_error cmm_config_add_empty_interface (cmm_system_config* config)
{
    if (config == nullptr || config->interfaces.count >= CMM_CONFIG_INTERFACES)
        return AUD_ERR_INVALIDPARAMETER;
    // The slot is zeroed explicitly because the buffer may still hold an entry from earlier use.
    std::memset (&config->interfaces.interfaces[config->interfaces.count++], 0, sizeof (cmm_interface));
    return AUD_SUCCESS;
}

// ----------------------------------------------------------------------------------

void cmm_interfaces_print (aud_log_t* logger, unsigned level, const char* prefix, const cmm_interface* entries, uint16_t count)
{
    // A null array prints nothing, whatever the count.
    for (uint16_t i = 0; entries != nullptr && i < count; ++i)
    {
        const uint8_t* m = entries[i].mac;
        // The temporary string lives until the end of this statement, which is long enough for the
        // log call to read it.
        aud_log (logger, level, "%sInterface %d: %s (%02x:%02x:%02x:%02x:%02x:%02x)\n", prefix, (int) i,
                 cmmNarrowName (entries[i].name).c_str(), m[0], m[1], m[2], m[3], m[4], m[5]);
    }
}

void cmm_state_print (aud_log_t* logger, unsigned level, const char* prefix, const cmm_state* state)
{
    if (state == nullptr)
        return;
    // Kept in a named string because both interface lists below use it, indented two blanks deeper
    // than their headings.
    const std::string inner = std::string (prefix) + "  ";
    aud_log (logger, level, "%sSystem status: %s\n", prefix, cmm_system_status_name (state->system_status));
    aud_log (logger, level, "%sDevice Name: %s\n", prefix, state->device_name);
    aud_log (logger, level, "%sCurrent config:\n", prefix);
    cmm_interfaces_print (logger, level, inner.c_str(), state->current.interfaces, state->current.count);
    aud_log (logger, level, "%sPending config:\n", prefix);
    cmm_interfaces_print (logger, level, inner.c_str(), state->pending.interfaces, state->pending.count);
    aud_log (logger, level, "%sProcesses:\n", prefix);
    // Bounded in the same way as the search in cmmStoreState, by the count and by the array size.
    for (uint16_t i = 0; i < state->num_processes && i < CMM_MAX_PROCESSES; ++i)
        aud_log (logger, level, "%s  %d: %s %d %s\n", prefix, (int) i, state->processes[i].name, (int) state->processes[i].id,
                 state->processes[i].flag != 0 ? "true" : "false");
}

void cmm_config_print (aud_log_t* logger, unsigned level, const char* prefix, const cmm_system_config* config)
{
    if (config == nullptr)
        return;
    // Prints only the parts the flags declare present, so interfaces added without
    // CMM_CONFIG_HAS_INTERFACES do not show up in the log.
    if ((config->flags & CMM_CONFIG_HAS_INTERFACES) != 0)
    {
        aud_log (logger, level, "%sConfig:\n", prefix);
        cmm_interfaces_print (logger, level, (std::string (prefix) + "  ").c_str(), config->interfaces.interfaces,
                              config->interfaces.count);
    }
    if ((config->flags & CMM_CONFIG_HAS_LOCK) != 0)
        aud_log (logger, level, "%sLock: %s\n", prefix, config->lock ? "true" : "false");
}
