/*
 * Drives a Dante device's routing connection: opens, renames and closes it, sends channel, ping
 * and component requests, and turns the library's answers into listener calls. A request reserves
 * a slot in the outstanding-request table before it goes out, and the slot gets the library's
 * request handle once the send succeeds. The answer arrives in a free callback function, which
 * passes the handle to a result handler that finds the device by clearing the slot. A connection
 * that becomes ACTIVE has its channel records taken and joins a background list, which then reads
 * one component per call. Unanswered requests end in the time-out sweep.
 */
#include "dante/VDanteRouteProcessor.h"

#include "core/VLog.h"
#include "dante/VDanteBrowseProcessor.h"
#include "dante/VDanteInstanceSlot.h"
#include "dante/VDanteProcessDevice.h"
#include "dante/VDanteProcessDeviceList.h"
#include "dante/VDanteText.h"
#include "dante/library/aud/aud_error.h"
#include "dante/library/dr/dr_channel.h"
#include "dante/library/dr/dr_device.h"
#include "dante/library/dr/dr_devices.h"
#include "dante/library/dr/dr_error.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
    // Formats a request handle as hex for the log, so 26 becomes "0x1a". Even 16 hex digits with
    // the prefix and the terminator need 19 characters, well within the buffer.
    juce::String danteRouteRequestIdText (uintptr_t requestId)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "0x%lx", (unsigned long) requestId);
        return text;
    }

    // `changes` is a bit mask that can carry several changes at once. Only the state bit is passed
    // on; a call without it ends here.
    void danteRouteStateChanged (dr_device* device, uint32_t changes)
    {
        if ((changes & DR_DEVICE_CHANGE_STATE) != 0)
            VDanteRouteProcessor::VgetInstance().VdanteRoutingDeviceStatusChangedHandler (device);
    }

    // Shared by the channel setters, the label calls and the subscriptions, so their results all
    // reach the same handler. The request pointer serves purely as a number to look up in the
    // table and is not dereferenced here.
    void danteRouteChannelResult (dr_device*, dr_request* request, aud_error error)
    {
        VDanteRouteProcessor::VgetInstance().VdanteRoutingChannelSubscribeResultHandler ((uintptr_t) request,
                                                                                         error == AUD_SUCCESS);
    }

    void danteRouteCapabilitiesResult (dr_device*, dr_request* request, aud_error error)
    {
        VDanteRouteProcessor::VgetInstance().VdanteRoutingCapabilitiesResultHandler ((uintptr_t) request,
                                                                                     error == AUD_SUCCESS);
    }

    // Receives the answer to the unicast performance setting; the per-channel operations report
    // through `danteRouteChannelResult` instead.
    void danteRouteOperationResult (dr_device*, dr_request* request, aud_error error)
    {
        VDanteRouteProcessor::VgetInstance().VdanteRoutingChannelOperationResultHandler ((uintptr_t) request,
                                                                                         error == AUD_SUCCESS);
    }

    // Receives the answers to single component updates and to the steps of the background read
    // alike. The handler tells them apart by the pending requests recorded on the device.
    void danteRouteComponentResult (dr_device*, dr_request* request, aud_error error)
    {
        VDanteRouteProcessor::VgetInstance().VdanteRoutingComponentUpdateResultHandler ((uintptr_t) request,
                                                                                        error == AUD_SUCCESS);
    }

    void danteRoutePingResult (dr_device*, dr_request* request, aud_error error)
    {
        VDanteRouteProcessor::VgetInstance().VdanteRoutingPingHandler ((uintptr_t) request, error == AUD_SUCCESS);
    }
}

// The library callbacks above are plain functions without an object of their own, so this is how
// they reach the processor.
VDanteRouteProcessor& VDanteRouteProcessor::VgetInstance()
{
    return VDanteInstanceSlot<VDanteRouteProcessor>::Vget();
}

void VDanteRouteProcessor::VdeleteInstance()
{
    VDanteInstanceSlot<VDanteRouteProcessor>::Vdelete();
}

VDanteRouteProcessor::VDanteRouteProcessor() = default;
VDanteRouteProcessor::~VDanteRouteProcessor() = default;

// The clock goes on to the request table, whose spacing and full-table waits read it.
void VDanteRouteProcessor::VsetClock (std::shared_ptr<VNetworkClock> newClock)
{
    requests.VsetClock (std::move (newClock));
}

// ----------------------------------------------------------------------------------
// Request table

int VDanteRouteProcessor::vaddOutstandingRequest (VDanteProcessDevice* device, int kind, int countDown)
{
    // Callers must check for -1 before using the slot. The count-down is in sweeps and the slot
    // expires when it falls below 0: a value of 2 goes 1, 0, -1 and expires on the third sweep, 10
    // on the eleventh and 30 on the thirty-first.
    return requests.Vreserve (device, kind, countDown);
}

// For library calls that succeed without creating a request. No result will come for them, so a
// slot left reserved would later be reported as a time-out.
void VDanteRouteProcessor::vreleaseUnsentRequest (int slot)
{
    requests.VreleaseUnsent (slot);
}

// Call this only after the library has handed out the request. Until then the slot's id is 0,
// which no lookup finds, so the slot can only be released as unsent, cleared with its device or
// swept.
void VDanteRouteProcessor::vsetOutstandingRequestId (int slot, uintptr_t requestId)
{
    requests.VsetRequestId (slot, requestId);
}

// Each result handler starts here. Finding the id frees the slot, so a request is answered once; a
// second answer, or one for a request already swept or forgotten, yields null and the handler
// drops it.
VDanteProcessDevice* VDanteRouteProcessor::vclearOutstandingRequest (uintptr_t requestId)
{
    VDanteProcessDevice* device = nullptr;
    // The device's pending update is cleared under the table lock, so the sweep cannot
    // report a request whose result is being handled.
    if (requests.Vclear (requestId, &device,
                         [requestId] (VDanteProcessDevice* owner) { owner->VclearPendingUpdateRequest (requestId); }))
        return device;

    VUtility::VlogMessageString (1, "VDanteRouteProcessor->vclearOutstandingRequest: *** NOT FOUND ID:"
                                        + danteRouteRequestIdText (requestId));
    return nullptr;
}

