#pragma once

#include "devices/VMarwenControlCommandListener.h"
#include "devices/VMarwenDSPServiceListener.h"
#include "devices/VMarwenDeviceFiles.h"
#include "devices/VMarwenDeviceSettings.h"
#include "devices/VMarwenDeviceServiceListener.h"
#include "net/VMarwenNumericMessage.h"
#include "devices/VMarwenReplyReader.h"
#include "devices/VMarwenRequestTransport.h"
#include "devices/VServiceInstance.h"
#include "model/identity/VMarwenDeviceID.h"
#include "net/VMarwenProtocolListener.h"
#include "net/VServerListener.h"
#include "net/VTCPMarwenTimings.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

class VDeviceID;
class VDSPParameterID;
class VMarwenStringMessage;
class VTCPMarwenClient;
class VUDPClient;
class VUDPMarwenServer;

/**
    The network service of the first product line ("Marwen Network Service").

    It receives what devices broadcast to UDP port 19153 (heartbeats, UDP test answers,
    commands for this PC) and turns heartbeats into events for its device listeners,
    fetching a device's full information over TCP when a listener wants it. It keeps one
    update connection per device, opened with the device's subscriptions, and hands the
    values devices push on it to its DSP listeners. It offers every request the proxies
    send to a device: reads, files, DSP values and commands.

    Owns: the control, update and group TCP clients, the UDP client and the UDP server.
    Does not own: the PC identity and the listeners.

    Threads: the life cycle and the listener lists belong to the message thread; the
    handlers run on the UDP server's processor threads and the TCP connections' threads;
    requests run on any thread and block it until the device answered or the transport
    gave up. The service holds no lock while it calls a listener or a client; its own
    lock only guards the client pointers and the PC's MAC text, for a copy. A message
    that fails is logged and dropped; no exception leaves a handler.

    Life cycle: `VstartClients`, `VstartService`, `startThread`, listeners added; at the
    end listeners removed, `VstopService`, `stopThread (10000)`, `VstopClients`.

    Tests build their own instance with `Options` (free ports, loopback broadcasts,
    short waits and a hand-moved clock); the application uses `VgetInstance`.
*/
class VMarwenService : public juce::Thread,
                       public VServerListener,
                       public VMarwenProtocolListener,
                       public VMessageFilterListener,
                       public VServiceInstance<VMarwenService>,
                       public VMarwenRequestTransport,
                       public VMarwenDeviceFiles,
                       public VMarwenDeviceSettings
{
public:
    /** Ports, waits and broadcast destination; the defaults are the system's. */
    using Options = VMarwenServiceOptions;

    VMarwenService();
    explicit VMarwenService (const Options& options);
    ~VMarwenService() override;

    static constexpr int readBatchSize = 20;    ///< DSP multiple reads go in requests of 20 entries
    static constexpr int readBatchPauseMs = 20; ///< pause after each of those requests

    //==============================================================================
    // Life cycle (message thread)

    /** Stores the PC identity (not owned; its MAC names this PC) and binds the UDP server.
        False, with the port in `failedPorts` (cleared first), when it cannot be bound. */
    bool VstartService (VDeviceID* pcIdentity, juce::Array<int>& failedPorts);
    /** Stops and deletes the UDP server and ends the service thread's loop. */
    bool VstopService();

    /** The port the UDP server is bound to (0 without server). */
    int VgetUDPServerPort() const;

    //==============================================================================
    // Listeners (message thread, at start-up and shut-down; null and duplicates ignored)

    void VaddDeviceServiceListener (VMarwenDeviceServiceListener* listener);
    void VremoveDeviceServiceListener (VMarwenDeviceServiceListener* listener);
    void VaddDSPServiceListener (VMarwenDSPServiceListener* listener);
    void VremoveDSPServiceListener (VMarwenDSPServiceListener* listener);
    void VaddControlCommandListener (VMarwenControlCommandListener* listener);
    void VremoveControlCommandListener (VMarwenControlCommandListener* listener);

    //==============================================================================
    // Transport entry points (network threads)

    void VtcpConnectionCreatedHandler (VTCPProcessor*, int) override {}
    void VtcpConnectionRemovedHandler (VTCPProcessor*, int) override {}
    void VtcpMessageHandler (int, juce::MemoryBlock&, int, juce::MemoryBlock&, int&, bool&) override {}
    /** One message from UDP port 19153. */
    void VudpMessageHandler (juce::MemoryBlock& message, int messageLength, uint8_t& result) override;
    /** A message a device connection read on its own: a keep-alive reply or a pushed update. */
    void VmarwenMessageHandler (juce::int64 deviceID, const juce::String& ipAddress, int port,
                                const juce::MemoryBlock& block, int length) override;
    void VfilterMessage (int, const uint8_t*, int, bool&) override {}

    //==============================================================================
    // Requests on the update connection (the control connection's are the transport's)

    /** The message on the device's update connection, opened first when missing. */
    bool vtcpSendAysncCommand (VDeviceID* device, const VMarwenMessage& message);


    //==============================================================================
    // Tests

    bool VperformUdpTest (VDeviceID* device);
    bool VperformUdpTestOnInterface (VDeviceID* device, const juce::String& interfaceAddress);
    bool VrunDeviceTcpTest (VDeviceID* device);

    //==============================================================================
    // Reads (values go to the DSP listeners, progress to the device listeners)

    /** The control parameters of the list in one "GetStr" request. */
    bool VsendDeviceCTLMultipleRead (VDeviceID* device, const juce::Array<VDSPParameterID*>& parameters);
    /** The DSP parameters in "Get" requests of 20 list entries, pausing 20 ms after each. */
    bool VsendDeviceDSPMultipleRead (VDeviceID* device, const juce::Array<VDSPParameterID*>& parameters);
    bool VreadDeviceControllerInfo (VDeviceID* device, const juce::String& path, bool& enabled, juce::String& hash);
    bool VreadDeviceSchedulerInfo (VDeviceID* device, const juce::String& path, bool& enabled, juce::String& hash);
    bool VreadDeviceRTClock (VDeviceID* device, juce::String& clock);

    //==============================================================================
    // Device information reads (true when every request was acknowledged)

    /** Outs 1 to 21 of the amplifier information are reset first; the rest keep their
        values until the reply carries them. */
    bool VreadDeviceAmpInfo (VDeviceID* device, VMarwenDeviceID::AmplifierInfo& info);
    bool VreadDeviceUSBInfo (VDeviceID* device, VMarwenDeviceID::USBInfo& info);
    bool VreadDeviceBluetoothInfo (VDeviceID* device, VMarwenDeviceID::BluetoothInfo& info);
    bool VreadDeviceResourceInfo (VDeviceID* device, int32_t& temperature, int32_t& programMemory1,
                                  int32_t& dataMemory1, int32_t& externalMemory1, int32_t& programMemory2,
                                  int32_t& dataMemory2, int32_t& externalMemory2, int32_t& dspErrors);
    bool VreadDeviceConfigInfo (VDeviceID* device, juce::String& projectID, juce::String& netlistHash,
                                int32_t& netlistSize, juce::String& schematicHash, int32_t& schematicSize);

    //==============================================================================
    // DSP subscription, reads and writes

    bool VsendDSPSubscriptionMessage (VDeviceID* device, const juce::StringArray& targets);
    bool VsendDSPUnsubscriptionMessage (VDeviceID* device, const juce::StringArray& targets);
    /** True with the value when the reply's first segment has the expected key. */
    bool VsendDSPRead (VDeviceID* device, const juce::String& target, juce::int64 expectedKey, int32_t& value);
    bool VsendCTLRead (VDeviceID* device, const juce::String& target, juce::int64 expectedKey, juce::String& value);
    bool VsendDSPWrite (VDeviceID* device, const juce::String& target, int32_t value);
    bool VsendCTLWrite (VDeviceID* device, const juce::String& target, const juce::String& value);
    /** "Get <target>:" */
    static void VobtainDSPReadCommandString (const juce::String& target, juce::String& text);
    /** "Set <target>:<value>" */
    static void VobtainDSPWriteCommandString (const juce::String& target, int32_t value, juce::String& text);

    //==============================================================================
    // Device commands

    /** "Reset" over TCP; without an "Ok", broadcast over UDP (the broadcast's result). */
    bool VsendRemoteResetRequest (VDeviceID* device);
    /** The settings over TCP; without an "Ok", broadcast as "SetEthernet" (its result). */
    bool VsendDeviceEthernetSetupRequest (VDeviceID* device, const uint8_t* ipAddress, const uint8_t* gateway,
                                          const uint8_t* subnetMask, uint8_t dhcp, const uint8_t* dnsServer);
    bool VsendDeviceInfoRequest (VDeviceID* device);
    /** Asks a device known by its address (control port 19150); `identity` is filled and
        reported only when the reply comes from `deviceID`. */
    bool VsendWanDeviceInfoQueryRequest (juce::int64 deviceID, const juce::String& ipAddress,
                                         VMarwenDeviceID& identity);
    bool VopenDeviceUpdateConnection (VDeviceID* device);
    bool VcloseDeviceUpdateConnection (VDeviceID* device, bool alsoControl);


    //==============================================================================
    /** Waits in 1000 ms steps until asked to exit or stopped; the work happens on the
        network threads. */
    void run() override;

private:
    //==============================================================================
    // Handlers
    void vhandleUdpMessage (const uint8_t* bytes, int length);
    void vhandleConnectionMessage (juce::int64 deviceID, const juce::String& ipAddress, int port,
                                   const uint8_t* bytes, int length);
    bool vhandleHeartBeatMessage (VMarwenMessage& message);
    bool vhandleDeviceInfoMessage (VMarwenMessage& message);
    bool vhandleQueriedDeviceInfoMessage (VMarwenMessage& message, juce::int64 expectedID, VMarwenDeviceID& identity);
    bool vhandleUdpRunMessage (VMarwenMessage& message);
    bool vhandleUdpResetMessage (VMarwenMessage& message);
    bool vhandleUdpEthernetSetupMessage (VMarwenMessage& message);
    bool vsendUdpTestResponse (const juce::String& requesterMacText);
    bool vparseSourceMacAddress (const juce::String& text, juce::int64& deviceID) const;
    bool visAddressedToThisPC (const juce::String& text) const;
    bool vcheckAndCreateUpdateTCPConnection (juce::int64 deviceID, const juce::String& ipAddress, int updatePort);
    bool vunscribeAllforUpdateTCPConnection (juce::int64 deviceID, const juce::String& ipAddress, int updatePort);
    /** Asks for a device's information and reads the reply: as a queried device into
        `queried` when given, else as a device announced by a heartbeat. */
    bool vrequestDeviceInfo (juce::int64 deviceID, const juce::String& ipAddress, int port, VMarwenDeviceID* queried);

    //==============================================================================
    // Events (no lock held)
    void vnotifyProgress (juce::int64 deviceID, bool started, bool finished, int caption, double fraction);
    void vnotifyValues (juce::int64 deviceID, VMarwenMessage& reply);
    juce::StringArray vgetSubscriptionList (juce::int64 deviceID);

    //==============================================================================
    // Shared steps of the requests
    bool vsendMultipleRead (VDeviceID* device, const juce::Array<VDSPParameterID*>& parameters, bool control);
    bool vreadEnableAndHash (VDeviceID* device, const char* enablePath, const juce::String& filePath, bool& enabled,
                             juce::String& hash, const char* operation);
    /** One or two requests listing targets; `store` gets each reply segment's target. */
    bool vreadTargets (VDeviceID* device, const char* operation, const juce::StringArray& numericTargets,
                       const juce::StringArray& stringTargets,
                       const std::function<void (const juce::String& path, const uint8_t* value, int length)>& store);
    bool vsendSubscription (VDeviceID* device, const juce::StringArray& targets, int command, const char* operation);
    bool vsendSingleRead (VDeviceID* device, const juce::String& target, juce::int64 expectedKey, bool control,
                          const std::function<void (const uint8_t*, int)>& readValue);

    //==============================================================================
    mutable juce::SpinLock requestLock;        // the device information request, for a copy
    juce::MemoryBlock deviceInfoRequest;

    std::unique_ptr<VUDPMarwenServer> udpServer;
    VDeviceID* pcIdentity = nullptr;

    std::atomic<bool> stopFlag { false };
    std::atomic<bool> deviceInfoEnabled { false };
    std::atomic<bool> resetting { false };
    std::atomic<bool> alive { true };
    std::atomic<int> handlersRunning { 0 };

    juce::Array<VMarwenDeviceServiceListener*, juce::CriticalSection> deviceListeners;
    juce::Array<VMarwenDSPServiceListener*, juce::CriticalSection> dspListeners;
    juce::Array<VMarwenControlCommandListener*, juce::CriticalSection> controlListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenService)
};
