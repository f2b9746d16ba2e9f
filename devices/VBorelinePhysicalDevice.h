#pragma once

#include "devices/VBaseProxy.h"
#include "devices/VPhysicalDevice.h"
#include "model/devices/VFirstLineDSPPhysicalFace.h"
#include "model/devices/VPanelPhysicalFace.h"
#include "model/devices/VSecondLineDSPPhysicalFace.h"
#include "model/devices/VSiteMasterPhysicalFace.h"
#include "model/identity/VPeloraNetworkConfig.h"

class VBorelineDeviceProxy;

/**
    The physical device of a second-line device and, through `VMarwenPhysicalDevice`,
    of the first-line devices. It turns user requests into numbered remote commands
    of its proxy, run on pool workers: each operation returns as soon as a worker has
    the command (false when the proxy is of another class or no worker was had); the
    outcome arrives later through the proxy's action messages. It also answers the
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

    //==============================================================================
    // Commands (remote command numbers in brackets)

    bool VresetDevice();                                           // 0
    bool VsetDeviceNameOnDevice (const juce::String& name);        // 1
    bool VsetDeviceFlash (bool on);                                // 2
    bool VsetDeviceMute (bool on);                                 // 3
    bool VsetDevicePassword (const juce::String& password);        // 4
    /** Network settings of the device (and its Dante interfaces' current values). */
    bool VsetDeviceNetworkConfig (uint32_t address, uint32_t mask, uint32_t gateway, bool dhcp, uint32_t dns); // 5
    /** Dante interface settings beside the device's current ones. */
    bool VsetDanteNetworkConfig (uint32_t address1, uint32_t mask1, uint32_t gateway1, bool dhcp1,
                                 uint32_t address2, uint32_t mask2, uint32_t gateway2, bool dhcp2);             // 5
    bool VperformTCPTest();                                        // 9
    bool VperformUDPTest();                                        // 10
    bool VperformUDPTestOnInterface (const juce::String& address); // 11
    bool VclearNetworkTestResults();                               // 12
    bool VclearDeviceData();                                       // 16
    bool VsyncDeviceRTClock();                                     // 25
    /** The four bytes combined first byte highest; 0 without bytes. */
    bool VsetDeviceDNS (const uint8_t* address);                   // 26
    bool VsetDeviceTimeZone (bool ntp, const juce::String& timeZone); // 27

    /** The network configuration last sent (null before). */
    VPeloraNetworkConfig::Ptr VgetLastNetworkConfig() const        { return networkConfig; }

    /** Stores the entered password (then the device list is rewritten); the proxy's answer. */
    bool VsetLocalPassword (const juce::String& password, bool skipCheck);
    /** The proxy's online flag goes off; true for a second-line proxy. */
    bool VsetProxyOffline();
    /** Asks a running USB firmware load to stop; false when none runs. */
    bool VabortFirmwareLoading();

    //==============================================================================
    // Queries

    int32_t VgetDeviceModelID() const;
    int32_t VgetFirmwareType() const;
    bool VisFlashSupported() const;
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
    bool VisLocalPasswordAccepted() const;
    uint32_t VgetDeviceDNS() const;
    bool VgetDeviceNTP() const;
    juce::String VgetDeviceTimeZone() const;
    bool VisFirmwareLoading() const;
    bool VisDeviceOnlineFlag() const;

protected:
    VBorelineDeviceProxy* vgetLineProxy() const;
    /** Starts a command on the line proxy in mode 0; false for another proxy class. */
    bool vstartCommand (int32_t command, const VRemoteArguments& arguments = {});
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
};

/** Second-line wall panels. */
class VBorelineMiniPhysicalDevice : public VBorelinePhysicalDevice,
                                    public VPanelPhysicalFace
{
public:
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
    using VBorelinePhysicalDevice::VBorelinePhysicalDevice;
    /** Command 45: the device's log archive into a local file. */
    bool VreadDeviceLogArchive (const juce::String& localFile);
    /** Asks the device to run its loaded firmware, on the caller's thread without
        waiting for a reply; false without a first-line proxy. */
    bool VsendFirmwareRunRequest();
};

/** First-line DSP processors; the design face the project's DSP devices compile against. */
class VMarwenDSPPhysicalDevice : public VMarwenPhysicalDevice,
                                 public VFirstLineDSPPhysicalFace
{
public:
    using VMarwenPhysicalDevice::VMarwenPhysicalDevice;

    //==============================================================================
    // Design face (VMarwenDSPPhysicalDesign.cpp)
    bool VgetReportedDesign (ReportedDesign& design) const override;
    int32_t VgetDeviceCardSetting() const override;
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
    bool VrecallPreset (int32_t preset);                           // 21
    bool VreadDeviceReport (const juce::String& localFile);        // 31
    bool VrequestDeviceResources();                                // 32
    bool VsetDeviceSamplingRate (int32_t rate);                    // 36
    bool VreadProjectBackup (const juce::String& localFile);       // 37
};

/** First-line touch-screen controllers. */
class VMarwenControlPhysicalDevice : public VBorelinePhysicalDevice
{
public:
    using VBorelinePhysicalDevice::VBorelinePhysicalDevice;
    int32_t VgetNetworkViewGUIObjectID() const override          { return 410009; }
    /** Command 19: control configuration and name. */
    bool VloadPanelConfig (const juce::var& panel, const juce::String& name);
};

/** Touch controllers of the first line. */
class VQuenbyPhysicalDevice : public VMarwenPhysicalDevice
{
public:
    using VMarwenPhysicalDevice::VMarwenPhysicalDevice;
    int32_t VgetNetworkViewGUIObjectID() const override          { return 410009; }
    /** Command 19: panel configuration, Lua driver list and name. */
    bool VloadPanelConfig (const juce::var& panel, const juce::String& luaDrivers, const juce::String& name);
};

/** Wall controllers of the first line. */
class VPendrelPhysicalDevice : public VMarwenPhysicalDevice
{
public:
    using VMarwenPhysicalDevice::VMarwenPhysicalDevice;
    int32_t VgetNetworkViewGUIObjectID() const override          { return 410011; }
    bool VloadPanelConfig (const juce::var& panel, const juce::String& luaDrivers, const juce::String& name);
};

/** First-line wall-panel I/O devices. */
class VMarwenQDPIOPhysicalDevice : public VMarwenDSPPhysicalDevice
{
public:
    using VMarwenDSPPhysicalDevice::VMarwenDSPPhysicalDevice;
    int32_t VgetNetworkViewGUIObjectID() const override          { return 410012; }
    bool VreadDeviceBluetoothInfo();                               // 41
    bool VreadDeviceUSBInfo();                                     // 42
    bool VreadDeviceAmpInfo();                                     // 44
};

/** Wall panels of the wall-controller family. */
class VQDPDorinPhysicalDevice : public VPendrelPhysicalDevice
{
public:
    using VPendrelPhysicalDevice::VPendrelPhysicalDevice;
};
