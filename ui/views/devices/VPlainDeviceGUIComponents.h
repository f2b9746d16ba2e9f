#pragma once

#include "ui/views/devices/VDeviceGUIComponent.h"

/** The processor-platform DSP device's block (type 400015): the mapping sub-menu
    by physical model (ticked only while the device is bound), then the common
    entries. */
class VGrenmoorDSPDeviceGUIComponent : public VDeviceGUIComponent
{
public:
    static constexpr const char* unableToMapText = "VGrenmoorDSPDeviceGUIComponent->VperformPopupAction Unable to map device : ";
    static constexpr const char* idPressedText = "VGrenmoorDSPDeviceGUIComponent->VperformPopupAction ID pressed : ";

    using VDeviceGUIComponent::VDeviceGUIComponent;

    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    void VperformPopupAction (int actionID) override;
};

/** The blocks of the serial-to-Ethernet bridge (400011), the generic protocol
    device (400012) and the 3rd party device (400010): the device block as it stands. */
class VIP232DeviceGUIComponent : public VDeviceGUIComponent
{
public:
    using VDeviceGUIComponent::VDeviceGUIComponent;
};

class VGenericDeviceGUIComponent : public VDeviceGUIComponent
{
public:
    using VDeviceGUIComponent::VDeviceGUIComponent;
};

class V3rdPartyDeviceGUIComponent : public VDeviceGUIComponent
{
public:
    using VDeviceGUIComponent::VDeviceGUIComponent;
};

VBaseObject* VcreateGrenmoorDSPDeviceGUIComponentObject (void* context);
VBaseObject* VcreateIP232DeviceGUIComponentObject (void* context);
VBaseObject* VcreateGenericDeviceGUIComponentObject (void* context);
VBaseObject* Vcreate3rdPartyDeviceGUIComponentObject (void* context);
