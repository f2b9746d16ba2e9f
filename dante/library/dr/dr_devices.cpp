/*
 * Holds the context that routing devices share: a table of request slots, lists of open and closed
 * devices, a UDP socket and the domain registration. A request is allocated, stamped with a
 * sequence number when sent, matched by that number when an answer comes from the socket or the
 * domain, and passed to its owning device. Completing it frees the slot and then runs its handler.
 * With an event loop, released devices wait on the closed list for a deferred delete. The context
 * cannot be deleted while a device is open.
 */
#include "dante/library/dr/dr_devices.h"

#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_socket_set.h"
#include "dante/library/dapi/dapi_env.h"
#include "dante/library/db/db_domain_lookup.h"
#include "dante/library/dr/dr_device.h"

#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
    // Stands in when there is no domain id, so dr_devices_get_domain_id can hand out a block of
    // bytes in every case.
    const uint8_t devicesNoDomain[DAPI_DOMAIN_ID_SIZE] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };

    // Accepts null because devicesCheckRequest logs its refusal even when the context itself is
    // missing.
    aud_log_t* devicesLogger (const dr_devices* devices)
    {
        return devices != nullptr ? aud_env_get_logger (devices->env) : nullptr;
    }

    bool devicesIdIsAll (const uint8_t* id, uint8_t value)
    {
        for (size_t i = 0; i < DAPI_DOMAIN_ID_SIZE; ++i)
            if (id[i] != value)
                return false;
        return true;
    }

    /** The slot `request` is, or null (after the log line) for null or a foreign one. */
    dr_request* devicesCheckRequest (dr_devices* devices, dr_request* request, const char* function)
    {
        // Checks that the pointer lies within the table, not that the slot is in use. A request
        // that is already freed still passes, so code that needs a live one tests in_use itself.
        if (devices != nullptr && request != nullptr && devices->requests != nullptr && request >= devices->requests
            && request < devices->requests + devices->capacity)
            return request;
        aud_log (devicesLogger (devices), AUD_LOG_ERROR, "%s: Unknown request id %p", function, (void*) request);
        return nullptr;
    }

    // The slot must be in use, or the count would drop twice for one allocation. Owner, handler
    // and batch bytes are left as they are; the code goes back to 0.
    void devicesFreeSlot (dr_devices* devices, dr_request* request)
    {
        request->in_use = 0;
        request->code = 0;
        devices->in_use--;
    }

    // ------------------------------------------------------------------------------
    // Device lists

    void devicesListAppend (dr_device_list* list, dr_device* device)
    {
        // The links live in the device, so it can be on one list at a time and must be unlinked
        // before it is appended to another.
        device->next = nullptr;
        device->prev = list->last;
        if (list->last != nullptr)
            list->last->next = device;
        else
            list->first = device;
        list->last = device;
        list->count++;
    }

    // Compares addresses and does not read through the device pointer, so it can be asked about a
    // device that has since been deleted.
    bool devicesListHas (const dr_device_list* list, const dr_device* device)
    {
        for (const dr_device* d = list->first; d != nullptr; d = d->next)
            if (d == device)
                return true;
        return false;
    }

    void devicesListUnlink (dr_device_list* list, dr_device* device)
    {
        // A missing neighbour means the device is at that end of the list, so the list's own
        // pointer is moved instead. The device must be on this list, or the ends and the count go
        // wrong.
        if (device->prev != nullptr)
            device->prev->next = device->next;
        else
            list->first = device->next;
        if (device->next != nullptr)
            device->next->prev = device->prev;
        else
            list->last = device->prev;
        device->prev = device->next = nullptr;
        list->count--;
    }

    void devicesDeleteClosed (dr_devices* devices)
    {
        // Takes the head afresh each time and unlinks it before the delete, so no link of a
        // deleted device is followed and the list may change during a delete.
        while (devices->closed.first != nullptr)
        {
            dr_device* device = devices->closed.first;
            devicesListUnlink (&devices->closed, device);
            dr_device_delete (device);
        }
    }

    void devicesDeferredDelete (int, aud_event_loop*, uint32_t, void* context)
    {
        auto* devices = static_cast<dr_devices*> (context);
        // Cleared before deleting, so a device released meanwhile schedules a new call instead of
        // counting on this one.
        devices->deferred_delete = 0;
        devicesDeleteClosed (devices);
    }

    /** The open devices now; callbacks run on each may close others, so each is checked
        to be open still before it is touched. */
    std::vector<dr_device*> devicesSnapshot (const dr_devices* devices)
    {
        std::vector<dr_device*> snapshot;
        for (dr_device* d = devices->open.first; d != nullptr; d = d->next)
            snapshot.push_back (d);
        return snapshot;
    }

    // ------------------------------------------------------------------------------
    // Socket and domain callbacks

    void devicesSocketReadable (int flags, aud_socket socket, unsigned, void* context)
    {
        // Non-zero flags are ignored; the socket is read only on a plain ready call.
        if (flags == 0)
            dr_devices_read_dapi_socket (static_cast<dr_devices*> (context), socket);
    }

    void devicesDomainChanged (dapi_client* client, const dapi_change* change)
    {
        static const char* const function = "dr_devices_domain_changed";
        auto* devices = static_cast<dr_devices*> (dapi_client_get_user (client));
        if (devices == nullptr || change == nullptr)
            return;
        switch (change->kind)
        {
            // The callback gets 0 here and 1 once the domain has changed. It runs first, while the
            // open devices still have their old state; then each of them is put in the error
            // state.
            case DAPI_CHANGE_DOMAIN_ABOUT_TO_CHANGE:
                if (devices->domain_event != nullptr)
                    devices->domain_event (devices, devices->domain_event_context, 0);
                // A state change can run code that closes other devices, so the loop walks a copy
                // and checks each entry against the open list before touching it.
                for (dr_device* device : devicesSnapshot (devices))
                    if (devicesListHas (&devices->open, device))
                        dr_device_set_state (device, DR_DEVICE_STATE_ERROR, AUD_ERR_POLICY, "Device closed due to domain change");
                break;

            case DAPI_CHANGE_DOMAIN_CHANGED:
                if (devices->domain_event != nullptr)
                    devices->domain_event (devices, devices->domain_event_context, 1);
                break;

            case DAPI_CHANGE_DOMAIN_MODE:
            {
                const uint8_t* id = dr_devices_get_domain_id (devices);
                // With an id of all zeros or all 0xFF the mode change is ignored: no look-up is
                // started and none is dropped.
                if (devicesIdIsAll (id, 0) || devicesIdIsAll (id, 0xFF))
                    break;
                for (dr_device* device : devicesSnapshot (devices))
                {
                    // Only devices still waiting to be resolved are of interest; the open check
                    // comes first because the state of a closed device must not be read.
                    if (! devicesListHas (&devices->open, device) || device->state != DR_DEVICE_STATE_RESOLVING)
                        continue;
                    if (change->mode == DAPI_DOMAIN_MODE_MANAGED)
                    {
                        // A look-up is already running for this device, and a second would
                        // overwrite its id.
                        if (device->lookup_id != 0)
                            continue;
                        const aud_error e = dr_device_lookup_start (device);
                        if (e != AUD_SUCCESS)
                        {
                            aud_log (devicesLogger (devices), AUD_LOG_DEBUG, "%s: no domain look-up for device '%s'\n",
                                     function, device->name);
                            // With no look-up there would be no result to move the device out of
                            // resolving, so it is failed now.
                            dr_device_set_state (device, DR_DEVICE_STATE_ERROR, e, "Creating lookup after connection to DDM");
                        }
                    }
                    else if (device->lookup_id != 0)
                    {
                        // The id is cleared before the cancel, so a callback made during the
                        // cancel no longer matches the device and is ignored.
                        const uint32_t id = device->lookup_id;
                        device->lookup_id = 0;
                        dr_device_lookup_cancel (devices, id);
                    }
                }
                break;
            }

            default:
                break;
        }
    }

    void devicesDomainMessage (dapi_msg_handler*, void* context, const dapi_msg_addresses* addresses, const dapi_msg* message)
    {
        auto* devices = static_cast<dr_devices*> (context);
        // The registration is created with this callback before the domain exists, so the domain
        // can still be null here.
        if (devices != nullptr && devices->domain != nullptr)
            dr_devices_domain_receive (devices->domain, addresses, message);
    }

    void devicesCloseSocket (dr_devices* devices, aud_socket* socket, const char* line)
    {
        if (! aud_socket_is_valid (*socket))
            return;
        // The handler leaves the event loop before the socket is closed, so the loop does not go
        // on watching a descriptor that the system may hand out again.
        if (devices->loop != nullptr)
            aud_socket_set_handler (devices->loop, *socket, AUD_SOCKET_LIST_READ, nullptr, nullptr, AUD_HANDLER_SET);
        // The caller's format must take a string and then an integer, for the function name and
        // the socket number.
        aud_log (devicesLogger (devices), AUD_LOG_DEBUG, line, "dr_devices_delete", *socket);
        aud_socket_close (socket);
    }

    // Also used to undo a half-built context, where sockets may still be invalid and pointers
    // null. The domain goes before the registration it was created from, and the context itself
    // last.
    void devicesFree (dr_devices* devices)
    {
        devicesCloseSocket (devices, &devices->socket, "%s: closing arcp comms socket %d\n");
        devicesCloseSocket (devices, &devices->local_socket, "%s: closing arcp unix comms socket %d\n");
        std::free (devices->requests);
        dr_devices_domain_delete (devices->domain);
        dapi_client_delete (devices->registration);
        std::free (devices);
    }

    /** Writes the next sequence number into the packet's message (and the request). */
    aud_error devicesStamp (dr_devices* devices, dr_request* request, dgcp_buffer* packet, uint16_t* length)
    {
        *length = dgcp_header_length (packet);
        // Checked before a number is taken, so a packet with a bad length does not use one up.
        if (*length < DGCP_HEADER_SIZE || *length > dgcp_buffer_capacity (packet))
            return AUD_ERR_MSGSIZE;
        // Kept to 16 bits, so numbers repeat after 65536 messages. The same number goes into the
        // packet and the request, and dr_devices_get_request pairs them again when the answer
        // arrives.
        const uint16_t sequence = devices->sequence++;
        dgcp_header_set_transaction (packet, sequence);
        if (request != nullptr)
            request->sequence = sequence;
        return AUD_SUCCESS;
    }
}