// Removes all traces of a device from the request table and the background list. Unlike
// `VforgetRoutingRequests`, it frees the slots, so no time-out is reported for them later.
void VDanteRouteProcessor::VclearOutstandingDeviceRequest (VDanteProcessDevice* device)
{
    if (device == nullptr)
        return;
    requests.VclearDevice (device);

    // The background list would otherwise keep a device that is about to be deleted.
    // Taken after the table lock is released: the background step takes the two the
    // other way round.
    const juce::ScopedLock guard (backgroundLock);
    // Walking from the end keeps the indices still to visit valid after an erase: removing entry 1
    // of three shifts only entry 2, which has been looked at already. The test comes before the
    // decrement, so an empty list does not enter the loop.
    for (size_t i = backgroundDevices.size(); i-- > 0;)
    {
        if (backgroundDevices[i] != device)
            continue;
        backgroundDevices.erase (backgroundDevices.begin() + (long) i);
        // The two lists run in parallel, entry i of one belonging to entry i of the other, so an
        // erase in one must be matched in the other.
        if (i < backgroundSteps.size())
            backgroundSteps.erase (backgroundSteps.begin() + (long) i);
    }
}

// One sweep in two passes: first every expired request is withdrawn from its device and from the
// library, then the listeners are told. The table lock is free again once `Vsweep` has returned,
// so listeners run without it.
void VDanteRouteProcessor::vcheckRequestTimeOut()
{
    const auto expired = requests.Vsweep();

    std::vector<std::pair<VDanteProcessDevice*, int>> timedOut;
    for (const auto& request : expired)
    {
        // Id 0 marks a slot whose request was never sent or whose id was forgotten. Neither the
        // device nor the library has anything to withdraw for it, yet its device is still reported
        // below.
        if (request.device != nullptr && request.requestId != 0)
            request.device->VclearPendingUpdateRequest (request.requestId);
        // The library keeps a request until it is answered or its device closes: one
        // never answered would hold its slot there for ever, and enough of them would
        // leave no slot for any device. A late answer then finds no request.
        if (request.requestId != 0 && routingDevices != nullptr)
            dr_devices_cancel_request (routingDevices, reinterpret_cast<dr_request*> (request.requestId));
        // A device is reported once per sweep, with the kind of its first expired slot. If slots 3
        // (ping, 4) and 7 (routing update, 7) of the same device expire together, the listeners
        // get a single call with kind 4.
        bool listed = false;
        for (const auto& seen : timedOut)
            listed = listed || seen.first == request.device;
        if (! listed)
            timedOut.emplace_back (request.device, request.kind);
    }

    for (const auto& report : timedOut)
    {
        auto* device = report.first;
        const int kind = report.second;
        listeners.Vcall ([device, kind] (VDanteProcessorListener& l) { l.VdanteDeviceRequestTimeOutHandler (device, kind); });
    }
}

// For a connection that was closed elsewhere. The slots stay busy and still count down, so the
// device is reported as timed out although the ids are gone.
void VDanteRouteProcessor::VforgetRoutingRequests (VDanteProcessDevice* device)
{
    requests.VforgetRequestIds (device);
}

int VDanteRouteProcessor::VgetNumberOfOutstandingRequests() const
{
    return requests.VgetNumberOfBusySlots();
}

// ----------------------------------------------------------------------------------
// Opening, closing and state changes

void VDanteRouteProcessor::VopenDevice (VDanteProcessDevice* device)
{
    if (device == nullptr)
    {
        VUtility::VlogMessage (1, "VDanteRouteProcessor->VopenDevice: Null ProcessDevice. Abort!");
        return;
    }

    // Opened again, the device gets a fresh connection: the old one is closed first
    // rather than left open beside it with nothing to close it.
    if (device->routingDevice != nullptr)
    {
        // The ids go before the close, because the library may give the same handles to later
        // requests. An id left in the table could then match a request of another device and be
        // credited to this one.
        requests.VforgetRequestIds (device);
        dr_device_close (device->routingDevice);
        device->routingDevice = nullptr;
        // The stored channel pointers belong to the connection just closed and must not outlive
        // it.
        device->VclearChannelRecords();
    }

    dr_device* opened = nullptr;
    const aud_error result = dr_device_open (routingDevices, device->name.toRawUTF8(), &opened);
    // A failed open leaves the device without a connection, and the methods below test
    // `routingDevice` for null before they send. The opening flags and the wait counter are reset
    // either way, so `routingOpenPending` is 1 after a failure too.
    device->routingDevice = result == AUD_SUCCESS ? opened : nullptr;
    device->routingOpenPending = 1;
    device->routingCapable = 0;
    device->openWaitTicks = 0;

    // State changes arrive only once this callback is set. They carry the connection onward:
    // RESOLVED leads to the capability query and ACTIVE to the channel records.
    if (result == AUD_SUCCESS)
        dr_device_set_state_changed_callback (opened, danteRouteStateChanged);
    else
        VUtility::VlogMessageString (1, "VDanteRouteProcessor->VopenDevice: Cannot Open device:\"" + device->name + "\"");
}

