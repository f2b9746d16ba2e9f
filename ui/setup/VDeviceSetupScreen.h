#pragma once

#include "model/devices/frame/VPhysicalDeviceStatusListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VDeviceProxy;
class VPhysicalDevice;

/**
    The base of every tab of the device setup dialogs: binds the tab to one physical
    device at a time, as that device's status listener and change listener.

    The screen holds no other reference to the device than the one field; a tab
    reaches the proxy and identity through it on each use. The base repaints on
    online, data, flag and test-result changes and detaches when the attached device
    is deleted; tabs override what they need (an override of `VsetPhysicalDevice`
    runs the base first, one of `VclearPhysicalDevice` stops its own work first and
    then runs the base).

    The device is not owned. Message thread only.
*/
class VDeviceSetupScreen : public VPhysicalDeviceStatusListener,
                           public juce::Component,
                           public juce::ChangeListener,
                           public juce::Button::Listener
{
public:
    VDeviceSetupScreen();
    /** Detaches from the device first. */
    ~VDeviceSetupScreen() override;

    //==============================================================================
    void VphysicalDeviceOnlineChanged (VPhysicalDeviceFace* device, bool online) override;
    void VphysicalDeviceStatusValueChanged (VPhysicalDeviceFace* device) override;
    void VphysicalDeviceFlagsChanged (VPhysicalDeviceFace* device) override;
    void VphysicalDeviceTestResultsChanged (VPhysicalDeviceFace* device) override;
    /** Detaches when it is the attached device. */
    void VphysicalDeviceDeleted (VPhysicalDeviceFace* device) override;

    /** Leaves the previous device's lists, keeps the new device and joins its change
        and status lists (once each). Null attaches nothing. */
    virtual void VsetPhysicalDevice (VPhysicalDevice* device);
    /** Leaves the attached device's lists and forgets it; nothing when detached. */
    virtual void VclearPhysicalDevice();

    VPhysicalDevice* VgetPhysicalDevice() const noexcept       { return physicalDevice; }
    /** The attached device when it has every one of the capability bits, and the
        attached device's proxy when the proxy has them; else null. A tab asks these
        for the kind it serves. */
    VPhysicalDevice* VgetPhysicalDeviceWith (uint32_t capabilities) const;
    VDeviceProxy* VgetDeviceProxyWith (uint32_t capabilities) const;

    //==============================================================================
    /** The base does nothing. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** The base does nothing. */
    void buttonClicked (juce::Button* button) override;

private:
    bool visAttached (const VPhysicalDeviceFace* device) const;

    VPhysicalDevice* physicalDevice = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDeviceSetupScreen)
};
