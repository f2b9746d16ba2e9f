/*
 * Shows and edits the logo of a wall controller on top of the ordinary device block. A new file
 * name passes through VPendrelLogo, which yields a bitmap that is stored in the device together
 * with the name, and paint later reads that bitmap back from the device. The block keeps no copy
 * of its own, so a repaint after each change is enough to bring the display up to date.
 */
#include "ui/views/devices/VPendrelDeviceGUIComponent.h"

#include "core/VLog.h"
#include "model/devices/marwen/VPendrelDevice.h"
#include "model/object/VObjectPropertyTable.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/views/devices/VPendrelLogo.h"

VBaseObject* VcreatePendrelDeviceGUIComponentObject (void* context)
{
    return new VPendrelDeviceGUIComponent (static_cast<VComponent*> (context));
}

bool VPendrelDeviceGUIComponent::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (! VDeviceGUIComponent::VfillObjectProperties (table, allowEdit, allowEdit2))
        return false;
    // The row is locked unless both edit flags are set. Another kind of model gets no logo row,
    // yet the call still succeeds.
    if (auto* wall = dynamic_cast<VPendrelDevice*> (VgetModelObject()))
        table.VsetPropertyValue (logoFileProperty, ! (allowEdit && allowEdit2), wall->VgetLogo());
    return true;
}

bool VPendrelDeviceGUIComponent::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    // The base class gets the first chance, and its true ends the call, so property 208 reaches
    // the logo code only if the base declines it.
    if (VDeviceGUIComponent::VupdateObjectProperty (propertyNumber, value))
        return true;
    auto* wall = dynamic_cast<VPendrelDevice*> (VgetModelObject());
    if (propertyNumber != logoFileProperty || wall == nullptr)
        return false;

    const auto name = value.toString();
    if (name.isEmpty())
    {
        int32_t size = 0;
        // A logo counts as present when either its name or its data exists, so a leftover of one
        // alone can still be cleared.
        if (wall->VgetLogo().isEmpty() && wall->VgetLogoData (size) == nullptr)
            return false;   // nothing to clear
        wall->VsetLogoData ({});
        wall->VsetLogo (name);
        repaint();
        return true;
    }

    juce::MemoryBlock bitmap;
    juce::String error;
    // Conversion fills a local bitmap first; the device is touched only after success, which keeps
    // name and data matching.
    if (! VPendrelLogo::VconvertLogoImage (name, bitmap, error))
    {
        VshowWarningOkCancelBox (error);
        return false;
    }
    wall->VsetLogoData (bitmap);
    wall->VsetLogo (name);
    repaint();
    return true;
}

bool VPendrelDeviceGUIComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    auto* device = vgetDevice();
    if (VgetDisplayMode() != 1 && device != nullptr && device->VhasConfigMap())
    {
        MappingRule rule;
        rule.modelNames = device->VgetSeriesModels();
        rule.showModelName = true;
        rule.tickNeedsBinding = false;
        vaddMappingMenu (menu, *device, rule);
    }
    vaddCommonMenuItems (menu);
    return true;
}

void VPendrelDeviceGUIComponent::VperformPopupAction (int actionID)
{
    // No upper limit is needed here, because this menu adds no link entries above the mapping
    // numbers.
    if (actionID > 1000000)
        vperformMappingAction (actionID, unableToMapText, false);
    else if (actionID == noDeviceItem)
        VUtility::VlogMessageString (4, juce::String (idPressedText) + juce::String (noDeviceItem));
    else if (! vperformCommonAction (actionID))
        VDeviceGUIComponent::VperformPopupAction (actionID);
}

void VPendrelDeviceGUIComponent::paint (juce::Graphics& g)
{
    VDeviceGUIComponent::paint (g);
    auto* wall = dynamic_cast<VPendrelDevice*> (VgetModelObject());
    if (wall == nullptr)
        return;
    int32_t size = 0;
    const void* data = wall->VgetLogoData (size);
    // The signed size is tested before the cast to size_t, which would turn a negative value into
    // a huge one.
    if (data == nullptr || size <= 0)
        return;
    VPendrelLogo::VpaintLogo (g, data, (size_t) size, getWidth(), getHeight(), bodyFillColour);
}
