#include "dante/library/dr/dr_device.h"

#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_string.h"
#include "dante/library/dr/dr_devices.h"
#include "dante/library/dr/dr_error.h"

#include <cstdlib>

namespace
{
    aud_log_t* deviceLogger (const dr_device* device)
    {
        return device->devices != nullptr ? aud_env_get_logger (device->devices->env) : nullptr;
    }

    const char* deviceName (const dr_device* device)
    {
        const char* name = dr_device_get_name (device);
        return name != nullptr ? name : "";
    }
}

aud_error dr_device_new (dr_devices* devices, const char* name, dr_device** out)
{
    if (devices == nullptr || out == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    auto* device = static_cast<dr_device*> (std::calloc (1, sizeof (dr_device)));
    if (device == nullptr)
        return AUD_ERR_NOMEMORY;
    device->devices = devices;
    device->state = DR_DEVICE_STATE_RESOLVING;
    if (name != nullptr)
        aud_strlcpy (device->name, name, sizeof (device->name));
    dr_devices_add_device (devices, device);
    *out = device;
    return AUD_SUCCESS;
}

void dr_device_delete (dr_device* device)
{
    static const char* const function = "dr_device_delete";
    if (device == nullptr)
        return;
    aud_log (deviceLogger (device), AUD_LOG_DEBUG, "%s: starting, device '%s'\n", function, deviceName (device));
    aud_log (deviceLogger (device), AUD_LOG_DEBUG, "%s: finished\n", function);
    std::free (device);
}

void dr_device_set_state (dr_device* device, int state, aud_error error, const char* action)
{
    if (device == nullptr || device->state == state)
        return;
    aud_log (deviceLogger (device), AUD_LOG_DEBUG, "%s(%s): Setting state to %s (was %s)\n", "dr_device_set_state",
             deviceName (device), dr_device_state_to_string (state), dr_device_state_to_string (device->state));
    device->error = error;
    device->state = state;
    aud_strlcpy (device->action, action != nullptr ? action : "", sizeof (device->action));
}

int dr_device_get_state (const dr_device* device)
{
    return device != nullptr ? device->state : DR_DEVICE_STATE_ERROR;
}

const char* dr_device_get_name (const dr_device* device)
{
    return device != nullptr && device->name[0] != 0 ? device->name : nullptr;
}

const char* dr_device_get_error_action (const dr_device* device)
{
    return device != nullptr && device->action[0] != 0 ? device->action : nullptr;
}

aud_error dr_device_set_address (dr_device* device, uint32_t index, const aud_sockaddr* address)
{
    if (device == nullptr || index >= DR_DEVICE_MAX_ADDRESSES)
        return AUD_ERR_INVALIDPARAMETER;
    if (address != nullptr)
        device->addresses[index] = *address;
    else
        aud_sockaddr_clear (&device->addresses[index]);
    if (address != nullptr && index + 1 > device->address_count)
        device->address_count = index + 1;
    return AUD_SUCCESS;
}

aud_error dr_device_send (dr_device* device, dr_request* request)
{
    if (device == nullptr || request == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (device->through_domain != 0)
        return dr_devices_send_domain_request (device->devices, request, &request->packet, &device->domain_address);
    return dr_devices_send_request (device->devices, request, &request->packet, device->addresses, device->address_count);
}

aud_error dr_device_handle_socket_response (dr_device* device, dr_request* request, const aud_sockaddr*,
                                            const dgcp_message* message)
{
    if (device == nullptr || message == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    return dr_devices_complete_request (device->devices, request, dr_response_status_to_error (dgcp_message_result (message)));
}

aud_error dr_device_handle_domain_response (dr_device* device, dr_request* request, const dgcp_message* message)
{
    return dr_device_handle_socket_response (device, request, nullptr, message);
}
