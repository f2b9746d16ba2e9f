#pragma once

#include "devices/frame/VBaseProxy.h"
#include "model/definitions/VObjectDefinition.h"
#include "model/identity/VDeviceFamily.h"
#include "model/identity/VDeviceID.h"
#include "net/VNetworkTimerListener.h"

#include <atomic>
#include <memory>

class VMarwenDeviceDefinition;
class VBorelineDeviceProxy;
class VBorelineDSPDeviceProxy;
class VMarwenDeviceProxy;
class VMarwenDSPDeviceProxy;
class VMarwenQDPIODeviceProxy;
class VDanteDeviceProxy;
class VIP232DeviceProxy;
class VGrenmoorDSPDeviceProxy;
class VMarwenService;
class VGrenmoorService;
class VNetworkClock;

/**
    The proxy of one device that a device service discovered (or that the device list
    remembers). It owns the device's identity, decides on the once-a-second network
    tick whether the device is still online, keeps the synchronisation state (0 new,
    1 in step, 2 check again, 3 device content differs), the progress of long
    transfers, and guards the online check against running twice. Every change the
    views must see leaves it as a one-letter action message.

    Going online registers the proxy with the network timer; the countdown restarts
    at its base (10 for first-line devices reported remote and for serial bridges, 0
    otherwise) plus `OFFLINE_TORANCE` on every online report, and the tick that finds
    it at 0 takes the device offline. A sign of life that comes once a known period
    (a keep-alive reply) holds the countdown up until the next one is due
    (`VholdOnline`); a restart never shortens such a hold.

    Threads: the tick runs on the message thread, the online status and the identity
    are set from service and worker threads. Counters and flags are atomic; the
    identity's texts are replaced and read under the identity lock (`VgetIdentity`
    gives the record itself, for readers on the thread that owns the change).
*/
class VDeviceProxy : public VBaseProxy,
                     public VNetworkTimerListener
{
public:
    /** The object type of the proxy's class (the kind's key in the family table),
        also for a proxy made without the factory. */
    virtual int32_t VgetKindTypeID() const noexcept { return classKind.typeID; }
    /** The product family of the proxy's class, and its `VDeviceCapability` bits (each
        class adds its own to those of the class it extends). */
    virtual VDeviceFamily VgetFamily() const noexcept { return classKind.family; }
    virtual uint32_t VgetCapabilities() const noexcept { return classKind.capabilities; }
    /** True when the class has every one of the bits. */
    bool VhasCapability (uint32_t bits) const noexcept { return (VgetCapabilities() & bits) == bits; }

    /** The device definition the proxy's manager found for the model; null for the
        kinds that have none. */
    virtual std::shared_ptr<const VMarwenDeviceDefinition> VgetDeviceDefinitionCache() const { return {}; }
    /** The Dante card the first-line identity names; false (the ID left alone)
        without a first-line identity. */
    virtual bool VgetFirstLineDanteCardID (int32_t& /*cardID*/) const { return false; }
    /** The USB upgrade status of the kinds that load firmware over USB: whether a
        load runs, its step text and its progress (0..1); none for the others. */
    virtual bool VisUSBLoading() const                  { return false; }
    virtual juce::String VgetUSBStatusText() const      { return {}; }
    virtual double VgetUSBProgress() const              { return 0.0; }
    /** The MACs of the Dante module inside the device; 0 for the kinds without one. */
    virtual uint64_t VgetDanteMac1() const              { return 0; }
    virtual uint64_t VgetDanteMac2() const              { return 0; }

    //==============================================================================
    // What the line proxies know of their device; the neutral answer for the kinds
    // that have no such thing.

    virtual bool VcanCheckClock() const                 { return false; }
    virtual bool VcanTestNetwork() const                { return false; }
    virtual bool VcanSetPassword() const                { return false; }
    virtual bool VcanRemoteReset() const                { return false; }
    virtual bool VisLocalPasswordAccepted() const       { return false; }
    virtual bool VcanSetNetwork() const                 { return false; }
    virtual bool VhasDevicePassword() const             { return false; }
    virtual juce::String VgetDevicePassword() const     { return {}; }
    /** The device's DNS server, network-time flag and time-zone rule; 0, false, empty. */
    virtual uint32_t VgetDeviceDNSIP() const            { return 0; }
    virtual bool VgetDeviceNTP() const                  { return false; }
    virtual juce::String VgetDeviceTimeZone() const     { return {}; }
    /** The network tests' states as the message numbers the setup shows, and the UDP
        test's counters (`histogram` holds the line proxies' slot count); 0 and
        nothing counted here. */
    virtual int VgetTCPTestStateText() const            { return 0; }
    virtual int VgetUDPTestStateText() const            { return 0; }
    virtual void VgetUDPTestCounters (int32_t& /*sent*/, int32_t& /*lost*/, int32_t* /*histogram*/) const {}
    /** The processors' cached schematic and its project text; false without one. */
    virtual bool VcopyCachedSchematic (juce::MemoryBlock& data, juce::String& text);
    /** Whether the device reported a project backup file or a report file. */
    virtual bool VhasProjectBackupFile() const noexcept { return false; }
    virtual bool VhasReportFile() const noexcept        { return false; }
    /** The first line's device log: the preparation request and whether the archive
        is ready; false for the other kinds. */
    virtual bool VprepareDeviceLog()                    { return false; }
    virtual bool VhasDeviceLogArchive()                 { return false; }
    /** The device's clock text as last read; empty for the kinds that do not read it. */
    virtual juce::String VgetDeviceClockText() const    { return {}; }

    //==============================================================================
    // What a family's manager and physical device ask of the proxies they drive;
    // a proxy of another kind does nothing and answers null or false.

    /** The proxy as the class of its kind, for the physical device and the manager
        that drive it through that class's interface; null for another kind. */
    virtual VBorelineDeviceProxy* VasLineProxy() noexcept               { return nullptr; }
    virtual VBorelineDSPDeviceProxy* VasSecondLineDSPProxy() noexcept   { return nullptr; }
    virtual VMarwenDeviceProxy* VasFirstLineProxy() noexcept            { return nullptr; }
    virtual VMarwenDSPDeviceProxy* VasFirstLineDSPProxy() noexcept      { return nullptr; }
    virtual VMarwenQDPIODeviceProxy* VasWallPanelIOProxy() noexcept     { return nullptr; }
    virtual VDanteDeviceProxy* VasDanteProxy() noexcept                 { return nullptr; }
    virtual VIP232DeviceProxy* VasSerialBridgeProxy() noexcept          { return nullptr; }
    virtual VGrenmoorDSPDeviceProxy* VasPlatformDSPProxy() noexcept     { return nullptr; }

    /** The service the proxy's requests go through (null: the application's) and the
        clock it pauses on between online-check attempts (null: the system's); the
        manager that made the proxy hands them in before anything can start a request.
        Each proxy takes only its own family's service. */
    virtual void VsetService (VMarwenService*) noexcept                 {}
    virtual void VsetService (VGrenmoorService*) noexcept               {}
    virtual void VsetWaitClock (std::shared_ptr<VNetworkClock>)        {}
    /** Keeps the model's definition (null clears it); the kinds without one ignore it. */
    virtual void VsetDeviceDefinitionCache (VSharedDefinition)          {}
    /** True when the device's information is due again at `nowMs`, the last request
        being more than `intervalMs` old; a true answer counts as the new request. Only
        the proxies whose manager asks on a timer keep the time. */
    virtual bool VclaimInformationRequest (int64_t /*nowMs*/, int64_t /*intervalMs*/) noexcept { return false; }
    /** The network settings a heartbeat or failed request reported; "a" when changed. */
    virtual void VupdateNetworkSettings (const juce::String& /*ipText*/, const juce::String& /*gatewayText*/,
                                         const juce::String& /*maskText*/, bool /*dhcp*/) {}
    /** A device answered the UDP test. */
    virtual void VhandleUDPTestResponse()                               {}
    /** Returns once a running design operation of the proxy has ended. */
    virtual void VwaitForDesignOperation()                              {}

    /** Takes ownership of the identity (null allowed). */
    explicit VDeviceProxy (VDeviceID* identity);
    ~VDeviceProxy() override;

    void VobjectInitialize() override;

    //==============================================================================
    // Reach

    /** Whether the identity is of the kind the class sends its requests with (a line
        proxy given another line's identity could send nothing); the base class sends
        nothing of its own and takes any. */
    virtual bool VholdsIdentityOfItsKind() const noexcept { return true; }
    /** Whether a request can go to the device at all: an identity of the proxy's kind
        and a service that was not stopped. */
    virtual bool VcanReachDevice() const { return VholdsIdentityOfItsKind(); }
    /** Whether the command is answered without the device (the online check, the
        offline action, clearing the test results, the loads over a USB port). */
    static bool VrunsWithoutDevice (int32_t command) noexcept;
    /** A command given for a worker (mode 0) that needs a device this proxy cannot
        reach is refused at once (logged, false), so that whoever gave it reports a
        failure instead of a command taken; otherwise as the base. */
    bool VprocessRemoteCommand (int32_t mode, int32_t command, const VRemoteArguments& arguments) override;
    using VBaseProxy::VprocessRemoteCommand;
    /** The same refusal at once for a command whose starter waits for its outcome. */
    bool VstartRemoteCommand (int32_t command, const VRemoteArguments& arguments, VCommandDone done) override;
    /** Stores the flag; true when it changed. */
    bool VsetProxyOnlineFlag (bool online) override;

    //==============================================================================
    // Identity

    /** Copies a changed identity in (own preset hashes kept); "a" when the ID
        changed, "d" when the name changed. False when equal. */
    virtual bool VupdateDeviceID (const VDeviceID& newIdentity);
    virtual juce::String VgetDeviceModelName() const;
    virtual bool VisRemoteDevice() const                { return false; }
    /** The 48-bit MAC, first byte highest; 0 without identity. */
    virtual uint64_t VgetDeviceMac() const;
    virtual juce::String VgetDeviceIPText() const;
    /** Addresses with the first octet in the high byte; 0 without identity. */
    virtual uint32_t VgetDeviceIP() const;
    virtual uint32_t VgetDeviceSubnetMask() const;
    virtual uint32_t VgetDeviceGateway() const;
    virtual bool VgetDeviceDHCP() const;
    virtual int32_t VgetDeviceObjectTypeID() const      { return 410000; }
    virtual juce::String VgetDeviceImageName() const    { return "device_default_png"; }
    virtual juce::String VgetDeviceSerialNumber() const;
    virtual juce::String VgetDeviceVersion() const;
    virtual juce::String VgetDeviceVersionText() const  { return VgetDeviceVersion(); }
    virtual int32_t VgetDeviceIOCount (int32_t kind, int32_t direction) const;
    /** Online flag, timer registration and countdown (see the class comment). */
    virtual void VsetDeviceOnlineStatus (bool online);
    virtual void VsetRemoteDevice (bool) {}
    /** Stores the state word and sends "e"; false without identity or when unchanged. */
    virtual bool VsetDeviceStateWord (uint32_t word);

    VDeviceID* VgetIdentity() const noexcept            { return identity.get(); }
    /** Copies the identity, preset hashes included, into `target` under the identity
        lock (for a thread other than the one that changes it); false, `target` left
        alone, without identity. `whole`: every field it writes (`VcopyWhole`). */
    bool VcopyIdentityTo (VDeviceID& target, bool whole = false) const;
    uint64_t VgetDeviceID() const;
    juce::String VgetDeviceName() const;
    /** Replaces the 64-bit ID (logged when a non-zero ID is overridden). */
    void VsetDeviceID (uint64_t newID);
    /** Stores the name and sends "d". */
    void VstoreDeviceName (const juce::String& name);
    /** Copies the other identity in, preset hashes kept. */
    void VcopyDeviceID (const VDeviceID& other);
    /** Writes the identity's element under the identity lock, with the mark of a
        confirmed device (`VisConfirmed`); false without identity. */
    bool VwriteIdentityXML (juce::OutputStream& stream) const;

    //==============================================================================
    // Confirmation

    /** The attribute of a confirmed device's entry in the known-device file. */
    static constexpr const char* confirmedAttribute = "CONFIRMED";
    /** True once the device answered an exchange only a real device answers (or was
        remembered as having done so): it is no longer known only from datagrams. */
    bool VisConfirmed() const noexcept                  { return confirmed.load(); }
    /** Marks the device confirmed and tells its family's proxy manager, which no
        longer counts it among the identities known only from datagrams; the change
        is sent as "a", so the known-device file keeps it. Any thread. The exchange
        answered from the device's address: false, and nothing marked, when that
        address holds the manager's bound of other confirmed devices (a device
        confirmed already is never refused). */
    bool VmarkConfirmed();
    /** Whether an exchange that would confirm the device may be made: it is
        confirmed already, or its address holds fewer than the manager's bound of
        other confirmed devices. */
    bool VmayConfirm() const;
    /** The flag alone (the proxy manager's side of `VmarkConfirmed`); true when it
        changed, and then "a" was sent when `announce` (not for a device remembered
        confirmed, whose entry says so already). */
    bool VsetConfirmedFlag (bool announce = true);

    //==============================================================================
    // Anchor and conflict

    /** Where the device belongs (its anchor, kept in the known-device file) and the
        other address of an ID conflict (0: none), as its manager's gate holds them:
        "a" when the anchor changed, "e" when the conflict did. Any thread. */
    void VsetAnchorState (uint32_t anchor, uint32_t conflict);
    uint32_t VgetAnchorAddress() const noexcept         { return anchorAddress.load(); }
    uint32_t VgetConflictAddress() const noexcept       { return conflictAddress.load(); }
    /** The user's choice of the device's address (a setup dialog's new address, 0 for
        DHCP; or the conflict's other address, `VuseConflictAddress`): its anchor from
        now on, through its family's manager; false when nothing changed. */
    bool VuseAddress (uint32_t address);
    bool VuseConflictAddress()                          { const auto other = VgetConflictAddress(); return other != 0 && VuseAddress (other); }
    /** True when both model names are equal. */
    bool VisSameModel (const VDeviceID& other) const;

    //==============================================================================
    // Online countdown

    /** The network tick: counts down, takes the device offline at 0, notes missed
        heartbeats in the heartbeat monitor. */
    void VnetworkTimerCallback() override;
    /** Base 10 and the countdown at 10 + `OFFLINE_TORANCE`. */
    void VresetOnlineCountdown();
    /** How many times the device was reported online (a heartbeat, an answer or an
        announcement restarted its countdown): whoever waits to hear from the device
        after a change compares it with the count it saw before. Any thread. */
    uint32_t VgetOnlineReportCount() const noexcept     { return onlineReports.load(); }
    /** Keeps an online proxy online for at least `ticks` more ticks plus
        `OFFLINE_TORANCE`, whatever becomes of the reports that restart its countdown
        meanwhile: raises the countdown only, and never brings an offline proxy back.
        Any thread. */
    void VholdOnline (int32_t ticks);
    int32_t VgetOnlineCountdown() const noexcept        { return onlineCountdown.load(); }
    int32_t VgetCountdownBase() const noexcept          { return countdownBase.load(); }
    void VsetCountdownBase (int32_t base) noexcept      { countdownBase = base; }

    //==============================================================================
    // State

    /** Stores a new state and sends "b" when it changed. Every call counts as a write
        (`VgetSyncStateWrites`), also one that leaves the state as it was. */
    void VsetSyncState (int32_t state);
    /** How many states were stored so far. */
    uint32_t VgetSyncStateWrites() const;
    /** Stores `state` as `VsetSyncState` does, unless a state was stored since the count
        `writesSeen` was read: work handed to a worker may already have ended and set
        the state it leaves, which a mark made after the hand-over must not overwrite.
        True when stored. */
    bool VsetSyncStateUnlessWrittenSince (int32_t state, uint32_t writesSeen);
    int32_t VgetSyncState() const noexcept              { return syncState.load(); }
    bool VisLoading() const noexcept                    { return loading.load(); }
    /** Sets the loading flag; a change is announced as progress ("f"), which is how
        the network view learns that a load began or ended. Ending it also ends any
        progress still shown. */
    void VsetLoading (bool flag);
    void VsetProgressSteps (int32_t total, int32_t done) noexcept { progressTotal = total; progressStep = done; }
    int32_t VgetProgressTotal() const noexcept          { return progressTotal.load(); }
    int32_t VgetProgressStep() const noexcept           { return progressStep.load(); }
    /** One step further (`step`) or a fraction within the current step; sends "f". */
    void VupdateProgress (bool step, const juce::String& text, double fraction);
    /** The text and fraction of the running transfer, read under the identity lock;
        false (both left alone) without identity. */
    bool VgetProgress (juce::String& text, double& fraction) const;
    /** Counts a design load that ended without its design on the unit; "f". Whoever
        started a load tells its end from the count it saw before (a flag of the
        last load failing may still stand from an earlier load). */
    void VcountFailedDesignLoad();
    int32_t VgetFailedDesignLoads() const noexcept      { return failedDesignLoads.load(); }
    /** Sets all mask bits (when none is set) or clears them (when any is set); "f". */
    bool VsetStatusFlags (uint32_t mask, bool on);
    uint32_t VgetStatusFlags() const;
    uint32_t VgetDeviceStateWord() const;
    bool VisStateBit1() const                           { return stateBit (1); }
    bool VisStateBit2() const                           { return stateBit (2); }
    bool VisStateBit11() const                          { return stateBit (11); }
    bool VisStateBit21() const                          { return stateBit (21); }
    /** 0 with status flag 0x8, 1 with 0x4, else 2. */
    int32_t VgetFirmwareUpgradeState() const;
    /** Status flag 0x2; flag 0x10 into `second`. */
    bool VgetClockCheckResults (bool& second) const;

    /** Enters the online check; false (warning logged) when one runs already. */
    bool vstartOnlineCheckProcess();
    void vendOnlineCheckProcess();

protected:
    /** Each proxy class names its kind, family and added capability bits first in its
        constructor (`VClassKind`). */
    void vsetClassKind (int32_t kindTypeID, VDeviceFamily family, uint32_t addedCapabilities) noexcept
    {
        classKind.Vextend (kindTypeID, family, addedCapabilities);
    }

    /** Stores the online flag; when it changed, sends the action message `action`
        and, with `followTimer`, joins the network timer's listeners going online and
        leaves them going offline. True when the flag changed. */
    bool vchangeOnlineFlag (bool online, int action, bool followTimer);
    /** The base's online status; when the proxy's online flag changed, the go-online
        (6) or go-offline (7) remote command follows. */
    void vsetOnlineStatusWithCommand (bool online);

    /** The settings' `OFFLINE_TORANCE`. */
    static int32_t vgetOfflineTolerance();
    bool stateBit (int bit) const;
    void vlogHeartbeat (int kind) const;
    /** Logs and answers true when a command that needs the device cannot reach it. */
    bool vrefusesUnreachable (int32_t command) const;

    mutable juce::CriticalSection identityLock;
    std::unique_ptr<VDeviceID> identity;
    std::atomic<int32_t> onlineCountdown { -1 };
    std::atomic<uint32_t> onlineReports { 0 };
    std::atomic<int32_t> countdownBase { 0 };
    std::atomic<int32_t> syncState { 0 };
    // Guards the state's writes and their count together, so that a conditional
    // write sees the count and stores in one step.
    mutable juce::SpinLock syncStateLock;
    uint32_t syncStateWrites = 0;
    std::atomic<bool> loading { false };
    std::atomic<int32_t> progressTotal { 0 };
    std::atomic<int32_t> progressStep { 0 };
    std::atomic<int32_t> failedDesignLoads { 0 };
    std::atomic<bool> confirmed { false };
    std::atomic<uint32_t> anchorAddress { 0 }, conflictAddress { 0 };
    juce::CriticalSection onlineCheckLock;
    bool onlineCheckRunning = false;
    VClassKind classKind { 300000 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDeviceProxy)
};
