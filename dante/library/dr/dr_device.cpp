/*
 * Carries a routing device through its life: opening resolves its addresses, a capabilities query
 * starts a chain of requests that ends in the ACTIVE state, and components marked stale are then
 * refreshed one request at a time. Answers enter through the socket or domain response function,
 * which checks the origin and dispatches on status and opcode. While an answer is handled,
 * in_callback makes state and data changes gather in pending_changes, and they reach the changed
 * callback in one call at the end. A close made during that time is put off until the handling is
 * over, because the device is still in use.
 */
#include "dante/library/dr/dr_device.h"

#include "dante/library/aud/aud_event_loop.h"
#include "dante/library/aud/aud_log.h"
#include "dante/library/aud/aud_string.h"
#include "dante/library/dr/dr_channel.h"
#include "dante/library/dr/dr_device_addresses.h"
#include "dante/library/dr/dr_devices.h"
#include "dante/library/dr/dr_error.h"
#include "dante/library/dr/dr_flows.h"
#include "dante/library/dr/dr_txlabels.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    aud_log_t* drDeviceLogger (const dr_device* device)
    {
        // A device without its collection has no environment to take a logger from, so the logger
        // is then null.
        return device->devices != nullptr ? aud_env_get_logger (device->devices->env) : nullptr;
    }

    const char* drDeviceName (const dr_device* device)
    {
        // Turns a missing name into an empty string, since the result goes straight into %s log
        // arguments.
        const char* name = dr_device_get_name (device);
        return name != nullptr ? name : "";
    }

    bool drDeviceStatusNotSupported (uint16_t status)
    {
        // Matches 0x0030 to 0x003F and ignores the top four bits, so 0x1035 matches as well. The
        // dispatcher uses this to pass such answers to the handlers that have their own treatment
        // for them.
        return (status & 0x0FF0) == 0x0030;
    }

    /** Takes a request with the handler and code, or gives the error. */
    aud_error drDeviceAllocate (dr_device* device, dr_device_response_handler handler, uint32_t code, dr_request** out)
    {
        dr_request* request = nullptr;
        const aud_error result = dr_devices_allocate_request (device->devices, device, handler, &request);
        if (result != AUD_SUCCESS)
            return result;
        // The code must be on the request before it is sent: the names handler reads it back to
        // decide whether the answer continues the query chain or ends a request of its own. The
        // caller's pointer is written last, so it stays untouched on failure.
        dr_devices_set_request_code (device->devices, request, code);
        *out = request;
        return AUD_SUCCESS;
    }

    /** Sends the request's message; a failure cancels the request. */
    aud_error drDeviceSendOrCancel (dr_device* device, dr_request* request, dr_request** out)
    {
        // On failure the request is given back here, so the caller must not use or cancel it
        // again. On success it stays pending, and a caller that passes no out pointer simply does
        // not learn which request it was.
        const aud_error result = dr_device_send (device, request);
        if (result != AUD_SUCCESS)
        {
            dr_devices_cancel_request (device->devices, request);
            return result;
        }
        if (out != nullptr)
            *out = request;
        return AUD_SUCCESS;
    }

    /** A header-only request of its own. */
    aud_error drDeviceSimpleRequest (dr_device* device, uint16_t opcode, uint32_t code, dr_device_response_handler handler,
                                     dr_request** out)
    {
        dr_request* request = nullptr;
        const aud_error result = drDeviceAllocate (device, handler, code, &request);
        if (result != AUD_SUCCESS)
            return result;
        dr_device_begin_message (device, request, opcode);
        return drDeviceSendOrCancel (device, request, out);
    }

    void drDeviceComplete (dr_device* device, dr_request* request, aud_error error)
    {
        dr_devices_complete_request (device->devices, request, error);
    }

    void drDeviceFail (dr_device* device, dr_request* request, aud_error error, const char* action)
    {
        // The state is set first, so the device already reads ERROR, with its error and action, by
        // the time the request is completed. After this call the request is finished and callers
        // must return without touching it.
        dr_device_set_state (device, DR_DEVICE_STATE_ERROR, error, action);
        drDeviceComplete (device, request, error);
    }

    uint32_t drDeviceRequestCode (dr_device* device, dr_request* request)
    {
        // Starts from the OWN code, so a look-up that writes nothing makes the answer end its
        // request instead of continuing the query chain.
        uint32_t code = DR_DEVICE_REQUEST_OWN;
        dr_devices_get_request_code (device->devices, request, &code);
        return code;
    }

    void drDeviceMarkAllStale (dr_device* device)
    {
        // Components without channels are passed over by the marking function, so the channel
        // counts must be stored before this runs.
        for (unsigned component = 0; component < DR_DEVICE_COMPONENT_COUNT; ++component)
            dr_device_mark_component_stale (device, component);
    }

    void drDeviceCopy (char* destination, size_t size, const char* source)
    {
        aud_strlcpy (destination, source != nullptr ? source : "", size);
    }

    /** Sets or clears status bit 0; 0x0200 when it changes. */
    uint32_t drDeviceSetNameDiffers (dr_device* device, bool differs)
    {
        // Comparing the whole word before and after works because one bit at most differs, so a
        // repeated call with the same value reports no change.
        const uint32_t before = device->status_flags;
        if (differs)
            device->status_flags |= DR_DEVICE_STATUS_NAME_DIFFERS;
        else
            device->status_flags &= ~DR_DEVICE_STATUS_NAME_DIFFERS;
        return before != device->status_flags ? DR_DEVICE_CHANGE_STATUS : 0;
    }

    // ------------------------------------------------------------------------------
    // Capabilities

    struct DrCapabilities
    {
        // The initial values describe a device without routing, and a refused query returns them
        // nearly as they are. txFlows and rxFlows take the message's slot limits, while maxTxFlow
        // and maxRxFlow take its flow counts. Both pairs are stored under other names on the
        // device, so follow the assignments when changing them.
        uint16_t bits = 0, tx = 0, rx = 0, txFlows = 0, rxFlows = 0, maxTxFlow = 0, maxRxFlow = 0, labels = 0;
        uint16_t sizing = 1;
        uint32_t status = 0;
        bool routing = true;
    };

    DrCapabilities drDeviceReadCapabilities (const dr_device* device, const dgcp_message* message, bool refused)
    {
        DrCapabilities c;
        // A refusal carries no counts, so nothing is read from the message: all counts stay 0,
        // status bit 2 is set, and routing is turned off, which later skips the remaining query
        // steps.
        if (refused)
        {
            c.status = 2;
            c.routing = false;
            return c;
        }
        c.bits = dgcp_capabilities_device_word (message);
        c.tx = dgcp_capabilities_tx_channels (message);
        c.rx = dgcp_capabilities_rx_channels (message);
        // A flow never carries more slots or interfaces than one answer can hold: larger
        // counts are taken at that, and a flow that claims more is refused when it comes.
        c.txFlows = std::min (dgcp_capabilities_max_tx_flow_slots (message), DR_FLOW_MAX_SLOTS);
        c.rxFlows = std::min (dgcp_capabilities_max_rx_flow_slots (message), DR_FLOW_MAX_SLOTS);
        // Below 0x2600 these fields are not read: the flow limits and label count stay 0 and
        // sizing stays 1. Version 2.6.0 from a TXT record is stored as 0x2600 and so is the first
        // to read them.
        if (device->protocol_version >= 0x2600)
        {
            c.maxTxFlow = dgcp_capabilities_tx_flows (message);
            c.maxRxFlow = dgcp_capabilities_rx_flows (message);
            c.labels = dgcp_capabilities_tx_labels (message);
            c.sizing = std::min (dgcp_capabilities_max_flow_interfaces (message), DR_FLOW_MAX_INTERFACES);
        }
        // Before 0x2703 the status is inferred from the counts: no channels in either direction
        // gives 2. From 0x2703 on it is translated bit by bit from the flags word, so flags of
        // 0x10002 give 2 | 4 = 6 whatever the counts are.
        if (device->protocol_version < 0x2703)
            c.status = (c.tx == 0 && c.rx == 0) ? 2 : 0;
        else
        {
            const uint32_t flags = dgcp_capabilities_flags (message);
            if ((flags & 0x10000) != 0)
                c.status |= 2;
            if ((flags & 0x2) != 0)
                c.status |= 4;
            if ((flags & 0x20000) != 0)
                c.status |= DR_DEVICE_STATUS_NAME_DIFFERS;
        }
        return c;
    }

    /** Frees the channel, label and flow records. */
    void drDeviceFreeRecords (dr_device* device)
    {
        // Runs both before records are rebuilt and when the device is deleted. The three table
        // pointers are reset to null so that a later run does not delete the same tables again.
        dr_txflows_delete (device->txflows);
        dr_rxflows_delete (device->rxflows);
        dr_rxflow_table_delete (device->rxflow_table);
        device->txflows = nullptr;
        device->rxflows = nullptr;
        device->rxflow_table = nullptr;
        dr_txlabels_free (device);
        dr_channels_delete (device);
    }

    /** Creates the records for the counts just stored; false (device in ERROR, request
        completed) when an allocation fails. */
    bool drDeviceCreateRecords (dr_device* device, dr_request* request)
    {
        // Old records go first, because the new ones are sized by counts that have just been
        // overwritten. If a later step fails, what was already created stays attached to the
        // device and is released by the next drDeviceFreeRecords, at the latest on deletion.
        drDeviceFreeRecords (device);
        aud_error result = dr_channels_new (device);
        if (result == AUD_SUCCESS && device->label_count != 0)
            result = dr_txlabels_init (device);
        if (result != AUD_SUCCESS)
        {
            drDeviceFail (device, request, result, "Querying capabilities");
            return false;
        }
        // The transmit table exists only when there are transmit channels. An ACTIVE device can
        // therefore have a null txflows, which the component update checks for. The same holds for
        // the receive tables below.
        if (device->tx_count != 0 && (device->txflows = dr_flow_table_new (device, device->devices, device->tx_flow_count)) == nullptr)
        {
            drDeviceFail (device, request, AUD_ERR_NOMEMORY, "Querying capabilities, allocating txflows");
            return false;
        }
        if (device->rx_count != 0)
        {
            device->rxflows = dr_flow_table_new (device, device->devices, device->rx_flow_count);
            device->rxflow_table = dr_rxflow_table_new (device->max_rx_flow_id, device->sizing, device->rx_count);
            // Both allocations are tried before either is checked. If just one succeeded, its
            // pointer is already on the device and is freed with the other records.
            if (device->rxflows == nullptr || device->rxflow_table == nullptr)
            {
                drDeviceFail (device, request, AUD_ERR_NOMEMORY, "Querying capabilities, allocating rxflows");
                return false;
            }
        }
        return true;
    }

    void drDeviceHandleCapabilities (dr_device* device, dr_request* request, const dgcp_message* message, bool refused)
    {
        static const char* const action = "Querying capabilities";
        const DrCapabilities c = drDeviceReadCapabilities (device, message, refused);
        // Without routing there is nothing further to ask, so the property and name steps are
        // dropped. dr_device_query_next then goes straight to ACTIVE and completes the request.
        if (! c.routing)
            device->pending_steps = 0;

        // The first answer defines the device: its values are stored and the records are built
        // from them. In ACTIVE the records exist already, so there the same values are only
        // compared.
        if (device->state == DR_DEVICE_STATE_QUERYING)
        {
            device->capabilities = c.bits;
            device->tx_count = c.tx;
            device->rx_count = c.rx;
            device->tx_flow_count = c.txFlows;
            device->rx_flow_count = c.rxFlows;
            device->max_tx_flow_id = c.maxTxFlow;
            device->max_rx_flow_id = c.maxRxFlow;
            device->label_count = c.labels;
            device->sizing = c.sizing;
            device->status_flags = c.status;
            // From 0x2703 on, a clear name-differs bit means the current name is the advertised
            // one, so it can be filled in before the names answer arrives. Older versions do not
            // report the bit, and their name waits for that answer.
            if (c.routing && device->protocol_version >= 0x2703 && (c.status & DR_DEVICE_STATUS_NAME_DIFFERS) == 0)
                drDeviceCopy (device->current_name, sizeof (device->current_name), device->advertised_name);
            // On failure the request has been completed and the device is in ERROR, so the chain
            // must stop here.
            if (! drDeviceCreateRecords (device, request))
                return;
            // Must follow the storing of the counts, which decide whether a component is empty. As
            // the state is still QUERYING, this sets the component flags but leaves the individual
            // channel records alone.
            drDeviceMarkAllStale (device);
            dr_device_query_next (device, request);
            return;
        }
        if (device->state == DR_DEVICE_STATE_ACTIVE)
        {
            // The channel and flow records were sized by these values, so a device that now
            // reports others no longer fits its records and goes to ERROR. Status is left out of
            // the comparison because it may change while the device runs. That case is handled
            // below with a change flag.
            const bool same = device->capabilities == c.bits && device->tx_count == c.tx && device->rx_count == c.rx
                              && device->tx_flow_count == c.txFlows && device->rx_flow_count == c.rxFlows
                              && device->max_tx_flow_id == c.maxTxFlow && device->max_rx_flow_id == c.maxRxFlow
                              && device->label_count == c.labels && device->sizing == c.sizing;
            if (! same)
            {
                drDeviceFail (device, request, DR_ERR_CAPABILITIES_CHANGED, action);
                return;
            }
            drDeviceMarkAllStale (device);
            if (device->status_flags != c.status)
            {
                device->status_flags = c.status;
                dr_device_raise_changes (device, DR_DEVICE_CHANGE_STATUS);
            }
            dr_device_query_next (device, request);
            return;
        }
        // A capabilities answer is expected only while QUERYING or ACTIVE. In another state it
        // must not store counts or rebuild records, so the request ends with an error.
        drDeviceFail (device, request, AUD_ERR_INVALIDSTATE, action);
    }

    // ------------------------------------------------------------------------------
    // Names

    const char* drDeviceNamesString (const dgcp_message* message, const uint8_t* block, size_t index)
    {
        // The block is an array of 16-bit offsets into the message: index 0 is the current name, 1
        // the default name and 2 the advertised name. A zero offset means the name is absent and
        // gives null.
        const uint16_t offset = dgcp_read16 (block + index * 2);
        return offset != 0 ? dgcp_string_resolve (message, offset, 0, 0, nullptr) : nullptr;
    }

    void drDeviceHandleNames (dr_device* device, dr_request* request, const dgcp_message* message)
    {
        const uint16_t status = dgcp_message_result (message);
        const uint16_t opcode = dgcp_message_opcode (message);
        // Tells the two uses of a names answer apart. A request with the QUERY code belongs to the
        // capabilities chain and is passed on to the next step, while others are completed here.
        const bool query = drDeviceRequestCode (device, request) == DR_DEVICE_REQUEST_QUERY;
        const bool success = (status & 0x0FFF) == 1 || (status & 0x8000) != 0;
        uint32_t changes = 0;
        aud_error error = AUD_SUCCESS;

        // Opcode 0x1002 brings just the current name, at offset 10. The default name, the versions
        // and the stored advertised name stay as they were, and the name-differs bit is worked out
        // against that stored name, ignoring case.
        if (success && opcode == 0x1002)
        {
            const char* name = dgcp_string_resolve (message, 10, 0, 0, nullptr);
            if (name == nullptr)
                error = AUD_ERR_INVALIDDATA;
            else if (std::strncmp (name, device->current_name, sizeof (device->current_name) - 1) != 0)
            {
                drDeviceCopy (device->current_name, sizeof (device->current_name), name);
                changes |= DR_DEVICE_CHANGE_NAMES;
                changes |= drDeviceSetNameDiffers (device, aud_strcasecmp (device->current_name, device->advertised_name) != 0);
            }
        }
        else if (success)
        {
            // The offsets of the two blocks sit at bytes 12 and 14, hence the minimum of 16 bytes.
            // The names block must hold 6 bytes for its three offsets, and the versions block 10,
            // since the last value read from it is the 16-bit one at 8.
            const uint8_t* names = message->length >= 16
                                       ? dgcp_offset_resolve (message, dgcp_read16 (message->data + 12), 0, 1, 6)
                                       : nullptr;
            const uint8_t* versions = message->length >= 16
                                          ? dgcp_offset_resolve (message, dgcp_read16 (message->data + 14), 0, 1, 10)
                                          : nullptr;
            const char* name = names != nullptr ? drDeviceNamesString (message, names, 0) : nullptr;
            if (name == nullptr || versions == nullptr)
                error = AUD_ERR_INVALIDDATA;
            else
            {
                // An absent default or advertised name stands for the current name. A message that
                // gives only the current name therefore sets both names the same and clears the
                // name-differs bit.
                const char* defaultName = drDeviceNamesString (message, names, 1);
                const char* advertised = drDeviceNamesString (message, names, 2);
                if (defaultName == nullptr)
                    defaultName = name;
                if (advertised == nullptr)
                    advertised = name;
                // Compares no more characters than the stored copy can hold. A longer name is cut
                // when copied, and a full comparison would then report a change on each answer
                // even though nothing changed.
                if (std::strncmp (name, device->current_name, sizeof (device->current_name) - 1) != 0)
                {
                    drDeviceCopy (device->current_name, sizeof (device->current_name), name);
                    changes |= DR_DEVICE_CHANGE_NAMES;
                }
                if (std::strncmp (defaultName, device->default_name, sizeof (device->default_name) - 1) != 0)
                {
                    drDeviceCopy (device->default_name, sizeof (device->default_name), defaultName);
                    changes |= DR_DEVICE_CHANGE_NAMES;
                }
                if (aud_strcasecmp (advertised, name) != 0)
                {
                    if (std::strncmp (advertised, device->advertised_name, sizeof (device->advertised_name) - 1) != 0)
                    {
                        drDeviceCopy (device->advertised_name, sizeof (device->advertised_name), advertised);
                        changes |= DR_DEVICE_CHANGE_NAMES;
                    }
                    changes |= drDeviceSetNameDiffers (device, true);
                }
                else
                {
                    // An empty advertised name makes dr_device_get_name fall through to the
                    // current name, which is the same name here apart from case.
                    device->advertised_name[0] = 0;
                    changes |= drDeviceSetNameDiffers (device, false);
                }
                // The 32-bit value packs major, minor and patch as 8, 8 and 16 bits: 0x04020005 is
                // read as 4.2.5.
                const uint32_t router = dgcp_read32 (versions + 4);
                device->router_major = (uint8_t) (router >> 24);
                device->router_minor = (uint8_t) (router >> 16);
                device->router_patch = (uint16_t) router;
                // Replaces the version from the TXT record or the default. It affects the version
                // written into later messages and which capability fields are read.
                device->protocol_version = dgcp_read16 (versions + 8);
            }
        }
        else if (drDeviceStatusNotSupported (status) && query)
            drDeviceCopy (device->current_name, sizeof (device->current_name), device->advertised_name);
        else
            error = dr_response_status_to_error (status);

        // Within the chain the same request goes on to the next step instead of being completed.
        // This also covers a not-supported status, which leaves the error at success after taking
        // over the advertised name, so a device that cannot answer the names query still becomes
        // ACTIVE.
        if (query && error == AUD_SUCCESS)
        {
            dr_device_query_next (device, request);
            return;
        }
        if (! query)
            dr_device_raise_changes (device, changes);
        drDeviceComplete (device, request, error);
    }

    // ------------------------------------------------------------------------------
    // Dispatch

    void drDeviceHandleSuccess (dr_device* device, dr_request* request, const dgcp_message* message)
    {
        // The handler called here takes over the request and has to complete it or send it again.
        // Opcodes that are not listed are completed as successful, so that the request does not
        // stay open.
        switch (dgcp_message_opcode (message))
        {
            case 0x0000: drDeviceComplete (device, request, AUD_SUCCESS); break;
            case 0x1000: drDeviceHandleCapabilities (device, request, message, false); break;
            case 0x1001:
                // A successful rename also ends in the ERROR state. The error AUD_ERR_DONE tells
                // it apart from a failure, so a listener has to look at the error as well as the
                // state.
                dr_device_set_state (device, DR_DEVICE_STATE_ERROR, AUD_ERR_DONE, "Device re-name done");
                drDeviceComplete (device, request, AUD_ERR_DONE);
                break;
            case 0x1002:
            case 0x1003: drDeviceHandleNames (device, request, message); break;
            case 0x1100: dr_device_handle_properties (device, request, message); break;
            case 0x1101: dr_device_handle_property_set (device, request, message); break;
            case 0x1102: dr_device_handle_property_availability (device, request, message); break;
            case 0x3300: dr_device_handle_property_extra (device, request, message); break;
            case 0x2000: dr_channels_handle_tx_answer (device, request, message); break;
            case 0x2010: dr_txlabels_handle_query_answer (device, request, message); break;
            case 0x2011: dr_txlabels_handle_set_answer (device, request, message); break;
            case 0x2020:
            case 0x2021: dr_channels_handle_tx_enable (device, request, message); break;
            case 0x2032: dr_channels_handle_tx_values (device, request, message); break;
            case 0x2200: dr_flows_handle_tx_answer (device, request, message); break;
            case 0x3000: dr_channels_handle_rx_answer (device, request, message); break;
            case 0x3200: dr_flows_handle_rx_answer (device, request, message); break;
            default: drDeviceComplete (device, request, AUD_SUCCESS); break;
        }
    }

    void drDeviceBeginHandling (dr_device* device)
    {
        // From here until drDeviceEndHandling, dr_device_raise_changes collects flags instead of
        // calling out, and dr_device_close postpones the release.
        device->in_callback = 1;
        device->pending_changes = 0;
    }

    /** Ends the handling of an answer: the gathered flags go out in one call. */
    void drDeviceEndHandling (dr_device* device)
    {
        // Cleared before the callback runs, so changes raised from inside the callback go out
        // directly. The gathered flags are moved to a local first, since the callback may alter or
        // release the device.
        device->in_callback = 0;
        const uint32_t changes = device->pending_changes;
        device->pending_changes = 0;
        if (device->close_requested != 0)
        {
            // Closed from inside its own answer: released only now that nothing here
            // touches it any more.
            dr_devices_release_device (device->devices, device);
            return;
        }
        // Must stay the last use of the device: with in_callback cleared, a close made inside the
        // callback releases it at once.
        if (changes != 0 && device->changed != nullptr)
            device->changed (device, changes);
    }

    void drDeviceDispatch (dr_device* device, dr_request* request, const dgcp_message* message)
    {
        drDeviceBeginHandling (device);

        // The order of the tests matters. Success comes first, then a capabilities refusal,
        // recognised by status 0x000F or 0x0601 with a length of exactly 10, which is taken as a
        // device without routing. Next, statuses with bits 8 to 11 clear and outside the 0x003x
        // group end the request with an error. What remains goes to the names and property
        // handlers: 0x0035 on opcode 0x1003, for example, reaches drDeviceHandleNames, whereas
        // 0x0005 does not.
        const uint16_t status = dgcp_message_result (message);
        const uint16_t opcode = dgcp_message_opcode (message);
        if ((status & 0x0FFF) == 1 || (status & 0x8000) != 0)
            drDeviceHandleSuccess (device, request, message);
        else if (opcode == DGCP_OPCODE_CAPABILITIES && (status == 0x000F || status == 0x0601) && message->length == 10)
            drDeviceHandleCapabilities (device, request, message, true);
        else if ((status & 0x0F00) == 0 && ! drDeviceStatusNotSupported (status))
        {
            // A failed rename puts the whole device into ERROR, while other requests failing here
            // report the error through the request alone.
            if (opcode == 0x1001)
                dr_device_set_state (device, DR_DEVICE_STATE_ERROR, dr_response_status_to_error (status),
                                     "DeviceRename: Error renaming");
            drDeviceComplete (device, request, dr_response_status_to_error (status));
        }
        else if (opcode == 0x1002 || opcode == 0x1003)
            drDeviceHandleNames (device, request, message);
        else if (opcode == 0x1100)
            dr_device_handle_properties (device, request, message);
        else if (opcode == 0x3300)
            dr_device_handle_property_extra (device, request, message);
        else
        {
            // The same treatment of a rename as above, for statuses that got past the earlier
            // test, such as 0x0031.
            if (opcode == 0x1001)
                dr_device_set_state (device, DR_DEVICE_STATE_ERROR, dr_response_status_to_error (status),
                                     "DeviceRename: Error renaming");
            drDeviceComplete (device, request, dr_response_status_to_error (status));
        }

        drDeviceEndHandling (device);
    }

    // ------------------------------------------------------------------------------
    // Address changes

    void drDeviceApplyAddressChange (dr_device* device)
    {
        uint32_t changes = DR_DEVICE_CHANGE_ADDRESSES;
        // One usable address is enough to leave RESOLVING. A family of 0 marks an empty slot, and
        // the loop stops at the first filled one.
        if (device->state == DR_DEVICE_STATE_RESOLVING)
            for (uint32_t i = 0; i < device->address_count; ++i)
                if (device->addresses[i].addr.sin_family != 0)
                {
                    // Sets in_callback for the duration of the state change so that its flag is
                    // collected and joined to the address flag. The listener then gets a single
                    // call carrying both.
                    device->in_callback = 1;
                    dr_device_set_state (device, DR_DEVICE_STATE_RESOLVED, AUD_SUCCESS, nullptr);
                    device->in_callback = 0;
                    changes |= device->pending_changes;
                    device->pending_changes = 0;
                    break;
                }
        if (device->changed != nullptr)
            device->changed (device, changes);
    }

    void drDeviceAddressChangeCall (int cancelled, aud_event_loop*, uint32_t, void* context)
    {
        auto* device = static_cast<dr_device*> (context);
        // Zero means that no call is pending, so it is reset even on cancellation. Doing it before
        // the change is applied lets an address change made from the callback schedule a new call.
        device->address_change_call = 0;
        if (cancelled == 0)
            drDeviceApplyAddressChange (device);
    }

    // ------------------------------------------------------------------------------
    // TXT records

    /** The value of `key` in a TXT record, copied into `value`; false when missing, empty
        or too long. */
    bool drDeviceTxtValue (const uint8_t* txt, size_t length, const char* key, char* value, size_t size)
    {
        // A TXT record is a row of entries, each a length byte followed by key=value text. For an
        // entry of 15 bytes holding "arcp_vers=2.7.3", the key takes 9, the equals sign 1 and the
        // value the remaining 5.
        const size_t keyLength = std::strlen (key);
        size_t at = 0;
        while (txt != nullptr && at < length)
        {
            const size_t entry = txt[at];
            const uint8_t* text = txt + at + 1;
            // An entry whose length runs past the end of the record stops the search before any of
            // its text is read.
            if (at + 1 + entry > length)
                return false;
            at += 1 + entry;
            // The length test comes first, so that text[keyLength] lies within the entry.
            // Requiring the equals sign there keeps a longer key with the same beginning from
            // matching.
            if (entry > keyLength && std::memcmp (text, key, keyLength) == 0 && text[keyLength] == '=')
            {
                const size_t valueLength = entry - keyLength - 1;
                // The first entry with the key decides, even if a later one would fit. A value as
                // long as the buffer is refused too, because the terminating zero needs a byte.
                if (valueLength == 0 || valueLength >= size)
                    return false;
                std::memcpy (value, text + keyLength + 1, valueLength);
                value[valueLength] = 0;
                return true;
            }
        }
        return false;
    }

    bool drDeviceParseVersion (const char* text, unsigned* major, unsigned* minor, unsigned* patch)
    {
        // The extra %c catches trailing text. "2.7.3" converts three items and is accepted,
        // "2.7.3b" converts four and "2.7" only two, so both are refused.
        char tail = 0;
        return std::sscanf (text, "%u.%u.%u%c", major, minor, patch, &tail) == 3;
    }
}