// Renames the device through its open connection, which the library closes in the process.
// Afterwards the device has no connection until `VopenDevice` is called again; `device->name` is
// not changed here.
void VDanteRouteProcessor::VsetDanteDeviceName (VDanteProcessDevice* device, const juce::String& newName)
{
    if (device == nullptr)
    {
        VUtility::VlogMessage (1, "VDanteRouteProcessor->VsetDanteDeviceName: Null ProcessDevice. Abort!");
        return;
    }
    const aud_error result = dr_device_close_rename (device->routingDevice, newName.toRawUTF8());
    // On an error the method returns before touching anything, so the connection, the channel
    // records and the request ids stay as they were.
    if (result != AUD_SUCCESS)
    {
        char errorText[AUD_ERROR_STRING_SIZE];
        VUtility::VlogMessageString (1, juce::String ("VDanteRouteProcessor->VsetDanteDeviceName: Error:")
                                            + dr_error_to_string (result, errorText));
        return;
    }
    // The library closes the connection with the rename, letting its requests go.
    requests.VforgetRequestIds (device);
    device->routingDevice = nullptr;
    // The channel pointers came from the connection that the rename closed.
    device->VclearChannelRecords();
}

// Closing a device that has no connection does not reach the library, so a second call merely
// clears the fields again.
void VDanteRouteProcessor::VcloseDevice (VDanteProcessDevice* device)
{
    if (device == nullptr)
    {
        VUtility::VlogMessage (1, "VDanteRouteProcessor->VcloseDevice: Null ProcessDevice. Abort!");
        return;
    }
    if (device->routingDevice != nullptr)
    {
        // Same order as in `VopenDevice`: forget the ids first, since the close lets the library
        // reuse the handles.
        requests.VforgetRequestIds (device);
        dr_device_close (device->routingDevice);
    }
    device->routingDevice = nullptr;
    device->VclearChannelRecords();
}

// Follows the library's state machine for one connection. The process device is looked up by name,
// as the library passes its own handle; a name that is not in the list is ignored.
void VDanteRouteProcessor::VdanteRoutingDeviceStatusChangedHandler (dr_device* routingDevice)
{
    if (routingDevice == nullptr || ! VDanteProcessDeviceList::VhasInstance())
        return;
    const char* name = dr_device_get_name (routingDevice);
    auto* device = VDanteProcessDeviceList::VgetInstance().VgetProcessDevice (VdanteText (name, DR_DEVICE_NAME_SIZE));
    if (device == nullptr)
        return;

    // Outside ACTIVE the library may free the channel records (it builds them anew
    // with the next capabilities); ACTIVE takes them afresh.
    const auto state = dr_device_get_state (routingDevice);
    // The handle is compared because the name alone could match a device that has since been given
    // another connection. A state change of the old one must not wipe the records of the new one.
    if (state != DR_DEVICE_STATE_ACTIVE && device->routingDevice == routingDevice)
        device->VclearChannelRecords();

    switch (state)
    {
        case DR_DEVICE_STATE_ERROR:
        {
            const char* action = dr_device_get_error_action (routingDevice);
            VUtility::VlogMessageString (1, juce::String ("VDanteRouteProcessor->VdanteRoutingDeviceStatusChangedHandler:")
                                                + "Device has entered the ERROR state: action='"
                                                + VdanteText (action, DR_DEVICE_ACTION_SIZE) + ")'");
            break;
        }
        // The capability query is queued with the browse processor as a delayed action, not sent
        // from inside the library's callback.
        case DR_DEVICE_STATE_RESOLVED:
            VDanteBrowseProcessor::VgetInstance().VqueueDelayedDeviceAction (device, VDanteBrowseProcessor::capabilityQuery);
            break;
        // Only now does the library hand out channel records. This call stores them and puts the
        // device on the background list, which reads its components step by step.
        case DR_DEVICE_STATE_ACTIVE:
            VupdateAllChannelInfo (device);
            break;
        default:
            break;
    }
}

// ----------------------------------------------------------------------------------
// Ping

void VDanteRouteProcessor::VpingDevice (VDanteProcessDevice* device, bool retry)
{
    if (device == nullptr)
    {
        VUtility::VlogMessage (1, "VDanteRouteProcessor->VpingDevice: Null ProcessDevice. Abort!");
        return;
    }

    // A first ping fills the retry budget with 10, and each call with `retry` while a ping is
    // pending takes one away: first ping 10, first retry 9, second 8. A repeated ping without
    // `retry` leaves the count alone. The budget is only kept here; this method does not stop at
    // 0.
    if (device->pingPending == 0)
        device->pingRetriesLeft = 10;
    else if (retry)
        --device->pingRetriesLeft;
    device->pingPending = 1;

    // The short count-down of 2 makes a missing answer show on the third sweep, far sooner than
    // the 10 or 30 of the other requests.
    const int slot = vaddOutstandingRequest (device, VDanteRequestKind::ping, 2);
    if (slot < 0 || slot >= maxRequests)
    {
        VUtility::VlogMessage (1, "VDanteRouteProcessor->VpingDevice: Too many outstanding requests! Abort!");
        return;
    }

    // The slot is kept on purpose in step with a sent ping: with id 0 it runs out in the sweep, so
    // the listeners hear of a time-out for a device without a connection as well.
    if (device->routingDevice == nullptr)
        return;

    dr_request* request = nullptr;
    const aud_error result = dr_device_ping (device->routingDevice, danteRoutePingResult, &request);
    if (result != AUD_SUCCESS)
    {
        char errorText[AUD_ERROR_STRING_SIZE];
        VUtility::VlogMessageString (1, "VDanteRouteProcessor->VpingDevice: Cannot Ping device:\"" + device->name
                                            + " Reason:" + aud_error_to_string (result, errorText));
        return;
    }
    vsetOutstandingRequestId (slot, (uintptr_t) request);
}

// Passes both outcomes on, so a listener must look at `succeeded`; an answer that reports an error
// is still an answer and frees the slot. A ping without any answer is reported through the
// time-out handler instead.
void VDanteRouteProcessor::VdanteRoutingPingHandler (uintptr_t requestId, bool succeeded)
{
    auto* device = vclearOutstandingRequest (requestId);
    if (device == nullptr)
    {
        VUtility::VlogMessage (1, "VDanteRouteProcessor->VdanteRoutingPingHandler: Unknown request ID. Not handled!");
        return;
    }
    listeners.Vcall ([device, succeeded] (VDanteProcessorListener& l) { l.VdanteDevicePingResultHandler (device, succeeded); });
}

