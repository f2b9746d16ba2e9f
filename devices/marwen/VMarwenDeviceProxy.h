#pragma once

#include "devices/values/VAttachedProxySet.h"
#include "devices/boreline/VBorelineDeviceProxy.h"
#include "devices/frame/VCachedPresetValue.h"
#include "devices/frame/VDeviceDesignSteps.h"
#include "model/identity/VMarwenDeviceID.h"

#include <atomic>
#include <functional>
#include <vector>

class VMarwenDeviceDefinition;
class VMarwenService;

/**
    The proxy of a device of the first product line (identity `VMarwenDeviceID`).
    Here it carries what the first-line proxy manager needs: the remote flag (a
    device reached across networks, whose countdown base is 10), the time of the last
    device-information request, the network settings a heartbeat reports, the
    reported Dante MACs and the go-online command of a proxy without a design.
*/
class VMarwenDeviceProxy : public VBorelineDeviceProxy
{
public:
    VMarwenDeviceProxy* VasFirstLineProxy() noexcept override { return this; }

    explicit VMarwenDeviceProxy (VDeviceID* identity);
    ~VMarwenDeviceProxy() override;

    bool VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments) override;
    bool VholdsIdentityOfItsKind() const noexcept override { return firstLineIdentity != nullptr; }
    bool VcanReachDevice() const override;
    /** "CPU (<VERSION>) Main Board (<MAIN_VER>)"; the base's version without a
        first-line identity. */
    juce::String VgetDeviceVersionText() const override;
    /** The identity's `REMOTE`. */
    bool VisRemoteDevice() const override;
    /** Sets `REMOTE` and sends a change message. */
    void VsetRemoteDevice (bool remote) override;
    uint64_t VgetDanteMac1() const override;
    uint64_t VgetDanteMac2() const override;

    /** The device's control and update connections go (it restarts, or it leaves the
        view having given its place to another). */
    void VcloseConnections();

    /** Stores the reported address, gateway, mask and DHCP flag; "a" when any changed. */
    void VupdateNetworkSettings (const juce::String& ipText, const juce::String& gatewayText,
                                 const juce::String& maskText, bool dhcp) override;

    //==============================================================================
    // Device operations of the first line (each waits for the device's reply; false
    // without a first-line identity or when the exchange failed)

    bool VresetDevice() override;
    /** "SetStr" of "/Dev/Name", then a device-information request. */
    bool VsetDeviceName (const juce::String& name) override;
    bool VsetDeviceFlash (bool on) override;
    bool VsetDeviceMute (bool on) override;
    bool VsetDevicePassword (const juce::String& password) override;
    /** The configuration object's address, gateway, mask and DHCP flag, then a
        device-information request; true only when both succeed. */
    bool VsetDeviceNetworkConfig (const juce::var& configuration) override;
    /** TCP-test state 1, "Run" of "/Int/TcpTest", then 2 (passed) or 3 (failed). */
    bool VperformTCPTest() override;
    /** "Run" of "/Dev/ClearData"; then synchronisation state 3. */
    bool VclearDeviceData() override;
    /** Sets the device clock to the local time and reads it back: status flag 0x02
        when it is not within 30 s, 0x10 when it lies after that window. */
    bool VsyncDeviceRTClock() override;
    bool VsetDeviceDNSIP (uint32_t address) override;
    /** The zone, then the NTP switch; the switch is not sent when the zone failed. */
    bool VsetDeviceTimeZone (bool ntpOn, const juce::String& zone) override;

    /** "Set" of "/CPU/Log/Prepare" to "1", waiting for the reply. */
    bool VprepareDeviceLog() override;
    /** True when the device holds a log archive of a size other than 0. */
    bool VhasDeviceLogArchive() override;
    /** "SetStr" of "/Dev/FirmwareRun" to "8", without waiting for a reply. */
    bool VstartFirmwareRun();
    /** The identity's main-board version up to its first "-" (empty for another identity). */
    juce::String VgetMainBoardVersionNumber() const;

    //==============================================================================
    // Network firmware (remote command 23, processor thread)

    /** Uploads a firmware archive (a firmware object of kind 3 or 4) to the proxy's
        archive path, reads it back, compares it byte by byte and sends the firmware
        run request; "j" when it went out. False, with a log line, for no firmware
        object, another kind, an identity of another line, an empty image, a failed
        transfer, a read-back that differs (nothing is then started) or a run request
        that could not be sent. The loading flag is held for the run. */
    bool vloadDeviceFirmware (const juce::var& firmware) override;

    /** Copies a file of the device into a local file (unzipping the first entry of
        a zip archive with `unzip`); false when either path is empty, the device file
        is empty or unreadable, or the local file cannot be replaced or written. */
    bool vreadDeviceFileToLocalFile (const juce::String& devicePath, const juce::File& localFile, bool unzip);
    /** The device clock text ("%Y-%m-%d %H:%M:%S") of the last clock read (command
        40); empty before. */
    juce::String VgetDeviceClockText() const override;

    //==============================================================================
    // USB serial firmware recovery and the serial boot console (processor thread;
    // each blocks its worker for the whole exchange and reports through the USB
    // upgrade status with "l", "m" and "n"; the user's cancel is the USB abort request)

    /** Remote command 24 with a recovery firmware object: type 2 (main board), 4 (I/O
        boards), 5 (front panel) or 3 (CPU board, image 1 the recovery program and
        image 2 the flash image), over the port the object names. Sets the USB loading
        flag and `UPGRADING` (with "j") for the run. False, with a log line, for no
        port, a load that runs already or an identity of another line. */
    bool vloadDeviceUSBFirmware (const juce::var& firmware) override;
    /** Remote command 30: waits on the boot console for the boot loader's prompt
        (until cancelled) and starts recovery mode (type 6) or the quick (7) or full
        (8) diagnostic test. Other types and an empty port text are refused before
        the port is opened. The USB loading flag is held for the run, so that the
        physical device's cancel reaches it. */
    bool vbootDeviceIntoRecoveryMode (const juce::String& portText, int bootType) override;

    /** The wall-panel entry: writes the boot ID into image 1 (little-endian at
        0x42000), then runs the wall-panel procedure as a USB load (the wall panel
        passes 0x6120 whatever the type). `className` names the calling proxy in the
        log lines. */
    bool vloadWallPanelUSBFirmware (const juce::var& firmware, uint16_t bootID, const char* className);
    /** The wall-panel I/O entry: the boot ID of recovery types 10 to 13; any other
        type is refused before anything is written. */
    bool vloadWallPanelIOUSBFirmware (const juce::var& firmware, const char* className);
    /** Runs one USB load through the shared guard, refused (logged under `caller`)
        without a first-line identity. */
    bool vrunUSBLoad (const juce::String& caller, const std::function<bool()>& load);
    void vsetUSBUpgradingMark (bool on) override;
    /** 0x6120 for type 9, 0x6121 to 0x6124 for types 10 to 13, else 0. */
    static uint16_t VgetWallPanelBootID (int recoveryType);
    /** The Dante and slot card type IDs of the identity's reported card codes, from the
        model's board map (9999999 for a code the model does not know). */
    static void VderiveCardTypes (VMarwenDeviceID& identity, const VMarwenDeviceDefinition& definition);

    /** The three procedures. Each refuses an image shorter than what it reads before
        the port is opened: main board / I/O under 256 bytes or under its N pieces of
        4098 bytes (N = (size - 256) / 4096), CPU board any size but 32 MiB, wall
        panel under 4096 blocks of 8192 bytes. */
    bool vprocessMarwenUSBMainIOFirmwareUpgrade (int recoveryType, const juce::String& portText, const void* image,
                                                 size_t imageSize, uint8_t bootIDHigh, uint8_t bootIDLow);
    bool vprocessMarwenUSBDSPFirmwareUpgrade (const juce::String& portText, const void* program, size_t programSize,
                                              const void* image, size_t imageSize);
    bool vprocessMarwenUSBPanelFirmwareUpgrade (const juce::String& portText, const void* image, size_t imageSize);

    //==============================================================================
    // Amplifier, USB audio and Bluetooth settings of the first line: each stores the
    // value in the identity, then sends it ("Set" for flags and numbers, "SetStr" for
    // texts) and answers whether the device replied. False, with nothing sent,
    // without a first-line identity or for a channel outside 1 to 4.

    bool VsetAmplifierChannelMute (int channel, bool muted);
    bool VsetAmplifierMasterMute (bool muted);
    bool VsetAmplifierStandby (bool standby);
    bool VsetAmplifierChannelTest (int channel, int32_t value);
    bool VsetAmplifierTestTone (int32_t tone);
    bool VsetAmplifierTestVolume (int32_t volume);
    /** "/CPU/TOVIL-AMP/StartTest" with 1. */
    bool VstartAmplifierTest();
    bool VsetAmplifierChannelName (int channel, const juce::String& name);
    /** The four channels' output configuration in one request. */
    bool VsetAmplifierChannelConfig (int32_t config1, int32_t config2, int32_t config3, int32_t config4);
    /** The power-test block; only a block of exactly 8 bytes is sent. */
    bool VsendAmplifierPowerTestData (const void* data, int length);
    /** A copy of the identity's amplifier fields (empty without a first-line identity). */
    VMarwenDeviceID::AmplifierInfo VgetAmplifierSettings() const;

    bool VsetUSBEnable (bool on);
    bool VsetUSBName (const juce::String& name);
    bool VsetUSBID (int32_t id);
    /** "/CPU/USB/ConfigApply" with 1. */
    bool VapplyUSBConfig();
    VMarwenDeviceID::USBInfo VgetUSBSettings() const;

    bool VsetBluetoothEnable (bool on);
    bool VsetBluetoothPairing (bool on);
    bool VsetBluetoothLED (bool on);
    bool VsetBluetoothPinInUse (bool on);
    bool VsetBluetoothConnectionMode (int32_t mode);
    bool VsetBluetoothSupportedProfile (int32_t profile);
    bool VsetBluetoothBroadcastName (const juce::String& name);
    bool VsetBluetoothPinCode (const juce::String& code);
    /** "/CPU/BT/ClearPairing", "/CPU/BT/Disconnect" and "/CPU/BT/ConfigApply" with 1. */
    bool VclearBluetoothPairing();
    bool VdisconnectBluetooth();
    bool VapplyBluetoothConfig();
    VMarwenDeviceID::BluetoothInfo VgetBluetoothSettings() const;

    /** Milliseconds of the last device-information request the manager asked for. */
    int64_t VgetInformationRequestTime() const noexcept     { return informationRequestTime.load(); }
    void VsetInformationRequestTime (int64_t ms) noexcept   { informationRequestTime = ms; }
    bool VclaimInformationRequest (int64_t nowMs, int64_t intervalMs) noexcept override;

    /** The service the proxy's requests go through (null: the application's); tests
        hand in one on loopback ports. Set before the proxy is used. */
    using VBorelineDeviceProxy::VsetService;
    void VsetService (VMarwenService* newService) noexcept override;
    /** The first-line service chosen for the requests while it lives (null: the
        application's). */
    const VMarwenService* VgetChosenService() const;
    /** A service going away lets the proxy go back to the application's; a command
        that read it before finishes with it. */
    void VforgetService (const VMarwenService* leaving);
    /** A command keeps the services it read (this line's and the second line's) until it ends. */
    std::unique_ptr<CommandHold> VholdForCommand() const override;

    /** Where the device keeps an uploaded firmware archive ("/root/tmp/Firmware.zip"
        unless the proxy's class names another). */
    const juce::String& VgetFirmwareArchivePath() const noexcept { return firmwareArchivePath; }
    /** Whether the device held a runtime log of a size above 0 at its last file check. */
    bool VhasRuntimeLogFile() const noexcept                { return runtimeLogPresent.load(); }

