/*
 * Answers for standalone Dante devices, serial bridges and platform DSP devices by asking the
 * proxy behind each. The Dante class looks its proxy up on each call, while the other two narrow
 * theirs once in the constructor and keep the pointer. A proxy of another class leads to fixed
 * defaults or empty results. The one shared state is the process-wide image look-up, which is
 * replaced and copied under a lock. Settings leave here only through the bridge's command.
 */
#include "devices/physical/VDantePhysicalDevice.h"
#include "devices/physical/VPhysicalDeviceManager.h"

#include "devices/dante/VDanteDeviceProxy.h"
#include "devices/grenmoor/VGrenmoorDSPDeviceProxy.h"
#include "devices/ip232/VIP232DeviceProxy.h"
#include "model/devices/dante/VDanteBrandImages.h"
#include "model/identity/VDanteDeviceID.h"
#include "model/identity/VIP232DeviceID.h"

namespace
{
// Created on first use, so the lock exists even when another unit installs a look-up during its
// static initialisation.
juce::CriticalSection& danteImagesLock()
{
    static juce::CriticalSection lock;
    return lock;
}

// Hands out the shared function itself and takes no lock; callers must hold danteImagesLock for as
// long as they use the reference.
VDantePhysicalDevice::ManufacturerImages& danteImages()
{
    // The known makers' table until another look-up is installed.
    static VDantePhysicalDevice::ManufacturerImages lookup = [] (uint64_t manufacturerID)
    { return VDanteBrandImages::VgetDanteBrandImageName (manufacturerID); };
    return lookup;
}
} // namespace

VDantePhysicalDevice::VDantePhysicalDevice (VDeviceProxy* deviceProxy)
    : VPhysicalDevice (deviceProxy)
{
    vsetClassKind (VDeviceFamily::dante, VDeviceCapability::danteDevice);
    VsetSize (250, 120);
}

VDantePhysicalDevice::~VDantePhysicalDevice() = default;

// An image query already under way works on its own copy, so the previous look-up may still run
// after this returns.
void VDantePhysicalDevice::VsetManufacturerImages (ManufacturerImages lookup)
{
    const juce::ScopedLock sl (danteImagesLock());
    danteImages() = std::move (lookup);
}

VDanteDeviceProxy* VDantePhysicalDevice::vgetDanteSource() const
{
    return proxy != nullptr ? proxy->VasDanteProxy() : nullptr;
}

juce::String VDantePhysicalDevice::VgetManufacturer() const
{
    if (vgetDanteSource() == nullptr)
        return "Unknown";
    return VgetDanteVendorName();
}

// Tries the maker's image first and the proxy's own image second; the default picture is used only
// without a Dante proxy.
juce::String VDantePhysicalDevice::VgetDeviceImageName() const
{
    auto* dante = vgetDanteSource();
    if (dante == nullptr)
        return "device_default_png";
    const auto manufacturer = dante->VgetDanteManufacturerID();
    ManufacturerImages lookup;
    {
        // Only the copy is made under the lock. The look-up runs outside it, so a slow one blocks
        // nobody, and one that installs a successor doesn't replace the function it is running in.
        const juce::ScopedLock sl (danteImagesLock());
        lookup = danteImages();
    }
    // Calling an empty std::function would throw, so it is tested along with the ID; 0 is never
    // looked up.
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
    : VPhysicalDevice (deviceProxy), bridgeProxy (deviceProxy != nullptr ? deviceProxy->VasSerialBridgeProxy() : nullptr)
{
    vsetClassKind (VDeviceFamily::serialBridge, VDeviceCapability::serialBridge);
    VsetSize (250, 120);
}

namespace
{
template <typename Value, typename Reader>
Value bridgePhysicalRead (VIP232DeviceProxy* bridge, Value fallback, Reader&& reader)
{
    return bridge != nullptr ? reader (*bridge) : fallback;
}
} // namespace

uint32_t VIP232PhysicalDevice::VgetTargetIP() const        { return bridgePhysicalRead (bridgeProxy, 0u, [] (auto& p) { return p.VgetTargetIP(); }); }
// The cast matters: a plain 0 would make the template return int.
uint16_t VIP232PhysicalDevice::VgetTargetPort() const      { return bridgePhysicalRead (bridgeProxy, (uint16_t) 0, [] (auto& p) { return p.VgetTargetPort(); }); }
uint16_t VIP232PhysicalDevice::VgetDevicePort() const      { return bridgePhysicalRead (bridgeProxy, (uint16_t) 0, [] (auto& p) { return p.VgetDevicePort(); }); }
uint8_t VIP232PhysicalDevice::VgetBridgeMode() const       { return bridgePhysicalRead (bridgeProxy, (uint8_t) 1, [] (auto& p) { return p.VgetIP232Mode(); }); }
uint32_t VIP232PhysicalDevice::VgetBaudRate() const        { return bridgePhysicalRead (bridgeProxy, 600u, [] (auto& p) { return p.VgetBaudRate(); }); }
uint8_t VIP232PhysicalDevice::VgetSerialParameters() const { return bridgePhysicalRead (bridgeProxy, (uint8_t) 3, [] (auto& p) { return p.VgetIP232Param(); }); }

bool VIP232PhysicalDevice::VsendIP232Config (const juce::var& settings, VCommandDone done)
{
    auto* bridge = bridgeProxy;
    // Settings of another type are refused before anything is noted or sent.
    if (bridge == nullptr || dynamic_cast<VIP232DeviceID*> (settings.getObject()) == nullptr)
        return false;
    VPhysicalDeviceManager::VnoteDevice (VgetDeviceID(), VPhysicalDeviceManager::DeviceNote::userActed);
    // With a callback the command is started and its outcome arrives there; without one the result
    // of processing it is returned directly.
    return done ? bridge->VstartRemoteCommand (22, { settings }, std::move (done))
                : bridge->VprocessRemoteCommand (0, 22, settings);
}

//==============================================================================
VGrenmoorDSPPhysicalDevice::VGrenmoorDSPPhysicalDevice (VDeviceProxy* deviceProxy)
    : VPhysicalDevice (deviceProxy), platformProxy (deviceProxy != nullptr ? deviceProxy->VasPlatformDSPProxy() : nullptr)
{
    vsetClassKind (VDeviceFamily::platform, VDeviceCapability::platformDSP | VDeviceCapability::danteInterface);
}

juce::MemoryBlock VGrenmoorDSPPhysicalDevice::VgetDeviceSchematicData() const
{
    // Pointer and size are read from one schematic object, so they match even if the proxy's cache
    // changes meanwhile. The returned block owns its bytes.
    if (auto* platform = platformProxy)
        if (auto schematic = platform->VgetSchematicCache())
            return juce::MemoryBlock (schematic->VgetData(), schematic->VgetDataSize());
    return {};
}

juce::String VGrenmoorDSPPhysicalDevice::VgetDeviceSchematicText() const
{
    if (auto* platform = platformProxy)
        if (auto schematic = platform->VgetSchematicCache())
            return schematic->VgetSchematicText();
    return {};
}

std::shared_ptr<const VMarwenDeviceDefinition> VGrenmoorDSPPhysicalDevice::VgetDeviceDefinition() const
{
    if (auto* platform = platformProxy)
        return platform->VgetDeviceDefinitionCache();
    return {};
}
