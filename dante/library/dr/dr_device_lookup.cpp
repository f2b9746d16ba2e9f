/*
 * Finds a routing device by name through the domain's look-up client and moves the device on with
 * the answer. Starting a look-up stores its id in the device, and both callbacks ignore an id that
 * differs from it. A usable result records the domain address and resolves the device from the
 * advertised routing-service text; a failed look-up puts the device in the error state.
 */
#include "dante/library/dr/dr_device.h"

#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_string.h"
#include "dante/library/db/db_domain_lookup.h"
#include "dante/library/dr/dr_devices.h"
#include "dante/library/dr/dr_error.h"

#include <cstring>

namespace
{
    // Null when there is no context, no domain or no look-up client in it; the callers turn that
    // into AUD_ERR_NOTINITIALISED.
    db_domain_lookup_client* drLookupClient (const dr_devices* devices)
    {
        return devices != nullptr && devices->domain != nullptr ? devices->domain->lookup : nullptr;
    }

    aud_log_t* drLookupLog (const dr_device* device) { return aud_env_get_logger (device->devices->env); }

    aud_error drLookupResult (db_domain_lookup_client* client, uint32_t id, void* context, const db_domain_update* update)
    {
        static const char* const function = "dr_device_lookup_result";
        auto* device = static_cast<dr_device*> (context);
        if (device->lookup_id != id || update->device == nullptr)
            return AUD_SUCCESS;
        const dapi_device_info* info = update->device;
        // An empty name is the answer for a device that was not found. It is an error only while
        // the device is resolving, so a late one cannot pull down a device that has moved on.
        if (info->name[0] == 0)
        {
            if (device->state == DR_DEVICE_STATE_RESOLVING)
                dr_device_set_state (device, DR_DEVICE_STATE_ERROR, AUD_ERR_INVALIDDATA, "Lookup Failure");
            return AUD_SUCCESS;
        }
        if ((info->services & DAPI_SERVICE_ARC) == 0)
            return AUD_SUCCESS;    // not (yet) a routing device: wait for the next result
        aud_log (drLookupLog (device), AUD_LOG_DEBUG, "%s: device '%s' found in the domain as '%s'\n", function,
                 device->name, info->name);
        // The address goes in before dr_device_set_resolved, so code reacting to the resolved
        // state finds it in place.
        device->domain_address.node = info->domain_node;
        device->domain_address.port = info->domain_port;
        const aud_error e = dr_device_set_resolved (device, info->name, info->arc.txt, info->arc.txt_length);
        // The look-up ends only once the device is resolved. If either call fails the id stays,
        // and later results under it are still accepted.
        if (e == AUD_SUCCESS && db_domain_lookup_cancel (client, id) == AUD_SUCCESS)
            device->lookup_id = 0;
        return e;
    }

    void drLookupStatus (db_domain_lookup_client* client, uint32_t id, void* context, int status)
    {
        auto* device = static_cast<dr_device*> (context);
        if (device->lookup_id != id)
            return;
        if (status != DB_DOMAIN_LOOKUP_FAILED)
        {
            // Cancelled or ended by the manager: nothing runs under this id any more.
            device->lookup_id = 0;
            return;
        }
        uint16_t state = 0;
        db_domain_lookup_get_state (client, id, &state);
        // The id is cleared before the state change, so code reacting to the error finds no
        // look-up still recorded.
        device->lookup_id = 0;
        dr_device_set_state (device, DR_DEVICE_STATE_ERROR, dr_domain_status_to_error (state), "Lookup Failure");
    }
}

aud_error dr_device_lookup_start (dr_device* device)
{
    static const char* const function = "dr_device_lookup_start";
    if (device == nullptr || device->devices == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    db_domain_lookup_client* client = drLookupClient (device->devices);
    if (client == nullptr)
        return AUD_ERR_NOTINITIALISED;
    db_domain_lookup_request request {};
    // The domain id is never null: with no domain it is a block of 0xFF bytes, so the copy has a
    // source.
    std::memcpy (request.identity, dr_devices_get_domain_id (device->devices), sizeof (request.identity));
    aud_strlcpy (request.name, device->name, sizeof (request.name));
    request.flags = DB_DOMAIN_LOOKUP_BY_NAME;
    uint32_t id = 0;
    const aud_error e = db_domain_lookup_start (client, &request, drLookupResult, drLookupStatus, device, &id);
    if (e != AUD_SUCCESS)
        return e;
    device->lookup_id = id;
    aud_log (drLookupLog (device), AUD_LOG_DEBUG, "%s: looking up device '%s' (%u)\n", function, device->name, (unsigned) id);
    return AUD_SUCCESS;
}

aud_error dr_device_lookup_cancel (dr_devices* devices, uint32_t id)
{
    db_domain_lookup_client* client = drLookupClient (devices);
    if (client == nullptr)
        return AUD_ERR_NOTINITIALISED;
    return db_domain_lookup_cancel (client, id);
}

aud_error dr_device_set_resolved (dr_device* device, const char* name, const uint8_t* txt, size_t length)
{
    if (device == nullptr || name == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (device->state != DR_DEVICE_STATE_RESOLVING)
        return AUD_ERR_INVALIDSTATE;
    // Parsed first, so that a bad text record returns before the name, the flag and the state are
    // set here.
    const aud_error e = dr_device_extract_arcp_info (device, txt, length);
    if (e != AUD_SUCCESS)
        return e;
    aud_strlcpy (device->advertised_name, name, sizeof (device->advertised_name));
    device->through_domain = 1;
    dr_device_set_state (device, DR_DEVICE_STATE_RESOLVED, AUD_SUCCESS, nullptr);
    return AUD_SUCCESS;
}
