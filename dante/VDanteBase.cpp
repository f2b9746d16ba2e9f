/*
 * Brings the Dante library up and down and stands between its processors and the program's
 * listeners. Starting makes one environment and hands it to the routing, ConMon and browse
 * processors, whose events come back here as handler calls. The handlers keep the flags of the
 * process devices, ask for follow-up requests or forward device values to the network listeners.
 * Configuration entries run the other way: a device is looked up by name on the processing thread
 * and a request is sent for it. Tear-down releases all this in a fixed order, because the
 * environment must outlive its clients and a process device its requests.
 */
#include "dante/VDanteBase.h"

#include "core/VLog.h"
#include "core/VNetworkInterfaces.h"
#include "dante/VDanteBrowseProcessor.h"
#include "dante/VDanteConmonProcessor.h"
#include "dante/VDanteInstanceSlot.h"
#include "dante/VDanteNameTables.h"
#include "dante/VDanteProcessDevice.h"
#include "dante/VDanteProcessDeviceList.h"
#include "dante/VDanteRequestTable.h"
#include "dante/VDanteRouteProcessor.h"
#include "dante/library/aud/aud_error.h"
#include "dante/library/aud/aud_runtime.h"
#include "dante/library/dapi/dapi_env.h"
#include "dante/library/dr/dr_device.h"
#include "dante/library/dr/dr_devices.h"

#include <memory>

namespace
{
    // Reaches the system error listeners when the environment, its runtime or its domain handler
    // could not be had.
    constexpr const char* danteBaseSetUpErrorText = "Error setting up Dante Environment! Do you want to exit application?";
    constexpr int danteBaseManufacturerQueryWaitMs = 3000;
    constexpr uint16_t danteBaseManufacturerVersionsQuery = 0xC1;

    /** Receive statuses of a keepalive that need no line. */
    bool danteBaseQuietKeepAliveStatus (uint16_t status)
    {
        // A status outside this list gets a log line from the keepalive handler: 257 is passed
        // over in silence, while 3 or 256 falls to the default and is logged.
        switch (status)
        {
            case 0: case 1: case 2: case 16: case 17: case 18: case 257: case 258: case 272:
                return true;
            default:
                return false;
        }
    }
}

VDanteBase& VDanteBase::VgetInstance()
{
    return VDanteInstanceSlot<VDanteBase>::Vget();
}

VDanteBase* VDanteBase::VfindInstance()
{
    return VDanteInstanceSlot<VDanteBase>::Vfind();
}

void VDanteBase::VdeleteInstance()
{
    VDanteInstanceSlot<VDanteBase>::Vdelete();
}

VDanteBase::VDanteBase() = default;

VDanteBase::~VDanteBase()
{
    // The whole release order lives in vtearDown, which also stops the thread, so the object may
    // be destroyed without a VstopDanteProcessing before it.
    vtearDown();
}

// ----------------------------------------------------------------------------------
// Start and stop

bool VDanteBase::VstartDanteProcessing()
{
    // The result does not tell whether the environment could be made: a failure in
    // VinitializeRoutingService is reported to the system error listeners, so these should be
    // registered before the start.
    VUtility::VlogMessage (3, "VDanteBase->VstartDanteProcessing: Starting Dante Network Protocol ...");
    // A second start would make a second environment and lose the first with its clients.
    if (environment != nullptr)
    {
        // A repeated start counts as success and changes nothing: no listener is added again and
        // no service is started again.
        VUtility::VlogMessage (1, "VDanteBase->VstartDanteProcessing: Dante processing was started already.");
        return true;
    }
    // The result is not used; the call is made for the list itself, before any processor can
    // report a device.
    VDanteProcessDeviceList::VgetInstance();
    // This object registers with all three processors before the services are set up, so that an
    // event raised during the set-up, such as a failed ConMon connection, already finds its
    // listener.
    VDanteBrowseProcessor::VgetInstance().VaddDanteProcessorListener (this);
    VDanteConmonProcessor::VgetInstance().VaddProcessorListener (this);
    VDanteRouteProcessor::VgetInstance().VaddDanteProcessorListener (this);
    VinitializeRoutingService();
    return true;
}

// Builds the chain in order of dependence: environment, runtime and domain handler, then the
// routing devices, then ConMon, then the browse and its thread. Each later part is given the
// environment made here, so nothing may be moved ahead of the check that all three pointers are
// there.
void VDanteBase::VinitializeRoutingService()
{
    // The routing devices, the browse and the ConMon channels each look the interfaces
    // up as they are made: one reading of the system serves them all.
    const VNetworkInterfaces::ScopedReading reading;
    // Stays null if the creating call writes nothing, so the checks below hold whichever way the
    // environment is made.
    dapi_env* made = nullptr;
    // A creation function set in environmentFactory replaces the library's own call; both report
    // through the same error code and output pointer.
    const aud_error created = environmentFactory.createEnvironment ? environmentFactory.createEnvironment (&made)
                                                                   : dapi_env_new (&made);
    // The pointer counts only together with a success code; whatever a failed call wrote to it is
    // ignored.
    environment = created == AUD_SUCCESS ? made : nullptr;
    if (environment != nullptr)
        runtime = dapi_env_get_runtime (environment);
    // The domain handler is asked for only through an environment that gave a runtime, so a
    // failure at one step ends in the single check below.
    if (runtime != nullptr)
        domainHandler = dapi_env_get_domain_handler (environment);
    if (environment == nullptr || runtime == nullptr || domainHandler == nullptr)
    {
        // Nothing has been handed to a processor yet, so returning here leaves routing, ConMon and
        // browse without a start.
        vreportSystemError (fatalSetUpError, danteBaseSetUpErrorText);
        return;
    }

    auto& route = VDanteRouteProcessor::VgetInstance();
    auto& conmon = VDanteConmonProcessor::VgetInstance();
    // The routing processor has its environment, its devices and its callback before ConMon and
    // the browse start, since their events lead to calls into it.
    route.VsetEnvironment (environment);
    dr_devices* routingDevices = nullptr;
    // A failure here is not fatal: the line is logged, the pointer is forced to null even if the
    // call wrote something, and ConMon and the browse still start.
    if (dr_devices_new (environment, &routingDevices) != AUD_SUCCESS || routingDevices == nullptr)
    {
        VUtility::VlogMessage (1, "VinitializeRoutingService->run: Cannot Create devices");
        routingDevices = nullptr;
    }
    else
    {
        dr_devices_set_batch_capacity (routingDevices, 100);
    }
    // Set even when null. vtearDown reads this pointer back from the routing processor, and null
    // tells it that there is no context to close or delete.
    route.VsetRoutingDevices (routingDevices);
    // After a device's channels are read the ConMon processor asks for the rest.
    route.VsetAdditionalInformationQuery ([] (VDanteProcessDevice* device) {
        // Captures nothing and looks the ConMon processor up at each call, so the routing
        // processor holds no pointer to it.
        VDanteConmonProcessor::VgetInstance().VqueryDeviceAdditionalInformation (device);
    });

    // Comes before the browse starts, because a device that is found leads at once to keepalive
    // and manufacturer requests.
    conmon.VinitializeConmonService (environment);

    auto& thread = VDanteBrowseProcessor::VgetInstance();
    thread.VsetEnvironment (environment, runtime);
    // The factory's prepareBrowse goes along with the start, so that a caller who supplies the
    // environment can take part in the browse's set-up too.
    thread.VstartBrowse (environmentFactory.prepareBrowse);
    // Must stay last: once the thread runs, devices can be reported, and the handlers then reach
    // into the routing and ConMon processors set up above.
    thread.VstartProcessing();
}

