/*
 * Ties a module-connectivity component to a physical device and keeps the saved project in step
 * with that binding. Loading reads the mapping attributes with the component's own and then binds;
 * saving writes them back in the same signed form. Binding and unbinding go through the base
 * device first and mark the object modified once that succeeds. Questions about the hardware are
 * answered from the definition, which is looked up anew at each call.
 */
#include "model/devices/grenmoor/VGrenmoorBasedDevice.h"

#include "core/VLog.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/object/VCloneTarget.h"

VGrenmoorBasedDevice::VGrenmoorBasedDevice (VPhysicalDeviceFace* physicalDevice)
    : VBaseDevice (physicalDevice)
{
    VsetSize (defaultWidth, defaultHeight);
}

VGrenmoorBasedDevice::~VGrenmoorBasedDevice() = default;

const VMarwenDeviceDefinition* VGrenmoorBasedDevice::VgetMarwenDefinition() const
{
    return dynamic_cast<const VMarwenDeviceDefinition*> (VgetDefinition());
}

//==============================================================================
void VGrenmoorBasedDevice::VobjectInitialize()
{
    VModuleConnectivityComponent::VobjectInitialize();
    // The sizable initialisation resets the size; a new device is 200 x 300.
    VsetSize (defaultWidth, defaultHeight);
}

void VGrenmoorBasedDevice::VobjectClone (VBaseObject* target, bool deep)
{
    VModuleConnectivityComponent::VobjectClone (target, deep);
    VcheckCloneTarget (dynamic_cast<VGrenmoorBasedDevice*> (target), "VGrenmoorBasedDevice");
}

void VGrenmoorBasedDevice::VprepareNewDevice()
{
    // A device that already has children, for instance after a load, keeps them; the virtual call
    // lets a derived class decide what the default child is.
    if (VgetChildCount() == 0)
        VcreateDefaultChild();
}

bool VGrenmoorBasedDevice::VloadXML (const juce::XmlElement& element)
{
    // A negative stored ID stays as it is but names no physical device.
    return vbindAfterLoad (VModuleConnectivityComponent::VloadXML (element));
}

bool VGrenmoorBasedDevice::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VModuleConnectivityComponent::VloadXMLAttribute (element))
        return false;
    // The form must match the one in VsaveXMLAttribute, so that a negative ID comes back as it was
    // written.
    vloadMappingAttributes (element, VMappingForm::signedID);
    return true;
}

bool VGrenmoorBasedDevice::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    return VModuleConnectivityComponent::VsaveXMLAttribute (stream, contextA, contextB)
        && vsaveMappingAttributes (stream, VMappingForm::signedID);
}

int32_t VGrenmoorBasedDevice::VgetOwnerDeviceID()
{
    return VgetObjectID();
}

//==============================================================================
juce::String VGrenmoorBasedDevice::VgetPhysicalModel()
{
    auto* definition = VgetMarwenDefinition();
    return definition != nullptr ? definition->VgetPhysicalModel() : juce::String();
}

bool VGrenmoorBasedDevice::VattachPhysicalDevice (uint64_t deviceID)
{
    if (! VBaseDevice::VattachPhysicalDevice (deviceID))
        return false;
    // The binding is part of the saved XML, so changing it has to count as an edit; a refused bind
    // returns above and leaves the flag alone.
    VsetModified (true);
    return true;
}

bool VGrenmoorBasedDevice::VdetachPhysicalDevice()
{
    if (! VBaseDevice::VdetachPhysicalDevice())
        return false;
    VsetModified (true);
    return true;
}

bool VGrenmoorBasedDevice::VhasConfigMap()
{
    auto* definition = VgetMarwenDefinition();
    return definition != nullptr && definition->VhasConfMap();
}
