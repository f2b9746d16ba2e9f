/*
 * Turns the results and events of the ConMon client and the manager client into log lines, freed
 * request slots and listener calls. A successful connection sets the change callbacks and asks for
 * the channel registrations, whose results share one helper. Results of control messages and
 * keepalive subscriptions use the library's request handle as the id that finds the device in the
 * request table of `VDanteConmonProcessor`. Manager events store the new interface data there
 * before the listeners are told, so a listener that reads it back finds the new value. No state is
 * kept here: it lives in that processor and in the devices.
 */
#include "dante/VDanteCommonProcessor.h"

#include "core/VLog.h"
#include "dante/VDanteConmonProcessor.h"
#include "dante/VDanteProcessDevice.h"
#include "dante/VDanteProcessDeviceList.h"
#include "dante/VDanteText.h"
#include "dante/library/aud/aud_error.h"
#include "dante/library/cmm/cmm_client.h"
#include "dante/library/conmon/conmon_client.h"

namespace
{
    juce::String danteCommonErrorText (aud_error result)
    {
        // The text is copied into the returned String while the buffer still exists, so a result
        // that points into the buffer stays valid.
        char buffer[AUD_ERROR_STRING_SIZE];
        return juce::String (aud_error_to_string (result, buffer));
    }

    juce::String danteCommonServerName (conmon_client* client)
    {
        // A null client skips the library call and is then treated like a client that has no name.
        const char* name = client != nullptr ? conmon_client_get_server_device_name (client) : nullptr;
        return "\"" + VdanteText (name, danteDeviceNameCapacity) + "\"";
    }

    void danteCommonFailed (const juce::String& errorText)
    {
        // Serves a failed connection and a failed channel registration alike: the call carries
        // just the error text, not which of the two steps failed.
        VDanteConmonProcessor::VgetInstance().VnotifyListeners (
            [&errorText] (VDanteProcessorListener& l) { l.VdanteConMonInitConnectionFailedHandler (errorText); });
    }

    /** A channel registration's result: the success line, or the failure line and the
        listeners told. */
    void danteCommonRegistrationResult (aud_error result, const char* successLine, const char* failureText)
    {
        if (result == AUD_SUCCESS)
        {
            VUtility::VlogMessage (4, successLine);
            return;
        }
        // The listeners get the bare error text; the channel and the numeric code go to the log
        // alone.
        const juce::String errorText = danteCommonErrorText (result);
        VUtility::VlogMessageString (1, failureText + errorText + " Result code:" + juce::String (result));
        danteCommonFailed (errorText);
    }
}