// ----------------------------------------------------------------------------------
// Opening and closing

aud_error dr_device_new (dr_devices* devices, const char* name, dr_device** out)
{
    if (devices == nullptr || out == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // The zeroed memory is relied upon: null tables, no callback, no pending call or look-up, and
    // empty names. It comes from calloc, so dr_device_delete releases it with free.
    auto* device = static_cast<dr_device*> (std::calloc (1, sizeof (dr_device)));
    if (device == nullptr)
        return AUD_ERR_NOMEMORY;
    device->devices = devices;
    device->state = DR_DEVICE_STATE_RESOLVING;
    // Assumed until a TXT record or a names answer gives the device's own version.
    device->protocol_version = DR_DEVICE_PROTOCOL_VERSION;
    device->sizing = 1;
    if (name != nullptr)
        aud_strlcpy (device->name, name, sizeof (device->name));
    // From here on the collection knows the device, so a caller that gives up on it must remove it
    // there before deleting it.
    dr_devices_add_device (devices, device);
    *out = device;
    return AUD_SUCCESS;
}

aud_error dr_device_open_with_config (dr_devices* devices, const dr_device_config* config, dr_device** out)
{
    static const char* const function = "dr_device_open_with_config";
    if (devices == nullptr || config == nullptr || out == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_log_t* logger = aud_env_get_logger (devices->env);
    aud_log (logger, AUD_LOG_DEBUG, "%s: starting\n", function);

    // The domain identifier selects the way of opening. All zeros is refused as an invalid state,
    // all ones means working without a domain, and other values mean that the device is reached
    // through a domain.
    const uint8_t* domain = dr_devices_get_domain_id (devices);
    bool allZero = true, allOnes = true;
    for (int i = 0; i < 16; ++i)
    {
        allZero = allZero && domain[i] == 0;
        allOnes = allOnes && domain[i] == 0xFF;
    }
    if (allZero)
        return AUD_ERR_INVALIDSTATE;

    uint32_t networks = config->networks;
    uint32_t flags = config->flags;
    const bool named = config->name[0] != 0;
    if (allOnes)
    {
        // Without a domain, a name alone is enough: zero networks becomes one, and the flags are
        // cleared because no per-network settings were given. Without a name there is nothing to
        // resolve, so fixed addresses for at least one network are required. Inside a domain the
        // network count must be 0.
        if (named && networks == 0)
        {
            networks = 1;
            flags = 0;
        }
        else if (! named && ((flags & DR_DEVICE_CONFIG_FIXED_ADDRESSES) == 0 || networks == 0))
            return AUD_ERR_INVALIDPARAMETER;
    }
    else if (networks != 0)
        return AUD_ERR_INVALIDPARAMETER;
    // The count is used as the loop bound over the device's address slots and the per-network
    // configuration, so it is limited before the device is created.
    if (networks > DR_DEVICE_MAX_ADDRESSES)
        return AUD_ERR_INVALIDPARAMETER;

    char name[DR_DEVICE_NAME_SIZE] = {};
    aud_strlcpy (name, config->name, sizeof (name));
    dr_device* device = nullptr;
    aud_error result = dr_device_new (devices, name, &device);
    if (result != AUD_SUCCESS)
        return result;
    device->address_count = networks;

    if (allOnes && (flags & DR_DEVICE_CONFIG_FIXED_ADDRESSES) != 0)
    {
        bool any = false;
        // Networks with a zero address are left as empty slots, and a zero port is replaced by the
        // default one. A single filled slot makes the device RESOLVED. The state is assigned
        // directly, as the caller does not have the device yet and cannot have set a callback.
        for (uint32_t i = 0; i < networks; ++i)
            if (config->fixed[i].address != 0)
            {
                const uint16_t port = config->fixed[i].port != 0 ? config->fixed[i].port : DR_DEVICE_DEFAULT_PORT;
                aud_sockaddr_init (&device->addresses[i], config->fixed[i].address, port);
                any = true;
            }
        if (any)
            device->state = DR_DEVICE_STATE_RESOLVED;
        else
            result = AUD_ERR_NOTFOUND;
    }
    else if (! allOnes)
    {
        // In a domain the device is found by the domain look-up once the domain is
        // managed; until then it waits RESOLVING.
        device->state = DR_DEVICE_STATE_RESOLVING;
        if (dr_devices_domain_is_managed (devices))
            result = dr_device_lookup_start (device);
    }
    else
    {
        // By name without a domain: each network's entry resolves the routing service.
        device->resolution = dr_device_addresses_new (device, networks);
        uint32_t started = 0;
        // Each network is tried on its own, and one that starts is enough for the open to succeed.
        // The interface text is read as a decimal index, with 0 used when the interfaces flag is
        // clear or the network's entry is null.
        for (uint32_t i = 0; device->resolution != nullptr && i < networks; ++i)
        {
            uint32_t interfaceIndex = 0;
            if ((flags & DR_DEVICE_CONFIG_INTERFACES) != 0 && config->interfaces[i] != nullptr)
                interfaceIndex = (uint32_t) std::strtoul (config->interfaces[i], nullptr, 10);
            if (dr_device_addresses_resolve_address_at_index (device->resolution, i, interfaceIndex) == AUD_SUCCESS)
                ++started;
        }
        if (device->resolution == nullptr)
            result = AUD_ERR_NOMEMORY;
        else if (started == 0)
            result = AUD_ERR_NOTFOUND;
        else
            device->state = DR_DEVICE_STATE_RESOLVING;
    }

    // Undoes dr_device_new in reverse: out of the collection first, then deleted. The caller's
    // pointer is not written on this path.
    if (result != AUD_SUCCESS)
    {
        dr_devices_remove_device (devices, device);
        dr_device_delete (device);
        return result;
    }
    *out = device;
    aud_log (logger, AUD_LOG_DEBUG, "%s: finished\n", function);
    return AUD_SUCCESS;
}

aud_error dr_device_open (dr_devices* devices, const char* name, dr_device** out)
{
    // With the rest of the configuration zero, a name opens the device on one network without a
    // domain, or by look-up inside one. A null or empty name is refused without a domain, since no
    // fixed addresses are given either.
    dr_device_config config {};
    if (name != nullptr)
        aud_strlcpy (config.name, name, sizeof (config.name));
    return dr_device_open_with_config (devices, &config, out);
}

aud_error dr_device_close (dr_device* device)
{
    static const char* const function = "dr_device_close";
    if (device == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_log (drDeviceLogger (device), AUD_LOG_DEBUG, "%s: starting, device '%s'\n", function, drDeviceName (device));
    // Removed before the state change, so the listener is not called for the CLOSED state or
    // anything after it.
    device->changed = nullptr;
    dr_device_set_state (device, DR_DEVICE_STATE_CLOSED, AUD_SUCCESS, nullptr);
    // The pending call holds the bare device pointer, so it has to be cancelled before the device
    // can be released.
    if (device->address_change_call != 0 && device->devices->loop != nullptr)
        aud_deferred_call_cancel (device->devices->loop, device->address_change_call, drDeviceAddressChangeCall, device);
    device->address_change_call = 0;
    if (device->lookup_id != 0)
    {
        // The id is cleared before the cancel, so that nothing reached from there still finds a
        // look-up in progress.
        const uint32_t lookup = device->lookup_id;
        device->lookup_id = 0;
        dr_device_lookup_cancel (device->devices, lookup);
    }
    dr_device_addresses_close (device->resolution);
    // Inside an answer the callers further up still use the device, so the close is only noted and
    // drDeviceEndHandling does the release. The flag is set after the state has become CLOSED,
    // because dr_device_set_state ignores calls once it is set.
    if (device->in_callback != 0)
    {
        device->close_requested = 1;
        return AUD_SUCCESS;
    }
    dr_devices_release_device (device->devices, device);
    return AUD_SUCCESS;
}

void dr_device_delete (dr_device* device)
{
    static const char* const function = "dr_device_delete";
    if (device == nullptr)
        return;
    aud_log (drDeviceLogger (device), AUD_LOG_DEBUG, "%s: starting, device '%s'\n", function, drDeviceName (device));
    // Repeats the cancellations of dr_device_close, since a device whose opening failed is deleted
    // without having been closed.
    if (device->address_change_call != 0 && device->devices != nullptr && device->devices->loop != nullptr)
        aud_deferred_call_cancel (device->devices->loop, device->address_change_call, drDeviceAddressChangeCall, device);
    if (device->lookup_id != 0)
    {
        const uint32_t lookup = device->lookup_id;
        device->lookup_id = 0;
        dr_device_lookup_cancel (device->devices, lookup);
    }
    drDeviceFreeRecords (device);
    dr_device_addresses_delete (device->resolution);
    device->resolution = nullptr;
    aud_log (drDeviceLogger (device), AUD_LOG_DEBUG, "%s: finished\n", function);
    std::free (device);
}

void dr_device_set_state (dr_device* device, int state, aud_error error, const char* action)
{
    // Setting the same state again does nothing, so a second failure keeps the error and action of
    // the first one. Once a close has been requested, the state stays CLOSED.
    if (device == nullptr || device->state == state || device->close_requested != 0)
        return;
    aud_log (drDeviceLogger (device), AUD_LOG_DEBUG, "%s(%s): Setting state to %s (was %s)\n", "dr_device_set_state",
             drDeviceName (device), dr_device_state_to_string (state), dr_device_state_to_string (device->state));
    // Error, state and action are all stored before the change is raised, because the callback may
    // read them at once. A change made with success and no action also wipes those of an earlier
    // error.
    device->error = error;
    device->state = state;
    aud_strlcpy (device->action, action != nullptr ? action : "", sizeof (device->action));
    dr_device_raise_changes (device, DR_DEVICE_CHANGE_STATE);
}

void dr_device_set_state_changed_callback (dr_device* device, dr_device_changed_callback callback)
{
    // A closed device takes no new callback, so one cleared by dr_device_close cannot come back
    // while the release is still pending.
    if (device != nullptr && device->state != DR_DEVICE_STATE_CLOSED)
        device->changed = callback;
}

void dr_device_raise_changes (dr_device* device, uint32_t changes)
{
    if (device == nullptr || changes == 0)
        return;
    // During the handling of an answer the flags are merged, so several changes of one kind arrive
    // as one. Outside it the callback runs before this function returns and may close the device,
    // so callers should raise changes as their last step.
    if (device->in_callback != 0)
        device->pending_changes |= changes;
    else if (device->changed != nullptr)
        device->changed (device, changes);
}

int dr_device_get_state (const dr_device* device)
{
    return device != nullptr ? device->state : DR_DEVICE_STATE_ERROR;
}

const char* dr_device_get_name (const dr_device* device)
{
    if (device == nullptr)
        return nullptr;
    // The advertised name wins over the current one, and the name given at opening is the last
    // resort. The pointer leads into the device itself, so its text changes with the next names
    // answer and it ends with the device.
    if (device->advertised_name[0] != 0)
        return device->advertised_name;
    if (device->current_name[0] != 0)
        return device->current_name;
    return device->name[0] != 0 ? device->name : nullptr;
}

const char* dr_device_get_error_action (const dr_device* device)
{
    return device != nullptr && device->action[0] != 0 ? device->action : nullptr;
}

aud_error dr_device_get_error (const dr_device* device)
{
    return device != nullptr ? device->error : AUD_ERR_INVALIDPARAMETER;
}

aud_error dr_device_set_address (dr_device* device, uint32_t index, const aud_sockaddr* address)
{
    if (device == nullptr || index >= DR_DEVICE_MAX_ADDRESSES)
        return AUD_ERR_INVALIDPARAMETER;
    if (address != nullptr)
        device->addresses[index] = *address;
    else
        aud_sockaddr_clear (&device->addresses[index]);
    // The count only grows: clearing a slot leaves it in range as an empty one. Setting index 1
    // first gives a count of 2 with slot 0 empty. Nobody is notified here;
    // dr_device_address_changed does that separately, so several slots can be set before one
    // notice.
    if (address != nullptr && index + 1 > device->address_count)
        device->address_count = index + 1;
    return AUD_SUCCESS;
}

void dr_device_address_changed (dr_device* device)
{
    // A call already pending will see the latest addresses when it runs, so several changes in a
    // row produce one notification.
    if (device == nullptr || device->address_change_call != 0)
        return;
    aud_event_loop* loop = device->devices->loop;
    // Without a loop, or when the call cannot be queued, the change is applied on the spot. The
    // callback may then run before this function returns.
    if (loop == nullptr
        || aud_deferred_call_add (loop, drDeviceAddressChangeCall, device, &device->address_change_call) != AUD_SUCCESS)
    {
        device->address_change_call = 0;
        drDeviceApplyAddressChange (device);
    }
}

aud_error dr_device_send (dr_device* device, dr_request* request)
{
    if (device == nullptr || request == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // The message must already be in the request's packet. A device reached through a domain is
    // addressed by its domain address, and its own address slots are not used.
    if (device->through_domain != 0)
        return dr_devices_send_domain_request (device->devices, request, &request->packet, &device->domain_address);
    return dr_devices_send_request (device->devices, request, &request->packet, device->addresses, device->address_count);
}

dgcp_buffer* dr_device_begin_message (dr_device* device, dr_request* request, uint16_t opcode)
{
    // Writes the header into the request's own packet, which lets one request carry several
    // messages in turn. It has to come before any message body is added. The version is the lower
    // of the device's and this library's.
    dgcp_buffer* packet = dr_devices_get_request_packet (device->devices, request);
    const uint16_t version = device->protocol_version < DR_DEVICE_PROTOCOL_VERSION ? device->protocol_version
                                                                                   : DR_DEVICE_PROTOCOL_VERSION;
    dgcp_header_init (packet, version, 0, opcode);
    return packet;
}

aud_error dr_device_extract_arcp_info (dr_device* device, const uint8_t* txt, size_t length)
{
    static const char* const function = "dr_device_extract_arcp_info";
    if (device == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_log_t* logger = drDeviceLogger (device);
    char value[64];
    unsigned major = 0, minor = 0, patch = 0;
    if (! drDeviceTxtValue (txt, length, "arcp_vers", value, sizeof (value)))
    {
        aud_log (logger, AUD_LOG_ERROR, "%s: txt record has missing or empty field 'arcp_vers'\n", function);
        return AUD_ERR_NOTFOUND;
    }
    if (! drDeviceParseVersion (value, &major, &minor, &patch))
    {
        aud_log (logger, AUD_LOG_ERROR, "%s: error parsing txt record field 'arcp_vers'\n", function);
        return AUD_ERR_NOTFOUND;
    }
    // Packs major and minor into one byte of four bits each and puts the patch in the low byte, so
    // that versions compare as plain numbers: 2.7.3 becomes 0x2703. A minor above 15 or a patch
    // above 255 loses its upper bits.
    device->protocol_version = (uint16_t) ((((major * 16 + (minor & 15)) & 0xFF) << 8) | (patch & 0xFF));
    aud_log (logger, AUD_LOG_DEBUG, "%s: device %s has arcp version %u.%u.%u (0x%04x)\n", function, device->name, major,
             minor, patch, (unsigned) device->protocol_version);

    // The protocol version stored above remains even if the router version turns out to be missing
    // or malformed and the function returns an error.
    if (! drDeviceTxtValue (txt, length, "router_vers", value, sizeof (value)))
    {
        aud_log (logger, AUD_LOG_ERROR, "%s: txt record has missing or empty field 'router_vers'\n", function);
        return AUD_ERR_NOTFOUND;
    }
    // A router major of 0 is treated like a malformed version, and the stored router version is
    // left as it was.
    if (! drDeviceParseVersion (value, &major, &minor, &patch) || major == 0)
    {
        aud_log (logger, AUD_LOG_ERROR, "%s: error parsing txt record field 'router_vers'\n", function);
        return AUD_ERR_NOTFOUND;
    }
    device->router_major = (uint8_t) major;
    device->router_minor = (uint8_t) minor;
    device->router_patch = (uint16_t) patch;
    aud_log (logger, AUD_LOG_DEBUG, "%s: device %s has apec version %u.%u.%u\n", function, device->name, major, minor,
             patch);
    return AUD_SUCCESS;
}

// ----------------------------------------------------------------------------------
// Requests

aud_error dr_device_ping (dr_device* device, dr_device_response_handler handler, dr_request** out)
{
    if (device == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    aud_log (drDeviceLogger (device), AUD_LOG_DEBUG, "%s: pinging device '%s'\n", "dr_device_ping", drDeviceName (device));
    // The request consists of the header alone, and a successful answer completes it without
    // changing the device. The state is not checked first.
    return drDeviceSimpleRequest (device, 0x0000, DR_DEVICE_REQUEST_OWN, handler, out);
}

aud_error dr_device_query_capabilities (dr_device* device, dr_device_response_handler handler, dr_request** out)
{
    if (device == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Relies on the state values being ordered: those below RESOLVED have no address to send to
    // yet.
    if (device->state < DR_DEVICE_STATE_RESOLVED)
        return AUD_ERR_INVALIDSTATE;
    const aud_error result = drDeviceSimpleRequest (device, DGCP_OPCODE_CAPABILITIES, DR_DEVICE_REQUEST_QUERY, handler, out);
    if (result != AUD_SUCCESS)
        return result;
    // Arms the two follow-up steps, bit 1 for property availability and bit 2 for the names, which
    // dr_device_query_next takes one by one. They are armed only once the query has gone out, so a
    // failed send leaves the earlier steps unchanged. An ACTIVE device stays ACTIVE while it is
    // queried again.
    device->pending_steps = 3;
    if (device->state == DR_DEVICE_STATE_RESOLVED)
        dr_device_set_state (device, DR_DEVICE_STATE_QUERYING, AUD_SUCCESS, nullptr);
    return AUD_SUCCESS;
}

void dr_device_query_next (dr_device* device, dr_request* request)
{
    // Performs one step per call with the same request. With pending_steps at 3, the first call
    // sends the availability query and leaves 2, the second sends the names query and leaves 0,
    // and the third completes the request. Each bit is cleared before sending, so the next call
    // does not repeat the step.
    if ((device->pending_steps & 1) != 0)
    {
        device->pending_steps &= ~1u;
        dr_device_begin_message (device, request, 0x1102);
        const aud_error result = dr_device_send (device, request);
        if (result != AUD_SUCCESS)
            drDeviceFail (device, request, result, "QueryCapabilities: Error sending PROP_AVAIL query");
        return;
    }
    if ((device->pending_steps & 2) != 0)
    {
        device->pending_steps &= ~2u;
        // Capability bit 0x100 selects the fuller query, whose answer brings the default and
        // advertised names and the versions too. Other devices are asked just for the current
        // name.
        dr_device_begin_message (device, request, (device->capabilities & 0x100) != 0 ? 0x1003 : 0x1002);
        const aud_error result = dr_device_send (device, request);
        if (result != AUD_SUCCESS)
            drDeviceFail (device, request, result, "QueryCapabilities: Error sending NAMES query");
        return;
    }
    // Only a first query changes the state here. After a repeated one the device is ACTIVE
    // already, and the request is just completed.
    if (device->state == DR_DEVICE_STATE_QUERYING)
        dr_device_set_state (device, DR_DEVICE_STATE_ACTIVE, AUD_SUCCESS, nullptr);
    drDeviceComplete (device, request, AUD_SUCCESS);
}

namespace
{
    /** Writes a rename message (opcode 0x1001, the name behind the header). */
    bool drDeviceWriteRename (dr_device* device, dgcp_buffer* packet, const char* name)
    {
        const uint16_t version = device->protocol_version < DR_DEVICE_PROTOCOL_VERSION ? device->protocol_version
                                                                                       : DR_DEVICE_PROTOCOL_VERSION;
        dgcp_header_init (packet, version, 0, 0x1001);
        // False means that the name could not be put into the packet, which must then not be sent.
        // A null name is written as an empty one.
        return dgcp_buffer_set_device_name (packet, name != nullptr ? name : "");
    }

    aud_error drDeviceSendRename (dr_device* device, dr_device_response_handler handler, dr_request** out, const char* name)
    {
        // The out pointer decides more than whether the request is returned: when it is null no
        // request is made, so the handler is not used and no result is reported beyond that of the
        // send.
        if (out == nullptr)
        {
            // Nothing awaited: the message goes out without a request.
            dgcp_buffer packet {};
            if (! drDeviceWriteRename (device, &packet, name))
                return AUD_ERR_INVALIDDATA;
            if (device->through_domain != 0)
                return dr_devices_send_domain_request (device->devices, nullptr, &packet, &device->domain_address);
            return dr_devices_send_request (device->devices, nullptr, &packet, device->addresses, device->address_count);
        }
        dr_request* request = nullptr;
        aud_error result = drDeviceAllocate (device, handler, DR_DEVICE_REQUEST_OWN, &request);
        if (result != AUD_SUCCESS)
            return result;
        // The packet belongs to the request, so a name that cannot be written means giving the
        // request back before returning.
        if (! drDeviceWriteRename (device, dr_devices_get_request_packet (device->devices, request), name))
        {
            dr_devices_cancel_request (device->devices, request);
            return AUD_ERR_INVALIDDATA;
        }
        return drDeviceSendOrCancel (device, request, out);
    }
}

aud_error dr_device_set_name (dr_device* device, dr_device_response_handler handler, dr_request** out, const char* name)
{
    if (device == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // A null or empty name skips the label check and is sent as an empty name. Other names must be
    // valid host name labels.
    if (name != nullptr && name[0] != 0 && ! aud_hostname_label_is_valid (name))
        return AUD_ERR_INVALIDDATA;
    aud_log (drDeviceLogger (device), AUD_LOG_DEBUG, "%s: renaming device '%s' to '%s'\n", "dr_device_set_name",
             drDeviceName (device), name != nullptr ? name : "");
    return drDeviceSendRename (device, handler, out, name);
}

aud_error dr_device_close_rename (dr_device* device, const char* name)
{
    if (device == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    if (device->state < DR_DEVICE_STATE_RESOLVED)
        return AUD_ERR_INVALIDSTATE;
    // Passing neither handler nor out pointer sends the rename without a request, so the close
    // below leaves no answer waiting for this device.
    const aud_error result = dr_device_set_name (device, nullptr, nullptr, name);
    if (result != AUD_SUCCESS)
    {
        // If the rename could not be sent, the device is not closed. It stays with the caller in
        // ERROR and still has to be closed.
        dr_device_set_state (device, DR_DEVICE_STATE_ERROR, result, "CloseRename: Error setting name");
        return result;
    }
    return dr_device_close (device);
}

bool dr_device_component_is_stale (const dr_device* device, unsigned component)
{
    return device != nullptr && component < DR_DEVICE_COMPONENT_COUNT && device->stale[component] != 0;
}

namespace
{
    /** Components 0, 2 and 3 mean nothing without transmit channels, 1 and 4 nothing
        without receive channels. */
    bool drDeviceComponentIsEmpty (const dr_device* device, unsigned component)
    {
        const bool noTx = device->tx_count == 0
                          && (component == DR_DEVICE_COMPONENT_TXCHANNELS || component == DR_DEVICE_COMPONENT_TXLABELS
                              || component == DR_DEVICE_COMPONENT_TXFLOWS);
        const bool noRx = device->rx_count == 0
                          && (component == DR_DEVICE_COMPONENT_RXCHANNELS || component == DR_DEVICE_COMPONENT_RXFLOWS);
        return noTx || noRx;
    }
}

void dr_device_mark_component_stale (dr_device* device, unsigned component)
{
    if (device == nullptr || component >= DR_DEVICE_COMPONENT_COUNT || drDeviceComponentIsEmpty (device, component))
        return;
    // Records whether anything went from fresh to stale, be it the component flag or a single
    // record. Marking what is stale already then raises no change.
    bool became = device->stale[component] == 0;
    device->stale[component] = 1;

    // The channel and label queries ask only for what is stale: the component's
    // records must be marked too, or a refresh of a component read before sends nothing.
    if (device->state == DR_DEVICE_STATE_ACTIVE)
    {
        if (component == DR_DEVICE_COMPONENT_TXCHANNELS && device->txchannels != nullptr)
            for (uint16_t i = 0; i < device->tx_count; ++i)
            {
                // The old value has to be looked at before it is overwritten. The loop still marks
                // all records once a change has been found.
                became = became || device->txchannels[i].stale == 0;
                device->txchannels[i].stale = 1;
            }
        if (component == DR_DEVICE_COMPONENT_RXCHANNELS && device->rxchannels != nullptr)
            for (uint16_t i = 0; i < device->rx_count; ++i)
            {
                became = became || device->rxchannels[i].stale == 0;
                device->rxchannels[i].stale = 1;
            }
        // The call stands to the left of the ||, so the labels are marked even when the component
        // flag has already changed.
        if (component == DR_DEVICE_COMPONENT_TXLABELS)
            became = dr_txlabels_mark_dirty (device) || became;
    }
    if (became)
        dr_device_raise_changes (device, DR_DEVICE_CHANGE_STALE);
}

void dr_device_mark_component_flag_stale (dr_device* device, unsigned component)
{
    // Sets just the component's flag and leaves the channel and label records as they are, unlike
    // dr_device_mark_component_stale. A refresh after this asks for those records that are stale
    // by themselves.
    if (device == nullptr || component >= DR_DEVICE_COMPONENT_COUNT || drDeviceComponentIsEmpty (device, component)
        || device->stale[component] != 0)
        return;
    device->stale[component] = 1;
    dr_device_raise_changes (device, DR_DEVICE_CHANGE_STALE);
}

aud_error dr_device_update_component (dr_device* device, dr_device_response_handler handler, dr_request** out,
                                      unsigned component)
{
    // Cleared first so that the caller can tell two kinds of success apart: a request in the
    // pointer means an answer is awaited, and null means that nothing had to be sent.
    if (out != nullptr)
        *out = nullptr;
    if (device == nullptr || component >= DR_DEVICE_COMPONENT_COUNT)
        return AUD_ERR_INVALIDPARAMETER;
    if (device->state != DR_DEVICE_STATE_ACTIVE)
        return AUD_ERR_INVALIDSTATE;
    // A fresh component needs no request, so this succeeds at once. To force a new read, mark the
    // component stale first.
    if (device->stale[component] == 0)
        return AUD_SUCCESS;
    if (component == DR_DEVICE_COMPONENT_PROPERTIES)
    {
        dr_request* request = nullptr;
        aud_error result = drDeviceAllocate (device, handler, DR_DEVICE_REQUEST_OWN, &request);
        if (result != AUD_SUCCESS)
            return result;
        result = dr_device_send_property_query (device, request);
        if (result != AUD_SUCCESS)
        {
            dr_devices_cancel_request (device->devices, request);
            return result;
        }
        if (out != nullptr)
            *out = request;
        return AUD_SUCCESS;
    }
    // Flow tables exist only for a direction that has channels. Without one there is nowhere to
    // store an answer, so nothing is asked.
    if ((component == DR_DEVICE_COMPONENT_TXFLOWS && device->txflows == nullptr)
        || (component == DR_DEVICE_COMPONENT_RXFLOWS && device->rxflows == nullptr))
        return AUD_SUCCESS;
    dr_request* request = nullptr;
    aud_error result = drDeviceAllocate (device, handler, DR_DEVICE_REQUEST_OWN, &request);
    if (result != AUD_SUCCESS)
        return result;
    switch (component)
    {
        case DR_DEVICE_COMPONENT_TXCHANNELS:
        case DR_DEVICE_COMPONENT_RXCHANNELS:
            result = dr_channels_send_query (device, request, component == DR_DEVICE_COMPONENT_RXCHANNELS);
            break;
        case DR_DEVICE_COMPONENT_TXLABELS:
            // A device without transmit channels has no labels to ask for. NOTFOUND leads to the
            // branch below, which marks the component fresh and reports success.
            result = device->tx_count != 0 ? dr_txlabels_send_query (device, request) : AUD_ERR_NOTFOUND;
            break;
        default:
            // The table is told that a read begins only after its query has been sent, so a failed
            // send does not leave it waiting for entries.
            result = dr_flows_send_query (device, request, component == DR_DEVICE_COMPONENT_RXFLOWS, 1);
            if (result == AUD_SUCCESS && component == DR_DEVICE_COMPONENT_TXFLOWS)
                dr_txflows_begin_read (device->txflows);
            else if (result == AUD_SUCCESS)
                dr_rxflows_begin_read (device->rxflows);
            break;
    }
    if (result == AUD_ERR_NOTFOUND)
    {
        // Nothing of the component is stale: it is fresh without asking.
        dr_devices_cancel_request (device->devices, request);
        dr_device_clear_component_stale (device, component);
        return AUD_SUCCESS;
    }
    if (result != AUD_SUCCESS)
    {
        dr_devices_cancel_request (device->devices, request);
        return result;
    }
    if (out != nullptr)
        *out = request;
    return AUD_SUCCESS;
}

aud_error dr_device_new_request (dr_device* device, dr_device_response_handler handler, dr_request** request)
{
    // Gives the device's other sources the same request handling as here. The OWN code keeps such
    // a request out of the capabilities chain when a names answer arrives for it.
    return drDeviceAllocate (device, handler, DR_DEVICE_REQUEST_OWN, request);
}

aud_error dr_device_send_or_cancel (dr_device* device, dr_request* request, dr_request** out)
{
    return drDeviceSendOrCancel (device, request, out);
}

void dr_device_complete (dr_device* device, dr_request* request, aud_error error)
{
    drDeviceComplete (device, request, error);
}

void dr_device_fail (dr_device* device, dr_request* request, aud_error error, const char* action)
{
    drDeviceFail (device, request, error, action);
}

void dr_device_clear_component_stale (dr_device* device, unsigned component)
{
    // Raises the change only when the flag was really set, so refreshing a component that is fresh
    // already does not disturb the listener.
    if (device == nullptr || component >= DR_DEVICE_COMPONENT_COUNT || device->stale[component] == 0)
        return;
    device->stale[component] = 0;
    dr_device_raise_changes (device, DR_DEVICE_CHANGE_STALE);
}

dgcp_message dr_device_request_message (dr_request* request)
{
    dgcp_message message {};
    // The length comes from the packet's own header but is held to the size of its buffer, so the
    // message cannot reach past the stored bytes. A null request gives a message with all fields
    // zero.
    if (request != nullptr)
        dgcp_message_init (&message, request->packet.bytes,
                           std::min<size_t> (dgcp_header_length (&request->packet), sizeof (request->packet.bytes)));
    return message;
}

uint16_t dr_device_capped_version (const dr_device* device)
{
    // The same limit that dr_device_begin_message applies, for code that has to choose a message
    // layout by the version being sent.
    return device->protocol_version < DR_DEVICE_PROTOCOL_VERSION ? device->protocol_version : DR_DEVICE_PROTOCOL_VERSION;
}

aud_error dr_device_handle_socket_response (dr_device* device, dr_request* request, const aud_sockaddr* source,
                                            const dgcp_message* message)
{
    if (device == nullptr || message == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Looks only at slots in use, and a null source matches none of them. With several networks,
    // an answer from any of the device's addresses is accepted.
    bool known = false;
    for (uint32_t i = 0; i < device->address_count && i < DR_DEVICE_MAX_ADDRESSES; ++i)
        known = known || (source != nullptr && aud_sockaddr_same (source, &device->addresses[i]));
    if (! known)
    {
        // The answer must come from the device itself: the same address and port.
        aud_log (drDeviceLogger (device), AUD_LOG_ERROR, "%s: Message source port does not match any known addresses!\n",
                 "dr_device_handle_socket_response");
        // Bracketed like a normal answer, so that completing the request and going to ERROR reach
        // the listener as one call, and a close made meanwhile is put off. The request gets
        // ADDRNOTAVAIL, while the device itself records INVALIDDATA.
        drDeviceBeginHandling (device);
        drDeviceComplete (device, request, AUD_ERR_ADDRNOTAVAIL);
        dr_device_set_state (device, DR_DEVICE_STATE_ERROR, AUD_ERR_INVALIDDATA, "Invalid source port in recved message");
        drDeviceEndHandling (device);
        return AUD_ERR_ADDRNOTAVAIL;
    }
    // The device may have been released by the time this returns, so it must not be used
    // afterwards.
    drDeviceDispatch (device, request, message);
    return AUD_SUCCESS;
}

aud_error dr_device_handle_domain_response (dr_device* device, dr_request* request, const dgcp_message* message)
{
    if (device == nullptr || message == nullptr)
        return AUD_ERR_INVALIDPARAMETER;
    // Answers by way of the domain count only for a device that is reached that way. For others
    // the request ends and the device goes to ERROR, just as for an unknown source address on the
    // socket path.
    if (device->through_domain == 0)
    {
        aud_log (drDeviceLogger (device), AUD_LOG_ERROR, "%s: Message not requested via DDM!\n",
                 "dr_device_handle_domain_response");
        drDeviceBeginHandling (device);
        drDeviceComplete (device, request, AUD_ERR_ADDRNOTAVAIL);
        dr_device_set_state (device, DR_DEVICE_STATE_ERROR, AUD_ERR_INVALIDDATA, "Device domain address not set");
        drDeviceEndHandling (device);
        return AUD_ERR_ADDRNOTAVAIL;
    }
    drDeviceDispatch (device, request, message);
    return AUD_SUCCESS;
}
