#pragma once

#include "model/connectivity/VModuleConnectivityComponent.h"
#include "model/devices/frame/VBaseDevice.h"

class VMarwenDeviceDefinition;

/**
    The device base of the processor platform: a module-connectivity component with
    the base device. It binds to a physical device by its mapped device ID, keeps a
    control address and answers a few questions from its first-line definition; with
    a definition of another class the answers are the empty ones.

    The mapped ID is kept as a signed number in the XML: a negative ID is stored and
    written again as it was, and only an ID above 0 is bound on load. The loaded
    address text leaves the address value alone until `VsetDeviceAddress`. Every bind
    and unbind marks the device modified.

    It is no DSP device: compiling, loading and IO-buffer assignment keep the base
    device's answers. The factory never creates this class by itself; it writes no
    element of its own. Message thread only.
*/
class VGrenmoorBasedDevice : public VModuleConnectivityComponent,
                             public VBaseDevice
{
public:
    static constexpr int32_t defaultWidth = 200, defaultHeight = 300;

    /** Optional physical device: the factory's context. */
    explicit VGrenmoorBasedDevice (VPhysicalDeviceFace* physicalDevice = nullptr);
    ~VGrenmoorBasedDevice() override;

    uint32_t VgetCapabilities() const noexcept override
    {
        return VDeviceCapability::platformDSP | VDeviceCapability::danteInterface;
    }

    //==============================================================================
    // Component

    /** The module component's initialisation; a new device keeps its 200 x 300. */
    void VobjectInitialize() override;
    /** The module component's copy (the binding and the address are not copied); a
        target of another class is logged. */
    void VobjectClone (VBaseObject* target, bool deep) override;
    /** The connectivity load; then a mapped ID above 0 is bound (an unknown one leaves
        the device unbound and the load successful). */
    bool VloadXML (const juce::XmlElement& element) override;
    /** The module attributes, then `MAPPED_DEVICE_ID` and `MAPPED_CONTROL_IP`. */
    bool VloadXMLAttribute (const juce::XmlElement& element) override;
    /** The module attributes, then the two binding attributes when set. */
    bool VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB) override;
    /** The device's own object ID. */
    int32_t VgetOwnerDeviceID() override;

    //==============================================================================
    // Base device

    /** The definition's `PHYSICAL_MODEL`; empty without a first-line definition. */
    juce::String VgetPhysicalModel() override;
    /** The base bind; a successful one marks the device modified. */
    bool VattachPhysicalDevice (uint64_t deviceID) override;
    /** The base unbind, then the modified mark. */
    bool VdetachPhysicalDevice() override;
    /** The definition's `CONF_MAP`; false without a first-line definition. */
    bool VhasConfigMap() override;

    /** The device's definition when it is a first-line definition, else nullptr. */
    const VMarwenDeviceDefinition* VgetMarwenDefinition() const;
    /** The default children when it has none. */
    void VprepareNewDevice() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGrenmoorBasedDevice)
};
