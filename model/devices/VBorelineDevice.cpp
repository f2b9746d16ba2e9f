#include "model/devices/VBorelineDevice.h"

#include "compiler/VSchematicContainer.h"
#include "core/VLog.h"
#include "model/connectivity/VIO.h"
#include "model/definitions/VMarwenDeviceDefinition.h"

VBorelineDevice::VBorelineDevice (VPhysicalDeviceFace* physicalDevice)
    : VMarwenBaseDevice (physicalDevice)
{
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
    auto* point = dynamic_cast<VIO*> (origin);
    if (point == nullptr || point->VgetParent() != this || (! point->VisInput() && ! point->VisOutput()))
        return false;

    const bool input = point->VisInput();
    const int size = input ? VgetInputListSize() : VgetOutputListSize();
    position = 0;
    for (int i = 0; i < size; ++i)
    {
        auto* candidate = input ? VgetInputPoint (i) : VgetOutputPoint (i);
        if (candidate == point)
        {
            pointType = point->VgetPointType();
            direction = input ? 0 : 1;
            return true;
        }
        if (candidate != nullptr && candidate->VgetPointType() == point->VgetPointType())
            ++position;
    }
    return false;
}

bool VBorelineDevice::vapplyLabelFromSchematic (VComponent* origin, const juce::String& label, bool byType)
{
    auto* reported = dynamic_cast<VIO*> (origin);
    if (reported == nullptr || (! reported->VisInput() && ! reported->VisOutput()))
        return false;

    const bool input = reported->VisInput();
    const int number = reported->VgetPointNumber();
    VIO* found = nullptr;
    if (byType)
    {
        const int size = input ? VgetInputListSize() : VgetOutputListSize();
        int position = 0;
        for (int i = 0; i < size && found == nullptr; ++i)
        {
            auto* candidate = input ? VgetInputPoint (i) : VgetOutputPoint (i);
            if (candidate == nullptr || candidate->VgetPointType() != reported->VgetPointType())
                continue;
            if (position++ == number)
                found = candidate;
        }
    }
    else
    {
        found = input ? VgetInputPoint (number) : VgetOutputPoint (number);
    }
    if (found == nullptr)
        return false;
    found->VsetLabel (label.trim().isEmpty() ? juce::String() : label);
    found->VsendChangeMessage();
    return true;
}

//==============================================================================
bool VBorelineDevice::vcreateSchematicEditor (const char* className, VSchematicContainer* schematic, int32_t editorTypeID,
                                              VBaseObject* editorParent, int& editorKind, juce::Array<VBaseObject*>& editors)
{
    editorKind = 0;
    if (schematic == nullptr)
    {
        VUtility::VlogMessageString (1, juce::String (className) + "::VcreateObjectEditor: Not able to obtain schematic for device");
        return false;
    }
    auto* editor = VBaseObject::VcreateObject (editorTypeID, editorParent, schematic);
    if (editor == nullptr)
        return false;
    editors.add (editor);
    return true;
}

VBaseObject* VBorelineDevice::vcreateSchematicEditorForChild (const char* className, int32_t editorTypeID,
                                                              VBaseObject* editorParent, VComponent* child)
{
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* schematic = dynamic_cast<VSchematicContainer*> (child); schematic != nullptr && VgetChild (i) == child)
            return VBaseObject::VcreateObject (editorTypeID, editorParent, schematic);
    VUtility::VlogMessageString (1, juce::String (className) + "->VcreateObjectEditorForChild: Child not found!");
    return nullptr;
}
