#pragma once

#include "devices/frame/VDeviceProxy.h"
#include "devices/frame/VServiceLife.h"
#include "model/definitions/VObjectDefinition.h"

#include <functional>
#include <memory>
#include <optional>

class VBorelineDeviceID;
class VMarwenDeviceID;
struct VDanteInterfaceSettings;
class VBorelineService;
class VMarwenDeviceDefinition;
class VNetworkClock;

/**
    The proxy of a device of the second product line and the base of the first-line
    proxies. It caches the device's model definition (whose capability flags, texts
    and IO counts it answers), checks the reported firmware version against the
    model's, handles passwords, maps the second line's remote commands onto its
    device operations and starts the go-online and go-offline commands (6 and 7) on
    a worker when the online state changes.

    The device operations that talk to a second-line device (reset, name, flash,
    mute, password, network settings, tests, clock, DNS, time zone, erase, firmware)
    are virtual: here they go through the second-line service
    (VBorelineDeviceProxyRequests.cpp) and need a second-line identity, and the
    first-line proxies override the ones they carry out.

    The definition is held in shared ownership, so a reload of the libraries never
    frees it under a worker.
*/
class VBorelineDeviceProxy : public VDeviceProxy
{
public:
    VBorelineDeviceProxy* VasLineProxy() noexcept override { return this; }

    explicit VBorelineDeviceProxy (VDeviceID* identity);
    ~VBorelineDeviceProxy() override;

