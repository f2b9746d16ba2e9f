/*
 * Tints a CAN panel item by its binding and passes its clear command and drop test to the shared
 * helpers of VControlItemDrop. Dial and button differ only in one flag given to the drop test.
 * Each call fetches the control model afresh; without one the item looks unbound and refuses
 * drops.
 */
#include "ui/views/controls/VGUIControlCANControlComponent.h"

#include "control/panel/VControlCANControlComponent.h"
#include "ui/views/controls/VControlItemDrop.h"

VBaseObject* VcreateGUIControlCANDialComponentObject (void* context)
{
    return new VGUIControlCANDialComponent (static_cast<VComponent*> (context));
}

VBaseObject* VcreateGUIControlCANButtonComponentObject (void* context)
{
    return new VGUIControlCANButtonComponent (static_cast<VComponent*> (context));
}

juce::Colour VgetControllerItemFill (bool bound)
{
    // The alpha keeps what the base class painted visible through the tint; a bound item is the
    // denser of the two.
    return bound ? juce::Colour (0xff008000).withAlpha (0.5f) : juce::Colour (0xffffc0cb).withAlpha (0.3f);
}

void VGUIControlCANControlComponent::paint (juce::Graphics& g)
{
    VGUIControlComponent::paint (g);
    auto* control = VgetControlModel();
    g.setColour (VgetControllerItemFill (control != nullptr && control->VhasParameters()));
    g.fillRect (g.getClipBounds());
}

bool VGUIControlCANControlComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    VControlItemDrop::VaddClearControlItem (menu, VgetDisplayMode(), VgetControlModel());
    return VGUIControlComponent::VaddPopupMenuItems (menu);
}

void VGUIControlCANControlComponent::VperformPopupAction (int actionID)
{
    if (actionID != VControlItemDrop::clearControlItem)
    {
        VGUIControlComponent::VperformPopupAction (actionID);
        return;
    }
    // The fill depends on the binding, so a repaint is due only when parameters were really
    // cleared.
    if (auto* control = VgetControlModel(); control != nullptr && control->VclearDSPParameters())
        repaint();
}

namespace
{
/** The owner device of a CAN item, the number its dropped parameters must name. */
int32_t canItemDevice (VControlBaseComponent& control)
{
    // Going through 16 unsigned bits keeps the number from turning negative: an ID of -1 becomes
    // 65535.
    return (int32_t) (uint16_t) control.VgetOwnerDeviceID();
}
} // namespace

bool VGUIControlCANDialComponent::VisInterestedInParameterDrop (VDragAndDropData* data)
{
    auto* control = VgetControlModel();
    return control != nullptr
        && VControlItemDrop::VacceptsControllerDrop (data, *control, 1, true, canItemDevice (*control));
}

bool VGUIControlCANButtonComponent::VisInterestedInParameterDrop (VDragAndDropData* data)
{
    auto* control = VgetControlModel();
    return control != nullptr
        && VControlItemDrop::VacceptsControllerDrop (data, *control, 1, false, canItemDevice (*control));
}
