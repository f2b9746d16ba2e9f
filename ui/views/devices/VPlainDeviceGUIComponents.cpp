/*
 * Creates four kinds of device block from an untyped model pointer and gives the DSP block its
 * menu. A chosen ID is tried as a mapping, then as a common action, and goes to the base block if
 * neither takes it.
 */
#include "ui/views/devices/VPlainDeviceGUIComponents.h"

#include "core/VLog.h"
#include "model/devices/frame/VBaseDevice.h"

VBaseObject* VcreateGrenmoorDSPDeviceGUIComponentObject (void* context)
{
    // The context must have been a VComponent* when it became void*, since this cast cannot adjust
    // a pointer of another type.
    return new VGrenmoorDSPDeviceGUIComponent (static_cast<VComponent*> (context));
}
VBaseObject* VcreateIP232DeviceGUIComponentObject (void* context)
{
    return new VIP232DeviceGUIComponent (static_cast<VComponent*> (context));
}
VBaseObject* VcreateGenericDeviceGUIComponentObject (void* context)
{
    return new VGenericDeviceGUIComponent (static_cast<VComponent*> (context));
}
VBaseObject* Vcreate3rdPartyDeviceGUIComponentObject (void* context)
{
    return new V3rdPartyDeviceGUIComponent (static_cast<VComponent*> (context));
}

bool VGrenmoorDSPDeviceGUIComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    auto* device = vgetDevice();
    if (VgetDisplayMode() != 1 && device != nullptr && device->VhasConfigMap())
        vaddMappingMenu (menu, *device, MappingRule());
    vaddCommonMenuItems (menu);
    return true;
}

void VGrenmoorDSPDeviceGUIComponent::VperformPopupAction (int actionID)
{
    // Mapping entries are the IDs above noDeviceItem; that item itself maps nothing and is only
    // logged.
    if (actionID > noDeviceItem)
        vperformMappingAction (actionID, unableToMapText, true);
    else if (actionID == noDeviceItem)
        VUtility::VlogMessageString (4, juce::String (idPressedText) + juce::String (noDeviceItem));
    else if (! vperformCommonAction (actionID))
        VDeviceGUIComponent::VperformPopupAction (actionID);
}