protected:
    /** The service the requests go through, held: a command keeps what it read for
        as long as it uses it, and the service does not go before. */
    VHeldService<VMarwenService> vservice() const;

    /** One image of a network firmware upgrade and where the device keeps it. */
    struct FirmwarePart
    {
        const juce::MemoryBlock* image;
        juce::String devicePath;
        /** The start of the log line of a read-back that differs. */
        juce::String validationText;
    };
    /** Uploads every part (in order), reads each back into a buffer of its size, then
        compares each with its read-back copy, in the same order. The first failure
        logs `origin` followed by "error loading device firmware!" or by the part's
        validation text with the position and both bytes, and answers false. Parts
        must not be empty. */
    bool vuploadFirmwareParts (const juce::String& origin, const std::vector<FirmwarePart>& parts);

    /** Set by constructors of proxies whose devices keep the archive elsewhere. */
    void vsetFirmwareArchivePath (const juce::String& path) { firmwareArchivePath = path; }

    /** Kept by the online checks that look for the device's runtime log. */
    std::atomic<bool> runtimeLogPresent { false };
    /** The identity when it is a first-line one, else null. */
    VDeviceID* vfirstLineIdentity() const;
    /** Sets or clears status bits, sending "f" only when one changes. */
    void vsetStatusBits (uint32_t mask, bool on)    { vchangeStatusBits (mask, on); }

