#pragma once

#include "dante/VDanteListenerList.h"
#include "dante/VDanteListeners.h"
#include "dante/VDanteRequestTable.h"
#include "net/VNetworkClock.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <thread>

struct dapi_env;
struct conmon_client;
struct conmon_client_request;
struct conmon_message_head;
struct cmm_client;
using aud_error = uint32_t;
class EventQueue;
class VDanteProcessDevice;

/**
    The application's holder of the two ConMon clients of the Dante control library:
    the ConMon client, which talks through the PC's local ConMon server to every Dante
    device, and the ConMon-manager client, which chooses the network interface the
    local Dante services use.

    It sends control messages and queries to devices, keeps each request in a table of
    at most 100 (`VDanteRequestTable`: count-down 10 sweeps, 50 ms pacing, ten 1000 ms
    waits when full) until its result arrives or the sweep times it out, subscribes and
    unsubscribes device keepalives, switches the manager's interface, and turns the
    devices' status messages into process-device updates for its listeners.

    Control messages come from the message thread and the Dante processing thread;
    results, status messages and manager events run on the processing thread. The
    library may be entered from one thread only: the thread that initialises the
    service is taken as the processing thread, and a control message, keepalive
    (un)subscription or interface choice asked for on another thread is handed to it
    through an event queue (by device name, so a device deleted meanwhile is not
    touched) and sent when its loop next runs. Otherwise a result could come back
    before the request's slot knew it, be logged unknown, and the request time out
    falsely. The interface-name list and the active interface are written on the
    processing thread and read on the message thread, so they are kept under a lock of
    their own.
*/
class VDanteConmonProcessor
{
public:
    static constexpr int maxRequests = VDanteRequestTable::maxRequests;
    static constexpr int requestCountDown = 10;
    static constexpr uint32_t headerOnlyParameter = 1000000;

    static VDanteConmonProcessor& VgetInstance();
    /** The instance when it exists, else null (no creation). */
    static VDanteConmonProcessor* VfindInstance();
    static void VdeleteInstance();

    VDanteConmonProcessor();
    ~VDanteConmonProcessor();

    // ------------------------------------------------------------------------------
    // Set-up

    /** Test seams, set before `VinitializeConmonService`: the ports of the local
        ConMon server (8900) and of the ConMon manager (8850); 0 keeps the default. */
    void VsetConmonServerPort (uint16_t port) { serverPort = port; }
    void VsetConmonManagerPort (uint16_t port) { managerPort = port; }
    /** The ports the clients use (the defaults when none was set). */
    uint16_t VgetConmonServerPort() const  { return serverPort != 0 ? serverPort : (uint16_t) 8900; }
    uint16_t VgetConmonManagerPort() const { return managerPort != 0 ? managerPort : (uint16_t) 8850; }
    /** The clock of the request pacing and full-table waits. */
    void VsetClock (std::shared_ptr<VNetworkClock> clock) { requests.VsetClock (std::move (clock)); }

    /** Creates the ConMon client ("Pelora Dante Console", 100 requests), starts its
        connection, and creates and registers the ConMon-manager client; answers the
        registration's result. The calling thread is the processing thread from now on;
        call it before any other thread sends. */
    aud_error VinitializeConmonService (dapi_env* environment);

    /** The Dante processing thread calls this as its loop starts (true) and ends
        (false): from then on it is the thread that enters the library, and while no
        loop runs a sender enters it itself, since no loop would take handed-over work. */
    void VsetProcessingThreadRunning (bool running);

    conmon_client* VgetConmonClient() const noexcept { return conmonClient; }
    cmm_client* VgetConmonManagerClient() const noexcept { return managerClient; }

    void VaddProcessorListener (VDanteProcessorListener* listener)    { listeners.Vadd (listener); }
    void VremoveProcessorListener (VDanteProcessorListener* listener) { listeners.Vremove (listener); }
    /** Calls every listener, newest first (the callbacks and status handlers). */
    void VnotifyListeners (const std::function<void (VDanteProcessorListener&)>& call) const { listeners.Vcall (call); }

    // ------------------------------------------------------------------------------
    // Control messages and queries: each reserves a request slot and sends one body.

    void VsendConMonEncoding (VDanteProcessDevice* device, uint16_t encoding);
    void VsendConMonSampleRate (VDanteProcessDevice* device, uint32_t rate);
    void VsendConMonSlaveOnly (VDanteProcessDevice* device, bool slaveOnly);
    void VsendConMonPreferredMaster (VDanteProcessDevice* device, uint8_t preferredMaster);
    /** Addresses in host order, first octet in the high byte. */
    void VsendConMonStaticInterface (VDanteProcessDevice* device, uint16_t interfaceNumber, uint32_t address,
                                     uint32_t netmask, uint32_t dnsServer, uint32_t gateway);
    void VsendConMonDynamicInterface (VDanteProcessDevice* device, uint16_t interfaceNumber);
    void VsendConMonStatisticsClear (VDanteProcessDevice* device);
    /** Asks for the interface statistics; nothing is sent to a device whose query was
        refused as not supported. */
    void VsendConMonStatistics (VDanteProcessDevice* device);
    void VsendConMonEncodingQuery (VDanteProcessDevice* device);
    void VsendConMonSampleRateQuery (VDanteProcessDevice* device);
    void VsendConMonClockingQuery (VDanteProcessDevice* device);
    void VsendConMonIdentify (VDanteProcessDevice* device);
    void VsendConMonReset (VDanteProcessDevice* device);
    /** A header-only query of that message type. */
    void VsendConMonQuery (VDanteProcessDevice* device, uint16_t messageType);

    /** The sample-rate, encoding and clocking queries, each its own request. */
    void VqueryDeviceAdditionalInformation (VDanteProcessDevice* device);

