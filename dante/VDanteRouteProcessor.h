#pragma once

#include "dante/VDanteListenerList.h"
#include "dante/VDanteListeners.h"
#include "dante/VDanteRequestTable.h"
#include "net/VNetworkClock.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

struct dapi_env;
struct dr_devices;
struct dr_device;
struct dr_request;
using aud_error = uint32_t;
class VDanteProcessDevice;

/**
    Drives the routing part of the Dante control library for the application: the
    table of at most 100 outstanding routing requests with a count-down in sweeps,
    its time-out sweep, and the requests that bring a device online.

    Reservations are spaced at least 50 ms apart across all callers; with a full
    table a reservation waits up to ten times 1000 ms for a free slot. Both waits
    read the processor's `VNetworkClock`, so tests hand in a clock they move.

    Request ids are the library's request handles (pointers), so they are kept
    pointer-sized. Results and time-outs reach the processor listeners on the Dante
    processing thread, without a lock held. Lock order: the table lock before a
    process device's lock.
*/
class VDanteRouteProcessor
{
public:
    static constexpr int maxRequests = VDanteRequestTable::maxRequests;
    static constexpr int requestSpacingMs = VDanteRequestTable::requestSpacingMs;
    static constexpr int fullTableWaitMs = VDanteRequestTable::fullTableWaitMs;
    static constexpr int fullTableAttempts = VDanteRequestTable::fullTableAttempts;

    static VDanteRouteProcessor& VgetInstance();
    static void VdeleteInstance();

    VDanteRouteProcessor();
    ~VDanteRouteProcessor();

    /** The clock of the spacing and full-table waits (the system clock by default). */
    void VsetClock (std::shared_ptr<VNetworkClock> clock);

    void VaddDanteProcessorListener (VDanteProcessorListener* listener)    { listeners.Vadd (listener); }
    void VremoveDanteProcessorListener (VDanteProcessorListener* listener) { listeners.Vremove (listener); }

    void VsetEnvironment (dapi_env* environment)     { env = environment; }
    void VsetRoutingDevices (dr_devices* devices)    { routingDevices = devices; }
    dr_devices* VgetRoutingDevices() const noexcept  { return routingDevices; }

    // ------------------------------------------------------------------------------
    // Request table

    /** Reserves a slot for a request of that kind: its index 0..99, or -1 when no slot
        came free within ten waits. */
    int vaddOutstandingRequest (VDanteProcessDevice* device, int kind, int countDown);

    /** Frees a reserved slot whose request the library answered without sending (a
        fresh component, a label already in place): no result or time-out follows. */
    void vreleaseUnsentRequest (int slot);

    /** Writes the library's request id into a reserved slot. */
    void vsetOutstandingRequestId (int slot, uintptr_t requestId);

    /** Frees the slot of a request id and answers its device; an id not in the table
        is logged and answers null. */
    VDanteProcessDevice* vclearOutstandingRequest (uintptr_t requestId);

    /** Frees every slot of the device and takes it out of the background read (when
        the device is forgotten, before it is deleted). */
    void VclearOutstandingDeviceRequest (VDanteProcessDevice* device);

    /** One time-out sweep: counts every request down, frees those that ran out (in the
        library's request table too, so that requests a device never answers do not use
        it up) and reports each timed-out device once (with the kind first found) to the
        listeners. */
    void vcheckRequestTimeOut();

    /** Before the device's routing connection is closed other than by this processor:
        its requests' slots stay to time out, but no longer name library requests (which
        the close lets go). */
    void VforgetRoutingRequests (VDanteProcessDevice* device);

    /** The number of slots in use (tests and diagnostics). */
    int VgetNumberOfOutstandingRequests() const;

    // ------------------------------------------------------------------------------
    // Device operations

    /** Opens the device's routing connection by its name. Whatever the result the
        device is marked open pending (not routing-capable) with its wait ticks at 0;
        on success the state-change handler is installed. A connection the device
        already has is closed first. */
    void VopenDevice (VDanteProcessDevice* device);
    /** Renames the device and closes its routing connection (no table slot). */
    void VsetDanteDeviceName (VDanteProcessDevice* device, const juce::String& newName);

    /** Closes the device's routing connection; the handle becomes null. */
    void VcloseDevice (VDanteProcessDevice* device);

    /** A routing device's state change (only state changes get here): ERROR is
        logged, RESOLVED queues a capability query 100 ms later on the processing
        thread object, ACTIVE takes the channel records and starts the background
        read; any state but ACTIVE drops the channel records, which the library may
        free. Nothing happens for a name that has no process device. */
    void VdanteRoutingDeviceStatusChangedHandler (dr_device* routingDevice);

