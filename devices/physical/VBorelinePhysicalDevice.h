#pragma once

#include "devices/frame/VBaseProxy.h"
#include "devices/physical/VPhysicalDevice.h"
#include "model/devices/marwen/VFirstLineDSPPhysicalFace.h"
#include "model/devices/frame/VPanelPhysicalFace.h"
#include "model/devices/boreline/VSecondLineDSPPhysicalFace.h"
#include "model/devices/boreline/VSiteMasterPhysicalFace.h"
#include "model/identity/VMarwenDeviceID.h"
#include "model/identity/VPeloraNetworkConfig.h"

class VBorelineDeviceProxy;
class VBorelineDSPDeviceProxy;
class VMarwenDeviceProxy;
class VMarwenDSPDeviceProxy;
class VMarwenQDPIODeviceProxy;

/**
    The physical device of a second-line device and, through `VMarwenPhysicalDevice`,
    of the first-line devices. It turns user requests into numbered remote commands
    of its proxy, run on pool workers: each operation returns as soon as a worker has
    the command (false when the proxy is of another class or no worker was had); the
    outcome arrives later through the proxy's action messages, and, for the setup
    commands given a `done`, to that callback on the worker. It also answers the
    model's capability flags and the identity's status bits, and passes the firmware
    letters "l", "m" and "n" on to its status listeners.
*/
class VBorelinePhysicalDevice : public VPhysicalDevice
{
public:
    explicit VBorelinePhysicalDevice (VDeviceProxy* proxy);
    ~VBorelinePhysicalDevice() override;

    void actionListenerCallback (const juce::String& message) override;
    int32_t VgetNetworkViewGUIObjectID() const override          { return 410001; }

    int32_t VgetDeviceRunState() const override;
    bool VhasDevicePassword() const override;
    bool VisDevicePasswordKnown() const override;
    /** The cached model definition's manufacturer; "Pelora" without one. */
    juce::String VgetManufacturer() const override;
    /** From an attached Dante proxy; else the line proxy's values of its first Dante
        interface (the interface number is then not used). */
    uint32_t VgetDanteDeviceIp (int32_t interfaceNumber) const override;
    uint32_t VgetDanteDeviceSubnetMask (int32_t interfaceNumber) const override;
    uint32_t VgetDanteDeviceGateway (int32_t interfaceNumber) const override;
    bool VgetDanteDeviceDHCP (int32_t interfaceNumber) const override;

    //==============================================================================
    // Firmware operations (VBorelinePhysicalDeviceFirmware.cpp). Each hands its
    // firmware object to a pool worker (command 23 over the network, 24 over USB) and
    // answers whether the worker took it; the outcome arrives through the proxy's
    // letters. A refusal puts a user message into `errorText` where there is one:
    // 210 for an offline device, 214 for a file that cannot be loaded or a command no
    // worker took, 213 or 301 for a file made for another device. The firmware object
    // of the last operation stays in the device's firmware field; a load or check
    // that fails empties the field.

    /** Asks a remote first-line device for its WAN information (command 39). */
    virtual bool VreadDeviceWanInfo();
    /** Network upgrade: here a second-line image (type 1, checked for the model) or
        zip (type 2); the sub-type is the first line's. */
    bool VloadDeviceFirmware (int fileType, int subType, const juce::String& file, juce::String& errorText) override;
    /** Network recovery: message 327 here, the first line carries it out. */
    bool VloadDeviceNetworkRecovery (int kind, const juce::String& file, juce::String& errorText) override;
    /** USB load: here boot type 0 (image for the model) or 1 (the second line's
        generic image, checked for 0x4040, whose model field then gets the model). */
    bool VloadDeviceUSBFirmware (int bootType, const juce::String& portText, const juce::String& file,
                                 juce::String& errorText) override;
    /** The firmware object of the last firmware operation (void when none). */
    const juce::var& VgetLastFirmware() const noexcept             { return lastFirmware; }

