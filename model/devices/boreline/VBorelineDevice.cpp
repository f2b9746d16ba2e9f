/*
 * Holds what the maker's card-based devices have in common: size, maker name, label sharing with a
 * schematic, passing the definition on to schematics, and schematic editors. The label methods
 * depend on vgetSchematicLabelSetter: null sends the call to the base device, while a setter links
 * the device's points with the schematic's. VapplyIOLabelChange then carries a label from the
 * schematic to the device, and VpublishIOLabelChange carries one the other way. The remaining
 * protected helpers act on the schematic children or on a schematic the subclass passes in.
 */
#include "model/devices/boreline/VBorelineDevice.h"

#include "compiler/VSchematicContainer.h"
#include "core/VLog.h"
#include "model/connectivity/VIO.h"
#include "model/definitions/VDeviceProcessorDefinition.h"
#include "model/definitions/VMarwenDeviceDefinition.h"
#include "model/devices/frame/VDeviceIOLabels.h"

VBorelineDevice::VBorelineDevice (VPhysicalDeviceFace* physicalDevice)
    : VMarwenBaseDevice (physicalDevice)
{
    // The default and the current size are set separately, so a new device starts at its default
    // of 250 x 120.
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

bool VBorelineDevice::VapplyIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                           const juce::String& newLabel, int32_t value)
{
    // The setter serves only as a switch here and is not called, because the label travels towards
    // the device. In that case propagate and point are ignored, and any non-zero value selects the
    // lookup by point type, zero the lookup by index.
    if (vgetSchematicLabelSetter() == nullptr)
        return VMarwenBaseDevice::VapplyIOLabelChange (propagate, origin, point, newLabel, value);
    return vapplyLabelFromSchematic (origin, newLabel, value != 0);
}

bool VBorelineDevice::VpublishIOLabelChange (bool propagate, VComponent* origin, VComponent* point,
                                             const juce::String& newLabel)
{
    const auto setLabel = vgetSchematicLabelSetter();
    if (setLabel == nullptr)
        return VMarwenBaseDevice::VpublishIOLabelChange (propagate, origin, point, newLabel);
    auto* schematic = vgetLabelSchematic();
    int32_t pointType = 0, direction = 0;
    int position = 0;
    // The lookup fills the type, direction and position the setter needs, so it must succeed
    // before the call. Without a schematic, or when the origin is not one of the device's own
    // points, no label is written, yet the change still counts as handled and the result is true.
    if (schematic != nullptr && vfindOwnPointPosition (origin, pointType, direction, position))
        (schematic->*setLabel) (pointType, direction, position, newLabel);
    return true;
}

//==============================================================================
void VBorelineDevice::vapplyDefinitionToSchematicChildren (bool withIOTypeRanges)
{
    // The point kinds whose counts the definition gives a second-line schematic's IO modules.
    constexpr int audioPointKind = 4, networkPointKind = 2, logicPointKind = 5;

    auto* definition = VgetMarwenDefinition();
    if (definition == nullptr)
        return;
    // May be null. The code below then uses one core and sends empty resources.
    auto* processor = definition->VgetProcessorDefinition();

    for (int i = 0; i < VgetChildCount(); ++i)
    {
        auto* schematic = dynamic_cast<VSchematicContainer*> (VgetChild (i));
        if (schematic == nullptr)
            continue;
        schematic->VsetHardwarePanelName (definition->VgetHardwarePanelName());
        // The counts are narrowed to 16 bits, so they must lie between 0 and 65535 to arrive
        // unchanged.
        schematic->VsetIOModuleSizes ((uint16_t) definition->VgetMaxHardwareChannels(),
                                      (uint16_t) definition->VgetMaxSystemChannels(),
                                      (uint16_t) definition->VgetMaxCPUChannels(),
                                      (uint16_t) definition->VgetMaxHardwareMicPreChannels(),
                                      (uint16_t) definition->VgetMaxHardwareLogicOutChannels());
        schematic->VsetDSPTypeAndCoreCount (definition->VgetDSPType(),
                                            processor != nullptr ? (uint32_t) processor->VgetNumberOfDSPCores() : 1u);
        // Both conditions are needed: a caller passing false never sets these ranges, even for DSP
        // type 0.
        if (withIOTypeRanges && definition->VgetDSPType() == 0)
        {
            schematic->VsetIOTypeRange (audioPointKind, definition->VgetNumIn(), definition->VgetNumOut());
            schematic->VsetIOTypeRange (networkPointKind, definition->VgetNumNetIn(), definition->VgetNumNetOut());
            schematic->VsetIOTypeRange (logicPointKind, definition->VgetNumLogicIn(), definition->VgetNumLogicOut());
        }

        // Starts zeroed and is filled only up to the shorter of the two lists. If the processor
        // lists two values, entries 0 and 1 are set and any further ones stay 0, so neither list
        // is read or written past its end.
        VSchematicContainer::MemoryBudgets budgets {};
        juce::Array<int32_t> rates;
        if (processor != nullptr)
        {
            for (size_t k = 0; k < budgets.size() && k < processor->VgetMaxMemory().size(); ++k)
                budgets[k] = (uint32_t) processor->VgetMaxMemory()[k];
            for (auto rate : processor->VgetSampleRates())
                rates.add (rate);
            schematic->VsetDSPResourceConfig ((uint32_t) processor->VgetMaxMIPS(), budgets, processor->VgetMaxAudioIO(),
                                              processor->VgetMaxNetworkIO(), rates);
        }
        else
        {
            // The call is made even without a processor definition, so zeros and an empty rate
            // list replace resources the schematic may still hold from before.
            schematic->VsetDSPResourceConfig (0, budgets, 0, 0, rates);
        }
    }
}

//==============================================================================
bool VBorelineDevice::vcreateSchematicEditor (const char* className, VSchematicContainer* schematic, int32_t editorTypeID,
                                              VBaseObject* editorParent, int& editorKind, juce::Array<VBaseObject*>& editors)
{
    // Set before the checks, so the caller gets kind 0 on failure too.
    editorKind = 0;
    if (schematic == nullptr)
    {
        VUtility::VlogMessageString (1, juce::String (className) + "::VcreateObjectEditor: Not able to obtain schematic for device");
        return false;
    }
    auto* editor = VBaseObject::VcreateObject (editorTypeID, editorParent, schematic);
    if (editor == nullptr)
        return false;
    // The list grows only after the editor was created; a failure leaves it as it was.
    editors.add (editor);
    return true;
}

VBaseObject* VBorelineDevice::vcreateSchematicEditorForChild (const char* className, int32_t editorTypeID,
                                                              VBaseObject* editorParent, VComponent* child)
{
    // Two tests must hold: the child is a schematic, and it is among this device's children. A
    // schematic belonging to another device therefore ends at the log line with null, as does any
    // request on a device without children.
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* schematic = dynamic_cast<VSchematicContainer*> (child); schematic != nullptr && VgetChild (i) == child)
            return VBaseObject::VcreateObject (editorTypeID, editorParent, schematic);
    VUtility::VlogMessageString (1, juce::String (className) + "->VcreateObjectEditorForChild: Child not found!");
    return nullptr;
}
