#include "ui/dante/VDanteDetailSetupScreen.h"

#include "model/devices/frame/VBaseDevice.h"
#include "model/object/VComponent.h"

VDanteDetailSetupScreen::VDanteDetailSetupScreen() = default;

VDanteDetailSetupScreen::~VDanteDetailSetupScreen()
{
    vstopListening();
}

void VDanteDetailSetupScreen::vlistenToDevice (VBaseDevice* device)
{
    vstopListening();
    if (device != nullptr && device->VhasCapability (VDeviceCapability::danteConnectionDetail))
    {
        device->VaddDanteDetailListener (this);
        listenedDevice = device;
        listenedComponent = dynamic_cast<VComponent*> (device);
    }
}

void VDanteDetailSetupScreen::vstopListening()
{
    if (listenedDevice != nullptr)
        listenedDevice->VremoveDanteDetailListener (this);
    listenedDevice = nullptr;
    listenedComponent = nullptr;
}

void VDanteDetailSetupScreen::VcomponentDestroyed (VComponent* component)
{
    if (component != nullptr && component == listenedComponent)
    {
        // Its lists went with it.
        listenedDevice = nullptr;
        listenedComponent = nullptr;
    }
    // The base releases the screen only when this is its device; that release must
    // not reach into the object, whose device part is already gone.
    const bool wasGoing = deviceGoing;
    deviceGoing = true;
    VDanteDeviceSetupScreen::VcomponentDestroyed (component);
    deviceGoing = wasGoing;
}