// The starting point of everything that needs the connection. On failure it returns before any
// callback is set or channel asked for, so no registration result follows.
void VDanteCommonProcessor::VdanteConmonConnectHandler (conmon_client* client, conmon_client_request*, aud_error result)
{
    if (result != AUD_SUCCESS)
    {
        const juce::String errorText = danteCommonErrorText (result);
        VUtility::VlogMessageString (1, "VDanteCommonProcessor: Fail to connect to Client " + danteCommonServerName (client));
        VUtility::VlogMessageString (1, "VDanteCommonProcessor->VdanteConmonConnectHandler Connection failed :" + errorText);
        danteCommonFailed (errorText);
        return;
    }

    VUtility::VlogMessageString (4, "VDanteCommonProcessor: Connected to Client " + danteCommonServerName (client));
    VUtility::VlogMessageString (4, "VDanteCommonProcessor: Local Dante Server Name " + danteCommonServerName (client));

    // The callbacks are set before the registrations are asked for, so a change that arrives while
    // those are pending is already heard.
    conmon_client_set_networks_changed_callback (client, VdanteConmonNetworkChangedHandler);
    conmon_client_set_dante_device_name_changed_callback (client, VdanteConmonDeviceNameChangedHandler);
    conmon_client_set_dns_domain_name_changed_callback (client, VdanteConmonDnsDomainNameChangedHandler);

    // One row of the table below: the channel, whether it is the own or the remote side, and who
    // receives the result of the registration.
    struct Registration
    {
        conmon_channel_type type;
        int index;
        conmon_client_response_fn callback;
    };
    // Status and broadcast are registered for the own and the remote side. The own LOCAL channel
    // and the remote KEEPALIVE channel share one result handler, so its log line can appear twice
    // for one connection and does not tell which of the two it means.
    const Registration registrations[] = {
        { CONMON_CHANNEL_TYPE_STATUS, CONMON_RX_OWN, VdanteConmonStatusRegisterResultHandler },
        { CONMON_CHANNEL_TYPE_BROADCAST, CONMON_RX_OWN, VdanteConmonBroadcastRegisterResultHandler },
        { CONMON_CHANNEL_TYPE_LOCAL, CONMON_RX_OWN, VdanteConmonKeepaliveRegisterResultHandler },
        { CONMON_CHANNEL_TYPE_STATUS, CONMON_RX_REMOTE, VdanteConmonStatusRegisterResultHandler },
        { CONMON_CHANNEL_TYPE_BROADCAST, CONMON_RX_REMOTE, VdanteConmonBroadcastRegisterResultHandler },
        { CONMON_CHANNEL_TYPE_KEEPALIVE, CONMON_RX_REMOTE, VdanteConmonKeepaliveRegisterResultHandler },
    };
    // A row is one request with its own result, so a channel that is refused does not keep the
    // others from being asked for. The messages of all rows arrive at the same function.
    for (const auto& registration : registrations)
        conmon_client_register_monitoring_messages (client, registration.callback, nullptr, registration.type,
                                                    registration.index, VDanteConmonProcessor::vhandleConMonMessage);

    // The global status subscription uses a different library call and so stands outside the
    // table. The callback set after it brings the later changes of keepalive subscriptions.
    conmon_client_subscribe_global (client, VdanteConmonGlobalRegisterResultHandler, nullptr, CONMON_CHANNEL_TYPE_STATUS);
    conmon_client_set_subscriptions_changed_callback (client, KeepAliveHandler);
}

void VDanteCommonProcessor::VdanteConmonStatusRegisterResultHandler (conmon_client*, conmon_client_request*, aud_error result)
{
    danteCommonRegistrationResult (result,
        "VDanteCommonProcessor->VdanteConmonStatusRegisterResultHandler: Conmon status channel registration successful.",
        "VDanteCommonProcessor->VdanteConmonStatusRegisterResultHandler: Failed to subscribe to ConMon status channel: ");
}

void VDanteCommonProcessor::VdanteConmonBroadcastRegisterResultHandler (conmon_client*, conmon_client_request*, aud_error result)
{
    danteCommonRegistrationResult (result,
        "VDanteCommonProcessor->VdanteConmonBroadcastRegisterResultHandler: Conmon broadcast channel registration successful.",
        "VDanteCommonProcessor->VdanteConmonStatusRegisterResultHandler: Failed to subscribe to ConMon broadcast channel: ");
}

void VDanteCommonProcessor::VdanteConmonKeepaliveRegisterResultHandler (conmon_client*, conmon_client_request*, aud_error result)
{
    danteCommonRegistrationResult (result,
        "VDanteCommonProcessor->VdanteConmonKeepaliveRegisterResultHandler: Conmon keepalive channel registration successful.",
        "VDanteCommonProcessor->VdanteConmonKeepaliveRegisterResultHandler: Failed to subscribe to ConMon keepalive channel: ");
}

void VDanteCommonProcessor::VdanteConmonGlobalRegisterResultHandler (conmon_client*, conmon_client_request*, aud_error result)
{
    danteCommonRegistrationResult (result,
        "VDanteCommonProcessor->VdanteConmonGlobalRegisterResultHandler: Conmon Global status registration successful.",
        "VDanteCommonProcessor->VdanteConmonGlobalRegisterResultHandler: Failed to subscribe to ConMon Global channel: ");
}

