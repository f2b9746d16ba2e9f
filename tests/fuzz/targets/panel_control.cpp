// A panel control as a control-panel page stores it: the `COMPONENT` element with
// its attributes, parameter-ID and graph children. The element is loaded, saved,
// and the saved text loaded again, which must save the same bytes.
#include "fuzz/VFuzzTarget.h"

#include "control/panel/VControlBaseComponent.h"
#include "devices/VDSPProxyManager.h"
#include "devices/VProxyProcessorPool.h"

namespace
{
juce::MemoryBlock savedPanelControl (VControlBaseComponent& control)
{
    juce::MemoryOutputStream out;
    VFUZZ_CHECK (control.VsaveXML (out, 0, nullptr, nullptr));
    return out.getMemoryBlock();
}

/** Loads, saves and reloads the element; the controls are gone when it returns. */
void roundTripPanelControl (const juce::XmlElement& element)
{
    VControlBaseComponent control;
    control.VobjectInitialize();
    if (! control.VloadXML (element))
        return;
    control.VupdateNetworkDSPValue (7);
    control.VupdateNetworkDSPValue (juce::String ("text"));
    control.VconvertToRawValue (1.5);
    control.VgetOptionLabel (3);

    const auto saved = savedPanelControl (control);
    auto again = VFuzzTargets::VparseElement (static_cast<const uint8_t*> (saved.getData()), saved.getSize());
    VFUZZ_CHECK (again != nullptr);

    VControlBaseComponent reloaded;
    reloaded.VobjectInitialize();
    VFUZZ_CHECK (reloaded.VloadXML (*again));
    VFUZZ_CHECK (savedPanelControl (reloaded) == saved);
}
} // namespace

VFUZZ_TARGET (panel_control) (const uint8_t* data, size_t size)
{
    auto element = VFuzzTargets::VparseElement (data, size);
    if (element == nullptr)
        return 0;
    roundTripPanelControl (*element);
    // The proxies the controls took live in the manager, their writes run on the
    // pool's workers; no input leaves either behind.
    VProxyProcessorPool::VdeleteInstance();
    VDSPProxyManager::VdeleteInstance();
    return 0;
}
