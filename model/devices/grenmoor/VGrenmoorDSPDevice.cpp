/*
 * Writes the platform device as an element of its own and gives a new one its schematic.
 * VprepareNewDevice in the base class reaches VcreateDefaultChild here when the device has no
 * children.
 */
#include "model/devices/grenmoor/VGrenmoorDSPDevice.h"

#include "core/VLog.h"
#include "core/VXmlEnvelope.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/object/VCloneTarget.h"

#include <memory>

VGrenmoorDSPDevice::VGrenmoorDSPDevice (VPhysicalDeviceFace* physicalDevice)
    : VGrenmoorBasedDevice (physicalDevice)
{
}

VGrenmoorDSPDevice::~VGrenmoorDSPDevice() = default;

void VGrenmoorDSPDevice::VobjectClone (VBaseObject* target, bool deep)
{
    VGrenmoorBasedDevice::VobjectClone (target, deep);
    VcheckCloneTarget (dynamic_cast<VGrenmoorDSPDevice*> (target), "VGrenmoorDSPDevice");
}

bool VGrenmoorDSPDevice::VsaveXML (juce::OutputStream& stream, int mode, void* contextA, void* contextB)
{
    // The opening text has no closing bracket because the attributes written by the base save
    // still belong to the tag.
    return VUtility::VwriteToStream (stream, "\n<GRENMOOR_DSP_DEVICE")
        && VGrenmoorBasedDevice::VsaveXML (stream, mode, contextA, contextB)
        && VUtility::VwriteToStream (stream, "\n</GRENMOOR_DSP_DEVICE>");
}

bool VGrenmoorDSPDevice::VcreateDefaultChild()
{
    auto* definition = VgetMarwenDefinition();
    // Without a first-line definition the template name is empty; a null child, the sign of
    // failure, turns into false.
    return vaddChildFromTemplate (this, schematicTypeID, definition != nullptr ? definition->VgetChildTemplate() : juce::String(),
                                  "VGrenmoorDSPDevice::VcreateDefaultChild: Error creating child schematic")
        != nullptr;
}
