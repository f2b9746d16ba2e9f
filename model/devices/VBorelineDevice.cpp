/*
 * Gives card-based devices their shared size, maker name, label matching and schematic editor
 * creation. Label work is passed to VDeviceIOLabels together with this device, so subclasses share
 * one matching rule. The editor helpers take the caller's class name and editor type, which lets
 * each subclass log under its own name.
 */
#include "model/devices/VBorelineDevice.h"

#include "compiler/VSchematicContainer.h"
#include "core/VLog.h"
#include "model/connectivity/VIO.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/VDeviceIOLabels.h"

VBorelineDevice::VBorelineDevice (VPhysicalDeviceFace* physicalDevice)
    : VMarwenBaseDevice (physicalDevice)
{
    // Both calls are needed: one sets the default, the other resizes this instance, whose base
    // part is already built.
    vsetDefaultSize (borelineWidth, borelineHeight);
    VsetSize (borelineWidth, borelineHeight);
}

VBorelineDevice::~VBorelineDevice() = default;

juce::String VBorelineDevice::VgetManufacturer()
{
    if (auto* definition = VgetMarwenDefinition())
        return definition->VgetManufacturer();
    return "Pelora";
}

//==============================================================================
bool VBorelineDevice::vfindOwnPointPosition (VComponent* origin, int32_t& pointType, int32_t& direction, int& position)
{
    return VDeviceIOLabels::VfindOwnPointPosition (*this, origin, pointType, direction, position);
}

bool VBorelineDevice::vapplyLabelFromSchematic (VComponent* origin, const juce::String& label, bool byType)
{
    return VDeviceIOLabels::VapplyLabelFromSchematic (*this, origin, label, byType);
}

//==============================================================================
bool VBorelineDevice::vcreateSchematicEditor (const char* className, VSchematicContainer* schematic, int32_t editorTypeID,
                                              VBaseObject* editorParent, int& editorKind, juce::Array<VBaseObject*>& editors)
{
    // The kind is set before any check, so the caller reads 0 even when the call fails.
    editorKind = 0;
    if (schematic == nullptr)
    {
        VUtility::VlogMessageString (1, juce::String (className) + "::VcreateObjectEditor: Not able to obtain schematic for device");
        return false;
    }
    // A failed creation returns before the list is touched, so `editors` never gains a null entry.
    auto* editor = VBaseObject::VcreateObject (editorTypeID, editorParent, schematic);
    if (editor == nullptr)
        return false;
    editors.add (editor);
    return true;
}

VBaseObject* VBorelineDevice::vcreateSchematicEditorForChild (const char* className, int32_t editorTypeID,
                                                              VBaseObject* editorParent, VComponent* child)
{
    // The child must be a schematic and also one of this device's own children. If it stands
    // second of three, the match comes at i = 1; a null child fails the cast on each pass and
    // reaches the log line.
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* schematic = dynamic_cast<VSchematicContainer*> (child); schematic != nullptr && VgetChild (i) == child)
            return VBaseObject::VcreateObject (editorTypeID, editorParent, schematic);
    VUtility::VlogMessageString (1, juce::String (className) + "->VcreateObjectEditorForChild: Child not found!");
    return nullptr;
}
