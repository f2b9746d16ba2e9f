#pragma once

#include "dante/VDanteListenerList.h"
#include "dante/VDanteListeners.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

struct dapi_env;
struct aud_runtime;
struct aud_fdsets;
struct dapi_domain_handler;
struct db_browse;
using aud_error = uint32_t;
class VDanteProcessDevice;

/**
    The front object of the application's Dante layer, one per process. It owns the
    Dante control library's environment and, through the three processors (the
    processing thread `VDanteBrowseProcessor`, `VDanteRouteProcessor`,
    `VDanteConmonProcessor`) and the process device list, every client the layer makes.

    `VstartDanteProcessing` (message thread) creates the environment, the routing
    devices, the ConMon and ConMon-manager clients and the browse, in that order, and
    starts the processing thread; an environment that cannot be set up is reported once
    to the system-error listeners (code 1) and nothing else starts. `VstopDanteProcessing`
    stops the thread (10000 ms) and deletes nothing; the destructor tears everything down
    in order: browse, ConMon clients, routing devices (each open one closed first, so
    that the routing context can be freed), process devices, environment.

    As the processors' one `VDanteProcessorListener` it turns their events, on the
    processing thread, into calls on three lists of application listeners (network, CMM,
    system error) and runs the life of each Dante device: the bring-up from a browse node
    to the first answered ping, and the forgetting of a device that stops answering.
    Forgetting asked for on another thread (`vcheckForRemoveDevice`) is handed to the
    processing thread, which is the only thread that touches process devices and the
    library while it runs.

    The listener lists take their own lock and call the newest listener first; a listener
    that touches components takes the JUCE message-manager lock with the processing
    thread object, so that a stop request ends its wait.
*/
class VDanteBase : public VDanteProcessorListener
{
public:
    /** What the start-up creates its environment with, and a look at the browse before
        it starts: tests fail the environment or keep the browse on loopback. */
    struct VEnvironmentFactory
    {
        std::function<aud_error (dapi_env** environment)> createEnvironment;
        std::function<void (db_browse* browse)> prepareBrowse;
    };

    static constexpr int32_t fatalSetUpError = 1;
    static constexpr int stopTimeOutMs = 10000;

    /** The instance, created on first use (message thread). */
    static VDanteBase& VgetInstance();
    /** The instance when it exists, else null (no creation). */
    static VDanteBase* VfindInstance();
    /** Deletes the instance (tearing the layer down) and clears it. */
    static void VdeleteInstance();

    VDanteBase();
    ~VDanteBase() override;

    // ------------------------------------------------------------------------------
    // Start and stop (message thread)

    /** Seam for tests: set before `VstartDanteProcessing`. */
    void VsetEnvironmentFactory (VEnvironmentFactory factory) { environmentFactory = std::move (factory); }

    /** Starts Dante processing; returns true (failures are reported to the
        system-error listeners). */
    bool VstartDanteProcessing();
    /** Creates the environment, routing devices, ConMon clients and browse and starts
        the processing thread; on an environment failure reports the fatal error. */
    void VinitializeRoutingService();
    /** Stops the processing thread (at most 10000 ms) and leaves the processors'
        listener lists; returns true. Deletes nothing. */
    bool VstopDanteProcessing();

    dapi_env* VgetEnvironment() const noexcept          { return environment; }
    aud_runtime* VgetRuntime() const noexcept           { return runtime; }
    dapi_domain_handler* VgetDomainHandler() const noexcept { return domainHandler; }

    /** One step of the processing loop on its own: -1 ("Cannot start Processing.")
        without a runtime or sets, else the library error of the step. */
    static int VprocessDanteSocket (aud_runtime* runtime, aud_fdsets* sets);

    // ------------------------------------------------------------------------------
    // Application listeners (message thread)

    void VaddDanteNetworkListener (VDanteNetworkListener* listener)       { networkListeners.Vadd (listener); }
    void VremoveDanteNetworkListener (VDanteNetworkListener* listener)    { networkListeners.Vremove (listener); }
    void VaddDanteCMMNetworkListener (VDanteCMMNetworkListener* listener) { cmmListeners.Vadd (listener); }
    void VremoveDanteCMMNetworkListener (VDanteCMMNetworkListener* listener) { cmmListeners.Vremove (listener); }
    void VaddDanteSystemErrorListener (VDanteSystemErrorListener* listener)    { systemErrorListeners.Vadd (listener); }
    void VremoveDanteSystemErrorListener (VDanteSystemErrorListener* listener) { systemErrorListeners.Vremove (listener); }
    bool VhasDanteSystemErrorListener (VDanteSystemErrorListener* listener) const { return systemErrorListeners.Vcontains (listener); }