    //==============================================================================
    // Commands (remote command numbers in brackets)

    bool VresetDevice (VCommandDone done = {}) override;            // 0
    bool VsetDeviceNameOnDevice (const juce::String& name, VCommandDone done = {}) override; // 1
    bool VsetDeviceFlash (bool on) override;                       // 2
    bool VsetDeviceMute (bool on);                                 // 3
    bool VsetDevicePassword (const juce::String& password, VCommandDone done = {}) override; // 4
    /** Network settings of the device (and its Dante interfaces' current values). */
    bool VsetDeviceNetworkConfig (uint32_t address, uint32_t mask, uint32_t gateway, bool dhcp, uint32_t dns,
                                  VCommandDone done = {}) override; // 5
    /** The unit took a network change the user gave it: `address` is its anchor from
        now on (0, DHCP: where it next answers). Any thread. */
    static void VtakeNewAddress (VDeviceFamily family, uint64_t deviceID, uint32_t address);
    /** Dante interface settings beside the device's current ones. */
    bool VsetDanteNetworkConfig (uint32_t address1, uint32_t mask1, uint32_t gateway1, bool dhcp1,
                                 uint32_t address2, uint32_t mask2, uint32_t gateway2, bool dhcp2,
                                 VCommandDone done = {}) override;    // 5
    bool VperformTCPTest();                                        // 9
    bool VperformUDPTest();                                        // 10
    bool VperformUDPTestOnInterface (const juce::String& address) override; // 11
    bool VclearNetworkTestResults() override;                      // 12
    bool VclearDeviceData();                                       // 16
    bool VsyncDeviceRTClock() override;                            // 25
    /** The four bytes combined first byte highest; 0 without bytes. */
    bool VsetDeviceDNS (const uint8_t* address, VCommandDone done = {});                   // 26
    bool VsetDeviceTimeZone (bool ntp, const juce::String& timeZone, VCommandDone done = {}); // 27

    /** The network configuration last sent (null before). */
    VPeloraNetworkConfig::Ptr VgetLastNetworkConfig() const        { return networkConfig; }

    /** Stores the entered password (then the device list is rewritten); the proxy's answer. */
    bool VsetLocalPassword (const juce::String& password, bool skipCheck) override;
    /** The proxy's online flag goes off; true for a second-line proxy. */
    bool VsetProxyOffline();
    /** Asks a running USB firmware load to stop; false when none runs. */
    bool VabortFirmwareLoading() override;

    //==============================================================================
    // Queries

    int32_t VgetDeviceModelID() const;
    int32_t VgetFirmwareType() const;
    bool VisFlashSupported() const override;
    bool VisMuteSupported() const;
    bool VisClearDataSupported() const;
    bool VisFirmwareUpgradeSupported() const;
    bool VisPanelFirmwareUpgradeSupported() const;
    bool VisIOFirmwareUpgradeSupported() const;
    bool VisNetworkSetupSupported() const;
    bool VisNetworkTestSupported() const;
    bool VisPasswordSupported() const;
    bool VisRemoteResetSupported() const;
    bool VisClockSupported() const;
    bool VisNetworkRecoveryAvailable() const;
    uint32_t VgetDeviceStatusFlags() const;
    bool VgetDeviceModeBits (bool& bit4) const;
    uint32_t VgetDeviceStatusWord() const;
    bool VisDeviceUpgrading() const;
    juce::String VgetDevicePassword() const;
    bool VisLocalPasswordAccepted() const override;
    uint32_t VgetDeviceDNS() const;
    bool VgetDeviceNTP() const;
    juce::String VgetDeviceTimeZone() const;
    bool VisFirmwareLoading() const;
    bool VisDeviceOnlineFlag() const;

protected:
    VBorelineDeviceProxy* vgetLineProxy() const noexcept          { return lineProxy; }

