// A control panel page element as a project stores it, read into a page of the kind
// the first byte chooses (the rest is the XML). A page that loads is saved and read
// back; from the second save on, saving and reading change nothing.
#include "fuzz/VFuzzTarget.h"

#include "control/panel/VControlPanelContainer.h"
#include "model/object/VBaseObject.h"

#include <memory>

namespace
{
const int32_t panelPageTypes[] = { 130003, 130004, 130009, 130015, 130020, 130021, 130023, 130024, 130027 };

std::unique_ptr<VControlPanelContainer> newFuzzPage (int32_t typeID)
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (typeID, nullptr, nullptr));
    auto* page = dynamic_cast<VControlPanelContainer*> (object.get());
    VFUZZ_CHECK (page != nullptr);
    object.release();
    return std::unique_ptr<VControlPanelContainer> (page);
}

juce::MemoryBlock savedFuzzPage (VControlPanelContainer& page)
{
    juce::MemoryOutputStream out;
    VFUZZ_CHECK (page.VsaveXML (out, 0, nullptr, nullptr));
    return out.getMemoryBlock();
}

/** Reads the saved bytes into a new page of the kind and saves it again. */
juce::MemoryBlock reloadedFuzzPage (int32_t typeID, const juce::MemoryBlock& saved)
{
    auto element = VFuzzTargets::VparseElement (static_cast<const uint8_t*> (saved.getData()), saved.getSize());
    VFUZZ_CHECK (element != nullptr);
    auto page = newFuzzPage (typeID);
    VFUZZ_CHECK (page->VloadXML (*element));
    return savedFuzzPage (*page);
}
} // namespace

VFUZZ_TARGET (panel_page) (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const auto typeID = panelPageTypes[data[0] % std::size (panelPageTypes)];
    auto element = VFuzzTargets::VparseElement (data + 1, size - 1);
    if (element == nullptr)
        return 0;
    auto page = newFuzzPage (typeID);
    if (! page->VloadXML (*element))
        return 0;
    juce::String error;
    page->VloadBackgroundImage (error);

    const auto second = reloadedFuzzPage (typeID, savedFuzzPage (*page));
    VFUZZ_CHECK (reloadedFuzzPage (typeID, second) == second);
    return 0;
}