    // ------------------------------------------------------------------------------
    // Devices

    /** Forgets the device of that name: frees its outstanding requests, ends its
        keepalive subscription, tells the network listeners it is gone, takes it out of
        every queue, closes its routing device and destroys it. On another thread than
        the processing thread the work is handed to it. */
    void vcheckForRemoveDevice (const juce::String& deviceName);
    /** A device node added or modified: creates the process device or pings a known
        routing-capable one, and queues the manufacturer query. */
    void VprocessDeviceNodeFound (const juce::String& deviceName);

    // ------------------------------------------------------------------------------
    // Configuration entries (any thread). Each names the device by its Dante name and
    // hands its work to the processing thread (the library is entered from there
    // only), which looks the process device up: without one it writes the entry's
    // level-1 "Cannot obtain" line and sends nothing; with one it hands the request
    // to the route or ConMon processor. Nothing is answered: results show in the log
    // and in the device's later reports.

    /** Renames the device (closing its routing connection) and forgets it at once,
        whether or not the rename succeeded, so that browsing finds it again. */
    void VconfigSetDeviceName (const juce::String& deviceName, const juce::String& newName);
    void VconfigSetDeviceTransmitChannelEnable (const juce::String& deviceName, int channel, bool enabled);
    void VconfigSetDeviceTransmitChannelMute (const juce::String& deviceName, int channel, bool muted);
    void VconfigSetDeviceReceiveChannelMute (const juce::String& deviceName, int channel, bool muted);
    /** Removes the old label and adds the new one. */
    void VconfigSetDeviceTransmitChannelLabel (const juce::String& deviceName, int channel, const juce::String& newLabel,
                                               const juce::String& oldLabel);
    /** An empty name is sent as the channel's default label ("01" for channel 0 up to
        "128" for 127); past channel 127 there is none, and nothing is sent (logged). */
    void VconfigSetDeviceReceiveChannelName (const juce::String& deviceName, int channel, const juce::String& name);
    void VconfigClearDeviceReceiveChannel (const juce::String& deviceName, int channel);
    void VconfigConnectDeviceReceiveChannel (const juce::String& deviceName, int channel,
                                             const juce::String& transmitDevice, const juce::String& transmitChannel);
    /** The first value is the latency, the third the frames per packet; the second and
        fourth are not used. */
    void VconfigDeviceUnicastPerformance (const juce::String& deviceName, uint32_t first, uint32_t second, uint32_t third,
                                          uint32_t fourth);
    /** Addresses with the first octet in the high byte. Sends the interface control,
        then the reset that makes the device take it. */
    void VconfigDeviceInterfaceStatic (const juce::String& deviceName, int interfaceNumber, uint32_t address,
                                       uint32_t netmask, uint32_t dnsServer, uint32_t gateway);
    /** Switches the interface to DHCP, then resets the device. */
    void VconfigDeviceInterfaceDynamic (const juce::String& deviceName, int interfaceNumber);
    void VconfigEncodingFormat (const juce::String& deviceName, uint32_t encoding);
    void VconfigSamplingRate (const juce::String& deviceName, uint32_t rate);
    void VconfigClockingSlaveOnly (const juce::String& deviceName, bool on);
    void VconfigClockingPerferredMaster (const juce::String& deviceName, bool on);
    void VsendDeviceIfstatClearError (const juce::String& deviceName);
    void VsendDeviceIfstatQuery (const juce::String& deviceName);
    void VsendDeviceIdentify (const juce::String& deviceName);
    void VsendDeviceSoftReset (const juce::String& deviceName);
    /** Forgets the device (`vcheckForRemoveDevice`). */
    void VcleanupAndDisconnectDevice (const juce::String& deviceName);

    static juce::String VgetClockSyncStateName (uint16_t state);
    static juce::String VgetClockPortStateName (uint16_t state);
    /** Makes the interface of that index in the manager's list the one the local Dante
        services use. */
    void VsetConmonManagerInterface (int index);
    /** The manager's active interface name (a copy). */
    juce::String VgetConmonManagerActiveInterface() const;

    // ------------------------------------------------------------------------------
    // VDanteProcessorListener (processing thread)