    /** The proxy as each class the line devices talk to, or null when it is not of
        that class: the proxy is fixed at construction, so it is asked once,
        here. */
    VBorelineDeviceProxy* const lineProxy;
    VBorelineDSPDeviceProxy* const secondLineDSPProxy;
    VMarwenDeviceProxy* const firstLineProxy;
    VMarwenDSPDeviceProxy* const firstLineDSPProxy;
    VMarwenQDPIODeviceProxy* const wallPanelProxy;

    /** Keeps the new firmware object in the firmware field, releasing the previous one. */
    void vkeepFirmware (juce::ReferenceCountedObject* firmware)    { lastFirmware = juce::var (firmware); }
    /** Empties the firmware field (the object of a failed load or check). */
    void vreleaseFirmware()                                        { lastFirmware = juce::var(); }
    /** False, with message 210, when the device is offline: no firmware goes to it. */
    static bool vcheckOnlineForFirmware (const VDeviceProxy& target, juce::String& errorText);
    /** Starts command 23 (or 24 with `usb`) with the kept firmware object: message 214
        when no worker took it. */
    bool vstartFirmwareCommand (bool usb, juce::String& errorText);
    /** The network upgrade both lines share: message 210 for an offline device, the
        file loaded as a `Firmware`, a file of `modelCheckedType` checked against the
        device's model key, then command 23. Only this file's classes use it. */
    template <class Firmware>
    bool vloadNetworkFirmware (const VDeviceProxy& targetProxy, uint16_t modelKey, int fileType, int modelCheckedType,
                               const juce::String& file, juce::String& errorText);
    /** Starts a command on the line proxy in mode 0, or with `done` through the
        result channel (`VBaseProxy::VstartRemoteCommand`); false for another proxy
        class or a command refused at once. */
    bool vstartCommand (int32_t command, const VRemoteArguments& arguments = {}, VCommandDone done = {});
    /** Starts a command and marks the device data changed when it was accepted. */
    bool vstartMarkingCommand (int32_t command, const VRemoteArguments& arguments);

    VPeloraNetworkConfig::Ptr networkConfig;
    juce::var lastFirmware;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBorelinePhysicalDevice)
};

/** Second-line DSP processors; the design face the project's second-line DSP devices
    compile against (through the second-line DSP proxy only). */
class VBorelineDSPPhysicalDevice : public VBorelinePhysicalDevice,
                                   public VSecondLineDSPPhysicalFace
{
public:
    uint32_t VgetCapabilities() const noexcept override { return VBorelinePhysicalDevice::VgetCapabilities() | VDeviceCapability::secondLineDSP | VDeviceCapability::danteInterface; }

    using VBorelinePhysicalDevice::VBorelinePhysicalDevice;
    int32_t VgetNetworkViewGUIObjectID() const override          { return 410002; }
    /** Command 13 (14 with `force`) with netlist, schematic, presets, 3rd-party
        configuration and device name; marks the device data changed. */
    bool VloadDeviceDesign (const juce::var& netlist, const juce::var& schematic, const juce::var& presets,
                            const juce::var& thirdParty, const juce::String& name, bool force);
    /** Command 21 with the preset number's low 16 bits. */
    bool VrecallPreset (int32_t preset);

    //==============================================================================
    // Design face
    juce::String VgetDeviceNetlistHash() const override;
    juce::String VgetDeviceSchematicHash() const override;
    juce::String VgetDevicePresetHash (int presetNumber) const override;
    bool VloadDesignToDevice (const juce::var& netlist, const juce::var& presets, const juce::var& schematic,
                              const juce::var& thirdParty, const juce::String& name, bool loadOption) override;
    bool VrecallDevicePreset (int32_t preset) override;

    /** The identity's hashes; empty without a second-line identity. */
    juce::String VgetPresetHash (int number) const;
    /** A copy of the schematic the proxy read from the device; false (empty) without
        one or while a design operation of the proxy runs. */
    bool VgetDeviceSchematicData (juce::MemoryBlock& data) const;
    /** The project ID text the proxy keeps beside that schematic. */
    juce::String VgetDeviceSchematicText() const;
    /** Writes the design the proxy read from the device (schematic, current values
        and presets) to `file` as a design file; false, logged, when the proxy lacks
        any of it or the file cannot be written. Runs on the calling thread. */
    bool VexportDeviceSchamaticAndPresetToFile (const juce::File& file) override;
};

