/*
 * Answers questions about a physical device by asking the device proxy behind it. Each class casts
 * the base proxy pointer to the proxy class it needs and falls back to a default, an empty value
 * or false when the cast fails. Dante image names can also come from a replaceable lookup
 * function, which all Dante devices share and which is guarded by one lock.
 */
#include "devices/VDantePhysicalDevice.h"

#include "devices/VDanteDeviceProxy.h"
#include "devices/VGrenmoorDSPDeviceProxy.h"
#include "devices/VIP232DeviceProxy.h"
#include "model/identity/VIP232DeviceID.h"

namespace
{
// The lock and the lookup are function-local statics, built on first use, so a lookup can be
// installed even while other static objects are still being constructed.
juce::CriticalSection& danteImagesLock()
{
    static juce::CriticalSection lock;
    return lock;
}

VDantePhysicalDevice::ManufacturerImages& danteImages()
{
    static VDantePhysicalDevice::ManufacturerImages lookup;
    return lookup;
}
} // namespace

VDantePhysicalDevice::VDantePhysicalDevice (VDeviceProxy* deviceProxy)
    : VPhysicalDevice (deviceProxy)
{
    VsetSize (250, 120);
}

VDantePhysicalDevice::~VDantePhysicalDevice() = default;

void VDantePhysicalDevice::VsetManufacturerImages (ManufacturerImages lookup)
{
    // Readers copy the same std::function, so replacing it without the lock would be a data race.
    const juce::ScopedLock sl (danteImagesLock());
    danteImages() = std::move (lookup);
}

VDanteDeviceProxy* VDantePhysicalDevice::vgetDanteSource() const
{
    return dynamic_cast<VDanteDeviceProxy*> (proxy);
}

juce::String VDantePhysicalDevice::VgetManufacturer() const
{
    if (vgetDanteSource() == nullptr)
        return "Unknown";
    return VgetDanteVendorName();
}

juce::String VDantePhysicalDevice::VgetDeviceImageName() const
{
    auto* dante = vgetDanteSource();
    if (dante == nullptr)
        return "device_default_png";
    const auto manufacturer = dante->VgetDanteManufacturerID();
    ManufacturerImages lookup;
    {
        // Only the copy is made under the lock. The lookup then runs without it, so a slow lookup
        // holds up nobody, and one replaced meanwhile stays valid for this call.
        const juce::ScopedLock sl (danteImagesLock());
        lookup = danteImages();
    }
    // Calling an empty std::function throws, hence the test of the lookup itself. A manufacturer
    // ID of 0, no installed lookup or an empty answer all end at the image name of the proxy.
    if (manufacturer != 0 && lookup)
    {
        const auto image = lookup (manufacturer);
        if (image.isNotEmpty())
            return image;
    }
    return dante->VgetDeviceImageName();
}

//==============================================================================
VIP232PhysicalDevice::VIP232PhysicalDevice (VDeviceProxy* deviceProxy)
    : VPhysicalDevice (deviceProxy)
{
    VsetSize (250, 120);
}

bool VIP232PhysicalDevice::VsendIP232Config (const juce::var& settings)
{
    auto* bridge = dynamic_cast<VIP232DeviceProxy*> (proxy);
    // A var that holds no object gives a null pointer here, and dynamic_cast keeps null as null,
    // so this one test rejects both absent settings and an object of another class.
    if (bridge == nullptr || dynamic_cast<VIP232DeviceID*> (settings.getObject()) == nullptr)
        return false;
    return bridge->VprocessRemoteCommand (0, 22, settings);
}

//==============================================================================
juce::MemoryBlock VGrenmoorDSPPhysicalDevice::VgetDeviceSchematicData() const
{
    if (auto* platform = dynamic_cast<VGrenmoorDSPDeviceProxy*> (VgetDeviceProxy()))
        if (auto schematic = platform->VgetSchematicCache())
            return juce::MemoryBlock (schematic->VgetData(), schematic->VgetDataSize());
    return {};
}

juce::String VGrenmoorDSPPhysicalDevice::VgetDeviceSchematicText() const
{
    if (auto* platform = dynamic_cast<VGrenmoorDSPDeviceProxy*> (VgetDeviceProxy()))
        if (auto schematic = platform->VgetSchematicCache())
            return schematic->VgetSchematicText();
    return {};
}

std::shared_ptr<const VMarwenDeviceDefinition> VGrenmoorDSPPhysicalDevice::VgetDeviceDefinition() const
{
    if (auto* platform = dynamic_cast<VGrenmoorDSPDeviceProxy*> (VgetDeviceProxy()))
        return platform->VgetDeviceDefinitionCache();
    return {};
}