    void VregisterDeviceKeepAliveMessage (VDanteProcessDevice* device);
    void VunRegisterDeviceKeepAliveMessage (VDanteProcessDevice* device);

    // ------------------------------------------------------------------------------
    // Request table

    /** Reserves a slot of that kind: its index, or -1 when none came free in time. */
    int vaddOutstandingRequest (VDanteProcessDevice* device, int kind);
    /** Frees the slot of the request and answers its device; an unknown id is logged
        and answers null. */
    VDanteProcessDevice* vclearOutstandingRequest (uintptr_t requestId);
    /** Frees every slot of the device (before the device is deleted). */
    void VclearOutstandingDeviceRequest (VDanteProcessDevice* device);
    /** One time-out sweep (about once a second on the processing thread): every
        request that ran out reaches the listeners as a time-out of its kind. */
    void vcheckRequestTimeOut();
    int VgetNumberOfOutstandingRequests() const { return requests.VgetNumberOfBusySlots(); }

    // ------------------------------------------------------------------------------
    // ConMon manager

    /** Makes the interface of that index in the interface-name list the manager's. */
    void VsetConmonManagerInterface (int index);
    juce::String VgetActiveInterface() const;
    juce::StringArray VgetInterfaceNames() const;
    /** Written by the manager's events (processing thread). */
    void VsetActiveInterface (const juce::String& name);
    void VsetInterfaceNames (const juce::StringArray& names);

    // ------------------------------------------------------------------------------
    // Control messages the local ConMon server refused (any thread)

    struct VControlFailure
    {
        int sequence = 0;          ///< grows with every failure noted (0: none yet)
        juce::String text;         ///< why, for the user
    };
    /** Notes the failed result of a control message to the device (processing thread). */
    void VnoteControlFailure (const juce::String& deviceName, aud_error result, const juce::String& errorText);
    /** The last failure noted for the device. */
    VControlFailure VgetControlFailure (const juce::String& deviceName) const;
    /** The failure text shown for a result. */
    static juce::String VgetControlFailureText (aud_error result, const juce::String& errorText);

    static juce::String VgetClockSyncStateName (uint16_t state);
    static juce::String VgetClockPortStateName (uint16_t state);
    /** A manager interface name (UTF-16 up to its first 0) as text. */
    static juce::String VgetManagerInterfaceName (const uint16_t* name);

    // ------------------------------------------------------------------------------
    // Status messages (processing thread)

    /** The library's handler of every monitoring channel. */
    static void vhandleConMonMessage (conmon_client* client, uint16_t type, int index, const conmon_message_head* head,
                                      const uint8_t* body);

    /** Handles one status or change body from the named device; a name without a
        process device is dropped silently. */
    void VhandleStatusBody (const juce::String& deviceName, const uint8_t* body, size_t size);

    void vhandleINTERFACE_STATUS (const uint8_t* body, size_t size, VDanteProcessDevice* device);
    void vhandleCLOCKING_STATUS (const uint8_t* body, size_t size, VDanteProcessDevice* device);
    void vhandleIFSTATS_STATUS (const uint8_t* body, size_t size, VDanteProcessDevice* device);
    void vhandleVERSIONS_STATUS (const uint8_t* body, size_t size, VDanteProcessDevice* device);
    void vhandleSRATE_STATUS (const uint8_t* body, size_t size, VDanteProcessDevice* device);
    void vhandleENC_STATUS (const uint8_t* body, size_t size, VDanteProcessDevice* device);
    void vhandleMANF_VERSIONS_STATUS (const uint8_t* body, size_t size, VDanteProcessDevice* device);
    void vhandleTX_CHANNEL_CHANGE (VDanteProcessDevice* device);
    void vhandleRX_CHANNEL_CHANGE (VDanteProcessDevice* device);
    void vhandleTX_LABEL_CHANGE (VDanteProcessDevice* device);
    void vhandleRX_FLOW_CHANGE (VDanteProcessDevice* device);
    void vhandleTX_PROPERTY_CHANGE (VDanteProcessDevice* device);

private:
    dapi_env* environment = nullptr;
    conmon_client* conmonClient = nullptr;
    cmm_client* managerClient = nullptr;
    uint16_t serverPort = 0;
    uint16_t managerPort = 0;
    VDanteListenerList<VDanteProcessorListener> listeners;
    VDanteRequestTable requests;
    mutable juce::CriticalSection interfaceLock;
    juce::StringArray interfaceNames;
    juce::String activeInterface;
    std::map<juce::String, VControlFailure> controlFailures;   ///< under interfaceLock, at most 256 devices
    std::unique_ptr<EventQueue> handOver;        ///< work for the processing thread
    std::atomic<std::thread::id> libraryThread {};

    /** On another thread than the processing thread: queues the work for it and answers
        true; otherwise false, and the caller goes on itself. */
    bool vhandOver (std::function<void()> work);
    static void vhandOverReady (int flags, int socket, unsigned list, void* context);
    /** The process device of that name, on the processing thread; null when gone. */
    static VDanteProcessDevice* vfindDevice (const juce::String& name);

    /** Reserves a slot of kind 1 and sends the body to the device. */
    /** `statisticsQuery`: the interface-statistics poll, which stops for a device whose
        query was refused as not supported. */
    void vsendConMonControlMessage (VDanteProcessDevice* device, const uint8_t* body, size_t size, bool statisticsQuery = false);
    using VChangeNotice = void (VDanteProcessorListener::*) (VDanteProcessDevice*);
    void vnotifyChange (const char* handlerName, VDanteProcessDevice* device, VChangeNotice notice);

    JUCE_DECLARE_NON_COPYABLE (VDanteConmonProcessor)
};