// ----------------------------------------------------------------------------------
// Channel operations

void VDanteRouteProcessor::vsendChannelOperation (const char* operation, VDanteProcessDevice* device, int channel,
                                                  bool transmit, int kind, int countDown, const char* nullChannelText,
                                                  const VChannelSend& send)
{
    // Common path of the single-channel setters: check the device and index, reserve a slot, find
    // the channel record, let `send` make the library call, then store the request id. The
    // operation name is used for the log alone.
    const juce::String origin = juce::String ("VDanteRouteProcessor->") + operation + ": ";
    if (device == nullptr)
    {
        VUtility::VlogMessageString (1, origin + "Null ProcessDevice. Abort!");
        return;
    }

    // Channels count from 0, so a device with 8 receive channels takes 0 to 7 and refuses 8. A
    // device whose counts are still 0 refuses every channel, before a slot is taken.
    const int count = transmit ? device->txChannelCount : device->rxChannelCount;
    if (channel < 0 || channel >= count)
    {
        VUtility::VlogMessageString (1, origin + "Channel number :" + juce::String (channel)
                                            + (transmit ? " over device max tx channels :" : " over device max rx channels :")
                                            + juce::String (count));
        return;
    }

    const int slot = vaddOutstandingRequest (device, kind, countDown);
    if (slot < 0 || slot >= maxRequests)
    {
        VUtility::VlogMessageString (1, origin + "Too many outstanding requests! Abort!");
        return;
    }

    // The slot stays reserved with id 0 when nothing is sent; the sweep frees it.
    void* channelRecord = nullptr;
    // The count and the record list are separate fields, so an index that passed the check above
    // is tested against the list's size too. A missing record ends in the log message below.
    if (transmit && (size_t) channel < device->txChannels.size())
        channelRecord = device->txChannels[(size_t) channel];
    else if (! transmit && (size_t) channel < device->rxChannels.size())
        channelRecord = device->rxChannels[(size_t) channel];
    if (channelRecord == nullptr)
    {
        VUtility::VlogMessageString (1, origin + nullChannelText);
        return;
    }

    dr_request* request = nullptr;
    // `send` gets the record as an untyped pointer and casts it back. The `transmit` flag decides
    // which list the record comes from, so it must agree with that cast: true for `dr_txchannel`,
    // false for `dr_rxchannel`.
    const aud_error result = send (channelRecord, &request);
    // A refused send leaves the id at 0, so the slot runs out like one for which nothing was sent.
    if (result != AUD_SUCCESS)
    {
        char errorText[AUD_ERROR_STRING_SIZE];
        VUtility::VlogMessageString (1, origin + "Error:" + dr_error_to_string (result, errorText));
        return;
    }
    vsetOutstandingRequestId (slot, (uintptr_t) request);
}

// This and the following setters return once the request is sent. Whether the device accepted it
// is known only when `danteRouteChannelResult` is called.
void VDanteRouteProcessor::VsetTransmitChannelEnable (VDanteProcessDevice* device, int channel, bool enabled)
{
    vsendChannelOperation ("VsetTransmitChannelEnable", device, channel, true, VDanteRequestKind::channelOperation, 10,
                           "Name is null", [enabled] (void* c, dr_request** request) {
                               return dr_txchannel_set_enabled (static_cast<dr_txchannel*> (c), danteRouteChannelResult, request, enabled);
                           });
}

void VDanteRouteProcessor::VsetTransmitChannelMute (VDanteProcessDevice* device, int channel, bool muted)
{
    vsendChannelOperation ("VsetTransmitChannelMute", device, channel, true, VDanteRequestKind::channelOperation, 10,
                           "Name is null", [muted] (void* c, dr_request** request) {
                               return dr_txchannel_set_muted (static_cast<dr_txchannel*> (c), danteRouteChannelResult, request, muted);
                           });
}

void VDanteRouteProcessor::VsetReceiveChannelMute (VDanteProcessDevice* device, int channel, bool muted)
{
    vsendChannelOperation ("VsetReceiveChannelMute", device, channel, false, VDanteRequestKind::channelOperation, 10,
                           "Error Null channel name", [muted] (void* c, dr_request** request) {
                               return dr_rxchannel_set_mute (static_cast<dr_rxchannel*> (c), danteRouteChannelResult, request, muted);
                           });
}

void VDanteRouteProcessor::VsetReceiveChannelName (VDanteProcessDevice* device, int channel, const juce::String& name)
{
    // The name is captured by value and `send` runs before `vsendChannelOperation` returns, so the
    // UTF-8 pointer stays valid for the whole library call.
    vsendChannelOperation ("VsetReceiveChannelName", device, channel, false, VDanteRequestKind::channelOperation, 10,
                           "Error Null channel name", [name] (void* c, dr_request** request) {
                               return dr_rxchannel_set_name (static_cast<dr_rxchannel*> (c), danteRouteChannelResult, request,
                                                             name.toRawUTF8());
                           });
}

// Uses its own request kind and a count-down of 30 in place of 10, so a subscription gets
// thirty-one sweeps to be answered before it is reported as timed out.
void VDanteRouteProcessor::VsubscribeReceiveChannel (VDanteProcessDevice* device, int channel,
                                                     const juce::String& transmitDevice, const juce::String& transmitChannel)
{
    vsendChannelOperation ("VsubscribeReceiveChannel", device, channel, false, VDanteRequestKind::channelSubscribe, 30,
                           "Error Null channel name", [transmitDevice, transmitChannel] (void* c, dr_request** request) {
                               return dr_rxchannel_subscribe (static_cast<dr_rxchannel*> (c), danteRouteChannelResult, request,
                                                              transmitDevice.toRawUTF8(), transmitChannel.toRawUTF8());
                           });
}

