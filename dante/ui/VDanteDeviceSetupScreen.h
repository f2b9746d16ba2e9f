#pragma once

#include "model/object/VComponentDestroyedListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VBaseDevice;
class VComponent;

/**
    The base of the Dante setup screens: binds a screen to one device object (the
    Dante device itself, or the Dante connection detail device made for a host
    device's Dante interface) as its destroyed listener and change listener.

    `VsetDevice` leaves the previous device and joins the new one (each list once);
    `VreleaseDevice` leaves and forgets it; a device that is destroyed while attached
    releases the screen. The screens derived from this one add their own Dante
    listener and fields; the base alone shows nothing and is what a dialog hosts
    until those screens exist. Stand-alone is true for a Dante device of its own,
    false for the Dante interface of a host device.

    The device is not owned; the destructor releases it. Message thread only.
*/
class VDanteDeviceSetupScreen : public VComponentDestroyedListener,
                                public juce::Component,
                                public juce::ChangeListener,
                                public juce::Button::Listener
{
public:
    VDanteDeviceSetupScreen();
    ~VDanteDeviceSetupScreen() override;

    /** The attached device is being destroyed: `VreleaseDevice`. */
    void VcomponentDestroyed (VComponent* component) override;
    virtual void VsetDevice (VBaseDevice* device, bool standAlone);
    virtual void VreleaseDevice();

    VBaseDevice* VgetDevice() const noexcept            { return device; }
    bool VisStandAlone() const noexcept                 { return standAlone; }

    /** The base does nothing. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** The base does nothing. */
    void buttonClicked (juce::Button* button) override;

private:
    void vleaveDevice();

    VBaseDevice* device = nullptr;
    VComponent* deviceComponent = nullptr;
    bool standAlone = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDanteDeviceSetupScreen)
};
