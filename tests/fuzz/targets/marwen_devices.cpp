// First-line DSP, touch-screen control and wall controller device elements as a
// project file or a design file holds them. The input is one device element; a DSP
// device is loaded into a fresh device of its `DEF_ID`'s class, a control device or
// wall controller likewise (its logo data included), a control device also through
// the device-file loader. What loads must save, load again and save the same
// text.
#include "fuzz/VFuzzTarget.h"

#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/devices/marwen/VMarwenControlDevice.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "model/devices/marwen/VPendrelDevice.h"
#include "model/object/VXmlAttribute.h"

namespace
{
template <class Device>
std::unique_ptr<Device> loadMarwenDevice (const juce::XmlElement& element)
{
    const auto type = VXmlAttribute::VreadInt (element, "DEF_ID", VBaseObject::noObjectType);
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (type, nullptr, nullptr));
    std::unique_ptr<Device> device (dynamic_cast<Device*> (object.get()));
    if (device == nullptr)
        return nullptr;
    object.release();
    if (! device->VloadXML (element))
        return nullptr;
    return device;
}

juce::String savedMarwenDevice (VBaseObject& device)
{
    juce::MemoryOutputStream out;
    device.VsaveXML (out, 1, nullptr, nullptr);
    return out.toString();
}

template <class Device>
void roundTripMarwenDevice (const juce::XmlElement& element)
{
    auto device = loadMarwenDevice<Device> (element);
    if (device == nullptr)
        return;
    const auto first = savedMarwenDevice (*device);
    auto again = juce::parseXML (first);
    VFUZZ_CHECK (again != nullptr);
    auto reloaded = loadMarwenDevice<Device> (*again);
    VFUZZ_CHECK (reloaded != nullptr);
    VFUZZ_CHECK (savedMarwenDevice (*reloaded) == first);
}
} // namespace

VFUZZ_TARGET (marwen_devices) (const uint8_t* data, size_t size)
{
    auto& manager = VDefinitionLibraryManager::VgetInstance();
    if (manager.VgetLibrary (VDefinitionLibraryManager::marwenDeviceLibrary).VgetNumDefinitions() == 0)
    {
        manager.VclearAllLibraries();
        manager.VloadAllDefinitions();
    }

    // The same bytes as a device file (the envelope around the element).
    {
        const auto file = VFuzzTargets::VwriteScratchFile ("PanelDevice.xml", data, size);
        VMarwenControlDevice device;
        device.VloadMarwenControlDeviceXML (file);
    }

    auto element = VFuzzTargets::VparseElement (data, size);
    if (element == nullptr)
        return 0;
    if (element->getTagName().equalsIgnoreCase ("MARWEN_DSP_DEVICE"))
        roundTripMarwenDevice<VMarwenDSPDevice> (*element);
    if (element->getTagName().equalsIgnoreCase ("MARWEN_CONTROL_DEVICE"))
        roundTripMarwenDevice<VMarwenControlDevice> (*element);
    if (element->getTagName().equalsIgnoreCase ("PENDREL_DEVICE"))
        roundTripMarwenDevice<VPendrelDevice> (*element);
    return 0;
}