// Ends the processing thread and takes this object off the three processors. The environment, the
// routing devices and the process devices stay as they are; they are released in vtearDown.
bool VDanteBase::VstopDanteProcessing()
{
    VUtility::VlogMessage (3, "VDanteBase->VstopDanteProcessing: Stopping Dante Network Protocol ...");
    auto& thread = VDanteBrowseProcessor::VgetInstance();
    // The request comes first, so that the thread can leave its loop by itself within the time
    // that stopThread waits.
    thread.VrequestStop();
    thread.stopThread (stopTimeOutMs);
    // The listeners are removed only after the wait, so events raised while the thread finishes
    // its last pass still arrive here.
    thread.VremoveDanteProcessorListener (this);
    VDanteConmonProcessor::VgetInstance().VremoveProcessorListener (this);
    VDanteRouteProcessor::VgetInstance().VremoveDanteProcessorListener (this);
    return true;
}

// Also works when no start took place: the parts that need an environment are skipped while it is
// null, and the thread is touched only if the browse processor exists. A step that fails is logged
// and the next one still runs.
void VDanteBase::vtearDown()
{
    // 1. The browse and the thread object (its thread must not run any more).
    if (VDanteBrowseProcessor::VhasInstance())
    {
        // Inside the VhasInstance check, so that tearing down does not make a processor merely to
        // stop it.
        auto& thread = VDanteBrowseProcessor::VgetInstance();
        thread.VremoveDanteProcessorListener (this);
        thread.VrequestStop();
        // Waits before VdeleteBrowse, since a thread still in its loop would go on using the
        // browse that is deleted next.
        thread.stopThread (stopTimeOutMs);
        thread.VdeleteBrowse();
        VDanteBrowseProcessor::VdeleteInstance();
    }

    // 2. The ConMon processor deletes both ConMon clients.
    VDanteConmonProcessor::VdeleteInstance();

    // 3. The routing context frees nothing while a device is open: every open device is
    //    closed first (the process devices' and any other), then the context goes.
    if (environment != nullptr)
    {
        // The routing context can only have been made from an environment, so without one there is
        // nothing to close here.
        auto& route = VDanteRouteProcessor::VgetInstance();
        if (dr_devices* routingDevices = route.VgetRoutingDevices())
        {
            // The process devices are closed through the routing processor, which keeps their
            // state in step; devices still open after that are closed directly in the loop below.
            if (VDanteProcessDeviceList::VhasInstance())
                for (auto* device : VDanteProcessDeviceList::VgetInstance().VgetAllDevices())
                    route.VcloseDevice (device);
            // Takes the head of the open list each time and relies on dr_device_close to unlink
            // it. With two devices left, the first close moves the second to the head, the next
            // empties the list and the loop ends.
            while (routingDevices->open.first != nullptr)
                dr_device_close (routingDevices->open.first);
            // The result tells whether the context really went; a failure is logged and does not
            // hold up the rest of the tear-down.
            const aud_error deleted = dr_devices_delete (routingDevices);
            if (deleted != AUD_SUCCESS)
                VUtility::VlogMessageString (1, "VDanteBase->~VDanteBase: Cannot delete the routing devices: "
                                                    + juce::String (deleted));
            // The routing processor still exists until the end of this step and must not keep a
            // pointer to the deleted context.
            route.VsetRoutingDevices (nullptr);
        }
    }
    VDanteRouteProcessor::VdeleteInstance();

    // 4. The process devices.
    VDanteProcessDeviceList::VdeleteInstance();

    // 5. The environment, last: its clients are gone.
    if (environment != nullptr)
    {
        const aud_error deleted = dapi_env_delete (environment);
        if (deleted != AUD_SUCCESS)
            VUtility::VlogMessageString (1, "VDanteBase->~VDanteBase: Dante environment still had clients: "
                                                + juce::String (deleted));
    }
    // With these null again, a second tear-down skips the parts that need an environment, and
    // VstartDanteProcessing would make a new one instead of reporting that it was started already.
    environment = nullptr;
    runtime = nullptr;
    domainHandler = nullptr;

    // 6. The listener lists.
    networkListeners.Vclear();
    systemErrorListeners.Vclear();
    cmmListeners.Vclear();
}

// Does one socket step on a runtime and descriptor sets given by the caller, not on the members.
// Returns -1 when either is null, otherwise the library's error code as a number, so a caller must
// treat any value but success as a failure.
int VDanteBase::VprocessDanteSocket (aud_runtime* stepRuntime, aud_fdsets* sets)
{
    if (stepRuntime == nullptr || sets == nullptr)
    {
        VUtility::VlogMessage (1, "VDanteBase::VprocessDanteSocket: Cannot start Processing.");
        return -1;
    }
    bool waited = false;
    // The step reports in two ways: its error code is the result, and `waited` tells whether the
    // wait on the sockets took place. It starts false, so a step that never sets it gets the log
    // line below.
    const aud_error result = VDanteBrowseProcessor::VprocessSocketStep (stepRuntime, *sets, &waited);
    if (! waited)
        VUtility::VlogMessage (1, "VDanteBase::VprocessDanteSocket: socket read error or interrupted");
    return (int) result;
}

