#pragma once

#include "devices/VPhysicalDevice.h"

#include <memory>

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

    /** The image name of a known Dante manufacturer ID (empty when unknown); the
        project's device code installs the table. */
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
    /** Command 22 with the new settings, passed on as a reference-counted object;
        false without settings or for another proxy class. */
    bool VsendIP232Config (const juce::var& settings);
};

/** The physical device of a processor-platform DSP device; its schematic is the
    control list its proxy read last (copies, read from any thread). */
class VGrenmoorDSPPhysicalDevice : public VPhysicalDevice
{
public:
    using VPhysicalDevice::VPhysicalDevice;
    int32_t VgetNetworkViewGUIObjectID() const override          { return 410013; }

    /** The schematic bytes; empty without a platform DSP proxy or before its first check. */
    juce::MemoryBlock VgetDeviceSchematicData() const;
    /** The text kept beside the schematic (empty). */
    juce::String VgetDeviceSchematicText() const;
    /** The model definition of the proxy; null without one. */
    std::shared_ptr<const VMarwenDeviceDefinition> VgetDeviceDefinition() const;
};