/** Second-line wall panels. */
class VBorelineMiniPhysicalDevice : public VBorelinePhysicalDevice,
                                    public VPanelPhysicalFace
{
public:
    uint32_t VgetCapabilities() const noexcept override { return VBorelinePhysicalDevice::VgetCapabilities() | VDeviceCapability::panel; }

    using VBorelinePhysicalDevice::VBorelinePhysicalDevice;
    int32_t VgetNetworkViewGUIObjectID() const override          { return 410003; }
    /** Command 18: mini-panel configuration, schematic, name and force on. */
    bool VloadPanelConfig (const juce::var& panel, const juce::var& schematic, const juce::String& name);

    PanelKind VgetPanelKind() const override                    { return PanelKind::secondLineMini; }
    /** Command 18 through a mini-panel proxy only. */
    bool VloadPanelToDevice (const juce::var& configuration, const juce::var& schematic, const juce::String& name) override;
};

/** Second-line touch panels. */
class VBorelineTouchPhysicalDevice : public VBorelinePhysicalDevice,
                                     public VPanelPhysicalFace
{
public:
    uint32_t VgetCapabilities() const noexcept override { return VBorelinePhysicalDevice::VgetCapabilities() | VDeviceCapability::panel; }

    using VBorelinePhysicalDevice::VBorelinePhysicalDevice;
    int32_t VgetNetworkViewGUIObjectID() const override          { return 410004; }
    /** Command 17: panel configuration, panel images and name. */
    bool VloadPanelConfig (const juce::var& panel, const juce::var& images, const juce::String& name);

    PanelKind VgetPanelKind() const override                    { return PanelKind::secondLineTouch; }
    /** Command 17 through a touch-panel proxy only. */
    bool VloadPanelToDevice (const juce::var& configuration, const juce::var& images, const juce::String& name) override;
};

/** Second-line PC panels. */
class VBorelinePCPhysicalDevice : public VBorelinePhysicalDevice,
                                  public VPanelPhysicalFace
{
public:
    uint32_t VgetCapabilities() const noexcept override { return VBorelinePhysicalDevice::VgetCapabilities() | VDeviceCapability::panel; }

    using VBorelinePhysicalDevice::VBorelinePhysicalDevice;
    int32_t VgetNetworkViewGUIObjectID() const override          { return 410005; }
    /** Command 17: panel configuration, panel images and name. */
    bool VloadPanelConfig (const juce::var& panel, const juce::var& images, const juce::String& name);

    PanelKind VgetPanelKind() const override                    { return PanelKind::secondLinePC; }
    /** Command 17 through a PC-panel proxy only. */
    bool VloadPanelToDevice (const juce::var& configuration, const juce::var& images, const juce::String& name) override;
};

/** Site managers; the face the project's site-master devices load their web files
    through, and the panel face. */
class VBorelineSMPhysicalDevice : public VBorelinePhysicalDevice,
                                  public VSiteMasterPhysicalFace,
                                  public VPanelPhysicalFace
{
public:
    uint32_t VgetCapabilities() const noexcept override { return VBorelinePhysicalDevice::VgetCapabilities() | VDeviceCapability::siteManager; }

    using VBorelinePhysicalDevice::VBorelinePhysicalDevice;
    int32_t VgetNetworkViewGUIObjectID() const override          { return 410006; }
    /** Command 20: web file list, panel images and name. */
    bool VloadPanelConfig (const juce::var& webFiles, const juce::var& images, const juce::String& name);
    /** Command 20 as `VloadPanelConfig`, only to a site-manager proxy. */
    bool VloadWebServerFiles (const juce::var& webFiles, const juce::var& images, const juce::String& name) override;

    PanelKind VgetPanelKind() const override                    { return PanelKind::siteManager; }
    /** Command 20 through a site-manager proxy only. */
    bool VloadPanelToDevice (const juce::var& webFiles, const juce::var& images, const juce::String& name) override;
};