private:
    /** Changes the first-line identity under the identity lock; false without one. */
    template <typename Change>
    bool vchangeFirstLine (Change&& change);
    /** One field of the identity's Bluetooth or USB settings block; false without one. */
    template <typename Field, typename Value>
    bool vchangeBluetooth (Field VMarwenDeviceID::BluetoothInfo::*field, const Value& value);
    template <typename Field, typename Value>
    bool vchangeUSB (Field VMarwenDeviceID::USBInfo::*field, const Value& value);
    /** A copy of a settings block of the identity; the block's defaults without one. */
    template <typename Info>
    Info vcopyFirstLine (const Info& (VMarwenDeviceID::*block)() const noexcept) const;
    bool vsendSetting (const juce::String& path, const juce::String& value);
    bool vsendTextSetting (const juce::String& path, const juce::String& value);

    std::atomic<int64_t> informationRequestTime { 0 };
    VServiceSlot<VMarwenService> service;
    juce::String firmwareArchivePath { "/root/tmp/Firmware.zip" };
    mutable juce::CriticalSection clockLock;
    juce::String clockText;

    //==============================================================================
    // Equipment, I/O counts and the query of a device known by its address
public:
    static constexpr int numIOCountEntries = 63;   ///< point kind x 3 + direction (21 kinds, 3 directions)
    static constexpr int numCardTotals = 12;

    /** Takes the new identity with its main-board and card type IDs looked up in the
        model's definition (the library's by model name, else the cached one); "k" when
        the board or card equipment changed. The I/O counts follow. */
    bool VupdateDeviceID (const VDeviceID& newIdentity) override;
    /** Keeps the definition, runs the firmware check and recomputes the I/O counts. */
    void VsetDeviceDefinitionCache (VSharedDefinition definition) override;
    /** With a definition whose cards are configurable, the sum of the main board's and
        the cards' points of that kind and direction; the definition's fixed counts
        otherwise. */
    int32_t VgetDeviceIOCount (int32_t kind, int32_t direction) const override;
    /** One of the twelve card totals (inputs and outputs of kinds 4, 2, 5, 3, 8, 7 in
        that order); 0 for another index. */
    int32_t VgetCardTotal (int index) const;
    /** Command 39: asks the device at the identity's address, on the fixed information
        port, for its device information and takes the answer into the identity (the
        proxy keeps its device ID). A proxy with device ID 99 (a search by address)
        then sends a change message, answered or not. False only without a first-line
        identity. */
    bool VqueryWanDeviceInfo();
    /** Stores a changed state word ("e"); bit 0x40 is the device's upgrading flag
        (`UPGRADING`, with a change message when it flips). When bit 0x100 clears, the
        device information is asked for again, on a pooled worker: the word comes with
        the heartbeats, whose thread must not wait for a device's answer. False when
        unchanged. */
    bool VsetDeviceStateWord (uint32_t word) override;
    /** The command that asks the device for its information again (mode 0 from the
        state word); true when the request was answered. */
    static constexpr int32_t deviceInfoRefreshCommand = 90;

