#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VControlBaseComponent;
class VDSPPeloraParameterID;
class VDragAndDropData;
class VGUIComponent;
class VProjectPreset;

/**
    What the controller item views (CAN, mini and wall controller items) share: the
    "Clear Control" item, the control views of a view drag, the project preset of a
    preset drag and the parameter that recalls presets.
*/
namespace VControlItemDrop
{
/** The popup item that unbinds an item. */
constexpr int clearControlItem = 90;

/** Editing mode only: a separator, "Clear Control" (enabled when the control has a
    parameter) and a separator. */
void VaddClearControlItem (juce::PopupMenu& menu, int onlineMode, const VControlBaseComponent* control);

/** The views of a drag of views out of a display, or null for any other drag. */
const juce::Array<VGUIComponent*>* VgetDraggedViews (VDragAndDropData* data);

/** The control of a dragged view, or null when it is no control view. */
VControlBaseComponent* VgetViewControl (VGUIComponent* view);

/** The project preset a preset drag names, looked up among the presets of the
    control's project (a drag's ID is never dereferenced unchecked); null for any
    other drag or a preset that is not there. */
VProjectPreset* VfindDroppedPreset (VDragAndDropData* data, VControlBaseComponent& control);

/** The parameter through which the processor recalls a project preset. */
std::unique_ptr<VDSPPeloraParameterID> VmakePresetRecallParameter();

/** The acceptance rule of the CAN and mini items for a drag of views: every view
    a control view of a bound DSP parameter control whose first parameter has
    `dspType`, lives on `ownerDevice` when that is not negative, and whose
    definition offers the item's kind (dial or button); all of one parameter (the
    item's own when bound). */
bool VacceptsControllerDrop (VDragAndDropData* data, const VControlBaseComponent& item, int32_t dspType,
                             bool dialItem, int32_t ownerDevice);

/** Whether a control is a button of a toggle or momentary kind. */
bool VisToggleOrMomentaryButton (const VControlBaseComponent* control);
} // namespace VControlItemDrop
