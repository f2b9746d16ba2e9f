#include "dante/ui/VDanteDeviceSetupScreen.h"

#include "model/devices/frame/VBaseDevice.h"
#include "model/object/VComponent.h"

VDanteDeviceSetupScreen::VDanteDeviceSetupScreen() = default;

VDanteDeviceSetupScreen::~VDanteDeviceSetupScreen()
{
    // A screen deleted while attached must not stay in the device's lists.
    vleaveDevice();
}

void VDanteDeviceSetupScreen::vleaveDevice()
{
    if (deviceComponent != nullptr)
    {
        deviceComponent->removeChangeListener (this);
        deviceComponent->VremoveDestroyedListener (this);
    }
    device = nullptr;
    deviceComponent = nullptr;
}

void VDanteDeviceSetupScreen::VcomponentDestroyed (VComponent* component)
{
    // Compared with the component kept at attach time: the device part of a
    // component being destroyed must not be touched any more.
    if (deviceComponent != nullptr && component == deviceComponent)
        VreleaseDevice();
}

void VDanteDeviceSetupScreen::VsetDevice (VBaseDevice* newDevice, bool isStandAlone)
{
    vleaveDevice();
    device = newDevice;
    standAlone = isStandAlone;

    // The device classes are components besides devices; the lists live on the component.
    deviceComponent = dynamic_cast<VComponent*> (newDevice);
    if (deviceComponent != nullptr)
    {
        deviceComponent->VaddDestroyedListener (this);
        deviceComponent->addChangeListener (this);
    }
}

void VDanteDeviceSetupScreen::VreleaseDevice()
{
    vleaveDevice();
}

void VDanteDeviceSetupScreen::changeListenerCallback (juce::ChangeBroadcaster*)
{
}

void VDanteDeviceSetupScreen::buttonClicked (juce::Button*)
{
}