    void VdanteConMonInitConnectionFailedHandler (const juce::String& errorText) override;
    void VdanteConMonKeepAliveRegistrationStatusHandler (VDanteProcessDevice* device, bool accepted) override;
    void VdanteDeviceNodeChangedHandler (const juce::String& deviceName, int change) override;
    void VdanteDeviceKeepAliveMessageDetectedHandler (VDanteProcessDevice* device, uint16_t receiveStatus) override;
    void VdanteDevicePingRequestHandler (VDanteProcessDevice* device, bool capabilitiesRead) override;
    void VdanteDevicePingResultHandler (VDanteProcessDevice* device, bool succeeded) override;
    void VdanteDeviceRequestTimeOutHandler (VDanteProcessDevice* device, int requestKind) override;
    void VdanteReceiveChannelChangedHandler (VDanteProcessDevice* device) override;
    void VdanteReceiveFlowChangedHandler (VDanteProcessDevice* device) override;
    void VdanteTransmitChannelChangedHandler (VDanteProcessDevice* device) override;
    void VdanteTransmitLabelChangedHandler (VDanteProcessDevice* device) override;
    void VdantePropertyChangedHandler (VDanteProcessDevice* device) override;
    void VdanteDeviceInfoUpdateHandler (VDanteProcessDevice* device) override;
    void VdeviceInterfaceUpdateHandler (VDanteProcessDevice* device, int interfaceIndex) override;
    void VdeviceInterfaceOnlineStatusUpdateHandler (VDanteProcessDevice* device, int interfaceIndex, uint8_t linkUp,
                                                    uint32_t linkSpeed) override;
    void VdeviceInterfaceDetailUpdateHandler (VDanteProcessDevice* device, int interfaceIndex) override;
    void VdeviceVersionsUpdateHandler (VDanteProcessDevice* device) override;
    void VdeviceSampleRateUpdateHandler (VDanteProcessDevice* device) override;
    void VdeviceEncodingUpdateHandler (VDanteProcessDevice* device) override;
    void VdeviceClockSyncStateUpdateHandler (VDanteProcessDevice* device) override;
    void VdeviceClockingStateUpdateHandler (VDanteProcessDevice* device, int interfaceIndex) override;
    void VdeviceIfstatUpdateHandler (VDanteProcessDevice* device, int interfaceIndex) override;
    void VdeviceUnicastPerformanceUpdateHandler (VDanteProcessDevice* device) override;
    void VdeviceNumberOfDanteIOUpdateHandler (VDanteProcessDevice* device, int receiveChannels, int transmitChannels) override;
    void VdeviceDanteTransmitChannelNameChangedHandler (VDanteProcessDevice* device, int channelIndex) override;
    void VdeviceDanteTransmitChannelInfoChangedHandler (VDanteProcessDevice* device, int channelIndex) override;
    void VdeviceDanteReceiveChannelNameChangedHandler (VDanteProcessDevice* device, int channelIndex) override;
    void VdeviceDanteReceiveChannelConnectionChangedHandler (VDanteProcessDevice* device, int channelIndex) override;
    void VdeviceDanteReceiveChannelInfoChangedHandler (VDanteProcessDevice* device, int channelIndex) override;
    void VdanteCMMActiveInterfaceChangedHandler (const juce::String& activeInterface) override;
    void VdanteCMMInterfaceListChangedHandler (const juce::StringArray& interfaceNames) override;

private:
    dapi_env* environment = nullptr;
    aud_runtime* runtime = nullptr;
    dapi_domain_handler* domainHandler = nullptr;
    VDanteListenerList<VDanteNetworkListener> networkListeners;
    VDanteListenerList<VDanteSystemErrorListener> systemErrorListeners;
    VDanteListenerList<VDanteCMMNetworkListener> cmmListeners;
    VEnvironmentFactory environmentFactory;

    void vreportSystemError (int32_t code, const juce::String& text);
    /** Runs `work` on the processing thread with the process device of that name;
        without one, writes `notFoundLine` at level 1 instead. */
    void vrunForDevice (const juce::String& deviceName, const juce::String& notFoundLine,
                        std::function<void (VDanteProcessDevice&)> work);
    void vforgetDevice (const juce::String& deviceName);
    /** Closes the device's routing device and leaves it not routing-capable. */
    void vdropRouting (VDanteProcessDevice& device);
    void vtearDown();

    JUCE_DECLARE_NON_COPYABLE (VDanteBase)
};