// Finding the device also frees its slot, so an id can be answered once. An answer that comes
// after the sweep or after `VclearOutstandingDeviceRequest` took the slot ends at the unknown-id
// line.
void VDanteCommonProcessor::VdanteConmonSendMessageResultHandler (conmon_client*, conmon_client_request* request, aud_error result)
{
    const auto requestId = (uintptr_t) request;
    VDanteProcessDevice* device = nullptr;
    // A request that got no handle leaves 0 as the id in its slot, so 0 names no particular
    // request and is not looked up.
    if (requestId != 0)
        device = VDanteConmonProcessor::VgetInstance().vclearOutstandingRequest (requestId);
    const bool found = device != nullptr;

    if (! found)
    {
        VUtility::VlogMessageString (1, "VDanteCommonProcessor->VdanteConmonSendMessageResultHandler: Unknown request ID. Not handled! ID:"
                                            + juce::String ((juce::uint64) requestId));
        return;
    }

    // The id is not 0 at this point, so a device with no statistics query in flight, which holds
    // 0, does not match. The mark is cleared before the result is judged, because the query is
    // over whatever its outcome.
    const bool statisticsQuery = device->statisticsRequestId == requestId;
    if (statisticsQuery)
        device->statisticsRequestId = 0;

    if (result == AUD_SUCCESS)
        VUtility::VlogMessage (4, "VDanteCommonProcessor->VdanteConmonSendMessageResultHandler: Conmon message sending successful.");
    else if (statisticsQuery && result == AUD_ERR_NOTSUPPORTED)
    {
        // The poll asks once a second: what the services cannot relay now they will not
        // relay a second later. Said once; the setup screen shows no figures.
        device->statisticsUnsupported = 1;
        VUtility::VlogMessageString (1, "VDanteCommonProcessor->VdanteConmonSendMessageResultHandler: Failed to send message to ConMon channel: "
                                            + danteCommonErrorText (result) + " Result code:" + juce::String (result));
        VUtility::VlogMessageString (2, "VDanteCommonProcessor->VdanteConmonSendMessageResultHandler: interface statistics of "
                                            + device->name + " are not supported here; they are not asked for again");
    }
    else
    {
        // Reached by every other failure: a setting refused with AUD_ERR_NOTSUPPORTED lands here,
        // and so does a statistics query that failed for another reason, which leaves the poll
        // going.
        VUtility::VlogMessageString (1, "VDanteCommonProcessor->VdanteConmonSendMessageResultHandler: Failed to send message to ConMon channel: "
                                            + danteCommonErrorText (result) + " Result code:" + juce::String (result));
        // Kept for the device's setup screen, which shows why a setting did not take.
        VDanteConmonProcessor::VgetInstance().VnoteControlFailure (device->name, result, danteCommonErrorText (result));
    }
}

// Both the subscribe and the unsubscribe request report here. A listener told of success therefore
// knows that the request was carried out, not which of the two it was.
void VDanteCommonProcessor::VdanteConmonKeepAliveResultHandler (conmon_client*, conmon_client_request* request, aud_error result)
{
    const auto requestId = (uintptr_t) request;
    VDanteProcessDevice* device = nullptr;
    if (requestId != 0)
        device = VDanteConmonProcessor::VgetInstance().vclearOutstandingRequest (requestId);
    if (device == nullptr)
    {
        VUtility::VlogMessage (1, "VDanteCommonProcessor->VdanteConmonKeepAliveResultHandler: Unknown request ID. Not handled!");
        return;
    }

    // A failure is logged but does not return: the listeners below must hear of it too, with
    // false.
    if (result != AUD_SUCCESS)
        VUtility::VlogMessageString (1, "VDanteCommonProcessor->VdanteConmonKeepAliveResultHandler: Failed to subscribe to Device:"
                                            + device->name + " ConMon Keep Alive channel error: " + danteCommonErrorText (result)
                                            + juce::String (result));

    const bool succeeded = result == AUD_SUCCESS;
    VDanteConmonProcessor::VgetInstance().VnotifyListeners ([device, succeeded] (VDanteProcessorListener& l) {
        l.VdanteConMonKeepAliveRegistrationStatusHandler (device, succeeded);
    });
}

// This notice and the two after it are logged and change nothing else; whoever needs the new name
// or domain has to ask the client.
void VDanteCommonProcessor::VdanteConmonNetworkChangedHandler (conmon_client*)
{
    VUtility::VlogMessage (4, "VDanteCommonProcessor->VdanteConmonNetworkChangedHandler:");
}