/** The first-line devices' common base (no object type of its own). */
class VMarwenPhysicalDevice : public VBorelinePhysicalDevice
{
public:
    VDeviceFamily VgetFamily() const noexcept override { return VDeviceFamily::firstLine; }
    uint32_t VgetCapabilities() const noexcept override { return VBorelinePhysicalDevice::VgetCapabilities() | VDeviceCapability::firstLineProtocol; }

    using VBorelinePhysicalDevice::VBorelinePhysicalDevice;
    /** Command 45: the device's log archive into a local file. */
    bool VreadDeviceLogArchive (const juce::String& localFile);
    /** Asks the device to run its loaded firmware, on the caller's thread without
        waiting for a reply; false without a first-line proxy. */
    bool VsendFirmwareRunRequest() override;
    /** The proxy's log preparation and archive check, on the caller's thread. */
    bool VprepareDeviceLog();
    bool VhasDeviceLogArchive();

    //==============================================================================
    // Firmware (VBorelinePhysicalDeviceFirmware.cpp)

    /** Command 39 for a remote device: true once asked (also when no worker was had);
        false for a device that is not remote or without a first-line proxy. */
    bool VreadDeviceWanInfo() override;
    /** A single first-line image (`VMarwenFirmware`), checked for the model for file
        type 4. */
    bool VloadDeviceFirmware (int fileType, int subType, const juce::String& file, juce::String& errorText) override;
    /** Kind 4 (the processor's image built from the file's blocks) or 5 (the file's
        first block) for a file whose header names the model; message 301 otherwise. */
    bool VloadDeviceNetworkRecovery (int kind, const juce::String& file, juce::String& errorText) override;
    /** A recovery file of the boot type over the port; its boot ID must name the model
        unless the type is 4, 5 or 9 to 13 (message 213 with both IDs). */
    bool VloadDeviceUSBFirmware (int bootType, const juce::String& portText, const juce::String& file,
                                 juce::String& errorText) override;

    //==============================================================================
    // Cards (VBorelinePhysicalDeviceSettings.cpp)

    /** The type ID of the card in slot 0..23; 0 for another slot or identity. */
    int32_t VgetCardType (int slot) const override;
    /** The firmware version the device reports for card slot 0..23; empty for another
        slot or identity. */
    juce::String VgetCardVersion (int slot) const override;
    /** The code the device reports for its Dante card slot (`CARD_DANTE`); 0 without
        a card or a first-line identity. */
    int32_t VgetDanteCardCode() const override;
    /** The board type the device's model maps its Dante slot's code to (the board it
        reports besides its option cards); 0 when the slot reports no card. */
    int32_t VgetMasterCardID() const override;
    bool VhasMasterCard() const                                    { return VgetMasterCardID() != 0; }
    /** Whether the device's cards accept the card list slot by slot and the board of
        its Dante slot (`VgetMasterCardID`, none for an empty slot) accepts the card
        key, each by `VcardsMatch`: a slot the device reports empty accepts only an
        empty one. */
    bool VisCardConfigurationCompatible (const juce::Array<int32_t>& cards, int32_t masterCardKey) const override;
    /** Values of the cached definition's card group: `IOCARD_CONFIGURABLE`,
        `IOCARD_MAX` and the definition ID of `MASTER_IO_CARD`; 0 without one. */
    int32_t VgetDeviceCardConfigFlag() const override;
    int32_t VgetCardSlotCount() const override;
    /** The cached definition's `DANTE_OPTION_AVAILABLE`; false without one. */
    bool VisDanteOptionAvailable() const override;
    int32_t VgetDefinitionSlotValue() const;
    /** The cached definition's `INSTALL_ONLY`. */
    bool VisInstallOnly() const;

protected:
    /** The network upgrade of the wall-panel devices: the proxy must be the device's
        own kind, the model key known and the identity a first-line one (else false
        without a text); an offline device gets message 210. The package is validated
        for the model, loaded with the sub-type and checked for the model before
        command 23 starts. A file that is no package of the model (the validation's
        own text, else 214), one that does not load (214) and another file type (214)
        stop here: the proxy would only refuse the empty package later. */
    bool vloadWallPanelFirmware (bool proxyOfKind, int fileType, int subType, const juce::String& file,
                                 juce::String& errorText);
};

