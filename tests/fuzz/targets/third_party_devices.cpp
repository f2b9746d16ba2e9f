// Devices of other makers as a project file holds them, and the files their control
// pages come from. First byte: bit 0 chooses how the rest is read: as one device
// element (`DANTE_DEVICE` or `GENERIC_DEVICE`), loaded into a fresh device of its
// `DEF_ID`'s class, whose save must load again and save the same text; or as a third-
// party control screen file and a Lua driver cache file, whose pages are built into a
// Dante device.
#include "fuzz/VFuzzTarget.h"

#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/devices/dante/VDanteDevice.h"
#include "model/devices/frame/VDevicePanelPages.h"
#include "model/devices/thirdparty/VGenericDevice.h"
#include "model/object/VXmlAttribute.h"

namespace
{
std::unique_ptr<VMarwenBaseDevice> loadThirdPartyDevice (const juce::XmlElement& element)
{
    const auto type = VXmlAttribute::VreadInt (element, "DEF_ID", VBaseObject::noObjectType);
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (type, nullptr, nullptr));
    const bool dante = element.getTagName().equalsIgnoreCase ("DANTE_DEVICE");
    auto* device = dante ? static_cast<VMarwenBaseDevice*> (dynamic_cast<VDanteDevice*> (object.get()))
                         : static_cast<VMarwenBaseDevice*> (dynamic_cast<VGenericDevice*> (object.get()));
    if (device == nullptr)
        return nullptr;
    object.release();
    std::unique_ptr<VMarwenBaseDevice> owned (device);
    // Nothing to bind to: the device list is not there.
    owned->VclearBindOnLoad();
    if (! owned->VloadXML (element))
        return nullptr;
    return owned;
}

juce::String savedThirdPartyDevice (VBaseObject& device)
{
    juce::MemoryOutputStream out;
    device.VsaveXML (out, 1, nullptr, nullptr);
    return out.toString();
}
} // namespace

VFUZZ_TARGET (third_party_devices) (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    auto& manager = VDefinitionLibraryManager::VgetInstance();
    if (manager.VgetLibrary (VDefinitionLibraryManager::marwenDeviceLibrary).VgetNumDefinitions() == 0)
    {
        manager.VclearAllLibraries();
        manager.VloadAllDefinitions();
    }

    const bool asFiles = (data[0] & 1) != 0;
    ++data;
    --size;

    if (asFiles)
    {
        VDanteDevice device;
        device.VsetObjectTypeID (900001);
        device.VobjectInitialize();
        VBaseObject* lastAdded = nullptr;

        // As a Lua driver cache file.
        std::unique_ptr<juce::XmlElement> root;
        const auto file = VFuzzTargets::VwriteScratchFile ("Lua_4000001.xml", data, size);
        VDevicePanelPages::VaddPages (device, &device, VDevicePanelPages::VreadDriverPanels (file, root), "driver page", lastAdded);

        // As a screen file: its pages.
        if (auto screen = VFuzzTargets::VparseElement (data, size))
        {
            juce::Array<const juce::XmlElement*> panels;
            for (auto* child : screen->getChildIterator())
                if (child->getTagName().equalsIgnoreCase ("MARWEN_PANEL"))
                    panels.add (child);
            VDevicePanelPages::VaddPages (device, &device, panels, "screen page", lastAdded);
        }
        juce::Array<VBaseObject*> displays;
        juce::StringArray names;
        device.VcreateObjectControlPanel (nullptr, displays, names);
        VFUZZ_CHECK (displays.size() == names.size());
        for (auto* display : displays)
            delete display;
        return 0;
    }

    auto element = VFuzzTargets::VparseElement (data, size);
    if (element == nullptr)
        return 0;
    auto device = loadThirdPartyDevice (*element);
    if (device == nullptr)
        return 0;
    const auto first = savedThirdPartyDevice (*device);
    auto again = juce::parseXML (first);
    VFUZZ_CHECK (again != nullptr);
    auto reloaded = loadThirdPartyDevice (*again);
    VFUZZ_CHECK (reloaded != nullptr);
    VFUZZ_CHECK (savedThirdPartyDevice (*reloaded) == first);
    return 0;
}