// ----------------------------------------------------------------------------------
// Context

aud_error dr_devices_new (dapi_env* env, dr_devices** devices)
{
    if (env == nullptr || devices == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_env* platform = dapi_env_get_aud_env (env);
    dapi_registry* registry = platform != nullptr ? aud_env_get_registry (platform) : nullptr;
    if (platform == nullptr || registry == nullptr || registry->ops.support_level == nullptr)
        return AUD_ERR_INVALIDDATA;
    // The registry must report support level 1 or 2; any other value is refused before anything is
    // created.
    const int level = registry->ops.support_level (registry->ops_context);
    if (level != 1 && level != 2)
        return AUD_ERR_INVALIDDATA;
    return dr_devices_new_common (platform, registry, devices);
}

// Builds the context step by step; a failed step frees what was made so far and leaves the
// caller's pointer unwritten. A null registry skips the domain part, so the registration and the
// domain stay null.
aud_error dr_devices_new_common (aud_env* env, dapi_registry* registry, dr_devices** out)
{
    static const char* const function = "dr_devices_new_common";
    if (env == nullptr || out == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    auto* devices = static_cast<dr_devices*> (std::calloc (1, sizeof (dr_devices)));
    if (devices == nullptr)
        return AUD_ERR_NOMEMORY;
    devices->env = env;
    devices->loop = aud_env_get_event_loop (env);
    // Set explicitly because the zeroed memory would read as descriptor 0, which is a valid one.
    devices->socket = AUD_SOCKET_INVALID;
    devices->local_socket = AUD_SOCKET_INVALID;

    aud_error result = AUD_SUCCESS;
    if (registry != nullptr)
    {
        // Registration, domain and look-up client depend on each other in that order, so each step
        // runs only if the one before succeeded.
        result = dapi_client_new (registry, devices, devicesDomainChanged, devicesDomainMessage, &devices->registration);
        dapi_msg_dispatcher* relay = registry->ops.relay != nullptr ? registry->ops.relay (registry->ops_context) : nullptr;
        if (result == AUD_SUCCESS)
            result = dr_devices_domain_new (devices, relay, dapi_client_get_id (devices->registration), &devices->domain);
        // Without a channel the look-up client stays null and creation still succeeds;
        // dr_device_lookup_start then returns AUD_ERR_NOTINITIALISED.
        if (result == AUD_SUCCESS && dapi_client_get_channel (devices->registration) != nullptr)
            result = db_domain_lookup_client_new (env, devices->registration, DB_DOMAIN_KIND_DEVICES, &devices->domain->lookup);
        if (result != AUD_SUCCESS)
        {
            devicesFree (devices);
            return result;
        }
    }

    // Failing to find the loopback interface is only logged; has_loopback stays false and the
    // getter returns null.
    const aud_error loopback = aud_interface_get_loopback (&devices->loopback);
    devices->has_loopback = loopback == AUD_SUCCESS;
    if (devices->has_loopback)
        aud_log (devicesLogger (devices), AUD_LOG_DEBUG, "%s: Found localhost interface with index %d\n", function,
                 (int) devices->loopback.index);
    else
        aud_log (devicesLogger (devices), AUD_LOG_WARNING, "%s: Error getting localhost interface index: %d\n", function,
                 (int) loopback);

    devices->requests = static_cast<dr_request*> (std::calloc (DR_DEVICES_INITIAL_SLOTS, sizeof (dr_request)));
    if (devices->requests == nullptr)
    {
        devicesFree (devices);
        return AUD_ERR_NOMEMORY;
    }
    devices->capacity = DR_DEVICES_INITIAL_SLOTS;

    result = dr_devices_enable_socket_inet (devices);
    if (result != AUD_SUCCESS)
    {
        devicesFree (devices);
        return result;
    }
    // Notifications are switched on last, when the request table and the socket are ready for what
    // they may trigger.
    dapi_client_enable_notifications (devices->registration, true);
    aud_log (devicesLogger (devices), AUD_LOG_DEBUG, "%s: opened arcp comms socket %d\n", function, devices->socket);
    *out = devices;
    return AUD_SUCCESS;
}

aud_error dr_devices_delete (dr_devices* devices)
{
    if (devices == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Open devices still point at this context, so they must be released first.
    if (devices->open.count > 0)
        return AUD_ERR_INVALIDSTATE;
    // A pending call would otherwise run with a freed context. Function and context must be the
    // ones it was added with; the closed devices it would have deleted are deleted here instead.
    if (devices->deferred_delete != 0 && devices->loop != nullptr)
        aud_deferred_call_cancel (devices->loop, devices->deferred_delete, devicesDeferredDelete, devices);
    devices->deferred_delete = 0;
    devicesDeleteClosed (devices);
    devicesFree (devices);
    return AUD_SUCCESS;
}

aud_error dr_devices_set_batch_capacity (dr_devices* devices, uint32_t count)
{
    if (devices == nullptr || count == 0)
        return AUD_ERR_INVALIDPARAMETER;
    // Requests are handed out as pointers into the table, so replacing it while one is in use
    // would leave that pointer dangling.
    if (devices->in_use > 0)
        return AUD_ERR_INVALIDSTATE;
    auto* table = static_cast<dr_request*> (std::calloc (count, sizeof (dr_request)));
    if (table == nullptr)
        return AUD_ERR_NOMEMORY;
    // The old table is dropped only after the new one has been allocated, so running out of memory
    // leaves the context as it was.
    std::free (devices->requests);
    devices->requests = table;
    devices->capacity = count;
    devices->next_slot = 0;
    return AUD_SUCCESS;
}

aud_error dr_devices_enable_socket_inet (dr_devices* devices)
{
    if (devices == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Calling again with a socket already open changes nothing.
    if (aud_socket_is_valid (devices->socket))
        return AUD_SUCCESS;
    aud_log (devicesLogger (devices), AUD_LOG_DEBUG, "%s: creating INET socket\n", "dr_devices_enable_socket_inet");
    aud_error result = aud_socket_open_udp (&devices->socket, AF_INET);
    if (result != AUD_SUCCESS)
        return result;
    // The socket must not block, since a read with nothing waiting would hold up the event loop.
    result = aud_socket_set_blocking (devices->socket, false);
    if (result == AUD_SUCCESS && devices->loop != nullptr)
        result = aud_socket_set_handler (devices->loop, devices->socket, AUD_SOCKET_LIST_READ, devicesSocketReadable, devices,
                                         AUD_HANDLER_SET);
    if (result != AUD_SUCCESS)
    {
        aud_socket_close (&devices->socket);
        return result;
    }
    // Without an event loop the application watches the sockets itself and has to hear that the
    // set changed. During creation no callback can be registered yet, so the first socket is not
    // announced.
    if (devices->loop == nullptr && devices->sockets_changed != nullptr)
        devices->sockets_changed (devices, devices->sockets_changed_context);
    return AUD_SUCCESS;
}

aud_socket dr_devices_get_socket (const dr_devices* devices)
{
    return devices != nullptr ? devices->socket : AUD_SOCKET_INVALID;
}

// Does not return null, even for a null context; the 0xFF block stands for no domain. Callers
// compare and copy the bytes without a check.
const uint8_t* dr_devices_get_domain_id (const dr_devices* devices)
{
    const uint8_t* id = devices != nullptr ? dapi_client_get_domain_id (devices->registration) : nullptr;
    return id != nullptr ? id : devicesNoDomain;
}

bool dr_devices_domain_is_managed (const dr_devices* devices)
{
    return devices != nullptr && devices->registration != nullptr
        && dapi_client_get_domain_mode (devices->registration) == DAPI_DOMAIN_MODE_MANAGED;
}

const aud_interface* dr_devices_get_loopback_interface (const dr_devices* devices)
{
    return devices != nullptr && devices->has_loopback ? &devices->loopback : nullptr;
}

aud_error dr_devices_set_socket_handler (dr_devices* devices, aud_socket socket,
                                         void (*handler) (int, aud_socket, unsigned, void*), void* context)
{
    if (devices == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Without an event loop the handler is not kept; the application is only told to look at its
    // sockets again.
    if (devices->loop == nullptr)
    {
        if (devices->sockets_changed != nullptr)
            devices->sockets_changed (devices, devices->sockets_changed_context);
        return AUD_SUCCESS;
    }
    // A handler is added only where none exists, and a null handler removes one that must exist,
    // so a doubled or missing call shows up as an error.
    if (handler != nullptr)
        return aud_socket_set_handler (devices->loop, socket, AUD_SOCKET_LIST_READ, handler, context, AUD_HANDLER_MUST_NOT_EXIST);
    return aud_socket_set_handler (devices->loop, socket, AUD_SOCKET_LIST_READ, nullptr, nullptr, AUD_HANDLER_MUST_EXIST);
}

void dr_devices_set_sockets_changed_callback (dr_devices* devices, dr_devices_sockets_changed_callback callback, void* context)
{
    if (devices == nullptr)
        return;
    devices->sockets_changed = callback;
    devices->sockets_changed_context = context;
}

void dr_devices_set_domain_event_callback (dr_devices* devices, dr_devices_domain_event_callback callback, void* context)
{
    if (devices == nullptr)
        return;
    // Replaces any earlier callback, and null switches it off. It is called with 0 before a domain
    // change and with 1 after it.
    devices->domain_event = callback;
    devices->domain_event_context = context;
}

// ----------------------------------------------------------------------------------
// Requests

aud_error dr_devices_allocate_request (dr_devices* devices, dr_device* owner, dr_response_handler handler, dr_request** out)
{
    if (devices == nullptr || devices->requests == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // This test is also what ends the search below: with at least one free slot the loop must find
    // it.
    if (devices->in_use >= devices->capacity)
        return AUD_ERR_NOBUFS;
    // The search starts after the slot handed out last and wraps round. With four slots, next_slot
    // 3 and slots 3 and 0 taken, it picks slot 1 and leaves next_slot at 2.
    uint32_t slot = devices->next_slot % devices->capacity;
    while (devices->requests[slot].in_use != 0)
        slot = (slot + 1) % devices->capacity;
    devices->next_slot = (slot + 1) % devices->capacity;
    dr_request* request = &devices->requests[slot];
    request->in_use = 1;
    request->owner = owner;
    request->handler = handler;
    request->result = AUD_SUCCESS;
    // A domain request id left from the slot's last use must not match a transport
    // error meant for another request.
    request->domain_request_id = 0;
    devices->in_use++;
    if (out != nullptr)
        *out = request;
    return AUD_SUCCESS;
}

// Frees the slot without running the handler, so the caller has to report the failure itself.
// Cancelling a slot that is already free succeeds and does nothing.
aud_error dr_devices_cancel_request (dr_devices* devices, dr_request* request)
{
    if (devicesCheckRequest (devices, request, "dr_devices_cancel_request") == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (request->in_use != 0)
        devicesFreeSlot (devices, request);
    return AUD_SUCCESS;
}

// Ends a request and reports to its handler. A slot that is already free gives
// AUD_ERR_INVALIDSTATE, so a second completion does not call the handler again.
aud_error dr_devices_complete_request (dr_devices* devices, dr_request* request, aud_error error)
{
    if (devicesCheckRequest (devices, request, "dr_devices_complete_request") == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (request->in_use == 0)
        return AUD_ERR_INVALIDSTATE;
    // A result stored earlier with dr_devices_set_request_result wins over the error passed in,
    // even over success.
    const aud_error outcome = request->result != AUD_SUCCESS ? request->result : error;
    // Owner and handler are copied out because the slot is freed before the call. That way the
    // handler can allocate a new request even if the table was full, but the request it receives
    // is already free and its code reads 0.
    dr_device* owner = request->owner;
    const dr_response_handler handler = request->handler;
    devicesFreeSlot (devices, request);
    if (handler != nullptr)
        handler (owner, request, outcome);
    return AUD_SUCCESS;
}

dgcp_buffer* dr_devices_get_request_packet (dr_devices* devices, dr_request* request)
{
    if (devicesCheckRequest (devices, request, "dr_devices_get_request_packet") == nullptr)
        return nullptr;
    const bool unknownDomain = devicesIdIsAll (dr_devices_get_domain_id (devices), 0);
    // Set on every call, because the slot may hold the limit of an earlier use and the domain may
    // have changed since.
    request->packet.capacity = unknownDomain && devices->domain != nullptr ? dr_devices_domain_max_message (devices->domain) : 0;
    return &request->packet;
}

aud_error dr_devices_get_request_code (dr_devices* devices, dr_request* request, uint32_t* code)
{
    if (devicesCheckRequest (devices, request, "dr_devices_get_request_code") == nullptr || code == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    *code = request->code;
    return AUD_SUCCESS;
}

aud_error dr_devices_set_request_code (dr_devices* devices, dr_request* request, uint32_t code)
{
    if (devicesCheckRequest (devices, request, "dr_devices_set_request_code") == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // The code lasts until the slot is freed, which resets it to 0.
    request->code = code;
    return AUD_SUCCESS;
}

aud_error dr_devices_set_request_result (dr_devices* devices, dr_request* request, aud_error error)
{
    if (devicesCheckRequest (devices, request, "dr_devices_set_request_result") == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Takes effect at completion, where anything but AUD_SUCCESS replaces the error given there.
    request->result = error;
    return AUD_SUCCESS;
}

uint8_t* dr_devices_get_batch_data (dr_devices* devices, dr_request* request)
{
    if (devicesCheckRequest (devices, request, "dr_devices_get_batch_data") == nullptr)
        return nullptr;
    // The bytes are part of the slot and are not cleared between uses, so a writer has to set all
    // it will later read.
    return request->batch;
}

// Sends the same packet, with one sequence number, to each IPv4 address in the list, and succeeds
// if at least one send goes through. Any of the copies can therefore bring the matching answer. On
// failure the request keeps its slot, and the caller has to cancel or complete it.
aud_error dr_devices_send_request (dr_devices* devices, dr_request* request, dgcp_buffer* packet,
                                   const aud_sockaddr* addresses, size_t count)
{
    if (devices == nullptr || packet == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // A null request is allowed: the message still gets a number, but no slot will match an answer
    // to it.
    if (request != nullptr && devicesCheckRequest (devices, request, "dr_devices_send_request") == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    uint16_t length = 0;
    const aud_error stamped = devicesStamp (devices, request, packet, &length);
    if (stamped != AUD_SUCCESS)
        return stamped;
    unsigned sent = 0, failed = 0;
    aud_error firstFailure = AUD_SUCCESS;
    for (size_t i = 0; addresses != nullptr && i < count; ++i)
    {
        // Other address families are skipped and count as neither sent nor failed.
        if (addresses[i].addr.sin_family != AF_INET)
            continue;
        size_t bytes = length;
        const aud_error result = aud_socket_sendto (devices->socket, packet->bytes, &bytes, &addresses[i]);
        // A partly sent datagram counts as a failure too, reported as AUD_ERR_FAULT.
        if (result == AUD_SUCCESS && bytes == length)
        {
            ++sent;
            continue;
        }
        if (failed++ == 0)
            firstFailure = result != AUD_SUCCESS ? result : AUD_ERR_FAULT;
    }
    // If the first of two addresses fails and the second works, the result is success. If all
    // fail, the first error is returned, and with no IPv4 address to try it is
    // AUD_ERR_INVALIDSTATE.
    if (sent > 0)
        return AUD_SUCCESS;
    return failed > 0 ? firstFailure : AUD_ERR_INVALIDSTATE;
}

aud_error dr_devices_send_domain_request (dr_devices* devices, dr_request* request, dgcp_buffer* packet,
                                          const dr_domain_address* address)
{
    if (devices == nullptr || packet == nullptr || address == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (request != nullptr && devicesCheckRequest (devices, request, "dr_devices_send_domain_request") == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (devices->domain == nullptr)
        return AUD_ERR_INVALIDSTATE;
    uint16_t length = 0;
    const aud_error stamped = devicesStamp (devices, request, packet, &length);
    if (stamped != AUD_SUCCESS)
        return stamped;
    // A domain message carries two numbers: the sequence in the packet finds the request for an
    // answer, this id finds it for a transport error. It is stored before sending, so an error
    // reported during the send already matches.
    const uint16_t id = dr_devices_domain_next_request_id (devices->domain);
    if (request != nullptr)
        request->domain_request_id = id;
    return dr_devices_domain_send (devices->domain, address, id, packet->bytes, length);
}

// ----------------------------------------------------------------------------------
// Devices

void dr_devices_add_device (dr_devices* devices, dr_device* device)
{
    // Adding a device twice would overwrite its links and break the list, so a repeat is ignored.
    if (devices == nullptr || device == nullptr || devicesListHas (&devices->open, device))
        return;
    devicesListAppend (&devices->open, device);
}

void dr_devices_remove_device (dr_devices* devices, dr_device* device)
{
    if (devices == nullptr || device == nullptr)
        return;
    // The device's pending requests are freed without calling their handlers, so a late answer
    // finds no slot that leads to a device which is gone.
    for (uint32_t i = 0; i < devices->capacity; ++i)
        if (devices->requests[i].in_use != 0 && devices->requests[i].owner == device)
            devicesFreeSlot (devices, &devices->requests[i]);
    // Checked because a device may be removed before it was ever added, or twice.
    if (devicesListHas (&devices->open, device))
        devicesListUnlink (&devices->open, device);
}

// Takes over the device: it is deleted now or later, and the caller must not use it again. A
// second release while it waits on the closed list is ignored.
void dr_devices_release_device (dr_devices* devices, dr_device* device)
{
    if (devices == nullptr || device == nullptr || devicesListHas (&devices->closed, device))
        return;
    // Must come before the append below, since both lists use the same links in the device.
    dr_devices_remove_device (devices, device);
    // With no event loop there is nothing to run a later delete, so it happens at once.
    if (devices->loop == nullptr)
    {
        dr_device_delete (device);
        return;
    }
    // One deferred call serves any number of devices: the first release schedules it, a second one
    // before it runs just joins the list. If it cannot be scheduled, the device is deleted now
    // instead of waiting for a call that will not come.
    if (devices->deferred_delete == 0
        && aud_deferred_call_add (devices->loop, devicesDeferredDelete, devices, &devices->deferred_delete) != AUD_SUCCESS)
    {
        devices->deferred_delete = 0;
        dr_device_delete (device);
        return;
    }
    // Waiting on the list lets callbacks that are still running for this device return before it
    // is deleted.
    devicesListAppend (&devices->closed, device);
}

bool dr_devices_has_device (const dr_devices* devices, const dr_device* device)
{
    return devices != nullptr && device != nullptr && devicesListHas (&devices->open, device);
}

// ----------------------------------------------------------------------------------
// Receiving

aud_error dr_devices_read_dapi_socket (dr_devices* devices, aud_socket socket)
{
    if (devices == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    size_t length = sizeof (devices->receive);
    const aud_error result = aud_socket_recvfrom (socket, devices->receive, &length, &devices->source);
    // Returned as it is and not logged, so the caller can decide to read again.
    if (result == AUD_ERR_INTERRUPTED)
        return result;
    // No datagram was waiting, which is normal on a non-blocking socket and not an error.
    if (result == AUD_ERR_TIMEDOUT)
        return AUD_SUCCESS;
    if (result != AUD_SUCCESS)
    {
        aud_log (devicesLogger (devices), AUD_LOG_ERROR, "%s: Error reading socket %d: %s", "dr_devices_read_dapi_socket",
                 socket, aud_error_to_string (result, devices->error_text));
        return result;
    }
    // The data stays in the context's receive buffer, so it is good only until the next read. The
    // outcome is dropped: a malformed datagram does not make the read itself fail.
    dr_devices_process_socket_message (devices, &devices->source, devices->receive, length);
    return AUD_SUCCESS;
}

namespace
{
    /** The view of a received message, or false after the Debug line that drops it. */
    bool devicesView (dr_devices* devices, const uint8_t* data, size_t length, dgcp_message* view, const char* function)
    {
        if (dgcp_message_init (view, data, length) == AUD_SUCCESS)
            return true;
        // The length field is in bytes 2 and 3, so it is read for the log only when at least four
        // bytes arrived; otherwise 0 is shown.
        const unsigned field = data != nullptr && length >= 4 ? dgcp_read16 (data + 2) : 0u;
        aud_log (devicesLogger (devices), AUD_LOG_DEBUG, "%s: Dropped a message of %u bytes (length field %u)", function,
                 (unsigned) length, field);
        return false;
    }
}

aud_error dr_devices_process_socket_message (dr_devices* devices, const aud_sockaddr* source, const uint8_t* data,
                                             size_t length)
{
    static const char* const function = "dr_devices_process_socket_message";
    if (devices == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_log (devicesLogger (devices), AUD_LOG_DEBUG, "%s: Got a message (%u bytes)", function, (unsigned) length);
    dgcp_message view {};
    if (! devicesView (devices, data, length, &view, function))
        return AUD_ERR_INVALIDDATA;
    dr_request* request = dr_devices_get_request (devices, &view);
    // An answer nobody waits for, such as a second copy after the request was completed, is
    // dropped and still counts as handled.
    if (request == nullptr)
        return AUD_SUCCESS;
    // Handling the response may complete the request and free its slot, so the request is not
    // touched after this.
    dr_device_handle_socket_response (request->owner, request, source, &view);
    aud_log (devicesLogger (devices), AUD_LOG_DEBUG, "%s: finished", function);
    return AUD_SUCCESS;
}

// Same path as for a socket message, but there is no source address, and the device is told that
// the answer came through the domain.
aud_error dr_devices_process_domain_message (dr_devices* devices, const uint8_t* data, size_t length)
{
    static const char* const function = "dr_devices_process_domain_message";
    if (devices == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_log (devicesLogger (devices), AUD_LOG_DEBUG, "%s: Got a message from DDM (%u bytes)", function, (unsigned) length);
    dgcp_message view {};
    if (! devicesView (devices, data, length, &view, function))
        return AUD_ERR_INVALIDDATA;
    dr_request* request = dr_devices_get_request (devices, &view);
    if (request == nullptr)
        return AUD_SUCCESS;
    dr_device_handle_domain_response (request->owner, request, &view);
    aud_log (devicesLogger (devices), AUD_LOG_DEBUG, "%s: finished", function);
    return AUD_SUCCESS;
}

dr_request* dr_devices_get_request (dr_devices* devices, const dgcp_message* message)
{
    static const char* const function = "dr_devices_get_request";
    if (devices == nullptr || message == nullptr || message->data == nullptr)
        return nullptr;
    const uint16_t sequence = dgcp_message_transaction (message);
    const uint16_t opcode = dgcp_message_opcode (message);
    // A result field of 0 marks a request, not a response. Its sequence number was chosen by the
    // sender and could match one of ours by chance, so it is turned away before the search.
    if (dgcp_message_result (message) == 0)
    {
        aud_log (devicesLogger (devices), AUD_LOG_DEBUG, "%s: Unexpected request seqnum=0x%04x opcode=0x%04x", function,
                 (unsigned) sequence, (unsigned) opcode);
        return nullptr;
    }
    // Free slots keep their old sequence number, so in_use has to be tested with it.
    for (uint32_t i = 0; i < devices->capacity; ++i)
        if (devices->requests[i].in_use != 0 && devices->requests[i].sequence == sequence)
            return &devices->requests[i];
    aud_log (devicesLogger (devices), AUD_LOG_DEBUG, "%s: Unhandled response seqnum=0x%04x opcode=0x%04x", function,
             (unsigned) sequence, (unsigned) opcode);
    return nullptr;
}

aud_error dr_devices_process_domain_error (dr_devices* devices, uint16_t domain_request_id, aud_error error)
{
    static const char* const function = "dr_devices_process_domain_error";
    if (devices == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_log (devicesLogger (devices), AUD_LOG_DEBUG, "%s: Got a transport layer error from DDM (%u)", function, (unsigned) error);
    // Returns straight from the match, because the handler may allocate, free or replace slots and
    // the loop must not go on over the table afterwards.
    for (uint32_t i = 0; i < devices->capacity; ++i)
        if (devices->requests[i].in_use != 0 && devices->requests[i].domain_request_id == domain_request_id)
            return dr_devices_complete_request (devices, &devices->requests[i], error);
    aud_log (devicesLogger (devices), AUD_LOG_ERROR, "%s: Unknown DDP request id %d", function, (int) domain_request_id);
    return AUD_ERR_INVALIDPARAMETER;
}
