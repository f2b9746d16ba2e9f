/*
 * Joins module connectivity with the shared family device for definitions of the Boreline class.
 * Loading reads the mapping attributes and refreshes the address value, then hands the outcome to
 * the family base for binding. Editors are created only for schematic children, and point counts
 * come from the definition where it covers the request, otherwise from the base device.
 */
#include "model/devices/boreline/VBorelineBaseDevice.h"

#include "compiler/VSchematicContainer.h"
#include "core/VLog.h"
#include "model/definitions/VBorelineDeviceDefinition.h"
#include "model/devices/frame/VPhysicalDeviceFace.h"
#include "model/object/VCloneTarget.h"
#include "model/system/VSystemIO.h"

namespace
{
constexpr int32_t schematicEditorType = 220001;
} // namespace

VBorelineBaseDevice::VBorelineBaseDevice (VPhysicalDeviceFace* physicalDevice)
    : VFamilyBaseDevice (physicalDevice, "VBorelineBaseDevice")
{
    VsetSize (defaultWidth, defaultHeight);
}

VBorelineBaseDevice::~VBorelineBaseDevice() = default;

// Takes the unit's state as it is, with no special case for Dante units as in VMarwenBaseDevice.
bool VBorelineBaseDevice::VreadFirmwareRunState (const VPhysicalDeviceFace& unit, int32_t& runState) const
{
    runState = unit.VgetDeviceRunState();
    return true;
}

// Gives nullptr for a missing definition and for one of another class alike, so one check covers
// both.
const VBorelineDeviceDefinition* VBorelineBaseDevice::VgetBorelineDefinition() const
{
    return dynamic_cast<const VBorelineDeviceDefinition*> (VgetDefinition());
}

//==============================================================================
void VBorelineBaseDevice::VobjectInitialize()
{
    VModuleConnectivityComponent::VobjectInitialize();
    VsetElementNames (VIOElementNames::VgetDeviceNames());
    // Adds bit 0 and keeps the flags the module initialisation has set.
    VsetFlags (VgetFlags() | 1u);
}

void VBorelineBaseDevice::VobjectClone (VBaseObject* target, bool deep)
{
    VModuleConnectivityComponent::VobjectClone (target, deep);
    // The copy is already done at this point; the cast yields nullptr for a target of another
    // class, which is how the check recognises it.
    VcheckCloneTarget (dynamic_cast<VBorelineBaseDevice*> (target), "VBorelineBaseDevice");
}

bool VBorelineBaseDevice::VloadXML (const juce::XmlElement& element)
{
    // The load runs first, as the argument, so vbindAfterLoad gets its result and sees the loaded
    // mapping.
    return vbindAfterLoad (VModuleConnectivityComponent::VloadXML (element));
}

bool VBorelineBaseDevice::VloadXMLAttribute (const juce::XmlElement& element)
{
    if (! VModuleConnectivityComponent::VloadXMLAttribute (element))
        return false;
    // Must use the same form as VsaveXMLAttribute, or IDs would not survive saving and loading.
    vloadMappingAttributes (element, VMappingForm::signedID);
    // The address value follows the loaded text, without a modified mark.
    if (VhasDeviceAddressText())
        vstoreDeviceAddress (VgetDeviceAddress());
    return true;
}

bool VBorelineBaseDevice::VsaveXMLAttribute (juce::OutputStream& stream, void* contextA, void* contextB)
{
    // The mapping attributes are written only if the connectivity part succeeded.
    return VModuleConnectivityComponent::VsaveXMLAttribute (stream, contextA, contextB)
        && vsaveMappingAttributes (stream, VMappingForm::signedID);
}

bool VBorelineBaseDevice::VgenerateDXFWithColour (juce::OutputStream& stream, juce::Point<int> origin,
                                                  juce::Point<int> secondPoint, int* handleCounter, uint32_t)
{
    int32_t localCounter = 0;
    // The caller's colour is ignored in favour of the fixed one. Without a counter, handles start
    // at 0 for this call.
    return vdrawBlockAndImage (stream, origin, secondPoint, handleCounter != nullptr ? *handleCounter : localCounter,
                               0xFF000000u);
}

void VBorelineBaseDevice::VfillBOMList (VBOMData* entry, bool create, bool& added, juce::OwnedArray<VBOMData>& list,
                                        bool counterChoice, int32_t& counterA, int32_t& counterB)
{
    // When the helper answers false, the module version is skipped and the list and counters stay
    // untouched.
    if (vfillBOMModelAndMaker (entry))
        VModuleConnectivityComponent::VfillBOMList (entry, create, added, list, counterChoice, counterA, counterB);
}

bool VBorelineBaseDevice::VsetModifiedWithChildren (bool flag)
{
    VModuleConnectivityComponent::VsetModifiedWithChildren (flag);
    VforwardToChildren (flag);
    // Answers true whatever the connectivity version returned, unlike VMarwenBaseDevice, which
    // passes that result on.
    return true;
}

//==============================================================================
bool VBorelineBaseDevice::VcreateObjectEditor (VBaseObject* editorParent, int& editorKind,
                                               juce::Array<VBaseObject*>& editors)
{
    editorKind = 0;
    if (auto* schematic = dynamic_cast<VSchematicContainer*> (VgetChild (0)))
    {
        auto* editor = VBaseObject::VcreateObject (schematicEditorType, editorParent, schematic);
        // Returning before the add keeps a null editor out of the caller's list.
        if (editor == nullptr)
            return false;
        editors.add (editor);
        return true;
    }
    VUtility::VlogMessage (1, "VBorelineBaseDevice::VcreateObjectEditor: Not able to obtain child for device");
    return false;
}

VBaseObject* VBorelineBaseDevice::VcreateObjectEditorForChild (VBaseObject* editorParent, VComponent* child)
{
    // The child is only compared by address until it is found among this device's children, so a
    // pointer from elsewhere is turned away before the cast looks at it.
    bool own = false;
    for (int i = 0; i < VgetChildCount() && ! own; ++i)
        own = VgetChild (i) == child;
    if (! own)
    {
        VUtility::VlogMessage (1, "VBorelineBaseDevice->VcreateObjectEditorForChild: Child not found!");
        return nullptr;
    }
    if (auto* schematic = dynamic_cast<VSchematicContainer*> (child))
        return VBaseObject::VcreateObject (schematicEditorType, editorParent, schematic);
    VUtility::VlogMessage (1, "VBorelineBaseDevice::VcreateObjectEditorForChild: Not able to obtain child for device");
    return nullptr;
}

bool VBorelineBaseDevice::VhasConfigMap()
{
    auto* definition = VgetBorelineDefinition();
    return definition != nullptr && definition->VhasConfMap();
}

int32_t VBorelineBaseDevice::VgetDeviceIOCount (int32_t pointType, int32_t direction)
{
    // Type 4 with direction 1 gives VgetNumOut, and type 2 with direction 0 gives VgetNumNetIn.
    // Type 3, direction 2 or a missing definition falls through to the base device, so a new type
    // needs its own case here to be answered from the definition.
    auto* definition = VgetBorelineDefinition();
    if (definition != nullptr && (direction == 0 || direction == 1))
    {
        const bool in = direction == 0;
        switch (pointType)
        {
            case 4: return in ? definition->VgetNumIn() : definition->VgetNumOut();
            case 2: return in ? definition->VgetNumNetIn() : definition->VgetNumNetOut();
            case 5: return in ? definition->VgetNumLogicIn() : definition->VgetNumLogicOut();
            default: break;
        }
    }
    return VBaseDevice::VgetDeviceIOCount (pointType, direction);
}