// The text is captured by reference, which holds only because the listeners are called before this
// returns; a listener that needs it later must copy it.
void VDanteBase::vreportSystemError (int32_t code, const juce::String& text)
{
    systemErrorListeners.Vcall ([code, &text] (VDanteSystemErrorListener& l) { l.VdanteSystemErrorHandler (code, text); });
}

// ----------------------------------------------------------------------------------
// Discovery and removal

void VDanteBase::VdanteDeviceNodeChangedHandler (const juce::String& deviceName, int change)
{
    // An added and a modified node take the same way, because VprocessDeviceNodeFound finds out
    // from the device list whether the device is known. Any other change value is ignored without
    // a line.
    switch (change)
    {
        case 0:
            VUtility::VlogMessageString (1, "******* node added  detected for device:" + deviceName);
            VprocessDeviceNodeFound (deviceName);
            break;
        case 1:
            VUtility::VlogMessageString (1, "******* node modified detected for device:" + deviceName);
            VprocessDeviceNodeFound (deviceName);
            break;
        case 2:
            VUtility::VlogMessageString (1, "******* node remove detected for device:" + deviceName);
            // Goes through vcheckForRemoveDevice and not straight to vforgetDevice, so that the
            // removal happens on the processing thread whichever thread brings the event.
            vcheckForRemoveDevice (deviceName);
            break;
        default:
            break;
    }
}

// Handles both a new and a known device. A known one is at most pinged, a new one is created and
// queued for keepalive registration, and either may then be asked for its manufacturer versions.
// The requests are only queued here, on the browse processor.
void VDanteBase::VprocessDeviceNodeFound (const juce::String& deviceName)
{
    auto& list = VDanteProcessDeviceList::VgetInstance();
    auto& queues = VDanteBrowseProcessor::VgetInstance();
    auto* device = list.VgetProcessDevice (deviceName);
    if (device != nullptr)
    {
        // A modified node of a known routing device is answered by one ping.
        if (device->routingCapable != 0)
            queues.VqueuePing (device);
    }
    else
    {
        // When no device could be created, nothing may be queued: the queues hold device pointers.
        device = list.VcreateProcessDevice (deviceName);
        if (device == nullptr)
            return;
        // A new device gets no ping here; its first one follows in VdanteDevicePingRequestHandler,
        // once its routing capabilities have been read.
        queues.VqueueKeepAliveRegistration (device);
    }

    // With the manufacturer data already in, a further event for this device leads to no new
    // query.
    if (device->manufacturerInfoReceived != 0)
        return;
    const juce::int64 now = queues.VgetTime();
    if (device->manufacturerQueryTime != 0 && device->manufacturerQueryTime <= now)
        return;
    queues.VqueueConMonQuery (device, danteBaseManufacturerVersionsQuery);
    device->manufacturerQueryTime = now + danteBaseManufacturerQueryWaitMs;
}

void VDanteBase::VdanteConMonKeepAliveRegistrationStatusHandler (VDanteProcessDevice* device, bool accepted)
{
    if (device == nullptr)
    {
        VUtility::VlogMessage (1, "VDanteBase->VdanteConMonKeepAliveRegistrationStatusHandler: Cannot obtain process device object");
        return;
    }
    // vforgetDevice reads this flag to decide whether there is a registration to take back, so a
    // refused registration must leave it at 0.
    device->keepAliveRegistered = accepted ? 1 : 0;
}

// Only decides about a log line; neither the device's state nor its online flag is changed by a
// keepalive.
void VDanteBase::VdanteDeviceKeepAliveMessageDetectedHandler (VDanteProcessDevice* device, uint16_t receiveStatus)
{
    if (device == nullptr)
    {
        VUtility::VlogMessage (1, "VDanteBase->VdanteDeviceKeepAliveMessageDetectedHandler: Null process device. Abort!");
        return;
    }
    if (danteBaseQuietKeepAliveStatus (receiveStatus))
        return;
    VUtility::VlogMessageString (4, "VDanteBase->VdanteDeviceKeepAliveMessageDetectedHandler: --> NODE UNKNOWN STATUS Detected name:\""
                                        + device->name + "\" Status:\"" + VgetRxStatusName (receiveStatus) + "\"");
}

// Takes the outcome of the capability read. A device that could be read is marked as routing
// capable and pinged, and only the ping's result makes it online; one that could not is marked as
// not capable and gets no ping.
void VDanteBase::VdanteDevicePingRequestHandler (VDanteProcessDevice* device, bool capabilitiesRead)
{
    if (device == nullptr)
        return;
    device->routingCapable = capabilitiesRead ? 1 : 0;
    if (! capabilitiesRead)
        return;
    // The device is no longer waiting to be opened, so the pending mark and its tick count are
    // cleared before the ping goes out.
    device->routingOpenPending = 0;
    device->openWaitTicks = 0;
    // The false marks a first ping; the time-out handler passes true when it repeats one.
    VDanteRouteProcessor::VgetInstance().VpingDevice (device, false);
}

// Brings the routing side of a device back to its state before discovery. It leaves the device
// itself in the list; the callers follow it with vcheckForRemoveDevice.
void VDanteBase::vdropRouting (VDanteProcessDevice& device)
{
    // Tested before the flag is cleared below; the other way round the routing device would never
    // be closed here.
    if (device.routingCapable != 0)
        VDanteRouteProcessor::VgetInstance().VcloseDevice (&device);
    device.routingOpenPending = 0;
    device.routingCapable = 0;
    device.openWaitTicks = 0;
}

// Ends a ping, well or badly. Success puts the device online and announces it to the network
// listeners; failure drops its routing and has the device forgotten.
void VDanteBase::VdanteDevicePingResultHandler (VDanteProcessDevice* device, bool succeeded)
{
    if (device == nullptr)
        return;
    // Cleared first in both cases: a time-out that comes later for the same ping finds no ping
    // pending and does nothing.
    device->pingPending = 0;
    device->pingRetriesLeft = -1;

    if (succeeded)
    {
        // Set before the listeners are called, so that they see the device online when they look
        // at it.
        device->online = 1;
        VUtility::VlogMessageString (4, "VDanteBase::VdanteDevicePingResultHandler: Ping result okay for Device: " + device->name);
        networkListeners.Vcall ([device] (VDanteNetworkListener& l) { l.VdanteDeviceFoundHandler (device, true); });
        return;
    }

    vdropRouting (*device);
    // Logged before the removal, because vcheckForRemoveDevice can destroy the device at once when
    // this already is the processing thread. The device must not be touched after that call.
    VUtility::VlogMessageString (1, "VDanteBase::VdanteDevicePingResultHandler: PING request failure for device:" + device->name);
    vcheckForRemoveDevice (device->name);
}

