/*
 * Finds the panel pages among a device's direct children and runs one operation over them in
 * order. The device-based calls gather the page list first, so children of other kinds drop out at
 * the cast. Operations that can fail stop at the first refusing page, whose attention value and
 * message reach the caller.
 */
#include "model/devices/frame/VControlPanelPage.h"

#include "model/containers/VBaseContainer.h"
#include "model/devices/frame/VPanelControl.h"

namespace
{
// Only the address counts, as it is unique within the process; the 0 is not read here.
const int parameterDetailsMarker = 0;
} // namespace

void* VControlPanelPage::VparameterDetailsContext() noexcept
{
    // The cast drops const to fit the void context, so the pointer is for comparing and must not
    // be written through.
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

juce::Array<VControlPanelPage*> VControlPanelPage::VgetPages (const VBaseContainer& device, uint32_t kindMask)
{
    juce::Array<VControlPanelPage*> pages;
    for (int i = 0; i < device.VgetChildCount(); ++i)
    {
        auto* child = device.VgetChild (i);
        // The kind is asked of the container side, so a page that is no container is left out
        // here, though the call without a mask lists it.
        auto* container = dynamic_cast<const VBaseContainer*> (child);
        auto* page = dynamic_cast<VControlPanelPage*> (child);
        if (page != nullptr && container != nullptr && container->VisContainerKindInMask (kindMask))
            pages.add (page);
    }
    return pages;
}

bool VControlPanelPage::VupdatePanelControls (VDeviceMaps& maps, const VBaseContainer& device, int32_t& attention,
                                              juce::String& message)
{
    return VupdatePanelControls (maps, VgetPages (device), attention, message);
}

// An empty list answers true. Pages before a refusing one have already taken the maps, and nothing
// is undone here.
bool VControlPanelPage::VupdatePanelControls (VDeviceMaps& maps, const juce::Array<VControlPanelPage*>& pages,
                                              int32_t& attention, juce::String& message)
{
    for (auto* page : pages)
        if (! page->VupdateControlComponents (maps, attention, message))
            return false;
    return true;
}

void VControlPanelPage::VcollectControlDefinitionIDs (const juce::Array<VControlPanelPage*>& pages, int32_t controlType,
                                                      juce::Array<int32_t>& ids)
{
    // IDs already in the caller's list keep their place: with 7 in it and pages reporting 5, 7, it
    // ends as 7, 5.
    juce::Array<int32_t> found;
    for (auto* page : pages)
        page->VcollectControlDefinitionIDs (controlType, found);
    for (auto id : found)
        ids.addIfNotAlreadyThere (id);
}

void VControlPanelPage::VremapGenericParameterDevices (const juce::Array<VControlPanelPage*>& pages,
                                                       const std::map<uint16_t, int32_t>& driverIDs)
{
    for (auto* page : pages)
        if (auto* container = dynamic_cast<VBaseContainer*> (page))
            for (int i = 0; i < container->VgetChildCount(); ++i)
                if (auto* control = dynamic_cast<VPanelControl*> (container->VgetChild (i)))
                    control->VremapGenericParameterDevice (driverIDs);
}

bool VControlPanelPage::VhasPagePassword (const juce::Array<VControlPanelPage*>& pages)
{
    for (auto* page : pages)
        if (page->VgetPagePassword().isNotEmpty())
            return true;
    return false;
}

bool VControlPanelPage::VcollectPanelImages (const VBaseContainer& device, VBorelinePanelImageConfig& images,
                                             int32_t& attention, juce::String& message)
{
    for (auto* page : VgetPages (device))
        if (! page->VcollectPanelImages (images, attention, message))
            return false;
    return true;
}