protected:
    /** The UDP test through the first-line service (every interface for an empty
        address). */
    bool vsendUDPTestMessage (const juce::String& interfaceAddress) override;

private:
    /** Fills the I/O count table and the card totals from the cached definition. */
    void vcomputeDeviceIOCounts();

    mutable juce::CriticalSection ioCountLock;
    bool ioCountsKnown = false;
    int32_t ioCounts[numIOCountEntries] {};
    int32_t cardTotals[numCardTotals] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenDeviceProxy)
};

/** The proxy of a first-line device reached across networks (a plain first-line proxy). */
class VMarwenWanDeviceProxy : public VMarwenDeviceProxy
{
public:
    explicit VMarwenWanDeviceProxy (VDeviceID* identity) : VMarwenDeviceProxy (identity)
    {
        vsetClassKind (300014, VDeviceFamily::none, VDeviceCapability::wan);
    }
};

/**
    The proxy of a first-line DSP device; every built-in first-line model names it.

    It keeps the device-side copy of the design (netlist, schematic, presets,
    third-party configuration) in memory and in the cache files named by the device
    ID, and keeps it, the identity's design information and the DSP value proxies in
    step with the device: the online check (command 6) fetches what differs, the
    design load (commands 13 and 14) sends a compiled design and reads it back, the
    value read (command 15, and the end of both) hands the device's current values to
    `VDSPProxyManager`, holding one user count of every value proxy it fed.

    Its design operations (load, online check, value reads) hold the design-operation
    lock, which the first-line service waits on before it passes pushed updates on.
    They run on proxy processor threads; at most 50 design loads of all first-line
    DSP proxies run at once. The online check tries three times, 5000 ms apart on the
    wait clock (tests hand in one they move by hand), each later attempt a task of the
    proxy pool, so that no worker is held during the pauses. A device known only from
    its heartbeats (no control port yet) is asked nothing: its check fails at once
    with state 2, and its information, once it comes, starts the check again.
*/
class VDSPMarwenNetlist;
class VDSPPeloraNetlist;
class VDSPPeloraPreset;
class VDSPMarwenPreset;
class VDSPPeloraSchematic;
class VDSPPelora3rdPartyControlConfig;
class VDSPMarwen3rdPartyControlConfig;
class VDSPProxy;
class VNetworkClock;
class VMarwenService;
class VRepeatedLogLine;

