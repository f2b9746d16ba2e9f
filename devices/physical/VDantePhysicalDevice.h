#pragma once

#include "devices/physical/VPhysicalDevice.h"

#include <memory>

class VGrenmoorDSPDeviceProxy;
class VIP232DeviceProxy;
class VMarwenDeviceDefinition;

/**
    The physical device of a Dante device that stands on its own in the network view
    (its name is not an own device's MAC text and it is no module inside one). Its
    proxy is the Dante proxy itself, so every Dante value comes from its own proxy
    instead of an attached one; version texts are the Dante product version, and the
    manufacturer is the Dante vendor.
*/
class VDantePhysicalDevice : public VPhysicalDevice
{
public:
    explicit VDantePhysicalDevice (VDeviceProxy* proxy);
    ~VDantePhysicalDevice() override;

    int32_t VgetNetworkViewGUIObjectID() const override          { return 410007; }
    bool VisDantePhysicalDevice() const override                 { return true; }
    juce::String VgetManufacturer() const override;
    juce::String VgetDeviceImageName() const override;
    juce::String VgetDeviceVersion() const override              { return VgetDanteProductVersion(); }
    juce::String VgetDeviceVersionText() const override          { return VgetDanteProductVersion(); }

    /** The image name of a known Dante manufacturer ID (empty when unknown). The
        known makers' table (`VDanteBrandImages`) answers until another is installed;
        an empty look-up shows every device with its proxy's image. */
    using ManufacturerImages = std::function<juce::String (uint64_t manufacturerID)>;
    static void VsetManufacturerImages (ManufacturerImages lookup);

protected:
    VDanteDeviceProxy* vgetDanteSource() const override;
    const char* vgetDanteLogPrefix() const override              { return "VDanteDevice->"; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDantePhysicalDevice)
};

/** The physical device of a serial-to-Ethernet bridge. */
class VIP232PhysicalDevice : public VPhysicalDevice
{
public:
    explicit VIP232PhysicalDevice (VDeviceProxy* proxy);
    int32_t VgetNetworkViewGUIObjectID() const override          { return 410010; }
    juce::String VgetManufacturer() const override               { return "Pelora"; }
    /** Command 22 with the new settings, passed on as a reference-counted object;
        false without settings or for another proxy class. With `done` the command's
        outcome goes there (unconfirmed once written: an adapter never answers). */
    bool VsendIP232Config (const juce::var& settings, VCommandDone done = {});

    /** The bridge identity's settings; without a bridge proxy or identity a zero
        address, ports 0, mode 1, 600 baud and serial parameters 3. */
    uint32_t VgetTargetIP() const;
    uint16_t VgetTargetPort() const;
    uint16_t VgetDevicePort() const;
    uint8_t VgetBridgeMode() const;
    uint32_t VgetBaudRate() const;
    uint8_t VgetSerialParameters() const;

private:
    /** The proxy as a bridge proxy (null for another class), looked at once. */
    VIP232DeviceProxy* const bridgeProxy;
};

/** The physical device of a processor-platform DSP device; its schematic is the
    control list its proxy read last (copies, read from any thread). */
class VGrenmoorDSPPhysicalDevice : public VPhysicalDevice
{
public:
    explicit VGrenmoorDSPPhysicalDevice (VDeviceProxy* proxy);
    int32_t VgetNetworkViewGUIObjectID() const override          { return 410013; }

    /** The schematic bytes; empty without a platform DSP proxy or before its first check. */
    juce::MemoryBlock VgetDeviceSchematicData() const;
    /** The text kept beside the schematic (empty). */
    juce::String VgetDeviceSchematicText() const;
    /** The model definition of the proxy; null without one. */
    std::shared_ptr<const VMarwenDeviceDefinition> VgetDeviceDefinition() const;

private:
    /** The proxy as a platform DSP proxy (null for another class), looked at once. */
    VGrenmoorDSPDeviceProxy* const platformProxy;
};