/** First-line DSP processors; the design face the project's DSP devices compile against. */
class VMarwenDSPPhysicalDevice : public VMarwenPhysicalDevice,
                                 public VFirstLineDSPPhysicalFace
{
public:
    uint32_t VgetCapabilities() const noexcept override { return VMarwenPhysicalDevice::VgetCapabilities() | VDeviceCapability::firstLineDSP | VDeviceCapability::danteInterface; }

    using VMarwenPhysicalDevice::VMarwenPhysicalDevice;

    //==============================================================================
    // Design face (VMarwenDSPPhysicalDesign.cpp)
    bool VgetReportedDesign (ReportedDesign& design) const override;
    int32_t VgetDeviceCardSetting() const override;
    int32_t VgetCardType (int slot) const override               { return VMarwenPhysicalDevice::VgetCardType (slot); }
    int32_t VgetMasterCardID() const override                    { return VMarwenPhysicalDevice::VgetMasterCardID(); }
    bool VloadDesignToDevice (const juce::var& netlist, const juce::var& presets, const juce::var& schematic,
                              const juce::var& thirdParty, bool linkedControllers, const juce::String& name,
                              const juce::String& projectID, bool loadOption) override;

    int32_t VgetNetworkViewGUIObjectID() const override          { return 410008; }
    /** Command 13 (14 with `force`) with the seven design arguments; marks the device data changed. */
    bool VloadDeviceDesign (const juce::var& netlist, const juce::var& schematic, const juce::var& presets,
                            const juce::var& thirdParty, bool touchController, const juce::String& name,
                            const juce::String& backupMarker, bool force);
    bool VgetProjectRoleDigests (bool& scheduler, juce::String& schedulerDigest, bool& controller,
                                 juce::String& controllerDigest) const override;
    bool VrecallPreset (int32_t preset) override;                  // 21
    bool VreadDeviceReport (const juce::String& localFile);        // 31
    bool VrequestDeviceResources() override;                       // 32
    bool VsetDeviceSamplingRate (int32_t rate) override;           // 36
    bool VreadProjectBackup (const juce::String& localFile);       // 37

    /** A first-line package (file type 4 only) by sub-type: 0 main board and 3 I/O or
        front-panel card from a file of their own, only for a device of firmware
        "4.1.0" or newer whose main board takes network upgrades (messages 441, 442,
        443 otherwise); 1 a CPU image; 2 a package (or, when it is no package, a CPU
        image); 7 all I/O cards. */
    bool VloadDeviceFirmware (int fileType, int subType, const juce::String& file, juce::String& errorText) override;

    //==============================================================================
    // Identity values (empty, 0 or false without a first-line DSP proxy)

    int32_t VgetDeviceSamplingRate() const override;
    juce::String VgetDeviceNetlistHash() const;
    juce::String VgetDeviceSchematicHash() const;
    juce::String VgetDeviceSchedulerHash() const;
    juce::String VgetDeviceControllerHash() const;
    juce::String VgetDeviceQuenbyConfigHash() const;
    bool VhasDeviceScheduler() const;
    bool VhasDeviceController() const;
    juce::String VgetPresetHash (int number) const;
    /** A copy of the schematic the proxy read from the device; false (empty) without
        one or while a design operation of the proxy runs. */
    bool VgetDeviceSchematicData (juce::MemoryBlock& data) const;
    juce::String VgetDeviceSchematicText() const;
    /** Writes the design the proxy read from the device (schematic, current values
        and presets, without the option-card modules) to `file` as a design file;
        false, logged, when the proxy lacks any of it or the file cannot be written.
        Runs on the calling thread. */
    bool VexportDeviceSchamaticAndPresetToFile (const juce::File& file) override;
    /** Data memory used on cores 1 and 2, program memory, external memory; the values
        stay as they are without a proxy. */
    void VgetDeviceResourceUsage (int32_t& data1, int32_t& data2, int32_t& program1, int32_t& program2,
                                  int32_t& external1, int32_t& external2) const override;
    int32_t VgetDeviceTemperature() const override;
    int32_t VgetDeviceDSPErrorCount() const override;
    bool VhasDeviceReport() const;
    bool VhasProjectBackup() const;
    /** The sampling rates of the model's processor; empty without one. */
    juce::Array<int32_t> VgetSupportedSamplingRates() const override;
};

