/*
 * Gathers the control panel pages among a device's direct children and runs control updates or
 * image collection over them in child order.
 */
#include "model/devices/VControlPanelPage.h"

#include "model/containers/VBaseContainer.h"

namespace
{
const int parameterDetailsMarker = 0;
} // namespace

void* VControlPanelPage::VparameterDetailsContext() noexcept
{
    // The address alone serves as the context and the stored 0 has no meaning. The cast drops
    // const, so nobody may write through this pointer.
    return (void*) &parameterDetailsMarker;
}

juce::Array<VControlPanelPage*> VControlPanelPage::VgetPages (const VBaseContainer& device)
{
    juce::Array<VControlPanelPage*> pages;
    for (int i = 0; i < device.VgetChildCount(); ++i)
        if (auto* page = dynamic_cast<VControlPanelPage*> (device.VgetChild (i)))
            pages.add (page);
    return pages;
}

bool VControlPanelPage::VupdatePanelControls (VDeviceMaps& maps, const VBaseContainer& device, int32_t& attention,
                                              juce::String& message)
{
    // The first failing page ends the walk, with earlier pages already updated; a device without
    // pages succeeds.
    for (auto* page : VgetPages (device))
        if (! page->VupdateControlComponents (maps, attention, message))
            return false;
    return true;
}

bool VControlPanelPage::VcollectPanelImages (const VBaseContainer& device, VBorelinePanelImageConfig& images,
                                             int32_t& attention, juce::String& message)
{
    for (auto* page : VgetPages (device))
        if (! page->VcollectPanelImages (images, attention, message))
            return false;
    return true;
}