// The same library call as for subscribing, with null for both names. It shares the kind and the
// count-down, so a listener cannot tell the two apart when one times out.
void VDanteRouteProcessor::VunSubscribeReceiveChannel (VDanteProcessDevice* device, int channel)
{
    vsendChannelOperation ("VunSubscribeReceiveChannel", device, channel, false, VDanteRequestKind::channelSubscribe, 30,
                           "Error Null channel name", [] (void* c, dr_request** request) {
                               return dr_rxchannel_subscribe (static_cast<dr_rxchannel*> (c), danteRouteChannelResult, request,
                                                              nullptr, nullptr);
                           });
}

// Not only for subscriptions: enabling, muting, naming and label results come here too. Success
// just frees the slot, and listeners are not called; changed values reach them through a component
// update.
void VDanteRouteProcessor::VdanteRoutingChannelSubscribeResultHandler (uintptr_t requestId, bool succeeded)
{
    auto* device = vclearOutstandingRequest (requestId);
    if (device == nullptr)
    {
        VUtility::VlogMessageString (1, "VDanteRouteProcessor->VdanteRoutingChannelSubscribeResultHandler: Unknown request ID. "
                                        "Not handled! ID:" + juce::String ((juce::uint64) requestId));
        return;
    }
    if (! succeeded)
        VUtility::VlogMessageString (1, "VDanteRouteProcessor->VdanteRoutingChannelSubscribeResultHandler: "
                                        "Error Subscribe Channel for Device:" + device->name);
}

// Replaces a label with up to two separate requests, first removing the old one and then adding
// the new one, each with its own slot and its own result. An empty old or new label skips the
// matching library call.
void VDanteRouteProcessor::VsetTransmitChannelLabel (VDanteProcessDevice* device, int channel, const juce::String& newLabel,
                                                     const juce::String& oldLabel)
{
    const char* origin = "VDanteRouteProcessor->VsetTransmitChannelLabel: ";
    if (device == nullptr)
    {
        VUtility::VlogMessageString (1, juce::String (origin) + "Null ProcessDevice. Abort!");
        return;
    }
    if (channel < 0 || channel >= device->txChannelCount)
    {
        VUtility::VlogMessageString (1, juce::String (origin) + "Channel number :" + juce::String (channel)
                                            + " over device max tx channels :" + juce::String (device->txChannelCount));
        return;
    }

    // The index was checked against the count, but the record list may be shorter. A null record
    // makes both steps below pass over the library call.
    auto* record = (size_t) channel < device->txChannels.size() ? device->txChannels[(size_t) channel] : nullptr;
    aud_error lastResult = AUD_SUCCESS;

    const int removeSlot = vaddOutstandingRequest (device, VDanteRequestKind::channelOperation, 10);
    if (removeSlot < 0 || removeSlot >= maxRequests)
    {
        VUtility::VlogMessageString (1, juce::String (origin) + "Too many outstanding requests! Abort!");
        return;
    }
    if (record != nullptr && oldLabel.isNotEmpty())
    {
        dr_request* request = nullptr;
        lastResult = dr_txchannel_remove_label (record, danteRouteChannelResult, &request, oldLabel.toRawUTF8());
        if (lastResult == AUD_SUCCESS)
            vsetOutstandingRequestId (removeSlot, (uintptr_t) request);
    }

    // Reservations are spaced, so this one comes at least 50 ms after the first and the calling
    // thread waits for it. If it fails, the removal has already been sent and is not taken back.
    const int addSlot = vaddOutstandingRequest (device, VDanteRequestKind::channelOperation, 10);
    if (addSlot < 0 || addSlot >= maxRequests)
    {
        VUtility::VlogMessageString (1, juce::String (origin) + "Too many outstanding requests! Abort!");
        return;
    }
    if (record != nullptr && newLabel.isNotEmpty())
    {
        dr_request* request = nullptr;
        // `request` starts as null so that a success without a request can be recognised
        // afterwards.
        lastResult = dr_txchannel_add_label (record, danteRouteChannelResult, &request, newLabel.toRawUTF8(),
                                             DR_TXCHANNEL_LABEL_MOVE);
        // A label the channel has already needs no request and gets no result.
        if (lastResult == AUD_SUCCESS && request == nullptr)
            vreleaseUnsentRequest (addSlot);
        else if (lastResult == AUD_SUCCESS)
            vsetOutstandingRequestId (addSlot, (uintptr_t) request);
    }

    if (lastResult != AUD_SUCCESS)
    {
        char errorText[AUD_ERROR_STRING_SIZE];
        VUtility::VlogMessageString (1, juce::String (origin) + "Error:" + dr_error_to_string (lastResult, errorText));
    }
}

// Only the first and third values are passed to the library; the unnamed ones are ignored. The
// third must fit into 16 bits, since the cast keeps the low ones: 65535 passes unchanged, 65536
// would become 0.
void VDanteRouteProcessor::VsetDanteUnicastPerformance (VDanteProcessDevice* device, uint32_t first, uint32_t,
                                                        uint32_t third, uint32_t)
{
    if (device == nullptr)
    {
        VUtility::VlogMessage (1, "VDanteRouteProcessor->VsetDanteUnicastPerformance: Null ProcessDevice. Abort!");
        return;
    }
    const int slot = vaddOutstandingRequest (device, VDanteRequestKind::channelOperation, 10);
    if (slot < 0 || slot >= maxRequests)
    {
        VUtility::VlogMessage (1, "VDanteRouteProcessor->VsetDanteUnicastPerformance: Too many outstanding requests! Abort!");
        return;
    }
    // Without a connection nothing is sent, and the slot reserved above runs out in the sweep.
    if (device->routingDevice == nullptr)
        return;

    dr_request* request = nullptr;
    const aud_error result = dr_device_set_unicast_performance_us (device->routingDevice, first, (uint16_t) third,
                                                                   danteRouteOperationResult, &request);
    if (result != AUD_SUCCESS)
    {
        char errorText[AUD_ERROR_STRING_SIZE];
        VUtility::VlogMessageString (1, juce::String ("VDanteRouteProcessor->VsetDanteUnicastPerformance: Error:")
                                            + dr_error_to_string (result, errorText));
        return;
    }
    vsetOutstandingRequestId (slot, (uintptr_t) request);
}