class VMarwenDSPDeviceProxy : public VMarwenDeviceProxy
{
public:
    VMarwenDSPDeviceProxy* VasFirstLineDSPProxy() noexcept override { return this; }

    static constexpr int onlineRetryWaitMs = VDeviceDesignSteps::onlineRetryWaitMs;

    /** The line of an online check that found no control port ("... Online check
        waits for the device information of <ID>"), one for all proxies: heartbeats
        from anyone make such devices, so it is a repeated line (tests read its
        counts). */
    static VRepeatedLogLine& VgetUnansweredCheckLine();
    /** The line of a remembered device whose cache files are missing (its design
        hashes cleared), one for all proxies (tests read its counts). */
    static VRepeatedLogLine& VgetMissingCacheLine();

    explicit VMarwenDSPDeviceProxy (VDeviceID* identity);
    ~VMarwenDSPDeviceProxy() override;

    juce::CriticalSection& VgetDesignOperationLock() noexcept { return designOperationLock; }
    void VwaitForDesignOperation() override                   { const juce::ScopedLock wait (designOperationLock); }

    /** Commands 6, 7, 13, 14, 15, 21, 31, 32, 36, 37, 38; others go to the base. */
    bool VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments) override;
    /** A first-line firmware package (a `VMarwenFirmware` of kind 4): the CPU image,
        the main-board image, the I/O or front-panel image or the images of all I/O
        cards, as its upgrade type asks (the main board only when the model takes a
        network main-board upgrade at the device's main-board version and that version
        differs from the package's). Every image is uploaded, read back and compared
        before the device is told anything; then a device of firmware "4.1.0" or newer
        gets the upgrade-set request with the type of what was sent, an older one the
        run request when a CPU image went. Any part that is empty refuses the package
        before anything is sent. On success the loading flag stays set until the next
        current-value read. Any other firmware object goes to the archive upload. */
    bool vloadDeviceFirmware (const juce::var& firmware) override;
    /** The base's clearing; on success the cached presets are emptied. */
    bool VclearDeviceData() override;
    /** The base's, then (a definition given) the cache files into the cached design
        with the core count of the definition's processor (`VloadCachedDesign`): at
        once when the cached design is made already or the device has cache files,
        otherwise (the identity's hashes forgotten now, as such a load forgets them)
        when it is first needed: a remembered device that never comes online holds
        none of it. */
    void VsetDeviceDefinitionCache (VSharedDefinition definition) override;
    /** The base's check, then status flag 0x20 while the device's main-board version
        is older than the model's (its `ANALOG_FW`, the first line's main board being
        its analog board); "f" either way. */
    void VcheckDeviceFirmwareVersion() override;
    /** The base's, then, on pooled workers (the word comes with the heartbeats): when
        bit 0x20 clears, the update connection is reopened around a file check ("i"
        for changed hashes) and the current values are read; when bit 0x80 clears,
        the control and update connections are closed. */
    bool VsetDeviceStateWord (uint32_t word) override;
    static constexpr int32_t designRecheckCommand = 91;
    static constexpr int32_t connectionsCloseCommand = 92;

    //==============================================================================
    // Design operations (processor thread)

    /** Loads the compiled design; `force` loads netlist and schematic even when the
        device holds them. True when everything was sent and verified. */
    virtual bool vloadDeviceNetlistPresetSchematic (VDSPPeloraNetlist* netlist, VDSPPeloraPreset* presets,
                                                    VDSPPeloraSchematic* schematic,
                                                    VDSPPelora3rdPartyControlConfig* thirdParty, bool touchController,
                                                    const juce::String& deviceName, const juce::String& backupMarker,
                                                    bool force);
    /** Reads the device's design information and fetches what differs from the
        caches (always the netlist with `force`); with `readValues` the current values
        follow, with `writeCache` the fetched objects go to their cache files. */
    virtual bool vcheckDSPDeviceOnlineAction (bool force, bool readValues, bool writeCache);
    /** Reads the current-value block and hands it to the value proxies; true at once
        when a read of this proxy runs already. */
    virtual bool vreadDeviceCurrentValue();
    /** Hands "target:value" segments to the value proxies of this device. */
    bool vapplyDeviceCurrentValueToDSPProxy (const void* block, size_t size);
    /** The four device file checks; `changedHashes` tells that the backup or
        touch-controller hash changed. False without a first-line identity. */
    bool vreadDeviceFilePresence (bool& changedHashes);
    /** Gives back the user count of every value proxy this proxy fed. */
    void vreleaseDSPProxies();
    /** Loads the four cache files into the cached objects; an object whose file does
        not load or whose hash disagrees with the identity empties the identity's
        hash, so that the next online check fetches it from the device. */
    void VloadCachedDesign (uint32_t coreCount);
    /** Whether the cached design has been made (it is made when first needed: an
        online check, a design load, a copy or an accessor below). */
    bool VhasCachedDesign() const noexcept { return designMade.load (std::memory_order_acquire); }

    //==============================================================================
    // Caches and state (read by tests and the views)

    /** A copy of the cached schematic's bytes and its project ID text; false while a
        design operation holds its lock (the copy would race with it) or when nothing
        is cached. Any thread. */
    bool VcopyCachedSchematic (juce::MemoryBlock& data, juce::String& text) override;
    /** A copy of the cached schematic (as VcopyCachedSchematic) and of every value the
        cached presets hold, taken in one hold of the design operation lock; false
        while a design operation holds it, or without a cached schematic. Any thread. */
    bool VcopyCachedDesign (VCachedDesignCopy& copy);
    /** The cached objects, made (and filled from the cache files) when first asked for. */
    VDSPMarwenNetlist& VgetCachedNetlist()                          { vmakeCachedDesign(); return *cachedNetlist; }
    VDSPPeloraSchematic& VgetCachedSchematic()                      { vmakeCachedDesign(); return *cachedSchematic; }
    VDSPMarwenPreset& VgetCachedPresets()                           { vmakeCachedDesign(); return *cachedPresets; }
    VDSPMarwen3rdPartyControlConfig& VgetCachedThirdPartyConfig()   { vmakeCachedDesign(); return *cachedThirdParty; }
    bool VhasProjectBackupFile() const noexcept override            { return backupPresent.load(); }
    bool VhasTouchControllerFile() const noexcept                   { return touchConfigPresent.load(); }
    bool VhasReportFile() const noexcept override                   { return reportPresent.load(); }
    /** The value proxies this proxy holds a user count of. */
    int VgetAttachedProxyCount() const;

    /** The base's tick, then the periodic value read: with `DSP_PERIODIC_READ` = P
        above 0 an online device starts command 15 every P + 2 ticks, the first one
        after a random offset so that devices spread over the period. */
    void VnetworkTimerCallback() override;
    int32_t VgetPeriodicReadCounter() const noexcept                { return periodicCounter.load(); }

    /** The clock of the waits between online-check attempts (null: the system's). */
    void VsetWaitClock (std::shared_ptr<VNetworkClock> clock) override;
    /** Design loads of all first-line DSP proxies running now. */
    static int VgetRunningDesignLoads();