    void VobjectInitialize() override;
    bool VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments) override;
    /** A second-line identity (the first-line proxies: a first-line one). */
    bool VholdsIdentityOfItsKind() const noexcept override { return secondLineIdentity != nullptr; }
    /** That identity, and a service that was not stopped. */
    bool VcanReachDevice() const override;
    /** Sends "c" when the flag changed. */
    bool VsetProxyOnlineFlag (bool online) override;
    /** The base update, then the firmware check; "j" when `UPGRADING` changed. */
    bool VupdateDeviceID (const VDeviceID& newIdentity) override;
    juce::String VgetDeviceModelName() const override;
    int32_t VgetDeviceObjectTypeID() const override;
    juce::String VgetDeviceImageName() const override;
    juce::String VgetDeviceVersionText() const override;
    /** The first-line identity's serial number; empty for another identity. */
    juce::String VgetDeviceSerialNumber() const override;
    int32_t VgetDeviceIOCount (int32_t kind, int32_t direction) const override;
    /** The base, then remote command 6 (online) or 7 (offline) on a worker when the
        state changed. */
    void VsetDeviceOnlineStatus (bool online) override;

    //==============================================================================
    // Definition

    /** Keeps the definition (null clears it), then checks the firmware version. */
    void VsetDeviceDefinitionCache (VSharedDefinition definition) override;
    /** The cached device definition, or null. */
    std::shared_ptr<const VMarwenDeviceDefinition> VgetDeviceDefinitionCache() const override;

    bool VcanFlash() const;
    bool VcanMute() const;
    bool VcanClearData() const;
    bool VcanCheckClock() const override;
    bool VcanSetNetwork() const override;
    bool VcanTestNetwork() const override;
    bool VcanSetPassword() const override;
    bool VcanRemoteReset() const override;
    bool VcanUpgradeFirmware() const;
    bool VcanUpgradeFrontPanelFirmware() const;
    bool VcanUpgradeIOFirmware() const;
    bool VcanRecoverDevice() const;
    bool VhasDanteCard() const;
    int32_t VgetFirmwareType() const;
    uint16_t VgetBootID() const;
    /** The definition's device-model key (its boot ID); 0 without one. */
    int32_t VgetDeviceModelID() const                   { return VgetBootID(); }

    /** Status flags 0x4 and 0x8 from the reported version against the model's `CPU_FW`. */
    virtual void VcheckDeviceFirmwareVersion();
    /** The firmware state bits of a device version against the model's version: 0 when
        the same or newer, 0x8 a major version behind (or no device version), 0x4
        behind within the major version (or no model version). Versions are dotted
        numbers; "_" separates like "." (the model texts use it). */
    static uint32_t VgetFirmwareStateBits (const juce::String& modelVersion, const juce::String& deviceVersion);

    //==============================================================================
    // First-line identity values (their defaults for another identity)

    /** The identity when it is a first-line one, else null (for readers on the thread
        that owns its changes). */
    const VMarwenDeviceID* VgetFirstLineIdentity() const noexcept { return firstLineIdentity; }

    int32_t VgetMainBoardTypeID() const;
    bool VhasMainBoardType() const                      { return VgetMainBoardTypeID() != 0; }
    /** The type ID of card slot 0 to 23; 0 for another slot. */
    int32_t VgetCardTypeID (int slot) const;
    /** A copy of the firmware version of card slot 0 to 23; empty for another slot. */
    juce::String VgetCardVersion (int slot) const;
    int32_t VgetSamplingRate() const;
    /** The first-line identity's `CARD_DANTE` into `cardID`; false, leaving it
        alone, for another identity. */
    bool VgetFirstLineDanteCardID (int32_t& cardID) const override;
    juce::String VgetNetlistHash() const;
    juce::String VgetSchematicHash() const;
    juce::String VgetSchedulerHash() const;
    juce::String VgetControllerHash() const;
    juce::String VgetTouchConfigHash() const;
    bool VhasScheduler() const;
    bool VhasController() const;
    /** Data memory, program memory and external memory used on cores 1 and 2. */
    void VgetResourceValues (int32_t& data1, int32_t& data2, int32_t& program1, int32_t& program2,
                             int32_t& external1, int32_t& external2) const;
    /** Temperature and DSP error count. */
    int32_t VgetResourceValue7() const;
    int32_t VgetResourceValue8() const;
    /** The identity's stored hash of a preset (any identity). */
    juce::String VgetPresetHash (int presetNumber) const;

    //==============================================================================
    // Firmware starters and test readouts

    /** Remote command 23 (network) or 24 (USB) on a worker with the firmware object;
        false without firmware, and false with message 214 in `error` without a worker. */
    bool VstartNetworkFirmwareUpgrade (const juce::var& firmware, juce::String& error);
    bool VstartUSBFirmwareUpgrade (const juce::var& firmware, juce::String& error);
    /** The user message naming a test state: 56 ready, 60 running, 57 OK, 58 failed. */
    static int VgetTestStateMessage (int32_t state);
    int VgetTCPTestStateText() const override           { return VgetTestStateMessage (VgetTCPTestState()); }
    int VgetUDPTestStateText() const override           { return VgetTestStateMessage (VgetUDPTestState()); }

    //==============================================================================
    // Identity values (second- or first-line identity)

    juce::String VgetDevicePassword() const override;
    juce::String VgetLocalPassword() const;
    bool VhasDevicePassword() const override;
    bool VisLocalPasswordAccepted() const override;
    /** Stores the password as `LOCAL_PASS`; true with `skipCheck`, else whether it is accepted. */
    bool VsetLocalPassword (const juce::String& password, bool skipCheck);
    bool VisDeviceUpgrading() const;
    /** Dante interface values of the identity (interface 0 or 1). */
    uint32_t VgetDanteIP (int interfaceNumber) const;
    uint32_t VgetDanteSubnet (int interfaceNumber) const;
    uint32_t VgetDanteGateway (int interfaceNumber) const;
    bool VgetDanteDHCP (int interfaceNumber) const;
    uint32_t VgetDeviceDNSIP() const override;
    bool VgetDeviceNTP() const override;
    juce::String VgetDeviceTimeZone() const override;

    //==============================================================================
    // Device operations (see the class comment)

    virtual bool VresetDevice();
    virtual bool VsetDeviceName (const juce::String& name);
    virtual bool VsetDeviceFlash (bool on);
    virtual bool VsetDeviceMute (bool on);
    virtual bool VsetDevicePassword (const juce::String& password);
    /** The record's address, gateway, mask and DHCP flag, then the same four of the
        first and the second Dante interface; false when the argument holds none. */
    virtual bool VsetDeviceNetworkConfig (const juce::var& configuration);
    /** TCP-test state 1, then 2 on a good answer, else 3. */
    virtual bool VperformTCPTest();
    /** One UDP test on every local interface / on one; state 1, then 3 when it could not be sent. */
    virtual bool VperformUDPTest();
    virtual bool VperformUDPTestOnInterface (const juce::String& interfaceAddress);
    /** Erases the device's design; synchronisation state 3 afterwards. */
    virtual bool VclearDeviceData();
    /** Sets the device clock to the local time and reads it back: status bit 0x02 when
        it is not within tolerance, 0x10 for the comparison's second result ("f" for
        each change). False when the clock could not be set or read. */
    virtual bool VsyncDeviceRTClock();
    /** The address with its first octet in the high byte. */
    virtual bool VsetDeviceDNSIP (uint32_t address);
    /** The zone and NTP switch, then the device's information read back. */
    virtual bool VsetDeviceTimeZone (bool ntpOn, const juce::String& timeZone);
    /** Reads DNS server, NTP switch and time zone into the identity; "k" when one changed. */
    bool VreadDeviceExtendedInfo();
    /** The device's answer to a UDP test it sent (0x8037). */
    bool VsendUDPTestResponse();
    /** Remote command 23: an image (type 1, 512-byte segments) or zip (type 2, 4096)
        loaded, read back and compared byte by byte, then the upgrade run request;
        `UPGRADING` and "j" on success. */
    virtual bool vloadDeviceFirmware (const juce::var& firmware);
    /** Remote command 23 with a type-3 package: one extended message "AndroidApp.zip"
        of 14 to 40000000 bytes; `UPGRADING` on success. */
    virtual bool vloadAndroidDeviceFirmware (const juce::var& firmware);
    /** Remote command 24: a firmware image of type 1 over the USB serial port its
        object names (see `vprocessBorelineUSBFirmwareUpgrade`). */
    virtual bool vloadDeviceUSBFirmware (const juce::var& firmware);

    /** Network-test state 0 none, 1 running, 2 passed, 3 failed. */
    int32_t VgetTCPTestState() const noexcept           { return tcpTestState.load(); }
    int32_t VgetUDPTestState() const noexcept           { return udpTestState.load(); }
    /** A device answered the UDP test: without the continuous test state 2; with it
        the answer's round trip counts in the histogram. "h" either way. */
    void VhandleUDPTestResponse() override;
    /** The network tick: the online countdown, then the UDP test's wait (an answer
        of the continuous test is lost after 4 ticks and the next test goes out; a
        single test fails after 61). */
    void VnetworkTimerCallback() override;
    /** Command 11: the continuous test on one interface, counters cleared. */
    bool VstartContinuousUDPTest (const juce::String& interfaceAddress);
    static constexpr int numHistogramSlots = 13;
    /** Round-trip limits of the histogram counters, in milliseconds. */
    static const int histogramLimits[numHistogramSlots];
    /** Tests sent and answers lost; the answers' histogram by round trip. */
    void VgetUDPTestCounters (int32_t& sent, int32_t& lost, int32_t* histogram) const override;
    bool VisUSBLoading() const noexcept override        { return usbLoading.load(); }
    void VrequestUSBAbort() noexcept                    { usbAbortRequest = true; }
    bool VisUSBAbortRequested() const noexcept          { return usbAbortRequest.load(); }
    void VsetUSBLoading (bool on) noexcept              { usbLoading = on; }

    //==============================================================================
    // USB upgrade status: the serial procedures (firmware over USB, recovery, the
    // boot console) report their step here for the USB upgrade dialog, which reads
    // it when "l", "m" or "n" arrives. Any thread; progress is held to 0..1.

    juce::String VgetUSBStatusText() const override;
    double VgetUSBProgress() const noexcept override    { return usbProgress.load(); }
    void VsetUSBStatusText (const juce::String& text)   { const juce::ScopedLock sl (usbStatusLock); usbStatusText = text; }
    void VsetUSBProgress (double progress) noexcept     { usbProgress = juce::jlimit (0.0, 1.0, progress); }
    void VsetUSBStatus (const juce::String& text, double progress);
    void VclearUSBAbortRequest() noexcept               { usbAbortRequest = false; }
    /** The clock of the serial procedures' 20 ms cycles, pauses and time limits
        (null: the system's); tests hand in one that runs faster. Set before use. */
    void VsetSerialClock (std::shared_ptr<VNetworkClock> clock) { serialClock = std::move (clock); }
    VNetworkClock& VgetSerialClock() const;
    /** Remote command 30: boots a device through its serial boot console. The
        first line carries it out; a second-line device has no such console. */
    virtual bool vbootDeviceIntoRecoveryMode (const juce::String& portText, int bootType)
    {
        juce::ignoreUnused (portText, bootType);
        return false;
    }
    /** The second line's USB upgrade at 115200 baud: waits for the device's 03 03
        (asking for a power cycle after a second without it), sends the start command
        02 c1 c2 03 and then the N blocks of S bytes, each acknowledged by 06 02 03
        (or a form of it with a byte missing). */
    bool vprocessBorelineUSBFirmwareUpgrade (const juce::String& portText, const void* image, int blockCount,
                                             int blockSize, uint8_t firstCommand, uint8_t secondCommand);

    /** The second-line service the requests go through (null: the application's);
        tests hand in one on loopback ports. Set before the proxy is used. */
    void VsetBorelineService (VBorelineService* newService);
    /** The service chosen for the requests while it lives (null: the application's). */
    const VBorelineService* VgetChosenBorelineService() const;
    /** A service going away lets its proxies go back to the application's; a command
        that read it before finishes with it. */
    void VforgetBorelineService (const VBorelineService* leaving);
    /** A command keeps the second-line service it read until it ends. */
    std::unique_ptr<CommandHold> VholdForCommand() const override;