// For every known kind but the ping a time-out is only logged, and the device stays. A lost ping
// is the one that can end in its removal.
void VDanteBase::VdanteDeviceRequestTimeOutHandler (VDanteProcessDevice* device, int requestKind)
{
    if (device == nullptr)
        return;

    const char* line = nullptr;
    switch (requestKind)
    {
        case VDanteRequestKind::conMonRequest:    line = "VDanteBase::VdanteDeviceRequestTimeOutHandler: ConMon request timeout detected!"; break;
        case VDanteRequestKind::conMonKeepAlive:  line = "VDanteBase::VdanteDeviceRequestTimeOutHandler: ConMon Keepalive request timeout detected!"; break;
        case VDanteRequestKind::routingRequest:   line = "VDanteBase::VdanteDeviceRequestTimeOutHandler: routing request timeout detected!"; break;
        case VDanteRequestKind::channelSubscribe: line = "VDanteBase::VdanteDeviceRequestTimeOutHandler: Routig channel subscribe request timeout detected!"; break;
        case VDanteRequestKind::capability:       line = "VDanteBase::VdanteDeviceRequestTimeOutHandler: Routing capability request timeout detected!"; break;
        case VDanteRequestKind::routingUpdate:    line = "VDanteBase::VdanteDeviceRequestTimeOutHandler: Routing update request timeout detected!"; break;
        case VDanteRequestKind::channelOperation: line = "VDanteBase::VdanteDeviceRequestTimeOutHandler: Channel operation request timeout detected!"; break;
        // Leaves `line` null, which is what leads past the logging below to the retry part. An
        // unknown kind returns from the switch instead, without a line.
        case VDanteRequestKind::ping:             break;
        default:                                  return;
    }
    if (line != nullptr)
    {
        VUtility::VlogMessage (1, line);
        return;
    }

    // A ping time-out: retried while retries are left, else the device is forgotten.
    if (device->pingPending == 0)
        return;
    // A count of 0 or -1 both mean that no retry is left. The count is only read here, and the
    // repeated ping is asked for with the retry mark set.
    if (device->pingRetriesLeft > 0)
    {
        VDanteRouteProcessor::VgetInstance().VpingDevice (device, true);
        return;
    }
    VUtility::VlogMessage (1, "VDanteBase::VdanteDeviceRequestTimeOutHandler: ping fail after retry!!!!");
    // From here on it goes as for a failed ping result: no retries, routing closed, device
    // forgotten.
    device->pingRetriesLeft = -1;
    vdropRouting (*device);
    // Cleared together with the routing state, so that no attempt to reopen the device is left
    // over.
    device->reopenAttemptsLeft = 0;
    vcheckForRemoveDevice (device->name);
}

// The name is copied into the work. Callers pass device->name, and that string goes away with the
// device while the work still needs it.
void VDanteBase::vcheckForRemoveDevice (const juce::String& deviceName)
{
    // Process devices and the library belong to the processing thread while it runs.
    VDanteBrowseProcessor::VgetInstance().VrunOnProcessingThread ([this, deviceName] { vforgetDevice (deviceName); });
}

// The one place where a device ends, and it must run on the processing thread. The order counts:
// the keepalive is taken back, the open requests are cleared, the listeners are told, the queues
// and the routing device are released, and only then is the device destroyed.
void VDanteBase::vforgetDevice (const juce::String& deviceName)
{
    auto& list = VDanteProcessDeviceList::VgetInstance();
    auto* device = list.VgetProcessDevice (deviceName);
    // Not unusual: when a node removal and a failed ping both ask for the same device, the second
    // finds it gone and stops here.
    if (device == nullptr)
    {
        VUtility::VlogMessage (1, "VDanteBase->vcheckForRemoveDevice: Cannot obtain process device object");
        return;
    }

    auto& conmon = VDanteConmonProcessor::VgetInstance();
    auto& route = VDanteRouteProcessor::VgetInstance();
    // The unsubscription takes a request slot of its own: it is sent before the
    // device's slots are freed, so that no slot is left pointing at the device once it
    // is destroyed (its late result is then an unknown request).
    if (device->keepAliveRegistered != 0)
    {
        conmon.VunRegisterDeviceKeepAliveMessage (device);
        device->keepAliveRegistered = 0;
    }
    conmon.VclearOutstandingDeviceRequest (device);
    route.VclearOutstandingDeviceRequest (device);

    // The listeners are told while the device still exists, so they can read its values during the
    // call; they must drop their pointers to it before they return.
    device->online = 0;
    networkListeners.Vcall ([device] (VDanteNetworkListener& l) { l.VdanteDeviceFoundHandler (device, false); });

    // No queue entry and no open routing device outlives the device.
    VDanteBrowseProcessor::VgetInstance().VremoveFromAllQueues (device);
    // Asks for the open routing device itself and not for routingCapable, because vdropRouting may
    // have closed the device and cleared that flag before.
    if (device->routingDevice != nullptr)
        route.VcloseDevice (device);
    // Last, since each step above uses the pointer. The name is still valid afterwards only
    // because it is the copy made in vcheckForRemoveDevice and not the device's own string.
    list.VdestroyProcessDevice (deviceName);
}

// ----------------------------------------------------------------------------------
// Configuration entries

void VDanteBase::vrunForDevice (const juce::String& deviceName, const juce::String& notFoundLine,
                                std::function<void (VDanteProcessDevice&)> work)
{
    // Process devices are created and destroyed on the processing thread: the look-up
    // and the request both happen there, so the device cannot go in between.
    VDanteBrowseProcessor::VgetInstance().VrunOnProcessingThread ([deviceName, notFoundLine, work = std::move (work)] {
        // Everything the work needs is captured by value, as it may run after the calling entry
        // has returned and its arguments are gone.
        auto* device = VDanteProcessDeviceList::VgetInstance().VgetProcessDevice (deviceName);
        if (device == nullptr)
        {
            // The caller learns of an unknown name only through this line; the entries return
            // nothing.
            VUtility::VlogMessageString (1, notFoundLine);
            return;
        }
        // The reference is good for this call only. The work may even destroy the device, as a
        // rename does, so nothing may use it after this.
        work (*device);
    });
}