void VDanteRouteProcessor::VsendRoutingCapabilitiesQurey (VDanteProcessDevice* device)
{
    if (device == nullptr)
    {
        VUtility::VlogMessage (1, "VDanteRouteProcessor->VsendRoutingCapabilitiesQurey: Null ProcessDevice. Abort!");
        return;
    }
    // Tested before the reservation, unlike in `VpingDevice`: a device without a connection takes
    // no slot here and causes no time-out report.
    if (device->routingDevice == nullptr)
        return;

    const int slot = vaddOutstandingRequest (device, VDanteRequestKind::capability, 30);
    if (slot < 0 || slot >= maxRequests)
    {
        VUtility::VlogMessage (1, "VDanteRouteProcessor->VsendRoutingCapabilitiesQurey: Too many outstanding requests! Abort!");
        return;
    }

    dr_request* request = nullptr;
    if (dr_device_query_capabilities (device->routingDevice, danteRouteCapabilitiesResult, &request) != AUD_SUCCESS)
    {
        VUtility::VlogMessage (1, "VDanteRouteProcessor->VsendRoutingCapabilitiesQurey: Error query capabilities");
        return;
    }
    vsetOutstandingRequestId (slot, (uintptr_t) request);
}

// The answer to the query started after RESOLVED. A failure is logged and still passed on, so
// listeners must check the flag.
void VDanteRouteProcessor::VdanteRoutingCapabilitiesResultHandler (uintptr_t requestId, bool succeeded)
{
    auto* device = vclearOutstandingRequest (requestId);
    if (device == nullptr)
    {
        VUtility::VlogMessage (1, "VDanteRouteProcessor->VdanteRoutingCapabilitiesResultHandler: Unknown Device. Not handled!");
        return;
    }
    if (! succeeded)
        VUtility::VlogMessageString (1, "VDanteRouteProcessor->VdanteRoutingCapabilitiesResultHandler: "
                                        "Error reading devie Capability for Device:" + device->name);
    // Listeners receive the capability result through `VdanteDevicePingRequestHandler`; the ping's
    // own result goes to `VdanteDevicePingResultHandler`.
    listeners.Vcall ([device, succeeded] (VDanteProcessorListener& l) { l.VdanteDevicePingRequestHandler (device, succeeded); });
}

// Ends the unicast performance request. As with the channel results, success only frees the slot.
void VDanteRouteProcessor::VdanteRoutingChannelOperationResultHandler (uintptr_t requestId, bool succeeded)
{
    auto* device = vclearOutstandingRequest (requestId);
    if (device == nullptr)
    {
        VUtility::VlogMessage (1, "VDanteRouteProcessor->VdanteRoutingChannelOperationResultHandler: Unknown request ID. Not handled!");
        return;
    }
    if (! succeeded)
        VUtility::VlogMessageString (1, "VDanteRouteProcessor->VdanteRoutingChannelOperationResultHandler: "
                                        "Error Subscribe Channel for Device:" + device->name);
}

// ----------------------------------------------------------------------------------
// Component updates and the background read

void VDanteRouteProcessor::vupdateComponent (const char* operation, VDanteProcessDevice* device, unsigned component)
{
    // Asks the library to read one component again, outside the background read. The request is
    // not recorded as a pending update of the device, so it does not hold back the reading in
    // `VdanteRoutingComponentUpdateResultHandler`.
    const juce::String origin = juce::String ("VDanteRouteProcessor->") + operation + ": ";
    if (device == nullptr || device->routingDevice == nullptr)
    {
        VUtility::VlogMessageString (1, origin + "Route Device Not Connected :"
                                            + (device != nullptr ? device->name : juce::String ("Unknown Device")));
        return;
    }
    const int slot = vaddOutstandingRequest (device, VDanteRequestKind::routingUpdate, 10);
    if (slot < 0 || slot >= maxRequests)
    {
        VUtility::VlogMessageString (1, origin + "Too many outstanding requests! Abort!");
        return;
    }
    // Marking comes first: a component the library holds to be fresh gets no request, so without
    // this line the call could succeed without reading anything.
    dr_device_mark_component_stale (device->routingDevice, component);
    dr_request* request = nullptr;
    const aud_error result = dr_device_update_component (device->routingDevice, danteRouteComponentResult, &request, component);
    if (result != AUD_SUCCESS)
    {
        char errorText[AUD_ERROR_STRING_SIZE];
        VUtility::VlogMessageString (1, origin + "Error updating component :" + aud_error_to_string (result, errorText));
        return;
    }
    // Success without a request: the component was fresh and no result will come.
    if (request == nullptr)
        vreleaseUnsentRequest (slot);
    else
        vsetOutstandingRequestId (slot, (uintptr_t) request);
}

// The numbers are the library's component indices, the same ones the background read uses as its
// steps. That read also passes through 3, which has no method of its own here.
void VDanteRouteProcessor::VupdateTransmitChannelInfo (VDanteProcessDevice* d) { vupdateComponent ("VupdateTransmitChannelInfo", d, 0); }
void VDanteRouteProcessor::VupdateReceiveChannelInfo (VDanteProcessDevice* d)  { vupdateComponent ("VupdateReceiveChannelInfo", d, 1); }
void VDanteRouteProcessor::VupdateTransmitLabel (VDanteProcessDevice* d)       { vupdateComponent ("VupdateTransmitLabel", d, 2); }
void VDanteRouteProcessor::VupdateReceiveChannelFlow (VDanteProcessDevice* d)  { vupdateComponent ("VupdateReceiveChannelFlow", d, 4); }
void VDanteRouteProcessor::VupdatePropertyInfo (VDanteProcessDevice* d)        { vupdateComponent ("VupdatePropertyInfo", d, 5); }