protected:
    /** Waits until fewer than 50 loads run, then counts this one. */
    static void vacquireDesignLoadSlot();
    /** A device that holds nothing: its preset cache emptied (and written with
        `writeCache`), without making a copy of the design when it has none. */
    void vclearPresetsOfEmptyDevice (bool writeCache);
    static void vreleaseDesignLoadSlot();

    //==============================================================================
    // Steps of the first line's design loads and online checks, which the wall-panel
    // I/O proxy takes too

    /** The line's side of the shared design load (devices/marwen/VMarwenDSPDesignLoad.h). */
    class DesignLoad;
    using HeldDesign = VDeviceDesignLoad::HeldDesign;
    /** Before a load: the design information the device reports; its project ID
        becomes the schematic's text. False when it could not be read. */
    bool vreadHeldDesign (VMarwenDeviceID& first, VDSPPeloraSchematic& schematic, HeldDesign& held);
    /** The third-party block to send: the configuration's buffer, or two zero bytes
        for a configuration without records. */
    static const uint8_t* vthirdPartyBlock (const VDSPPelora3rdPartyControlConfig& config, uint32_t& size);
    /** A netlist upload: the netlist, and the schematic whose information goes with
        it (its bytes too when `withSchematic`). */
    struct NetlistUpload
    {
        const void* netlist = nullptr;
        uint32_t netlistSize = 0;
        juce::String netlistHash;
        juce::String schematicText;
        const void* schematic = nullptr;
        uint32_t schematicSize = 0;
        juce::String schematicHash;
        bool withSchematic = true;
    };
    /** Netlist start, the design information cleared, the netlist, the schematic,
        then the new design information. */
    bool vsendNetlistSchematic (VMarwenDeviceID& first, const NetlistUpload& upload);
    /** Reads the third-party configuration back into the cache (at most what was
        sent) and compares its record count and, when it has records, its hash with
        the loaded one. */
    bool vverifyThirdParty (VMarwenDeviceID& first, VDSPPelora3rdPartyControlConfig& loaded, uint32_t sentSize);
    /** The end of a design load: the device's name, the run request after a new
        netlist, a remote device's update connection reopened, the current values read,
        synchronisation state 1. The failing step's text, empty when all went. */
    juce::String vfinishDesignLoad (VMarwenDeviceID& first, const juce::String& deviceName, bool netlistLoaded);
    /** An online check's netlist read: `size` bytes from the device into the cached
        netlist (a size beyond its buffer is refused, never read), its parameter index
        built; with `writeCache` the identity takes its hash and size, `changed` is
        set and the cache file written ("<origin>error writing Netlist to cache file!"
        when it fails). False when the netlist could not be read. */
    bool vfetchNetlist (VMarwenDeviceID& first, int32_t size, bool writeCache, bool& changed, const juce::String& origin);
    /** Runs `check` as this proxy's online check, unless one runs already (then true
        at once, and the design load's read back knows it verified nothing). */
    bool vrunOnlineCheck (const std::function<bool()>& check);