/** First-line touch-screen controllers; the panel face the project's touch-screen
    control devices load through. */
class VMarwenControlPhysicalDevice : public VBorelinePhysicalDevice,
                                    public VPanelPhysicalFace
{
public:
    VDeviceFamily VgetFamily() const noexcept override { return VDeviceFamily::firstLine; }
    uint32_t VgetCapabilities() const noexcept override { return VBorelinePhysicalDevice::VgetCapabilities() | VDeviceCapability::controlDevice; }

    using VBorelinePhysicalDevice::VBorelinePhysicalDevice;
    int32_t VgetNetworkViewGUIObjectID() const override          { return 410009; }
    /** Command 19: control configuration and name. */
    bool VloadPanelConfig (const juce::var& panel, const juce::String& name);

    PanelKind VgetPanelKind() const override                    { return PanelKind::firstLineTouch; }
    /** Command 19 through a touch-screen control proxy only; the attachment is not sent. */
    bool VloadPanelToDevice (const juce::var& configuration, const juce::var& attachment, const juce::String& name) override;
};

/** Touch controllers of the first line; the same panel face, with the driver list. */
class VQuenbyPhysicalDevice : public VMarwenPhysicalDevice,
                              public VPanelPhysicalFace
{
public:
    uint32_t VgetCapabilities() const noexcept override { return VMarwenPhysicalDevice::VgetCapabilities() | VDeviceCapability::controller; }

    using VMarwenPhysicalDevice::VMarwenPhysicalDevice;
    int32_t VgetNetworkViewGUIObjectID() const override          { return 410009; }
    /** File type 3 only: the controller's firmware archive. */
    bool VloadDeviceFirmware (int fileType, int subType, const juce::String& file, juce::String& errorText) override;
    /** Command 19: panel configuration, Lua driver list and name. */
    bool VloadPanelConfig (const juce::var& panel, const juce::String& luaDrivers, const juce::String& name);

    PanelKind VgetPanelKind() const override                    { return PanelKind::firstLineController; }
    /** Command 19 through a touch-controller proxy only; the attachment is the
        installed-driver text. */
    bool VloadPanelToDevice (const juce::var& configuration, const juce::var& drivers, const juce::String& name) override;
};

/** Wall controllers of the first line; the panel face the project's wall controllers
    load through. */
class VPendrelPhysicalDevice : public VMarwenPhysicalDevice,
                               public VPanelPhysicalFace
{
public:
    uint32_t VgetCapabilities() const noexcept override { return VMarwenPhysicalDevice::VgetCapabilities() | VDeviceCapability::controller; }

    using VMarwenPhysicalDevice::VMarwenPhysicalDevice;
    int32_t VgetNetworkViewGUIObjectID() const override          { return 410011; }
    bool VloadPanelConfig (const juce::var& panel, const juce::String& luaDrivers, const juce::String& name);

    PanelKind VgetPanelKind() const override                    { return PanelKind::wallController; }
    /** Command 19 through a wall-controller proxy only; the attachment is the
        installed-driver text. */
    bool VloadPanelToDevice (const juce::var& configuration, const juce::var& drivers, const juce::String& name) override;
};