protected:
    /** The go-online and go-offline commands (6 and 7, without arguments) of a proxy
        that holds no design: 6 confirms the device (`vconfirmOnce`), runs `check`
        (when given) and marks the proxy in step, 7 does nothing. False for any other
        command, which the caller passes on. */
    bool vperformPlainOnlineCommand (int32_t command, const VRemoteArguments& args,
                                     const std::function<void()>& check = {});
    /** Once in the proxy's life, while the device is not confirmed: reads its extended
        information and marks it confirmed when the read succeeds. On a proxy worker. */
    void vconfirmOnce();
    /** A load command that takes two configuration objects first: when the command is
        `loadCommand` with `argumentCount` arguments, `load` runs with both objects and
        the load fails when either is missing or of another class; empty for any other
        command, which the caller passes on. */
    template <class First, class Second, class Load>
    static std::optional<bool> vrunTwoObjectLoad (int32_t command, const VRemoteArguments& args, int32_t loadCommand,
                                                  int argumentCount, Load&& load)
    {
        if (args.size() != argumentCount || command != loadCommand)
            return std::nullopt;
        auto* first = dynamic_cast<First*> (args.getReference (0).getObject());
        auto* second = dynamic_cast<Second*> (args.getReference (1).getObject());
        return first != nullptr && second != nullptr && load (first, second);
    }
    /** A configuration load's outcome as the synchronisation state: 1 when loaded,
        2 when not. Answers `loaded`. */
    bool vmarkLoadOutcome (bool loaded);

    /** The identity as its line's class, or null when it is of another: the identity
        is fixed at construction, so it is asked once, here. */
    VBorelineDeviceID* const secondLineIdentity;
    VMarwenDeviceID* const firstLineIdentity;

    /** The service the requests go through, held: a command keeps what it read for
        as long as it uses it, and the service does not go before. */
    VHeldService<VBorelineService> vborelineService() const;
    /** A copy of the second-line identity, taken under the identity lock, for the
        requests of one operation; null (logged under `caller`) for another identity. */
    std::unique_ptr<VBorelineDeviceID> vsecondLineTarget (const char* caller) const;
    /** What a second-line device reports of the two design blocks it holds: the netlist
        (a mini panel's configuration) and the schematic. */
    struct HeldBlocks
    {
        uint32_t firstSize = 0, schematicSize = 0;
        juce::String firstHash, schematicHash;
    };
    /** Asks the device for both blocks' size and hash; false when either request fails. */
    bool vreadHeldBlocks (const VDeviceID* target, HeldBlocks& held);
    /** Sets or clears status bits, sending "f" only when one changes. */
    void vchangeStatusBits (uint32_t mask, bool on);
    /** The clock check's outcome from the device clock text just read: status flag
        0x02 when it is not within the tolerance, 0x10 when it lies after it. */
    void vmarkClockCheck (const juce::String& clock);
    /** Sends one UDP test message (all interfaces for an empty address); false when
        it could not go out. The second-line service carries it; without it nothing goes. */
    virtual bool vsendUDPTestMessage (const juce::String& interfaceAddress);
    /** Milliseconds of the test clock. */
    virtual int64_t vnowMs() const                      { return (int64_t) juce::Time::getMillisecondCounterHiRes(); }
    bool vstartUDPTest (const juce::String& interfaceAddress);
    /** Runs one USB load: refused (logged under `caller`) while another runs, then
        when `check` (the line's own checks, which log their own refusals) fails;
        otherwise holds the loading flag and the identity's upgrading mark for the
        load, both released however the load ends. */
    bool vrunUSBLoad (const juce::String& caller, const std::function<bool()>& check, const std::function<bool()>& load);
    /** Sets the identity's upgrading mark; each line's identity class has its own. */
    virtual void vsetUSBUpgradingMark (bool on);

    mutable juce::CriticalSection definitionLock;
    VSharedDefinition definition;
    std::atomic<int32_t> tcpTestState { 0 };
    std::atomic<int32_t> udpTestState { 0 };
    std::atomic<int32_t> udpTestTicks { -1 };
    std::atomic<bool> continuousTest { false };
    juce::CriticalSection testLock;
    juce::String testInterface;
    std::atomic<int64_t> udpSendTime { 0 };
    std::atomic<int32_t> udpSent { 0 }, udpReceived { 0 }, udpLost { 0 };
    std::atomic<int32_t> histogram[numHistogramSlots] {};
    std::atomic<bool> confirmationTried { false };
    std::atomic<bool> usbLoading { false };
    std::atomic<bool> usbAbortRequest { false };
    mutable juce::CriticalSection usbStatusLock;
    juce::String usbStatusText;
    std::atomic<double> usbProgress { 0.0 };
    std::shared_ptr<VNetworkClock> serialClock;
    VServiceSlot<VBorelineService> borelineService;

private:
    template <typename Value, typename Reader>
    Value vreadDefinition (Value fallback, Reader&& reader) const;
    /** Zeroes the UDP test's counters and histogram. */
    void vresetUDPCounters();
    /** A Dante interface address of the line identity as a number; 0 without one. */
    uint32_t vreadDanteAddress (int n, const uint8_t (VDanteInterfaceSettings::*address)[4]) const;
    /** A text of the first-line identity; empty without one. */
    juce::String vreadFirstLineText (const juce::String& (VMarwenDeviceID::*text)() const noexcept) const;
    /** Sends a firmware object with the upgrade command (23 network, 24 USB); false
        for no object, and message 214 in `error` when the command was not taken. */
    bool vstartFirmwareUpgrade (int32_t command, const juce::var& firmware, juce::String& error);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelineDeviceProxy)
};
