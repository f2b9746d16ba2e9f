/*
 * Decides what a controller item may take from a drag and builds what it needs to bind it. A drag
 * carries only a kind and a numeric ID, so the lookups first check the kind and then match the ID
 * against a live object before handing out a pointer. `VacceptsControllerDrop` builds on them: it
 * fetches the dragged views, gets the control of each and refuses the whole drag at the first one
 * that does not fit.
 */
#include "ui/views/controls/VControlItemDrop.h"

#include "control/panel/VControlBaseComponent.h"
#include "control/panel/VControlButtonComponent.h"
#include "model/containers/VProjectPresetContainer.h"
#include "model/definitions/VParameterDefinition.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "project/VProjectContainer.h"
#include "texts/VTextTables.h"
#include "ui/views/controls/VGUIControlComponent.h"
#include "ui/widgets/VDragAndDropData.h"

namespace VControlItemDrop
{
void VaddClearControlItem (juce::PopupMenu& menu, int onlineMode, const VControlBaseComponent* control)
{
    if (onlineMode == 1)
        return;
    menu.addSeparator();
    // The item is still listed for a null or unbound control, but greyed.
    menu.addItem (clearControlItem, VUtility::VgetCaptionText (283), control != nullptr && control->VhasParameters());
    menu.addSeparator();
}

const juce::Array<VGUIComponent*>* VgetDraggedViews (VDragAndDropData* data)
{
    if (data == nullptr || data->VgetKind() != VDragAndDropData::viewListKind)
        return nullptr;
    const auto& list = VGUIDragableComponent::VgetComponentDragList();
    // The ID must be the address of the shared drag list itself. The caller gets that list, not a
    // copy, so it sees later changes to it.
    if (data->VgetID() != reinterpret_cast<intptr_t> (&list))
        return nullptr;
    return &list;
}

VControlBaseComponent* VgetViewControl (VGUIComponent* view)
{
    auto* controlView = dynamic_cast<VGUIControlComponent*> (view);
    return controlView != nullptr ? controlView->VgetControlModel() : nullptr;
}

VProjectPreset* VfindDroppedPreset (VDragAndDropData* data, VControlBaseComponent& control)
{
    if (data == nullptr || data->VgetKind() != VDragAndDropData::projectPresetKind)
        return nullptr;
    auto* project = control.VgetProjectContainer<VProjectContainer>();
    auto* presets = project != nullptr ? project->VgetPresetContainer() : nullptr;
    if (presets == nullptr)
        return nullptr;
    // The ID is only compared as a number; the pointer returned is the project's own entry.
    for (auto* preset : presets->VgetPresets())
        if (reinterpret_cast<intptr_t> (preset) == data->VgetID())
            return preset;
    return nullptr;
}

std::unique_ptr<VDSPPeloraParameterID> VmakePresetRecallParameter()
{
    auto parameter = std::make_unique<VDSPPeloraParameterID>();
    parameter->VsetDevicePermID (0);
    parameter->VsetModuleID (1);
    parameter->VsetModuleDefinitionName ("CPU____0");
    parameter->VsetModuleType (7);
    parameter->VsetChannelID (255);
    parameter->VsetAuxID (0);
    parameter->VsetParamID (0);
    return parameter;
}

bool VacceptsControllerDrop (VDragAndDropData* data, const VControlBaseComponent& item, int32_t dspType,
                             bool dialItem, int32_t ownerDevice)
{
    const auto* views = VgetDraggedViews (data);
    if (views == nullptr)
        return false;

    // An unbound item has no parameter to compare with, so the first dragged control that passes
    // the checks becomes the reference and the later ones must match it.
    const VControlBaseComponent* reference = item.VhasParameters() ? &item : nullptr;
    for (auto* view : *views)
    {
        auto* control = VgetViewControl (view);
        if (control == nullptr || control->VgetControlType() != 1 || ! control->VhasParameters())
            return false;
        auto* parameter = dynamic_cast<VDSPPeloraParameterID*> (control->VgetFirstParameterID());
        if (parameter == nullptr || parameter->VgetDSPType() != dspType)
            return false;
        if (ownerDevice >= 0 && parameter->VgetDevicePermID() != (uint16_t) ownerDevice)
            return false;
        auto* definition = dynamic_cast<VDSPParameterDefinition*> (control->VgetParameterDefinition());
        if (definition == nullptr)
            return false;
        const int kind = definition->VgetMiniControlType();
        // Kind 3 suits both items, 1 only a dial and 2 only a button: a definition of kind 2 is
        // refused by a dial item.
        if (kind != 3 && kind != (dialItem ? 1 : 2))
            return false;
        if (reference == nullptr)
            reference = control;
        else if (! reference->VisSameDSPParameter (control))
            return false;
    }
    return true;
}

bool VisToggleOrMomentaryButton (const VControlBaseComponent* control)
{
    // The cast yields null for a null control as well as for one that is no button, so both give
    // false.
    auto* button = dynamic_cast<const VControlButtonComponent*> (control);
    if (button == nullptr)
        return false;
    switch (button->VgetButtonType())
    {
        case 4: case 5: case 6: case 8: case 10: case 11: case 12: case 13:
            return true;
        default:
            return false;
    }
}
} // namespace VControlItemDrop
