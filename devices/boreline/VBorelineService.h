#pragma once

#include "core/VRepeatedLogLine.h"
#include "net/VBroadcastAnswerLimit.h"
#include "devices/boreline/VBorelineCPUDeviceInfoMessage.h"
#include "devices/boreline/VBorelineCPUMessage.h"
#include "devices/values/VBorelineDSPServiceListener.h"
#include "devices/boreline/VBorelineDeviceServiceListener.h"
#include "devices/frame/VServiceInstance.h"
#include "devices/frame/VServiceLife.h"
#include "net/VListenerCalls.h"
#include "net/VNetworkClock.h"
#include "net/VServerListener.h"
#include "net/VTCPClientTimings.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class VBorelineCPUDataLoadMessage;
class VDeviceID;
class VDSPParameterID;
class VDSPPeloraParameterID;
class VTCPClient;
class VTCPServer;
class VUDPClient;
class VUDPBorelineServer;

/**
    The network service of the second product line ("Boreline Network Service").

    Devices are heard on three UDP ports: 10002 (announcements and replies), 10006
    (values, passed only for subscribed devices) and 10003, all served by one handler
    that turns heartbeats, identities and notifications into calls of the device
    listeners and DSP write and multi-write frames into calls of the DSP listeners
    (never reading past the frame, at most 70 values a frame). The PC asks for
    identities with a broadcast device-information request, answers UDP tests and
    device-information requests by broadcast (each kind of answer at most once a
    second, `VBroadcastAnswerLimit`) and, while announcing, sends its own heartbeat
    once a second from the service thread.
    Requests go out through its TCP client (port 10001) and UDP client: single
    exchanges with one busy retry, and segmented transfers with progress
    (VBorelineServiceSequences.cpp), the DSP parameter reads and writes
    (VBorelineServiceDSP.cpp) and one operation per device request, load and read
    (VBorelineServiceRequests.cpp). In the device role it answers stations that
    address the PC over a TCP server it is given (VBorelineServiceDeviceRole.cpp).

    Owns: the three UDP servers, the device-role server and both clients. Does not
    own: the own device record and the listeners.

    Threads: life cycle and listener lists belong to the message thread (start-up and
    shut-down); the handlers run on the UDP and TCP processor threads; sends on any
    thread. The service lock guards the subscribed-device table and the client
    pointers; the receive lock the device role's six receive buffers.

    Life cycle: `VstartClients`, `VstartService`, `startThread`, listeners added; at the
    end listeners removed, `VstopService`, `stopThread (10000)`, `VstopClients`.
    Tests build their own instance with `Options`; the application uses `VgetInstance`.
*/
class VBorelineService : public juce::Thread,
                         public VServerListener,
                         public VMessageFilterListener,
                         public VBorelineDSPServiceInterface,
                         public VServiceInstance<VBorelineService>
{
public:
    struct Options
    {
        int announcePort = 10002;       ///< unfiltered server, and where this PC's datagrams go
        int valuePort = 10006;          ///< filtered server: subscribed devices only
        int auxiliaryPort = 10003;      ///< unfiltered server
        int destinationPort = 10002;    ///< where broadcasts and device datagrams are sent
        int devicePort = 10001;         ///< the devices' TCP request port
        juce::String broadcastOverride; ///< sent here in place of every broadcast address (tests)
        bool useInterfaces = true;      ///< also send through every local interface
        /** The local interfaces' addresses (null: the PC's own list); tests name loopback. */
        std::function<juce::StringArray()> localInterfaces;
        VTCPClientTimings tcpTimings;
        int heartbeatIntervalMs = 1000;
        int busyRetryDelayMs = 2000;    ///< pause before repeating a request the device was busy for
        /** Null: the system clock; times the busy pause. */
        std::shared_ptr<VNetworkClock> clock;
        /** Null: requests go to the devices through the TCP client. Otherwise each
            request frame goes here and the reply comes back in `reply` (at most
            `capacity` bytes; the count, below 1 when none came): a peer of the
            caller's own, without sockets (fuzzing). */
        std::function<int (const void* frame, int length, void* reply, int capacity)> exchange;
    };

    VBorelineService();
    explicit VBorelineService (const Options& options);
    ~VBorelineService() override;

    /** What a datagram read by the UDP servers is about, for their waiting queues: a
        heartbeat gives a key of its device, anything else 0. */
    static uint64_t VgetAnnouncementKey (const uint8_t* frame, int length);

    static constexpr uint16_t commandHeartbeat = 0x8000;
    static constexpr uint16_t commandNotification8002 = 0x8002;
    static constexpr uint16_t commandDeviceInfo = 0x800E;
    static constexpr uint16_t commandNotification8035 = 0x8035;
    static constexpr uint16_t commandUDPTestRequest = 0x0037;
    static constexpr uint16_t commandUDPTestResponse = 0x8037;

    /** Results of the UDP handler and of the device role's TCP handlers (the codes the
        device role answers with from 0x85 on). */
    enum Result : uint8_t
    {
        resultHandled = 0,
        resultFrameError = 0x80,
        resultInvalidDeviceInfo = 0x81,
        resultUnknownPayload = 0x82,
        resultUnknownCommand = 0x83,
        resultAlreadyReceiving = 0x85,
        resultNotReceiving = 0x86,
        resultFileError = 0x87,
        resultBadSegment = 0x88,
        resultOldFileKept = 0x89
    };

    //==============================================================================
    bool VstartClients();
    bool VstopClients();
    /** True once the clients were stopped, until they are started again: nothing can
        be sent meanwhile. (A service never started is not stopped: its requests fail
        one by one.) */
    bool VisStopped() const noexcept { return clientsStopped.load(); }
    /** Binds the three servers (each that cannot be bound goes to `failedPorts`; false
        then) and keeps the own device record (not owned). Announcing stays off. */
    bool VstartService (VDeviceID* ownDevice, int, int, juce::Array<int>& failedPorts);
    bool VstopService();
    void VsetAnnounceEnabled (bool enabled)     { announce = enabled; }

    void VaddDeviceServiceListener (VBorelineDeviceServiceListener* listener);
    void VremoveDeviceServiceListener (VBorelineDeviceServiceListener* listener);

    /** Added once (null ignored); removed by its first occurrence. The lists change at
        start-up and shut-down; a pass over them works on a copy. */
    void VaddDSPServiceListener (VBorelineDSPServiceListener* listener) override;
    void VremoveDSPServiceListener (VBorelineDSPServiceListener* listener) override;

    void VsubscribeDSPDevice (juce::int64 deviceID) override;
    void VunsubscribeDSPDevice (juce::int64 deviceID) override;

    /** Broadcasts the device-information request (0x000E); false without a UDP client. */
    bool VsendDeviceInfoRequest();

    /** The 0x8037 answer to a device's UDP test: to the device, or without one to all
        devices. False only without a UDP client; a failed send is logged. */
    bool VsendDeviceUDPTestResponse (const VDeviceID* device);

    /** Gives the service a device-role TCP server whose second-line frames it answers
        (`VtcpMessageHandler`); the service listens to it, stops and deletes it in
        `VstopService`. Null detaches the one held. */
    void VsetDeviceRoleServer (std::unique_ptr<VTCPServer> server);

    /** The bound port of a server (0 when it is not running); tests bind port 0. */
    int VgetServerPort (int index) const;

    //==============================================================================
    void VtcpConnectionCreatedHandler (VTCPProcessor*, int) override {}
    void VtcpConnectionRemovedHandler (VTCPProcessor*, int) override {}
    /** A frame a station sent to this PC's device-role server: answered in `reply`
        (see VBorelineServiceDeviceRole.cpp); `flag` is set when the result is not 0. */
    void VtcpMessageHandler (int connectionHandle, juce::MemoryBlock& message, int messageLength,
                             juce::MemoryBlock& reply, int& replyLength, bool& flag) override;
    void VudpMessageHandler (juce::MemoryBlock& message, int messageLength, uint8_t& result, uint32_t sender) override;
    void VfilterMessage (int origin, const uint8_t* frame, int frameLength, bool& drop) override;

    //==============================================================================
    // UDP send primitives: to one device (its address), or without a device to the
    // broadcast address and ID.

    /** To the device's address, or without one to "255.255.255.255" on the generic connection. */
    bool vudpSendCommand (const VDeviceID* device, VBorelineMessage& message);
    /** Through the generic connection (without a device) and every local interface (the
        generic connection when there is none); true when at least one send went out. */
    bool vudpSendCommandToAllInterfaces (const VDeviceID* device, VBorelineMessage& message);
    /** Through one local interface (an address that is not one of them: the generic
        connection); the destination ID is always the broadcast ID. */
    bool vudpSendBroadcastCommandToSpecificInterfaces (const VDeviceID* device, const juce::String& interfaceAddress,
                                                       VBorelineMessage& message);
    /** Runs `send` when the UDP client is there (and `ready`): false, logged under
        `operation` as "UDP Client not available", when it is not; true otherwise, a
        failed write logged. */
    bool vsendOverUDP (const char* operation, const std::function<bool()>& send, bool ready = true);

    //==============================================================================
    // TCP request primitives (any thread; block until the exchange ends)

    /** The request to the device's port 10001 and its reply into `reply`, whose buffer
        size is the length the device must answer with. True for result code 0; a busy
        device (20) gets the request once more after the busy pause. */
    bool vtcpSendCommandAndGetReply (const VDeviceID* device, VBorelineMessage& request, VBorelineMessage& reply);
    /** The same with a plain CPU reply of its own. */
    bool vtcpSendCommand (const VDeviceID* device, VBorelineMessage& request);
    /** A request with the extended 32-bit length (PC data); the reply as above. */
    bool vtcpSendExtendedMessageCommandAndGetReply (const VDeviceID* device, VBorelineMessage& request,
                                                    VBorelineMessage& reply);
    /** Writes the message without reading a reply. */
    bool vtcpSendCommandWithNoReply (const VDeviceID* device, VBorelineMessage& message);
    /** The plain CPU command 0x0049 and its reply. */
    bool vtcpSendSimpleCPUCommandMessage (const VDeviceID* device);
    /** An action message (command, argument byte) and its plain reply. */
    bool vtcpSendSimpleCPUActionCommandMessage (const VDeviceID* device, uint16_t command, uint8_t argument);

    enum SequenceType
    {
        sequenceRead = 0,
        sequenceLoad = 1
    };

    /** Moves `totalSize` bytes as numbered segments: the begin message, one exchange per
        segment (a load sends `dataMessage` filled from `data`; a read asks with a plain
        request and takes the segment out of `dataMessage`'s reply into `data`), then the
        end message. `dataMessage` carries the data command and preset number. Progress
        goes to the device listeners after every segment. Refused before the begin
        message: no segment, more than 65535 segments, or a segment size of 0 or above
        the data message's capacity. */
    bool vtcpSendCommandSequenceAndGetReply (const VDeviceID* device, int sequenceType, uint16_t beginCommand,
                                             uint16_t endCommand, int, uint16_t segmentSize,
                                             VBorelineCPUDataLoadMessage& dataMessage, uint8_t* data,
                                             uint32_t totalSize, bool readSizeFlag, int captionNumber);
    /** Loads one file: begin 0x003D with name, digest and size, 4096-byte segments, end 0x0041. */
    bool vtcpSendFileLoadCommandSequenceAndGetReply (const VDeviceID* device, int, int, int, const juce::String& fileName,
                                                     const juce::String& digest, int, VBorelineCPUDataLoadMessage& dataMessage,
                                                     const uint8_t* data, uint32_t totalSize, int);

    static constexpr int fileLoadBeginCommand = 0x003D;
    static constexpr int fileLoadEndCommand = 0x0041;

    /** The six-byte broadcast ID. */
    static const uint8_t broadcastID[6];

    //==============================================================================
    // DSP parameters (VBorelineServiceDSP.cpp). Each request blocks its caller for
    // the TCP exchange; values that come back go to the DSP listeners on the
    // caller's thread.

    /** One parameter's value (address with the write flag); the answer is not read.
        False (logged) without device, TCP client or answer. */
    bool VsendDSPWriteCommand (const VDeviceID* device, const VDSPPeloraParameterID* parameterID, int32_t value) override;
    /** One parameter's value: the parameter takes the address the device answered,
        `value` its value, and every DSP listener hears it. False (logged, no
        listener called) without device, TCP client or a whole answer. */
    bool VsendDSPReadCommand (const VDeviceID* device, VDSPPeloraParameterID* parameterID, int32_t& value) override;
    /** The values of every first-party second-line parameter of the list, in
        multi-reads of at most 70; each value answered goes to the DSP listeners.
        Other entries are skipped. False (logged) when an exchange fails. */
    bool VsendDSPReadCommand (const VDeviceID* device, const std::vector<VDSPParameterID*>& parameterIDs);
    /** The whole read (or write) request as "%02x " per byte; empty without device. */
    void VobtainDSPReadCommandString (const VDeviceID* device, const VDSPPeloraParameterID* parameterID,
                                      juce::String& text) override;
    void VobtainDSPWriteCommandString (const VDeviceID* device, const VDSPPeloraParameterID* parameterID, int32_t value,
                                       juce::String& text) override;

    //==============================================================================
    // Device requests and loads (VBorelineServiceRequests.cpp). Every one answers
    // whether the device accepted it and logs its own failure text; out arguments
    // are written only on success.

    /** One interface group of the network setup: null fields leave their bytes zero. */
    struct EthernetGroup
    {
        const uint8_t* address = nullptr;
        const uint8_t* gateway = nullptr;
        const uint8_t* mask = nullptr;
        uint8_t dhcp = 0;
    };

    /** The UDP test request (0x0037) through one local interface / every interface.
        False only without a UDP client. */
    bool VperformUdpTest (const VDeviceID* device, const juce::String& interfaceAddress);
    bool VperformUdpTest (const VDeviceID* device);
    bool VperformTcpTest (const VDeviceID* device);
    /** The main interface and the two further ones, in that order. */
    bool VsendDeviceEthernetSetupRequest (const VDeviceID* device, const EthernetGroup (&groups)[3]);
    bool VsendDevicePresetRecallRequest (const VDeviceID* device, uint16_t presetNumber);
    bool VsendDeviceMuteRequest (const VDeviceID* device, bool on);
    bool VsendDeviceFlashRequest (const VDeviceID* device, bool on);
    bool VsendDevicePasswordChangeRequest (const VDeviceID* device, const juce::String& password);
    bool VsendDeviceNameChangeRequest (const VDeviceID* device, const juce::String& name);
    bool VsendDeviceClearDataRequest (const VDeviceID* device);
    /** Written without waiting for an answer. */
    bool VsendDeviceFirmwareUpgradeRunRequest (const VDeviceID* device);
    bool VsendDeviceSiteManagerConfigReloadRequest (const VDeviceID* device);
    bool VsendDeviceSiteManagerClearConfigRequest (const VDeviceID* device);
    bool VsendDeviceNetlistRunRequest (const VDeviceID* device);
    /** Action 0x0050 with argument 1: the device starts what was loaded. */
    bool VsendDeviceInitializeRequest (const VDeviceID* device);
    /** The reset by TCP and, with `alsoByUDP`, afterwards by UDP on every interface
        (also when the TCP request failed); true only when every send succeeded. */
    bool VsendRemoteResetRequest (const VDeviceID* device, int caller, bool alsoByUDP);
    bool VloadTimeZoneToDevice (const VDeviceID* device, const juce::String& timeZone, bool ntpOn);
    /** Four address bytes in dotted order (null: zeros). */
    bool VloadDNSIPToDevice (const VDeviceID* device, const uint8_t* address);
    bool VloadRTClockToDevice (const VDeviceID* device, const juce::String& clockText);
    /** The 70-byte mask: 0x00 for a preset the design holds, 0xFF otherwise. */
    bool VloadPresetMaskToDevice (const VDeviceID* device, const uint8_t* mask);
    bool VloadSchematicInfoToDevice (const VDeviceID* device, uint32_t size, const juce::String& hash);
    bool VloadNetlistInfoToDevice (const VDeviceID* device, uint32_t size, const juce::String& hash);
    bool VsendSchematicInfoRequest (const VDeviceID* device, uint32_t& size, juce::String& hash);
    bool VsendNetlistInfoRequest (const VDeviceID* device, uint32_t& size, juce::String& hash);
    bool VreadFileInfoFromDevice (const VDeviceID* device, const juce::String& fileName, juce::String& hash, uint32_t& size);
    bool VreadDeviceRTClock (const VDeviceID* device, juce::String& clockText);
    /** DNS server (4 bytes into `dns`), time zone, NTP switch and the six further texts. */
    bool VreadDeviceAmbrelInfo (const VDeviceID* device, uint8_t* dns, juce::String& timeZone, bool& ntpOn,
                                juce::StringArray& furtherTexts);

    /** PC data in one extended frame (a buffer of the size plus 100 bytes); false for
        more than `maximumPCDataSize` bytes. */
    bool VloadPCPanelConfigToDevice (const VDeviceID* device, const juce::String& name, const uint8_t* data, uint32_t size);
    bool VloadPCImageFileToDevice (const VDeviceID* device, const juce::String& name, const uint8_t* data, uint32_t size);
    bool VloadAndroidFirmwareToDevice (const VDeviceID* device, const juce::String& name, const uint8_t* data, uint32_t size);
    static constexpr uint32_t maximumPCDataSize = 40000000;

    bool VloadNetlistToDevice (const VDeviceID* device, const uint8_t* data, uint32_t size);
    bool VreadNetlistFromDevice (const VDeviceID* device, uint8_t* buffer, uint32_t size);
    bool VloadSchematicToDevice (const VDeviceID* device, const uint8_t* data, uint32_t size);
    bool VreadSchematicFromDevice (const VDeviceID* device, uint8_t* buffer, uint32_t size);
    bool VloadPresetToDevice (const VDeviceID* device, uint16_t presetNumber, const uint8_t* data, uint32_t size);
    bool VreadPresetFromDevice (const VDeviceID* device, uint16_t presetNumber, uint8_t* buffer, uint32_t size);
    /** Preset number 70: the device's current values, `currentValueSize` bytes into `buffer`. */
    bool VreadCurrentValuesFromDevice (const VDeviceID* device, uint8_t* buffer);
    static constexpr uint16_t currentValuePreset = 70;
    static constexpr uint32_t currentValueSize = 20992;
    bool VloadPanelMiniToDevice (const VDeviceID* device, const uint8_t* data, uint32_t size);
    bool VreadPanelMiniFromDevice (const VDeviceID* device, uint8_t* buffer, uint32_t size);
    bool Vload3rdPartyConfigToDevice (const VDeviceID* device, const uint8_t* data, uint32_t size);
    bool Vread3rdPartyConfigFromDevice (const VDeviceID* device, uint8_t* buffer, uint32_t size);
    bool VloadFirmwareToDevice (const VDeviceID* device, const uint8_t* data, uint32_t size, uint16_t segmentSize);
    bool VloadZipFirmwareToDevice (const VDeviceID* device, const uint8_t* data, uint32_t size, uint16_t segmentSize);
    bool VreadFirmwareFromDevice (const VDeviceID* device, uint8_t* buffer, uint32_t size, uint16_t segmentSize);
    /** Each read request carries its segment's size. */
    bool VreadZipFirmwareFromDevice (const VDeviceID* device, uint8_t* buffer, uint32_t size, uint16_t segmentSize);
    /** One file in 4096-byte segments (begin 0x003D with name, digest and size). */
    bool VloadFileToDevice (const VDeviceID* device, const juce::String& fileName, const juce::String& digest,
                            const uint8_t* data, uint32_t size);

    /** The information of the 70 presets in seven exchanges of ten, into the caller's
        arrays of 70 entries; an exchange that fails ends it (later entries untouched)
        and gives false. */
    bool VsendPresetInfoRequest (const VDeviceID* device, uint8_t* states, juce::String* texts, juce::String* hashes);

    /** What the proxies' commands hold while they use the service: its end waits for them. */
    VServiceLife& VgetLife() noexcept    { return life; }

private:
    /** One exchange of a request operation: `failureText` logged under the operation's
        name when it fails. */
    bool vrequest (const char* operation, const char* failureText, const VDeviceID* device, VBorelineMessage& request,
                   VBorelineMessage& reply);
    /** A transfer of one of the request operations. */
    bool vtransfer (const VDeviceID* device, int sequenceType, uint16_t beginCommand, uint16_t dataCommand,
                    uint16_t endCommand, uint16_t presetNumber, uint16_t segmentSize, VBorelineCPUDataLoadMessage& dataMessage,
                    uint8_t* data, uint32_t size, bool readSizeFlag, int captionNumber);
    bool vloadPCData (const char* operation, const char* failureText, const VDeviceID* device, uint16_t command,
                      const juce::String& name, const uint8_t* data, uint32_t size);
    /** Finishes the frame for the device (its MAC, the local station, link type 1)
        and gives every byte from the start byte to the end byte as "%02x ". */
    static juce::String vframeText (const VDeviceID& device, VBorelineMessage& message);

    void run() override;
    uint8_t vhandleUDPCPUMessage (juce::MemoryBlock& message, int length, uint32_t sender);
    bool vsendSystemHeartBeat();
    bool vsendSystemDeviceInfo();
    /** Writes the IDs, link type 2, length and checksum; the frame to send. */
    const uint8_t* vprepareUDPFrame (const VDeviceID* device, VBorelineMessage& message, uint32_t& size);
    std::shared_ptr<VUDPClient> vgetUDPClient() const;
    std::shared_ptr<VTCPClient> vgetTCPClient() const;
    /** Writes the IDs, link type 1, length and checksum; the frame to send, or null. */
    const uint8_t* vprepareTCPFrame (const VDeviceID& device, VBorelineMessage& message, uint32_t& size, bool extended);
    bool vexchange (const char* name, const VDeviceID* device, VBorelineMessage& request, VBorelineMessage& reply,
                    bool clipLength, bool checkReplyBuffer, bool extended = false);
    juce::StringArray vgetLocalInterfaces() const;
    void vreportProgress (const VDeviceID& device, uint32_t segment, uint32_t count, int captionNumber);
    /** Counts of a transfer: false (with a log line) when it cannot be moved. */
    bool vcountSegments (const char* name, uint32_t totalSize, uint32_t segmentSize, uint32_t& count);
    /** Sends a CPU request and waits for the device's answer; false (logged with the
        failure text and the command) when none comes. */
    bool vsendCPURequest (const VDeviceID* device, VBorelineMessage& request, uint16_t command, const char* failureText);
    /** A transfer needs the TCP client and a device: false (with a log line) without. */
    bool vcanStartSequence (const VDeviceID* device, const juce::String& prefix);
    /** Sends a transfer's begin or end frame; false (with a log line naming it) when it does not go out. */
    bool vsendSequenceFrame (const VDeviceID* device, VBorelineMessage& frame, const juce::String& prefix,
                             const char* which, int command);
    /** Sends a transfer's end frame (the end command with the transfer's preset). */
    bool vsendSequenceEnd (const VDeviceID* device, uint16_t command, uint16_t preset, const juce::String& prefix);
    /** Sends one segment of a load; false (with a log line) when it does not go out. */
    bool vsendLoadSegment (const VDeviceID* device, VBorelineCPUDataLoadMessage& dataMessage, uint32_t index,
                           const uint8_t* segment, uint16_t length, const juce::String& prefix);

    // Received DSP frames (UDP, and TCP in the device role)
    template <typename Call>
    void vcallDSPListeners (Call&& call);
    /** A single write frame: one value to the DSP listeners. False (logged) when the
        frame is too short to carry it. */
    bool vhandleDSPWriteFrame (const uint8_t* frame, int frameSize, const char* name);
    /** A multi-write frame: at most the entries it declares, carries and 70. */
    void vhandleDSPMultiWriteFrame (const uint8_t* frame, int frameSize, const char* name);

    // Device role
    uint8_t vhandleTCPCPUMessage (uint8_t* frame, int length, juce::MemoryBlock& reply, int& replyLength);
    uint8_t vhandleTCPPCConfigMessage (uint8_t* frame, int length, juce::MemoryBlock& reply, int& replyLength);
    uint8_t vhandleBulkDataLoadMessage (int index, int action, VBorelineCPUDataLoadMessage* dataMessage);
    uint8_t vhandleTCPDSPMessage (uint8_t* frame, int length, juce::MemoryBlock& reply, int& replyLength, bool multi);
    void vbuildAnswer (const uint8_t* request, int length, int payloadType, uint16_t command, uint16_t preset,
                       uint16_t sequence, uint8_t result, juce::MemoryBlock& reply, int& replyLength,
                       const uint8_t* dspAddress = nullptr);

    template <typename Call>
    void vcallDeviceListeners (Call&& call);

    /** One receive buffer of the device role: a transfer a station loads into a file. */
    struct ReceiveBuffer
    {
        bool receiving = false;
        uint16_t expectedSegment = 0;
        std::unique_ptr<juce::FileOutputStream> stream;
    };
    static constexpr int numReceiveBuffers = 6;

    const Options options;
    VDeviceID* ownDevice = nullptr;
    std::atomic<bool> announce { false };
    std::atomic<bool> stopped { false };
    std::atomic<bool> serversStarted { false };
    std::unique_ptr<VUDPBorelineServer> servers[3];
    std::shared_ptr<VTCPClient> tcpClient;
    std::shared_ptr<VUDPClient> udpClient;
    std::atomic<bool> clientsStopped { false };
    juce::Array<VBorelineDeviceServiceListener*, juce::CriticalSection> deviceListeners;
    juce::Array<VBorelineDSPServiceListener*, juce::CriticalSection> dspListeners;
    std::unique_ptr<VTCPServer> deviceRoleServer;
    /** Guards the receive buffers: two stations may load at once. */
    juce::CriticalSection receiveLock;
    ReceiveBuffer receiveBuffers[numReceiveBuffers];
    juce::CriticalSection serviceLock;
    std::set<juce::int64> subscribedDevices;
    VBorelineCPUCommandMessage heartbeatMessage;
    uint32_t lastStatusWord = 0;
    VBorelineCPUDeviceInfoMessage ownDeviceInfoMessage;

    /** The lines of UDP sends that fail at every datagram while the network is gone or
        a flood drives them: each written once per 10 s of the service's clock, with
        its count. */
    VRepeatedLogLine::Clock vlogClock() const;
    VRepeatedLogLine heartbeatFailedLine { 1, vlogClock() };
    VRepeatedLogLine clientMissingLine { 1, vlogClock() };
    VRepeatedLogLine sendFailedLine { 1, vlogClock() };
    VRepeatedLogLine commandFailedLine { 1, vlogClock() };
    VRepeatedLogLine genericFailedLine { 1, vlogClock() };
    VRepeatedLogLine interfaceFailedLine { 1, vlogClock() };
    VRepeatedLogLine specificFailedLine { 1, vlogClock() };
    /** Datagrams any stranger can send, and the failures of requests to devices that
        answer wrongly or not at all: each kind once per 10 s with its count too. */
    VRepeatedLogLine infoTooShortLine { 1, vlogClock() };
    VRepeatedLogLine infoMismatchLine { 1, vlogClock() };
    VRepeatedLogLine unexpectedCommandLine { 1, vlogClock() };
    VRepeatedLogLine exchangeWriteLine { 1, vlogClock() };
    VRepeatedLogLine exchangeLengthLine { 1, vlogClock() };
    VRepeatedLogLine exchangeResultLine { 1, vlogClock() };
    VRepeatedLogLine exchangeBusyLine { 2, vlogClock() };
    VRepeatedLogLine exchangeRetriesLine { 2, vlogClock() };
    /** The broadcasts that answer a datagram (this PC's device information to a
        discovery request, the answer to a UDP test): each kind at most once a second,
        whoever asks. */
    VBroadcastAnswerLimit broadcastAnswers { "VBorelineService->vhandleUDPCPUMessage: Too many datagrams to answer by broadcast, answer not sent",
                                             vlogClock() };
    VServiceLife life;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineService)
};

// The service's source files all call listeners, so the callers are defined here.
template <typename Call>
void VBorelineService::vcallDeviceListeners (Call&& call)
{
    VUtility::VcallListenersNewestFirst (deviceListeners, std::forward<Call> (call));
}

template <typename Call>
void VBorelineService::vcallDSPListeners (Call&& call)
{
    VUtility::VcallListenersNewestFirst (dspListeners, std::forward<Call> (call));
}

