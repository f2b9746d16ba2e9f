#include "ui/views/controls/VGUIControlMiniControlComponent.h"

#include "control/panel/VControlMiniControlComponent.h"
#include "model/containers/VProjectPresetContainer.h"
#include "model/params/VDSPPeloraParameterID.h"
#include "ui/views/controls/VControlItemDrop.h"
#include "ui/views/controls/VGUIControlCANControlComponent.h"
#include "ui/widgets/VDragAndDropData.h"

VBaseObject* VcreateGUIControlMiniDialComponentObject (void* context)
{
    return new VGUIControlMiniDialComponent (static_cast<VComponent*> (context));
}

VBaseObject* VcreateGUIControlMiniButtonComponentObject (void* context)
{
    return new VGUIControlMiniButtonComponent (static_cast<VComponent*> (context));
}

void VGUIControlMiniControlComponent::paint (juce::Graphics& g)
{
    VGUIControlComponent::paint (g);
    auto* control = VgetControlModel();
    g.setColour (VgetControllerItemFill (control != nullptr && control->VhasParameters()));
    g.fillRect (g.getClipBounds());

    if (auto* item = dynamic_cast<VControlMiniControlComponent*> (control))
    {
        g.setColour (juce::Colour (0xffd3d3d3));
        g.setFont (12.0f);
        g.drawText (item->VgetMiniLabel(), getLocalBounds(), juce::Justification::centred, true);
    }
}

bool VGUIControlMiniControlComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    VControlItemDrop::VaddClearControlItem (menu, VgetDisplayMode(), VgetControlModel());
    return VGUIControlComponent::VaddPopupMenuItems (menu);
}

void VGUIControlMiniControlComponent::VperformPopupAction (int actionID)
{
    if (actionID != VControlItemDrop::clearControlItem)
    {
        VGUIControlComponent::VperformPopupAction (actionID);
        return;
    }
    if (auto* control = VgetControlModel(); control != nullptr && control->VclearDSPParameters())
        repaint();
}

bool VGUIControlMiniDialComponent::VisInterestedInParameterDrop (VDragAndDropData* data)
{
    auto* control = VgetControlModel();
    return control != nullptr && VControlItemDrop::VacceptsControllerDrop (data, *control, 0, true, -1);
}

bool VGUIControlMiniButtonComponent::VisInterestedInParameterDrop (VDragAndDropData* data)
{
    auto* control = VgetControlModel();
    if (control == nullptr)
        return false;
    if (data != nullptr && data->VgetKind() == VDragAndDropData::projectPresetKind)
        return ! control->VhasParameters() && VControlItemDrop::VfindDroppedPreset (data, *control) != nullptr;
    return VControlItemDrop::VacceptsControllerDrop (data, *control, 0, false, -1);
}

bool VGUIControlMiniButtonComponent::VparameterDropped (VDragAndDropData* data)
{
    auto* item = dynamic_cast<VControlMiniButtonComponent*> (VgetControlModel());
    if (item == nullptr || data == nullptr)
        return false;

    if (data->VgetKind() == VDragAndDropData::projectPresetKind)
    {
        auto* preset = VControlItemDrop::VfindDroppedPreset (data, *item);
        if (preset == nullptr || item->VhasParameters()
            || ! item->VaddDSPParameterID (VControlItemDrop::VmakePresetRecallParameter()))
            return false;
        item->VsetToAllDevices (true);
        item->VsetFixedValue ((int32_t) preset->VgetPresetNumber());
        item->VsetAsAction (true);
        repaint();
        return true;
    }

    const auto* views = VControlItemDrop::VgetDraggedViews (data);
    if (views != nullptr && ! views->isEmpty() && ! item->VhasParameters())
    {
        if (auto* dropped = VControlItemDrop::VgetViewControl (views->getFirst()))
        {
            if (VControlItemDrop::VisToggleOrMomentaryButton (dropped))
            {
                item->VsetAsAction (false);
                item->VsetFixedValue (-1);
            }
            else
            {
                item->VsetAsAction (true);
                item->VsetFixedValue (dropped->VgetControlMinValue());
            }
        }
    }
    return VGUIControlComponent::VparameterDropped (data);
}
