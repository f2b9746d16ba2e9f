/*
 * Keeps a setup tab tied to at most one physical device by joining and leaving that device's
 * change and status lists in pairs. Attaching a new device first leaves the old one's lists;
 * destruction and the attached device's own deletion notice both end in `VclearPhysicalDevice`.
 * The other status events simply repaint, and subclasses add their own work on top.
 */
#include "ui/setup/VDeviceSetupScreen.h"

#include "devices/frame/VDeviceProxy.h"
#include "devices/physical/VPhysicalDevice.h"

VDeviceSetupScreen::VDeviceSetupScreen() = default;

VDeviceSetupScreen::~VDeviceSetupScreen()
{
    // Qualified because a destructor cannot reach a subclass override: a tab with clean-up of its
    // own has to run it from its own destructor.
    VDeviceSetupScreen::VclearPhysicalDevice();
}

bool VDeviceSetupScreen::visAttached (const VPhysicalDeviceFace* device) const
{
    return physicalDevice != nullptr && device == static_cast<const VPhysicalDeviceFace*> (physicalDevice);
}

void VDeviceSetupScreen::VphysicalDeviceOnlineChanged (VPhysicalDeviceFace*, bool) { repaint(); }
void VDeviceSetupScreen::VphysicalDeviceStatusValueChanged (VPhysicalDeviceFace*)  { repaint(); }
void VDeviceSetupScreen::VphysicalDeviceFlagsChanged (VPhysicalDeviceFace*)        { repaint(); }
void VDeviceSetupScreen::VphysicalDeviceTestResultsChanged (VPhysicalDeviceFace*)  { repaint(); }

void VDeviceSetupScreen::VphysicalDeviceDeleted (VPhysicalDeviceFace* device)
{
    if (! visAttached (device))
        return;

    // Goes through the virtual call, so a tab's override, such as one that stops a timer, runs
    // too. It still calls into the device, which therefore has to be usable when this notice
    // arrives.
    VclearPhysicalDevice();
}

void VDeviceSetupScreen::VsetPhysicalDevice (VPhysicalDevice* device)
{
    if (physicalDevice != nullptr)
    {
        physicalDevice->removeChangeListener (this);
        physicalDevice->VremoveDeviceStatusListener (this);
    }

    physicalDevice = device;

    if (physicalDevice != nullptr)
    {
        physicalDevice->addChangeListener (this); // the broadcaster ignores a second add
        physicalDevice->VaddDeviceStatusListener (this);
    }
}

void VDeviceSetupScreen::VclearPhysicalDevice()
{
    if (physicalDevice == nullptr)
        return;

    physicalDevice->removeChangeListener (this);
    physicalDevice->VremoveDeviceStatusListener (this);
    physicalDevice = nullptr;
}

void VDeviceSetupScreen::changeListenerCallback (juce::ChangeBroadcaster*)
{
}

void VDeviceSetupScreen::buttonClicked (juce::Button*)
{
}

VPhysicalDevice* VDeviceSetupScreen::VgetPhysicalDeviceWith (uint32_t capabilities) const
{
    return physicalDevice != nullptr && physicalDevice->VhasCapability (capabilities) ? physicalDevice : nullptr;
}

VDeviceProxy* VDeviceSetupScreen::VgetDeviceProxyWith (uint32_t capabilities) const
{
    auto* proxy = physicalDevice != nullptr ? physicalDevice->VgetDeviceProxy() : nullptr;
    return proxy != nullptr && proxy->VhasCapability (capabilities) ? proxy : nullptr;
}