    // Channel operations: the index is checked against the device's channel count,
    // then a request slot is reserved (kind 8, or 5 for subscriptions) and the
    // library call sent. Refusals and errors are logged; the caller is not told.

    void VsetTransmitChannelEnable (VDanteProcessDevice* device, int channel, bool enabled);
    void VsetTransmitChannelMute (VDanteProcessDevice* device, int channel, bool muted);
    void VsetReceiveChannelMute (VDanteProcessDevice* device, int channel, bool muted);
    void VsetReceiveChannelName (VDanteProcessDevice* device, int channel, const juce::String& name);
    void VsubscribeReceiveChannel (VDanteProcessDevice* device, int channel, const juce::String& transmitDevice,
                                   const juce::String& transmitChannel);
    void VunSubscribeReceiveChannel (VDanteProcessDevice* device, int channel);

    /** Moves a label of a transmit channel: the old label is removed and the new one
        added (taken from another channel if one has it); an empty text skips its step. */
    void VsetTransmitChannelLabel (VDanteProcessDevice* device, int channel, const juce::String& newLabel,
                                   const juce::String& oldLabel);

    /** Sets latency (first value) and frames per packet (third value); the second and
        fourth values are not used. */
    void VsetDanteUnicastPerformance (VDanteProcessDevice* device, uint32_t first, uint32_t second, uint32_t third,
                                      uint32_t fourth);

    /** Asks an opened device for its capabilities; the result reaches the listeners as
        `VdanteDevicePingRequestHandler`. */
    void VsendRoutingCapabilitiesQurey (VDanteProcessDevice* device);

    /** Results of the library (run on the processing thread). */
    void VdanteRoutingCapabilitiesResultHandler (uintptr_t requestId, bool succeeded);
    void VdanteRoutingChannelOperationResultHandler (uintptr_t requestId, bool succeeded);

    /** A channel operation's result of the library (run on the processing thread). */
    void VdanteRoutingChannelSubscribeResultHandler (uintptr_t requestId, bool succeeded);

    // Component updates: mark the component stale and read it again (kind 7).
    void VupdateTransmitChannelInfo (VDanteProcessDevice* device);
    void VupdateReceiveChannelInfo (VDanteProcessDevice* device);
    void VupdateTransmitLabel (VDanteProcessDevice* device);
    void VupdateReceiveChannelFlow (VDanteProcessDevice* device);
    void VupdatePropertyInfo (VDanteProcessDevice* device);

    /** Takes the device's channel counts and records from its routing connection and
        (re)starts its background read at transmit channels. */
    void VupdateAllChannelInfo (VDanteProcessDevice* device);

    /** One step of the background read: the next component (0 to 5) of the first
        listed device; after the last the device leaves the list and its additional
        information is queried. A failed step is sent again in a later turn. */
    void VsendNextBackgroundUpdateChannelCommand();

    /** The devices in the background list with their next steps (tests, diagnostics). */
    std::vector<std::pair<VDanteProcessDevice*, uint16_t>> VgetBackgroundList() const;

    /** What runs after a device's last background step (the ConMon processor's
        additional-information query). */
    void VsetAdditionalInformationQuery (std::function<void (VDanteProcessDevice*)> query);

    /** A component update's result of the library (run on the processing thread). */
    void VdanteRoutingComponentUpdateResultHandler (uintptr_t requestId, bool succeeded);

    /** Pings the device; without a routing handle the slot is only reserved, so the
        request times out and the retry logic of the caller runs. */
    void VpingDevice (VDanteProcessDevice* device, bool retry);

    /** A ping result of the library (run on the processing thread). */
    void VdanteRoutingPingHandler (uintptr_t requestId, bool succeeded);

private:
    dapi_env* env = nullptr;
    dr_devices* routingDevices = nullptr;
    VDanteListenerList<VDanteProcessorListener> listeners;
    VDanteRequestTable requests;
    mutable juce::CriticalSection backgroundLock;
    std::vector<VDanteProcessDevice*> backgroundDevices;
    std::vector<uint16_t> backgroundSteps;
    std::function<void (VDanteProcessDevice*)> additionalInformationQuery;

    void vupdateComponent (const char* operation, VDanteProcessDevice* device, unsigned component);

    using VChannelSend = std::function<aud_error (void* channel, dr_request** request)>;
    void vsendChannelOperation (const char* operation, VDanteProcessDevice* device, int channel, bool transmit,
                                int kind, int countDown, const char* nullChannelText, const VChannelSend& send);

    JUCE_DECLARE_NON_COPYABLE (VDanteRouteProcessor)
};
