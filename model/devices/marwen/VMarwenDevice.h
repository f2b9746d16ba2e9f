#pragma once

#include "model/devices/boreline/VBorelineDevice.h"

/**
    The first product line's device family on the maker's device base: it keeps the
    first-line XML (the card component's content and a configurable master card, no
    element of its own) beneath the second line's size and maker name. A base only;
    the factory never creates it by itself. Message thread only.
*/
class VMarwenDevice : public VBorelineDevice
{
public:
    explicit VMarwenDevice (VPhysicalDeviceFace* physicalDevice = nullptr) : VBorelineDevice (physicalDevice) {}
    ~VMarwenDevice() override = default;

    uint32_t VgetCapabilities() const noexcept override
    {
        return VDeviceCapability::lineProtocol | VDeviceCapability::firstLineProtocol;
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenDevice)
};