private:
    VMarwenDeviceID* vfirstLine() const;
    /** Whether the device has told the port it takes requests on (its information
        came); a device known only from its heartbeats has not. */
    bool vknowsControlPort() const;
    void vsetStatusBit (uint32_t mask, bool on);
    /** Pauses on the wait clock; false (early) when the calling worker thread is
        asked to exit. */
    bool vwait (int milliseconds);
    /** Command 6's first attempt; the later ones wait in the proxy pool. */
    bool vcheckOnlineWithRetries();
    /** The online check's work, inside the check process. */
    bool vcheckDesign (bool force, bool readValues, bool writeCache);
    bool vsendDesignFile (const juce::String& devicePath, const juce::File& localFile, const char* failureText);
    /** Makes the cached design when it is not made yet, and fills it from the cache
        files when a definition came meanwhile. Takes the design operation lock. */
    void vmakeCachedDesign();
    /** Logs that the cached netlist (or schematic) disagrees with the identity (unless
        `quietly`: the caller writes its own line) and empties the identity's hash, so
        that the next online check fetches it. */
    void vforgetDesignHash (bool netlist, bool quietly = false);

    juce::CriticalSection designOperationLock;
    juce::CriticalSection valueReadLock;
    std::atomic<bool> valueReadBusy { false };
    std::unique_ptr<VDSPMarwenNetlist> cachedNetlist;
    std::unique_ptr<VDSPPeloraSchematic> cachedSchematic;
    std::unique_ptr<VDSPMarwenPreset> cachedPresets;
    std::unique_ptr<VDSPMarwen3rdPartyControlConfig> cachedThirdParty;
    /** Set once the four cached objects exist; they never go before the proxy. */
    std::atomic<bool> designMade { false };
    /** The core count of a definition given before the cached design was made, 0
        for none: the cache files are loaded with it when the design is made. */
    uint32_t pendingDesignCores = 0;
    VAttachedProxySet attachedProxies;
    std::atomic<bool> reportPresent { false }, backupPresent { false }, touchConfigPresent { false };
    std::shared_ptr<VNetworkClock> waitClock;
    std::atomic<bool> lastCheckSkipped { false };
    std::atomic<int32_t> periodicCounter { VDeviceDesignSteps::VfirstPeriodicCount() };
    VDeviceDesignSteps::OnlineCheckBackOff checkBackOff;
    std::atomic<bool> checkDeferred { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenDSPDeviceProxy)
};
