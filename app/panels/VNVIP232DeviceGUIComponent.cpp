/*
 * Builds three network-view tiles on top of the common device tile. Two of them put a setup entry
 * above the inherited popup entries, open the setup dialog when it is chosen and pass other
 * actions down to the base. The third adds a button that asks the tile's listeners for the design
 * view. Its enabled state and tooltip are worked out from the device's current proxy and sync
 * state, again after each base handler that may have changed them.
 */
#include "app/panels/VNVIP232DeviceGUIComponent.h"

#include "devices/frame/VDeviceProxy.h"
#include "devices/physical/VPhysicalDevice.h"
#include "texts/VTextTables.h"
#include "ui/setup/VDeviceSetupChoice.h"

// The context must be a VPhysicalDevice pointer turned into void*, since the cast back is
// unchecked. The caller receives a tile made with new.
VBaseObject* VcreateNVIP232DeviceGUIObject (void* context)
{
    return new VNVIP232DeviceGUIComponent (static_cast<VPhysicalDevice*> (context));
}
VBaseObject* VcreateNVDanteDeviceGUIObject (void* context)
{
    return new VNVDanteDeviceGUIComponent (static_cast<VPhysicalDevice*> (context));
}
VBaseObject* VcreateNVGrenmoorDSPDeviceGUIObject (void* context)
{
    return new VNVGrenmoorDSPDeviceGUIComponent (static_cast<VPhysicalDevice*> (context));
}

namespace
{
/** "Device Setup..." above the base entry. */
bool addSetupEntry (juce::PopupMenu& menu, int setupAction)
{
    menu.addItem (setupAction, VUtility::VgetCaptionText (29), true);
    menu.addSeparator();
    return true;
}

/** The setup choice gives an adapter its own dialog and a Dante device the Dante
    device setup. */
void openSetupOf (VPhysicalDevice* device)
{
    // The tile forgets a deleted device, so a choice made after that does nothing.
    if (device != nullptr)
        VopenDeviceSetupDialog (*device);
}
} // namespace

bool VNVIP232DeviceGUIComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    addSetupEntry (menu, setupAction);
    return VNVDeviceGUIComponent::VaddPopupMenuItems (menu);
}

void VNVIP232DeviceGUIComponent::VperformPopupAction (int actionID)
{
    if (actionID == setupAction)
        openSetupOf (VgetPhysicalDevice());
    else
        VNVDeviceGUIComponent::VperformPopupAction (actionID);
}

bool VNVDanteDeviceGUIComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    addSetupEntry (menu, setupAction);
    return VNVDeviceGUIComponent::VaddPopupMenuItems (menu);
}

void VNVDanteDeviceGUIComponent::VperformPopupAction (int actionID)
{
    if (actionID == setupAction)
        openSetupOf (VgetPhysicalDevice());
    else
        VNVDeviceGUIComponent::VperformPopupAction (actionID);
}

//==============================================================================
VNVGrenmoorDSPDeviceGUIComponent::VNVGrenmoorDSPDeviceGUIComponent (VPhysicalDevice* physicalDevice)
    : VNVDeviceGUIComponent (physicalDevice)
{
    configButton.setButtonText (VUtility::VgetCaptionText (570));
    configButton.addListener (this);
    addAndMakeVisible (configButton);
    vupdateConfigButton();
}

// Reads the device anew instead of taking values from a notification. A missing device or proxy
// counts as offline, and that short-circuit also keeps the sync state from being read through a
// null device. With the proxy online and sync state 2 the button is disabled with tooltip 1; state
// 1 enables it with tooltip 4, and offline gives 0.
void VNVGrenmoorDSPDeviceGUIComponent::vupdateConfigButton()
{
    auto* device = VgetPhysicalDevice();
    auto* proxy = device != nullptr ? device->VgetDeviceProxy() : nullptr;
    const bool online = proxy != nullptr && proxy->VisProxyOnline();
    const bool ready = online && device->VgetDeviceSyncState() == 1;
    configButton.setEnabled (ready);
    configButton.setTooltip (VUtility::VgetTooltipText (ready ? 4 : (online ? 1 : 0)));
}

void VNVGrenmoorDSPDeviceGUIComponent::VobtainDataFromModel()
{
    VNVDeviceGUIComponent::VobtainDataFromModel();
    vupdateConfigButton();
}

void VNVGrenmoorDSPDeviceGUIComponent::VphysicalDeviceOnlineChanged (VPhysicalDeviceFace* face, bool online)
{
    VNVDeviceGUIComponent::VphysicalDeviceOnlineChanged (face, online);
    vupdateConfigButton();
}

void VNVGrenmoorDSPDeviceGUIComponent::VphysicalDeviceSyncStateChanged (VPhysicalDeviceFace* face, int32_t state)
{
    VNVDeviceGUIComponent::VphysicalDeviceSyncStateChanged (face, state);
    vupdateConfigButton();
}

void VNVGrenmoorDSPDeviceGUIComponent::vsetThumbVisible (bool visible)
{
    VNVDeviceGUIComponent::vsetThumbVisible (visible);
    vupdateConfigButton();
}

void VNVGrenmoorDSPDeviceGUIComponent::buttonClicked (juce::Button* button)
{
    if (button != &configButton)
    {
        VNVDeviceGUIComponent::buttonClicked (button);
        return;
    }
    // What the lambda needs is copied first, because a listener may delete this tile during the
    // call.
    auto* device = VgetPhysicalDevice();
    const int x = getX(), y = getY();
    vcallNVListeners ([device, x, y] (VNVDeviceGUIComponentListener& l) { l.VviewDeviceDesignRequest (device, x, y); });
}

void VNVGrenmoorDSPDeviceGUIComponent::resized()
{
    VNVDeviceGUIComponent::resized();
    configButton.setBounds (vgetWideButtonBounds());
}
