#include "model/devices/VBorelineDevice.h"

#include "model/definitions/VMarwenDeviceDefinition.h"

VBorelineDevice::VBorelineDevice (VPhysicalDeviceFace* physicalDevice)
    : VMarwenBaseDevice (physicalDevice)
{
    vsetDefaultSize (borelineWidth, borelineHeight);
    VsetSize (borelineWidth, borelineHeight);
}

VBorelineDevice::~VBorelineDevice() = default;

juce::String VBorelineDevice::VgetManufacturer()
{
    if (auto* definition = VgetMarwenDefinition())
        return definition->VgetManufacturer();
    return "Pelora";
}