// Renames the device and then forgets it under its old name, because the process devices are kept
// by name. When the device is reported under its new name, VprocessDeviceNodeFound creates it
// afresh.
void VDanteBase::VconfigSetDeviceName (const juce::String& deviceName, const juce::String& newName)
{
    vrunForDevice (deviceName, "VDanteBase::VconfigSetDeviceName: Cannot obtain dante device:" + deviceName,
                   [this, deviceName, newName] (VDanteProcessDevice& device) {
                       // The rename has to be sent while the device exists; the removal below
                       // destroys what the reference points to.
                       VDanteRouteProcessor::VgetInstance().VsetDanteDeviceName (&device, newName);
                       VUtility::VlogMessageString (1, "VDanteBase::VconfigSetDeviceName: Device Renamed to :" + newName);
                       // Runs at once: this is the processing thread (or no loop runs).
                       vcheckForRemoveDevice (deviceName);
                   });
}

// Like the other entries for a device, it returns before the outcome is known: the work may still
// be waiting for the processing thread.
void VDanteBase::VconfigSetDeviceTransmitChannelEnable (const juce::String& deviceName, int channel, bool enabled)
{
    vrunForDevice (deviceName, "VDanteBase::VconfigSetDeviceTransmitChannelEnable: Cannot obtain dante device:" + deviceName,
                   [channel, enabled] (VDanteProcessDevice& device) {
                       VDanteRouteProcessor::VgetInstance().VsetTransmitChannelEnable (&device, channel, enabled);
                   });
}

void VDanteBase::VconfigSetDeviceTransmitChannelMute (const juce::String& deviceName, int channel, bool muted)
{
    vrunForDevice (deviceName, "VDanteBase::VconfigSetDeviceTransmitChannelMute: Cannot obtain dante device:" + deviceName,
                   [channel, muted] (VDanteProcessDevice& device) {
                       VDanteRouteProcessor::VgetInstance().VsetTransmitChannelMute (&device, channel, muted);
                   });
}

void VDanteBase::VconfigSetDeviceReceiveChannelMute (const juce::String& deviceName, int channel, bool muted)
{
    vrunForDevice (deviceName, "VDanteBase::VconfigSetDeviceReceiveChannelMute: Cannot obtain dante device:" + deviceName,
                   [channel, muted] (VDanteProcessDevice& device) {
                       VDanteRouteProcessor::VgetInstance().VsetReceiveChannelMute (&device, channel, muted);
                   });
}

void VDanteBase::VconfigSetDeviceTransmitChannelLabel (const juce::String& deviceName, int channel,
                                                       const juce::String& newLabel, const juce::String& oldLabel)
{
    vrunForDevice (deviceName, "VDanteBase::VconfigSetDeviceTransmitChannelLabel: Cannot obtain dante device:" + deviceName,
                   [channel, newLabel, oldLabel] (VDanteProcessDevice& device) {
                       // The new label goes before the old one, in the order of the entry's own
                       // arguments; both are strings, so an exchange would compile unnoticed.
                       VDanteRouteProcessor::VgetInstance().VsetTransmitChannelLabel (&device, channel, newLabel, oldLabel);
                   });
}

void VDanteBase::VconfigSetDeviceReceiveChannelName (const juce::String& deviceName, int channel, const juce::String& name)
{
    // The entry's "not found" text names the clear entry; it is the one the devices log.
    vrunForDevice (deviceName, "VDanteBase::VconfigClearDeviceReceiveChannel: Cannot obtain dante device:" + deviceName,
                   [channel, name] (VDanteProcessDevice& device) {
                       // A copy, because the captured name is constant inside the lambda and may
                       // have to be replaced by a default.
                       juce::String sent = name;
                       // An empty name means "back to the default label". Only this case needs the
                       // channel to lie inside the table: a name that is given is sent for channel
                       // 128 as well, while an empty one is refused there.
                       if (sent.isEmpty())
                       {
                           // The default labels stop at channel 127: past it there is no
                           // name to send, and reading the table there would run off it.
                           if (channel < 0 || channel >= VDanteNameTables::labelCount)
                           {
                               VUtility::VlogMessageString (1, "VDanteBase::VconfigSetDeviceReceiveChannelName: No default name for channel "
                                                                   + juce::String (channel) + ". Abort!");
                               return;
                           }
                           // The channel is the index as it stands, counted from zero: an empty
                           // name for channel 5 sends the table's entry 5.
                           sent = VDanteNameTables::VgetDefaultChannelLabel (channel);
                       }
                       VDanteRouteProcessor::VgetInstance().VsetReceiveChannelName (&device, channel, sent);
                   });
}

void VDanteBase::VconfigClearDeviceReceiveChannel (const juce::String& deviceName, int channel)
{
    vrunForDevice (deviceName, "VDanteBase::VconfigClearDeviceReceiveChannel: Cannot obtain destination device :" + deviceName
                                   + " Or Channel Number:" + juce::String (channel),
                   [channel] (VDanteProcessDevice& device) {
                       // Clearing a receive channel means ending its subscription; its name is
                       // left alone, unlike in VconfigSetDeviceReceiveChannelName.
                       VDanteRouteProcessor::VgetInstance().VunSubscribeReceiveChannel (&device, channel);
                   });
}

void VDanteBase::VconfigConnectDeviceReceiveChannel (const juce::String& deviceName, int channel,
                                                     const juce::String& transmitDevice, const juce::String& transmitChannel)
{
    vrunForDevice (deviceName, "VDanteBase::VconfigConnectDeviceReceiveChannel: Cannot obtain destination device :" + deviceName
                                   + " Or Channel Number:" + juce::String (channel),
                   [channel, transmitDevice, transmitChannel] (VDanteProcessDevice& device) {
                       // Only the receiving device must be known here. The transmitting device and
                       // channel are passed on as names and are not looked up in the device list.
                       VDanteRouteProcessor::VgetInstance().VsubscribeReceiveChannel (&device, channel, transmitDevice,
                                                                                      transmitChannel);
                   });
}

