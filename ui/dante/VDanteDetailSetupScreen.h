#pragma once

#include "dante/ui/VDanteDeviceSetupScreen.h"
#include "model/devices/dante/VDanteConnectionListener.h"


/**
    A Dante setup screen that follows its device's detail refreshes: the common part
    of the general, network and configuration screens.

    It joins the attached device's detail listener list (once) when a screen calls
    `vlistenToDevice`, and leaves it on `vstopListening`, on release and on its own
    end. When the device object is destroyed while attached, the screen only forgets
    it: `VisDeviceGoing` is true while the release that follows runs, and a screen
    then sends nothing through the device, whose device part is already gone.

    Only a Dante connection detail device carries the detail list; any other device
    is shown without refreshes. Message thread only.
*/
class VDanteDetailSetupScreen : public VDanteDeviceSetupScreen,
                                public VDanteDetailListener
{
public:
    VDanteDetailSetupScreen();
    ~VDanteDetailSetupScreen() override;

    void VcomponentDestroyed (VComponent* component) override;

    /** True while the release caused by the device's destruction runs. */
    bool VisDeviceGoing() const noexcept             { return deviceGoing; }

protected:
    void vlistenToDevice (VBaseDevice* device);
    void vstopListening();

private:
    // The device whose detail listener the screen is, kept as found when attached.
    VBaseDevice* listenedDevice = nullptr;
    VComponent* listenedComponent = nullptr;
    bool deviceGoing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDanteDetailSetupScreen)
};