// Takes the channel records of an ACTIVE connection and starts the background read from its first
// step. It sends no request itself; that is left to `VsendNextBackgroundUpdateChannelCommand`.
void VDanteRouteProcessor::VupdateAllChannelInfo (VDanteProcessDevice* device)
{
    if (device == nullptr || device->routingDevice == nullptr)
    {
        VUtility::VlogMessageString (1, "VDanteRouteProcessor->VupdateAllChannelInfo: Route Device Not Connected :"
                                            + (device != nullptr ? device->name : juce::String ("Unknown Device")));
        return;
    }

    // The library hands the records out only while the device is ACTIVE: in any other
    // state the device keeps none (they may be freed or rebuilt meanwhile).
    uint16_t txCount = 0, rxCount = 0;
    dr_txchannel* transmit = nullptr;
    dr_rxchannel* receive = nullptr;
    // A failed call counts as no channels. The lists below then come out empty and do not keep
    // pointers from an earlier call.
    if (dr_device_get_txchannels (device->routingDevice, &txCount, &transmit) != AUD_SUCCESS)
        txCount = 0;
    if (dr_device_get_rxchannels (device->routingDevice, &rxCount, &receive) != AUD_SUCCESS)
        rxCount = 0;
    device->txChannelCount = txCount;
    device->rxChannelCount = rxCount;
    device->txChannels.clear();
    device->rxChannels.clear();
    // The lists hold pointers into the library's own array, not copies. They are valid only as
    // long as the library keeps the records, which is why a state change away from ACTIVE clears
    // them.
    for (uint16_t i = 0; i < txCount; ++i)
        device->txChannels.push_back (&transmit[i]);
    for (uint16_t i = 0; i < rxCount; ++i)
        device->rxChannels.push_back (&receive[i]);

    const juce::ScopedLock guard (backgroundLock);
    for (size_t i = 0; i < backgroundDevices.size(); ++i)
    {
        // A device that is listed already keeps its place and starts over, so it never appears
        // twice: one waiting at step 4 goes back to 0 and has all six components read again.
        if (backgroundDevices[i] == device)
        {
            backgroundSteps[i] = 0;
            return;
        }
    }
    // Both entries are added under the same lock, which keeps the two lists the same length for
    // the background step.
    backgroundDevices.push_back (device);
    backgroundSteps.push_back (0);
}

// Sends at most one component request per call, for the device at the front of the list. A device
// needs six successful calls, steps 0 to 5, before the next one gets its turn.
void VDanteRouteProcessor::VsendNextBackgroundUpdateChannelCommand()
{
    std::function<void (VDanteProcessDevice*)> query;
    VDanteProcessDevice* finished = nullptr;
    {
        const juce::ScopedLock guard (backgroundLock);
        if (backgroundDevices.empty() || backgroundSteps.empty() || backgroundDevices.front() == nullptr)
            return;

        auto* device = backgroundDevices.front();
        const uint16_t step = backgroundSteps.front();
        // The step is also the component number handed to the library.
        if (step <= 5)
        {
            if (device->routingDevice == nullptr)
                return;
            dr_device_mark_component_stale (device->routingDevice, step);
            // The table lock is taken here while the background lock is held. Code that needs both
            // must keep this order, or two threads could block each other.
            const int slot = vaddOutstandingRequest (device, VDanteRequestKind::routingUpdate, 10);
            if (slot < 0 || slot >= maxRequests)
            {
                VUtility::VlogMessage (1, "VDanteRouteProcessor->VsendNextBackgroundUpdateChannelCommand: "
                                          "Too many outstanding requests! Abort!");
                // The step has not moved on, so the next call tries the same component again. The
                // same holds for a refused update below.
                return;
            }
            dr_request* request = nullptr;
            const aud_error result = dr_device_update_component (device->routingDevice, danteRouteComponentResult, &request, step);
            if (result != AUD_SUCCESS)
            {
                char errorText[AUD_ERROR_STRING_SIZE];
                const juce::String prefix = "VDanteRouteProcessor->VsendNextBackgroundUpdateChannelCommand: Error updating component "
                                            + juce::String (step);
                VUtility::VlogMessageString (1, (device->name.isNotEmpty() ? prefix + " for device:" + device->name + " :"
                                                                           : prefix + " for UNKNOWN device :")
                                                    + aud_error_to_string (result, errorText));
                return;
            }
            // Success without a request: the component was fresh and no result will come.
            if (request == nullptr)
            {
                vreleaseUnsentRequest (slot);
            }
            else
            {
                vsetOutstandingRequestId (slot, (uintptr_t) request);
                // Recorded for background requests only. While one of them is out, the result
                // handler puts off reading the channels, so the names are read once after a batch
                // of answers and not after each.
                device->VsetPendingUpdateRequest ((uintptr_t) request);
            }
        }

        // After step 5 the next value is 6, which ends the device's turn: it leaves both lists and
        // the additional query is due. That comes after the last request was sent, not after it
        // was answered.
        const uint16_t next = (uint16_t) (step + 1);
        if (next < 6)
        {
            backgroundSteps.front() = next;
            return;
        }
        backgroundDevices.erase (backgroundDevices.begin());
        backgroundSteps.erase (backgroundSteps.begin());
        finished = device;
        // Copied under the lock and run after it is released, so the query may take its time, or
        // be replaced meanwhile, without holding up the list.
        query = additionalInformationQuery;
    }
    // The query is optional; with none set, the device simply leaves the list.
    if (query)
        query (finished);
}

