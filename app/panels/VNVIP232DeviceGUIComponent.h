#pragma once

#include "app/panels/VNVDeviceGUIComponent.h"

/** The tile of a serial-over-IP adapter: "Device Setup..." (also a double click)
    opens the adapter's setup dialog. */
class VNVIP232DeviceGUIComponent : public VNVDeviceGUIComponent
{
public:
    using VNVDeviceGUIComponent::VNVDeviceGUIComponent;

    static constexpr int setupAction = 3;

    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    void VperformPopupAction (int actionID) override;
};

/** The tile of a Dante device of its own: "Device Setup..." (also a double click)
    opens the Dante device setup dialog. */
class VNVDanteDeviceGUIComponent : public VNVDeviceGUIComponent
{
public:
    using VNVDeviceGUIComponent::VNVDeviceGUIComponent;

    static constexpr int setupAction = 3;

    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    void VperformPopupAction (int actionID) override;
};

/** The tile of a processor-platform DSP device: its button asks for the design view
    (the network view panel opens the control panel of a fixed design instead). */
class VNVGrenmoorDSPDeviceGUIComponent : public VNVDeviceGUIComponent
{
public:
    explicit VNVGrenmoorDSPDeviceGUIComponent (VPhysicalDevice* device);

    void VobtainDataFromModel() override;
    void VphysicalDeviceOnlineChanged (VPhysicalDeviceFace* face, bool online) override;
    void VphysicalDeviceSyncStateChanged (VPhysicalDeviceFace* face, int32_t state) override;
    void vsetThumbVisible (bool visible) override;

    void buttonClicked (juce::Button* button) override;
    void resized() override;

    juce::TextButton& VgetConfigButton() noexcept { return configButton; }

private:
    void vupdateConfigButton();

    juce::TextButton configButton;
};

VBaseObject* VcreateNVIP232DeviceGUIObject (void* context);
VBaseObject* VcreateNVDanteDeviceGUIObject (void* context);
VBaseObject* VcreateNVGrenmoorDSPDeviceGUIObject (void* context);