void VDanteCommonProcessor::VdanteConmonDeviceNameChangedHandler (conmon_client*)
{
    VUtility::VlogMessage (4, "VDanteCommonProcessor->VdanteConmonDeviceNameChangedHandler:");
}

void VDanteCommonProcessor::VdanteConmonDnsDomainNameChangedHandler (conmon_client*)
{
    VUtility::VlogMessage (4, "VDanteCommonProcessor->VdanteConmonDnsDomainNameChangedHandler:");
}

// Reports one listener call for each changed subscription whose device is in the device list. With
// three records, one of them null and one for an unlisted name, one call is made.
void VDanteCommonProcessor::KeepAliveHandler (conmon_client*, unsigned count, const conmon_subscription* const* records)
{
    VUtility::VlogMessageString (4, "VDanteConmonProcessor->KeepAliveHandler: --> Number of Changes:" + juce::String (count));
    // The count is logged even when there are no records to go with it.
    if (records == nullptr)
        return;

    for (unsigned i = 0; i < count; ++i)
    {
        if (records[i] == nullptr)
            continue;
        const uint16_t status = conmon_subscription_get_status (records[i]);
        const char* name = conmon_subscription_get_device_name (records[i]);
        if (name == nullptr)
            continue;
        // The record carries a name, not a device, so the list decides whether the device is still
        // known; an unknown name is passed over and the rest go on.
        auto* device = VDanteProcessDeviceList::VgetInstance().VgetProcessDevice (VdanteText (name, danteDeviceNameCapacity));
        if (device == nullptr)
            continue;
        VDanteConmonProcessor::VgetInstance().VnotifyListeners ([device, status] (VDanteProcessorListener& l) {
            l.VdanteDeviceKeepAliveMessageDetectedHandler (device, status);
        });
    }
}

void VDanteCommonProcessor::VconmonManagerEventHandler (cmm_client* client, const cmm_client_event* event)
{
    if (event == nullptr || client == nullptr)
        return;
    const uint32_t flags = event->flags;
    // One of these flags is enough to drop the whole event, even if it also carries OPTIONS or
    // STATE.
    if ((flags & (CMM_CLIENT_EVENT_REQUEST_DONE | CMM_CLIENT_EVENT_CONNECTION | CMM_CLIENT_EVENT_PROCESS_FLAG)) != 0)
        return;

    auto& processor = VDanteConmonProcessor::VgetInstance();
    // Options come first and return, so an event that carries both flags updates the names and
    // leaves the state unread.
    if ((flags & CMM_CLIENT_EVENT_OPTIONS) != 0)
    {
        // The position in this list is the index `VsetConmonManagerInterface` takes. A null entry
        // is skipped and moves the later ones up; that does no harm there, as the setter searches
        // the manager's options by name. Without options the list is empty and is still stored and
        // announced.
        juce::StringArray names;
        if (const cmm_options* options = cmm_client_get_interface_options (client))
            for (uint16_t i = 0; i < cmm_interfaces_get_count (options); ++i)
                if (const cmm_interface* entry = cmm_interfaces_get_interface (options, i))
                    names.add (VDanteConmonProcessor::VgetManagerInterfaceName (cmm_interface_get_name (entry)));

        processor.VsetInterfaceNames (names);
        processor.VnotifyListeners ([&names] (VDanteProcessorListener& l) { l.VdanteCMMInterfaceListChangedHandler (names); });
        return;
    }

    if ((flags & CMM_CLIENT_EVENT_STATE) != 0)
    {
        const cmm_interface_list* active = cmm_state_get_interfaces (client);
        // With no active interface the last known name stays and the listeners are not told.
        if (active == nullptr || cmm_interfaces_get_count (active) == 0)
            return;
        // The first interface stands for the active one, however many the manager reports.
        const juce::String name = VDanteConmonProcessor::VgetManagerInterfaceName (
            cmm_interface_get_name (cmm_interfaces_get_interface (active, 0)));
        processor.VsetActiveInterface (name);
        processor.VnotifyListeners ([&name] (VDanteProcessorListener& l) { l.VdanteCMMActiveInterfaceChangedHandler (name); });
    }
}