// Returns a copy taken under the lock, each device with the step it will send next. The list may
// change as soon as the call returns.
std::vector<std::pair<VDanteProcessDevice*, uint16_t>> VDanteRouteProcessor::VgetBackgroundList() const
{
    const juce::ScopedLock guard (backgroundLock);
    std::vector<std::pair<VDanteProcessDevice*, uint16_t>> list;
    for (size_t i = 0; i < backgroundDevices.size() && i < backgroundSteps.size(); ++i)
        list.emplace_back (backgroundDevices[i], backgroundSteps[i]);
    return list;
}

// Replaces the query for devices that finish from now on; one that is already running works on its
// own copy.
void VDanteRouteProcessor::VsetAdditionalInformationQuery (std::function<void (VDanteProcessDevice*)> query)
{
    const juce::ScopedLock guard (backgroundLock);
    additionalInformationQuery = std::move (query);
}

// Brings fresh library data into the process device and tells listeners what changed. The channel
// counts are announced after each successful update, while names, states and latencies are
// compared first and announced only when they differ.
void VDanteRouteProcessor::VdanteRoutingComponentUpdateResultHandler (uintptr_t requestId, bool succeeded)
{
    auto* device = vclearOutstandingRequest (requestId);
    if (device == nullptr)
    {
        VUtility::VlogMessage (1, "VDanteRouteProcessor->VdanteRoutingComponentUpdateResultHandler: Unknown request ID. Not handled!");
        return;
    }
    // A failed update has freed its slot and its pending mark by now; the values read before stay
    // in place.
    if (! succeeded)
        return;

    const int rxCount = device->rxChannelCount, txCount = device->txChannelCount;
    listeners.Vcall ([device, rxCount, txCount] (VDanteProcessorListener& l) {
        l.VdeviceNumberOfDanteIOUpdateHandler (device, rxCount, txCount);
    });

    // Another background request of this device is still out: read once it is back.
    if (device->VhasPendingUpdateRequest())
        return;

    // Bounded by the count and by the list's size, since the two are separate fields and may
    // differ.
    for (int i = 0; i < device->txChannelCount && (size_t) i < device->txChannels.size(); ++i)
    {
        auto* channel = device->txChannels[(size_t) i];
        if (channel == nullptr)
            continue;
        const char* name = dr_txchannel_get_name (channel);
        dr_txlabel_record label {};
        // Goes in as the room available, a single record, and is tested again afterwards: 0 means
        // the channel has no label, and `labelText` stays empty.
        uint16_t labelCount = 1;
        juce::String labelText;
        if (dr_txchannel_get_labels (channel, &labelCount, &label) == AUD_SUCCESS && labelCount > 0)
            labelText = VdanteText (label.name, sizeof (label.name));

        // The `Vupdate...` calls store the value and answer whether it was new, so a listener
        // hears of a channel only when something about it changed.
        if (device->VupdateTransmitChannelName (i, VdanteText (name, DR_CHANNEL_NAME_SIZE), labelText))
            listeners.Vcall ([device, i] (VDanteProcessorListener& l) { l.VdeviceDanteTransmitChannelNameChangedHandler (device, i); });
        if (device->VupdateTransmitChannelInfo (i, (int32_t) dr_txchannel_get_sample_rate (channel),
                                                dr_txchannel_is_enabled (channel) ? 1 : 0, dr_txchannel_is_muted (channel) ? 1 : 0))
            listeners.Vcall ([device, i] (VDanteProcessorListener& l) { l.VdeviceDanteTransmitChannelInfoChangedHandler (device, i); });
    }

    for (int i = 0; i < device->rxChannelCount && (size_t) i < device->rxChannels.size(); ++i)
    {
        auto* channel = device->rxChannels[(size_t) i];
        if (channel == nullptr)
            continue;
        const char* name = dr_rxchannel_get_name (channel);
        const char* subscription = dr_rxchannel_get_subscription_name (channel);
        if (device->VupdateReceiveChannelName (i, VdanteText (name, DR_CHANNEL_NAME_SIZE)))
            listeners.Vcall ([device, i] (VDanteProcessorListener& l) { l.VdeviceDanteReceiveChannelNameChangedHandler (device, i); });
        // The subscription is compared apart from the channel's name, so a new connection and a
        // new name lead to separate listener calls.
        if (device->VupdateReceiveChannelConnectionName (i, VdanteText (subscription, DR_CHANNEL_SUBSCRIPTION_SIZE)))
            listeners.Vcall ([device, i] (VDanteProcessorListener& l) { l.VdeviceDanteReceiveChannelConnectionChangedHandler (device, i); });
        if (device->VudpateReceiveChannelInfo (i, (int32_t) dr_rxchannel_get_sample_rate (channel),
                                               dr_rxchannel_is_muted (channel) ? 1 : 0))
            listeners.Vcall ([device, i] (VDanteProcessorListener& l) { l.VdeviceDanteReceiveChannelInfoChangedHandler (device, i); });
    }

    // The latency values are read from the connection itself, so without one the update ends with
    // the channels.
    if (device->routingDevice == nullptr)
        return;
    bool changed = false;
    // Stores a value and notes the change. The unread flag makes the first reading count even when
    // it equals the initial value: a field of 0 that is still unread and receives 0 sets
    // `changed`, while a second 0 does not.
    auto take = [&changed] (int64_t& field, bool& unread, int64_t value) {
        if (field != value || unread)
        {
            field = value;
            unread = false;
            changed = true;
        }
    };
    take (device->unicastLatency, device->unicastLatencyUnread, (int64_t) dr_device_get_unicast_latency_ms (device->routingDevice));
    take (device->unicastFramesPerPacket, device->unicastFramesPerPacketUnread, (int64_t) dr_device_get_unicast_fpp (device->routingDevice));
    take (device->networkLatency, device->networkLatencyUnread, (int64_t) dr_device_get_network_latency_ms (device->routingDevice));
    // One call covers all three values, however many of them changed.
    if (changed)
        listeners.Vcall ([device] (VDanteProcessorListener& l) { l.VdeviceUnicastPerformanceUpdateHandler (device); });
}