void VDanteBase::VconfigDeviceUnicastPerformance (const juce::String& deviceName, uint32_t first, uint32_t second,
                                                  uint32_t third, uint32_t fourth)
{
    vrunForDevice (deviceName, "VDanteBase::VconfigDeviceUnicastPerformance: Cannot obtain destination device :" + deviceName,
                   [first, second, third, fourth] (VDanteProcessDevice& device) {
                       VDanteRouteProcessor::VgetInstance().VsetDanteUnicastPerformance (&device, first, second, third, fourth);
                   });
}

void VDanteBase::VconfigDeviceInterfaceStatic (const juce::String& deviceName, int interfaceNumber, uint32_t address,
                                               uint32_t netmask, uint32_t dnsServer, uint32_t gateway)
{
    vrunForDevice (deviceName, "VDanteBase::VconfigDeviceInterfaceStatic: Cannot obtain destination device :" + deviceName,
                   [interfaceNumber, address, netmask, dnsServer, gateway] (VDanteProcessDevice& device) {
                       auto& conmon = VDanteConmonProcessor::VgetInstance();
                       // Sets a fixed address on one interface. The interface number goes out as
                       // 16 bits, and the addresses keep the order address, netmask, DNS server,
                       // gateway; all four are plain numbers, so the compiler would not notice an
                       // exchange.
                       conmon.VsendConMonStaticInterface (&device, (uint16_t) interfaceNumber, address, netmask, dnsServer,
                                                          gateway);
                       // Sent after the address settings and within the same piece of work, so no
                       // other work of the processing thread comes between the two.
                       conmon.VsendConMonReset (&device);
                   });
}

void VDanteBase::VconfigDeviceInterfaceDynamic (const juce::String& deviceName, int interfaceNumber)
{
    vrunForDevice (deviceName, "VDanteBase::VconfigDeviceInterfaceDynamic: Cannot obtain destination device :" + deviceName,
                   [interfaceNumber] (VDanteProcessDevice& device) {
                       auto& conmon = VDanteConmonProcessor::VgetInstance();
                       // The counterpart of the static entry: no addresses are given, but the same
                       // reset follows the setting.
                       conmon.VsendConMonDynamicInterface (&device, (uint16_t) interfaceNumber);
                       conmon.VsendConMonReset (&device);
                   });
}

void VDanteBase::VconfigEncodingFormat (const juce::String& deviceName, uint32_t encoding)
{
    vrunForDevice (deviceName, "VDanteBase::VconfigEncodingFormat: Cannot obtain destination device :" + deviceName,
                   [encoding] (VDanteProcessDevice& device) {
                       // Only the low 16 bits are sent: 24 goes out as 24, and 65560 would go out
                       // as 24 too.
                       VDanteConmonProcessor::VgetInstance().VsendConMonEncoding (&device, (uint16_t) encoding);
                   });
}

void VDanteBase::VconfigSamplingRate (const juce::String& deviceName, uint32_t rate)
{
    // The rate keeps its full 32 bits, unlike the encoding: 96000 would not fit into 16.
    vrunForDevice (deviceName, "VDanteBase::VconfigSamplingRate: Cannot obtain destination device :" + deviceName,
                   [rate] (VDanteProcessDevice& device) { VDanteConmonProcessor::VgetInstance().VsendConMonSampleRate (&device, rate); });
}

void VDanteBase::VconfigClockingSlaveOnly (const juce::String& deviceName, bool on)
{
    vrunForDevice (deviceName, "VDanteBase::VconfigClockingSlaveOnly: Cannot obtain destination device :" + deviceName,
                   [on] (VDanteProcessDevice& device) { VDanteConmonProcessor::VgetInstance().VsendConMonSlaveOnly (&device, on); });
}

void VDanteBase::VconfigClockingPerferredMaster (const juce::String& deviceName, bool on)
{
    vrunForDevice (deviceName, "VDanteBase::VconfigClockingPerferredMaster: Cannot obtain destination device :" + deviceName,
                   [on] (VDanteProcessDevice& device) {
                       // The message takes a number here, so the switch is turned into 1 or 0; the
                       // slave-only message above takes the truth value itself.
                       VDanteConmonProcessor::VgetInstance().VsendConMonPreferredMaster (&device, on ? 1 : 0);
                   });
}

void VDanteBase::VsendDeviceIfstatClearError (const juce::String& deviceName)
{
    vrunForDevice (deviceName, "VDanteBase::VsendDeviceIfstatClearError: Cannot obtain destination device :" + deviceName,
                   [] (VDanteProcessDevice& device) { VDanteConmonProcessor::VgetInstance().VsendConMonStatisticsClear (&device); });
}

void VDanteBase::VsendDeviceIfstatQuery (const juce::String& deviceName)
{
    vrunForDevice (deviceName, "VDanteBase::VsendDeviceIfstatQuery: Cannot obtain destination device :" + deviceName,
                   [] (VDanteProcessDevice& device) { VDanteConmonProcessor::VgetInstance().VsendConMonStatistics (&device); });
}

void VDanteBase::VsendDeviceIdentify (const juce::String& deviceName)
{
    vrunForDevice (deviceName, "VDanteBase::VsendDeviceIdentify: Cannot obtain destination device :" + deviceName,
                   [] (VDanteProcessDevice& device) { VDanteConmonProcessor::VgetInstance().VsendConMonIdentify (&device); });
}

void VDanteBase::VsendDeviceSoftReset (const juce::String& deviceName)
{
    // The same reset that the two interface entries send after their settings, here on its own.
    vrunForDevice (deviceName, "VDanteBase::VsendDeviceSoftReset: Cannot obtain destination device :" + deviceName,
                   [] (VDanteProcessDevice& device) { VDanteConmonProcessor::VgetInstance().VsendConMonReset (&device); });
}

void VDanteBase::VcleanupAndDisconnectDevice (const juce::String& deviceName)
{
    // The same way a vanished node takes: keepalive taken back, listeners told, device destroyed.
    // No reset or other setting is sent, and a device still on the network is created again at its
    // next added or modified event.
    vcheckForRemoveDevice (deviceName);
}

