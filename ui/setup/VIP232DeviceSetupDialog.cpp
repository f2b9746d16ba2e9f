/*
 * Builds the adapter's three setup tabs and hands the shown device from one to the other, so that
 * the old holder is detached before the current tab is attached.
 */
#include "ui/setup/VIP232DeviceSetupDialog.h"

#include "texts/VTextTables.h"
#include "ui/setup/VIP232DeviceSetupScreens.h"

VIP232DeviceSetupDialog::VIP232DeviceSetupDialog()
{
    general = vmakeScreen<VIP232DeviceSetupGeneralScreen>();
    network = vmakeScreen<VIP232DeviceSetupNetworkScreen>();
    serial = vmakeScreen<VIP232DeviceSetupSerialScreen>();
    // The order of adding gives the tab indices, which must match the `Tab` enum used in
    // VgetSetupScreen().
    vaddTab (VUtility::VgetCaptionText (214), general);
    vaddTab (VUtility::VgetCaptionText (215), network);
    vaddTab (VUtility::VgetCaptionText (605), serial);
    setColour (juce::TabbedComponent::backgroundColourId, juce::Colour (0xff808080));
    setSize (600, 500);
}

VIP232DeviceSetupDialog::~VIP232DeviceSetupDialog()
{
    vdeletePages();
}

void VIP232DeviceSetupDialog::VsetPhysicalDevice (VPhysicalDevice* device)
{
    if (device != shownDevice)
    {
        vdetachTab (attachedIndex);
        attachedIndex = -1;
    }
    vsetShownDevice (device);
    if (device == nullptr)
        return;
    // For an unchanged device, a tab that is no longer current still lets go before the current
    // one attaches.
    if (attachedIndex != getCurrentTabIndex())
        vdetachTab (attachedIndex);
    vattachCurrentTab();
}

VDeviceSetupScreen* VIP232DeviceSetupDialog::VgetSetupScreen (int tabIndex) const
{
    switch (tabIndex)
    {
        case generalTab: return general;
        case networkTab: return network;
        case serialTab:  return serial;
        default:         return nullptr;
    }
}
