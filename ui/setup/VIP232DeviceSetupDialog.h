#pragma once

#include "ui/setup/VDeviceSetupDialogs.h"

class VIP232DeviceSetupGeneralScreen;
class VIP232DeviceSetupNetworkScreen;
class VIP232DeviceSetupSerialScreen;

/**
    The setup dialog of a serial-over-IP adapter: "General", "Network" and "Serial
    Interface", added once; it opens on the tab it was left on. Only the current
    tab holds the adapter (a tab change moves it, "Done" removes it); the network and
    serial tabs write their changes to the adapter as one configuration write. A
    device of another kind is held too, but every tab shows nothing for it.

    600 x 500, mid-grey background. One instance. Message thread only.
*/
class VIP232DeviceSetupDialog : public VDeviceSetupTabbedDialog,
                                public VDialogInstance<VIP232DeviceSetupDialog, VDialogSlot::serialOverIPDeviceSetup>
{
public:
    enum Tab { generalTab, networkTab, serialTab, numTabs };

    VIP232DeviceSetupDialog();
    ~VIP232DeviceSetupDialog() override;

    /** Keeps the device and attaches the current tab's screen to it, after the
        previous device's tab let go of that one; null leaves no device shown. */
    void VsetPhysicalDevice (VPhysicalDevice* device);

    VDeviceSetupScreen* VgetSetupScreen (int tabIndex) const override;
    VIP232DeviceSetupGeneralScreen* VgetGeneralScreen() const noexcept   { return general; }
    VIP232DeviceSetupNetworkScreen* VgetNetworkScreen() const noexcept   { return network; }
    VIP232DeviceSetupSerialScreen* VgetSerialScreen() const noexcept     { return serial; }

private:
    VIP232DeviceSetupGeneralScreen* general = nullptr;
    VIP232DeviceSetupNetworkScreen* network = nullptr;
    VIP232DeviceSetupSerialScreen* serial = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VIP232DeviceSetupDialog)
};