/** First-line wall-panel I/O devices. */
class VMarwenQDPIOPhysicalDevice : public VMarwenDSPPhysicalDevice
{
public:
    uint32_t VgetCapabilities() const noexcept override { return VMarwenDSPPhysicalDevice::VgetCapabilities() | VDeviceCapability::wallPanelIO; }

    using VMarwenDSPPhysicalDevice::VMarwenDSPPhysicalDevice;
    int32_t VgetNetworkViewGUIObjectID() const override          { return 410012; }
    /** The wall-panel proxy, whose reported settings the setup screens show; null
        for a proxy of another class. */
    VMarwenQDPIODeviceProxy* VgetWallPanelProxy() const noexcept { return wallPanelProxy; }
    bool VreadDeviceBluetoothInfo();                               // 41
    bool VreadDeviceUSBInfo() override;                            // 42
    bool VreadDeviceAmpInfo();                                     // 44
    /** A wall-panel package for the model (file type 4); see `vloadWallPanelFirmware`. */
    bool VloadDeviceFirmware (int fileType, int subType, const juce::String& file, juce::String& errorText) override;

    //==============================================================================
    // Settings sent at once, on the caller's thread, through the proxy (which stores
    // the value in the identity first). False without a wall-panel I/O proxy, for a
    // channel outside 1 to 4, or when the device did not answer.

    bool VsetAmpStartTest();
    bool VsetAmpTestVolume (int32_t volume);
    bool VsetAmpTestTone (int32_t tone);
    bool VsetAmpChannelTest (int channel, int32_t value);
    bool VsetAmpChannelMute (int channel, bool muted);
    bool VsetAmpMasterMute (bool muted);
    bool VsetAmpStandby (bool standby);
    bool VsetAmpChannelName (int channel, const juce::String& name);
    /** Only a block of exactly 8 bytes is sent. */
    bool VsendAmpPowerTestData (const void* data, int length);
    bool VsendAmpChannelConfig (int32_t config1, int32_t config2, int32_t config3, int32_t config4);
    bool VapplyUSBConfig() override;
    bool VsetUSBID (int32_t id) override;
    bool VsetUSBName (const juce::String& name) override;
    bool VsetUSBEnable (int32_t enable) override;
    bool VgetUSBSettings (bool& enabled, juce::String& name, int32_t& id) const override;
    bool VapplyBluetoothConfig();
    bool VdisconnectBluetooth();
    bool VclearBluetoothPairing();
    bool VsetBluetoothPinCode (const juce::String& code);
    bool VsetBluetoothPinMode (int32_t mode);
    bool VsetBluetoothProfile (int32_t profile);
    bool VsetBluetoothLED (int32_t on);
    bool VsetBluetoothConnectionMode (int32_t mode);
    bool VsetBluetoothPairing (int32_t on);
    bool VsetBluetoothBroadcastName (const juce::String& name);
    bool VsetBluetoothEnable (int32_t on);

    /** The values the identity holds (empty without a wall-panel I/O proxy). */
    VMarwenDeviceID::AmplifierInfo VgetAmpInfo() const;
    VMarwenDeviceID::USBInfo VgetUSBConfig() const;
    VMarwenDeviceID::BluetoothInfo VgetBluetoothConfig() const;
};

/** Wall panels of the wall-controller family. */
class VQDPDorinPhysicalDevice : public VPendrelPhysicalDevice
{
public:
    using VPendrelPhysicalDevice::VPendrelPhysicalDevice;
    /** A wall-panel package for the model (file type 4); see `vloadWallPanelFirmware`. */
    bool VloadDeviceFirmware (int fileType, int subType, const juce::String& file, juce::String& errorText) override;
};

