#pragma once

#include "devices/marwen/VMarwenDeviceProxy.h"

#include <memory>

/**
    The proxy of the first line's wall-panel I/O devices: the XLR, USB and Bluetooth
    wall-panel boxes and the amplifier. Each runs a fixed default design that the
    application keeps compiled in, one per model; a device found without a design is
    given it back at its next online check.

    On top of the first-line DSP proxy it:
    - keeps the model's default netlist and schematic (from the built-in resources,
      taken when the model definition becomes known) with their hashes and sizes, and
      the three model flags (Bluetooth, USB, amplifier);
    - reads the Bluetooth, USB audio and amplifier settings into the identity
      (commands 41, 42 and 44; "e" after a read);
    - has its own online check: the design information, the device files, the
      settings of its model, the netlist when it changed, status flag 0x80 while the
      device runs another design than the default ("f" after every check of it), the
      default design put back into an empty device;
    - loads a reduced design (netlist, and the third-party configuration when the
      identity's flag asks for it), then the name and the value read;
    - loads network firmware as CPU image, main-board image and front-panel image
      followed by the upgrade kind, and USB recovery images through the wall-panel
      procedure with the boot ID of its recovery type (10 to 13).

    A model name outside the four built-in models leaves the default design empty:
    such a device found empty stays empty (synchronisation state 3), nothing is put
    into it.

    Threads: commands run on proxy processor threads; the definition may be set from
    the proxy manager's thread meanwhile, so the default design is read and replaced
    under its own lock.
*/
class VMarwenQDPIODeviceProxy : public VMarwenDSPDeviceProxy
{
public:
    VMarwenQDPIODeviceProxy* VasWallPanelIOProxy() noexcept override { return this; }

    explicit VMarwenQDPIODeviceProxy (VDeviceID* identity);
    ~VMarwenQDPIODeviceProxy() override;

    /** Commands 41, 42 and 44 (no argument) and 24 (one argument) here; the rest as
        the first-line DSP proxy has them. */
    bool VperformRemoteCommand (int32_t command, const VRemoteArguments& arguments) override;
    /** The DSP proxy's, then the model flags and the default design of the model. */
    void VsetDeviceDefinitionCache (VSharedDefinition definition) override;

    bool vcheckDSPDeviceOnlineAction (bool force, bool readValues, bool writeCache) override;
    bool vloadDeviceNetlistPresetSchematic (VDSPPeloraNetlist* netlist, VDSPPeloraPreset* presets,
                                            VDSPPeloraSchematic* schematic,
                                            VDSPPelora3rdPartyControlConfig* thirdParty, bool touchController,
                                            const juce::String& deviceName, const juce::String& backupMarker,
                                            bool force) override;
    /** A first-line package (kind 4): CPU image, then the main-board and front-panel
        images when the package's versions differ from the device's, then the upgrade
        kind (1, 2, 4 or 6). No run request follows; the loading flag stays set. */
    bool vloadDeviceFirmware (const juce::var& firmware) override;
    /** The wall-panel procedure with the boot ID of the recovery type (10 to 13). */
    bool vloadDeviceUSBFirmware (const juce::var& firmware) override;

    /** Puts the default design back: the netlist and its information (the schematic
        is not uploaded), then the netlist is started. */
    bool vreloadDefaultNetlistSchematic();

    //==============================================================================
    bool VisBluetoothModel() const noexcept         { return bluetoothModel.load(); }
    bool VisUSBModel() const noexcept               { return usbModel.load(); }
    bool VisAmplifierModel() const noexcept         { return amplifierModel.load(); }
    /** The default design's hashes and sizes (empty and 0 without one). */
    juce::String VgetDefaultNetlistHash() const;
    juce::String VgetDefaultSchematicHash() const;
    uint32_t VgetDefaultNetlistSize() const;
    uint32_t VgetDefaultSchematicSize() const;

    /** Status flag set while the device runs another design than its default one. */
    static constexpr uint32_t customDesignFlag = 0x80;

    /** The resource names of a model's default design; false for another model. */
    static bool VgetDefaultDesignResources (const juce::String& modelName, juce::String& netlistResource,
                                           juce::String& schematicResource);

private:
    bool vreadSettings (int32_t command);
    /** The default netlist's bytes, hash and size, copied under the design lock. */
    bool vgetDefaultNetlist (juce::MemoryBlock& bytes, juce::String& hash) const;
    /** The design information; false (state 2, "i", logged) when unreadable. */
    bool vreadConfigInfo (VDeviceID* device, juce::String& netlistHash, int32_t& netlistSize);
    bool vcheckOnline (bool force, bool readValues, bool writeCache);
    /** The reduced design load, the first line's adapter narrowed. */
    class WallPanelDesignLoad;

    mutable juce::CriticalSection defaultDesignLock;
    /** The model's default design, built when the definition arrives (null before). */
    std::unique_ptr<VDSPMarwenNetlist> defaultNetlist;
    std::unique_ptr<VDSPPeloraSchematic> defaultSchematic;
    /** The default design's hashes and sizes, replaced together. */
    struct DefaultDesignInfo
    {
        juce::String netlistHash, schematicHash;
        uint32_t netlistSize = 0, schematicSize = 0;
    };
    DefaultDesignInfo defaultInfo;
    /** A copy of `defaultInfo`, taken under the design lock. */
    DefaultDesignInfo vdefaultInfo() const;
    std::atomic<bool> bluetoothModel { false }, usbModel { false }, amplifierModel { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenQDPIODeviceProxy)
};