juce::String VDanteBase::VgetClockSyncStateName (uint16_t state)  { return VDanteConmonProcessor::VgetClockSyncStateName (state); }
juce::String VDanteBase::VgetClockPortStateName (uint16_t state)  { return VDanteConmonProcessor::VgetClockPortStateName (state); }

void VDanteBase::VsetConmonManagerInterface (int index)
{
    VDanteConmonProcessor::VgetInstance().VsetConmonManagerInterface (index);
}

juce::String VDanteBase::VgetConmonManagerActiveInterface() const
{
    return VDanteConmonProcessor::VgetInstance().VgetActiveInterface();
}

// ----------------------------------------------------------------------------------
// Fatal ConMon error

void VDanteBase::VdanteConMonInitConnectionFailedHandler (const juce::String& errorText)
{
    VUtility::VlogMessageString (1, "VDanteBase->VdanteConMonInitConnectionFailedHandler: Fatal Error :" + errorText);
    // Uses the same code as a failed environment set-up, so listeners tell the two apart by the
    // text alone.
    vreportSystemError (fatalSetUpError, errorText);
    // Only asks the thread to stop and does not wait for it. If the report comes from the
    // processing thread itself, a wait here would be for its own end.
    VDanteBrowseProcessor::VgetInstance().VrequestStop();
}

// ----------------------------------------------------------------------------------
// Changes the routing processor reads again

void VDanteBase::VdanteReceiveChannelChangedHandler (VDanteProcessDevice* device)  { VDanteRouteProcessor::VgetInstance().VupdateReceiveChannelInfo (device); }
// These notices carry the device but not the new values, so the routing processor is asked to read
// the part that changed; nothing is passed to the network listeners at this point.
void VDanteBase::VdanteReceiveFlowChangedHandler (VDanteProcessDevice* device)     { VDanteRouteProcessor::VgetInstance().VupdateReceiveChannelFlow (device); }
void VDanteBase::VdanteTransmitChannelChangedHandler (VDanteProcessDevice* device) { VDanteRouteProcessor::VgetInstance().VupdateTransmitChannelInfo (device); }
void VDanteBase::VdanteTransmitLabelChangedHandler (VDanteProcessDevice* device)   { VDanteRouteProcessor::VgetInstance().VupdateTransmitLabel (device); }
void VDanteBase::VdantePropertyChangedHandler (VDanteProcessDevice* device)        { VDanteRouteProcessor::VgetInstance().VupdatePropertyInfo (device); }

// ----------------------------------------------------------------------------------
// Device values forwarded to the network listeners (values read at the call)

void VDanteBase::VdanteDeviceInfoUpdateHandler (VDanteProcessDevice* device)
{
    if (device == nullptr)
        return;
    // The pattern of the forwarding handlers below: the device goes along as the first argument,
    // so a listener can tell whose values it gets, and a null device is dropped without a line.
    networkListeners.Vcall ([device] (VDanteNetworkListener& l) {
        l.VdanteDeviceInfoUpdateHandler (device, device->manufacturerName, device->manufacturerID, device->productType,
                                         device->modelID, device->productVersion);
    });
}

void VDanteBase::VdeviceInterfaceUpdateHandler (VDanteProcessDevice* device, int i)
{
    // The index is checked before it reaches the per-interface arrays: valid values run from 0 to
    // interfaceCount - 1, and interfaceCount itself is already refused.
    if (device == nullptr || i < 0 || i >= VDanteProcessDevice::interfaceCount)
        return;
    networkListeners.Vcall ([device, i] (VDanteNetworkListener& l) {
        // The MAC address is passed as a pointer into the device's own array, so a listener that
        // keeps it must copy the bytes before the device is destroyed.
        l.VdeviceInterfaceUpdateHandler (device, device->deviceID, device->numberOfInterfaces, i,
                                         device->macAddress[(size_t) i].data(), device->ipAddress[(size_t) i]);
    });
}

void VDanteBase::VdeviceInterfaceOnlineStatusUpdateHandler (VDanteProcessDevice* device, int i, uint8_t linkUp,
                                                            uint32_t linkSpeed)
{
    if (device == nullptr)
        return;
    // The link state and speed come from the caller and are not read from the device. The
    // interface number indexes nothing here and is passed on as it is.
    networkListeners.Vcall ([device, i, linkUp, linkSpeed] (VDanteNetworkListener& l) {
        l.VdeviceInterfaceOnlineStatusUpdateHandler (device, device->deviceID, i, linkUp, linkSpeed);
    });
}

void VDanteBase::VdeviceInterfaceDetailUpdateHandler (VDanteProcessDevice* device, int i)
{
    if (device == nullptr || i < 0 || i >= VDanteProcessDevice::interfaceCount)
        return;
    // Converted once, after the range check: a negative number would turn into a huge index here.
    const auto n = (size_t) i;
    networkListeners.Vcall ([device, i, n] (VDanteNetworkListener& l) {
        l.VdeviceInterfaceDetailUpdateHandler (device, i, device->subnetMask[n], device->gateway[n], device->dnsServer[n],
                                               device->dhcp[n]);
    });
}

void VDanteBase::VdeviceVersionsUpdateHandler (VDanteProcessDevice* device)
{
    if (device == nullptr)
        return;
    networkListeners.Vcall ([device] (VDanteNetworkListener& l) {
        // The capabilities are forwarded as an unsigned 32-bit value, whatever type the device
        // keeps them in.
        l.VdeviceVersionsUpdateHandler (device, device->modelName, device->softwareVersion, device->firmwareVersion,
                                        (uint32_t) device->capabilities);
    });
}

void VDanteBase::VdeviceSampleRateUpdateHandler (VDanteProcessDevice* device)
{
    if (device == nullptr)
        return;
    networkListeners.Vcall ([device] (VDanteNetworkListener& l) {
        // Goes out as the current rate together with the available ones, so a listener can refresh
        // its choice and its selection in one call.
        l.VdeviceSampleRateUpdateHandler (device, device->currentSampleRate, device->availableSampleRates);
    });
}

void VDanteBase::VdeviceEncodingUpdateHandler (VDanteProcessDevice* device)
{
    if (device == nullptr)
        return;
    networkListeners.Vcall ([device] (VDanteNetworkListener& l) {
        l.VdeviceEncodingUpdateHandler (device, device->currentEncoding, device->availableEncodings);
    });
}

void VDanteBase::VdeviceClockSyncStateUpdateHandler (VDanteProcessDevice* device)
{
    if (device == nullptr)
        return;
    networkListeners.Vcall ([device] (VDanteNetworkListener& l) {
        // The clock values of the whole device travel together; the state of a single interface
        // has its own call, VdeviceClockingStateUpdateHandler.
        l.VdeviceClockSyncStateUpdateHandler (device, device->clockSyncState, device->preferredMaster, device->clockFlags,
                                              device->clockExtValue, device->clockExtState);
    });
}

void VDanteBase::VdeviceClockingStateUpdateHandler (VDanteProcessDevice* device, int i)
{
    if (device == nullptr || i < 0 || i >= VDanteProcessDevice::interfaceCount)
        return;
    networkListeners.Vcall ([device, i] (VDanteNetworkListener& l) {
        l.VdeviceClockingStateUpdateHandler (device, i, device->clockState[(size_t) i]);
    });
}

void VDanteBase::VdeviceIfstatUpdateHandler (VDanteProcessDevice* device, int i)
{
    if (device == nullptr || i < 0 || i >= VDanteProcessDevice::interfaceCount)
        return;
    const auto n = (size_t) i;
    networkListeners.Vcall ([device, i, n] (VDanteNetworkListener& l) {
        // Transmit values go before receive values, and in each pair the errors before the
        // utilisation; a listener's parameters must keep this order.
        l.VdeviceIfstatUpdateHandler (device, i, device->ifTxErrors[n], device->ifTxUtil[n], device->ifRxErrors[n],
                                      device->ifRxUtil[n], device->ifFlags[n]);
    });
}

void VDanteBase::VdeviceUnicastPerformanceUpdateHandler (VDanteProcessDevice* device)
{
    if (device == nullptr)
        return;
    networkListeners.Vcall ([device] (VDanteNetworkListener& l) {
        // Three pairs, each a value followed by its Unread partner, so that a listener gets both
        // from the same moment.
        l.VdeviceUnicastPerformanceUpdateHandler (device, device->unicastLatency, device->unicastLatencyUnread,
                                                  device->unicastFramesPerPacket, device->unicastFramesPerPacketUnread,
                                                  device->networkLatency, device->networkLatencyUnread);
    });
}

void VDanteBase::VdeviceNumberOfDanteIOUpdateHandler (VDanteProcessDevice* device, int receiveChannels, int transmitChannels)
{
    if (device == nullptr)
        return;
    // The two counts are the caller's arguments, receive before transmit, and are not taken from
    // the device.
    networkListeners.Vcall ([device, receiveChannels, transmitChannels] (VDanteNetworkListener& l) {
        l.VdeviceNumberOfDanteIOUpdateHandler (device, receiveChannels, transmitChannels);
    });
}

void VDanteBase::VdeviceDanteTransmitChannelNameChangedHandler (VDanteProcessDevice* device, int i)
{
    // The channel is a zero-based index into arrays of channelCount entries, so channelCount
    // itself is refused; the other channel handlers below check the same range.
    if (device == nullptr || i < 0 || i >= VDanteProcessDevice::channelCount)
        return;
    networkListeners.Vcall ([device, i] (VDanteNetworkListener& l) {
        // Name and label are two separate strings of the same channel, and both are sent even when
        // only one of them changed.
        l.VdeviceDanteTransmitChannelNameChangedHandler (device, i, device->transmitName[(size_t) i],
                                                         device->transmitLabel[(size_t) i]);
    });
}

void VDanteBase::VdeviceDanteTransmitChannelInfoChangedHandler (VDanteProcessDevice* device, int i)
{
    if (device == nullptr || i < 0 || i >= VDanteProcessDevice::channelCount)
        return;
    const auto n = (size_t) i;
    networkListeners.Vcall ([device, i, n] (VDanteNetworkListener& l) {
        // Sample rate, enabled and muted state go out together, read from the same index; the
        // receive side has no enabled state to send.
        l.VdeviceDanteTransmitChannelInfoChangedHandler (device, i, device->transmitSampleRate[n], device->transmitEnabled[n],
                                                         device->transmitMuted[n]);
    });
}

void VDanteBase::VdeviceDanteReceiveChannelNameChangedHandler (VDanteProcessDevice* device, int i)
{
    if (device == nullptr || i < 0 || i >= VDanteProcessDevice::channelCount)
        return;
    networkListeners.Vcall ([device, i] (VDanteNetworkListener& l) {
        l.VdeviceDanteReceiveChannelNameChangedHandler (device, i, device->receiveName[(size_t) i]);
    });
}

void VDanteBase::VdeviceDanteReceiveChannelConnectionChangedHandler (VDanteProcessDevice* device, int i)
{
    if (device == nullptr || i < 0 || i >= VDanteProcessDevice::channelCount)
        return;
    networkListeners.Vcall ([device, i] (VDanteNetworkListener& l) {
        // The connection is forwarded apart from the channel's name, so a changed subscription
        // does not announce the name again.
        l.VdeviceDanteReceiveChannelConnectionChangedHandler (device, i, device->receiveConnection[(size_t) i]);
    });
}

void VDanteBase::VdeviceDanteReceiveChannelInfoChangedHandler (VDanteProcessDevice* device, int i)
{
    if (device == nullptr || i < 0 || i >= VDanteProcessDevice::channelCount)
        return;
    const auto n = (size_t) i;
    networkListeners.Vcall ([device, i, n] (VDanteNetworkListener& l) {
        l.VdeviceDanteReceiveChannelInfoChangedHandler (device, i, device->receiveSampleRate[n], device->receiveMuted[n]);
    });
}

void VDanteBase::VdanteCMMActiveInterfaceChangedHandler (const juce::String& activeInterface)
{
    // Goes to a listener list of its own, since the ConMon interface belongs to this computer's
    // side and not to any process device.
    cmmListeners.Vcall ([&activeInterface] (VDanteCMMNetworkListener& l) { l.VdanteCMMActiveInterfaceChangedHandler (activeInterface); });
}

void VDanteBase::VdanteCMMInterfaceListChangedHandler (const juce::StringArray& interfaceNames)
{
    // The list is passed on as it comes, an empty one too, so a listener must be ready to find no
    // interface in it.
    cmmListeners.Vcall ([&interfaceNames] (VDanteCMMNetworkListener& l) { l.VdanteCMMInterfaceListChangedHandler (interfaceNames); });
}
