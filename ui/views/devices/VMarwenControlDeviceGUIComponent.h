#pragma once

#include "ui/views/devices/VDeviceGUIComponent.h"

/**
    The first-line touch-screen control device's block (type 400009).

    Its menu (editing mode) maps the device to a physical device of its series (or
    of its physical model) and links its panel design to the project's first-line
    DSP devices: entry 2000001 + n links the device to DSP device n, or unlinks it
    when that DSP device already links it. With "Physical Devices ..." and the
    linking list both filled they share one "Map Physical Device ..." sub-menu; with
    one of them only, that one stands alone. With the `SUPER_USER` setting on, entry
    61 exports the panel design as a universal control panel ("*.xml").
    Message thread only.
*/
class VMarwenControlDeviceGUIComponent : public VDeviceGUIComponent
{
public:
    enum ControlItem
    {
        exportPanelItem = 61,
        firstLinkItem = 2000001,
        lastMappingItem = 1999999
    };

    static constexpr const char* unableToMapText = "VMarwenControlDeviceGUIComponent->VperformPopupAction Unable to map device : ";
    static constexpr const char* idPressedText = "VMarwenControlDeviceGUIComponent->VperformPopupAction ID pressed : ";

    using VDeviceGUIComponent::VDeviceGUIComponent;

    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    void VperformPopupAction (int actionID) override;

private:
    void vaddMappingAndLinking (juce::PopupMenu& menu, VBaseDevice& device);
    void vtoggleLink (int actionID);
    /** The model when it is a control device (the kind with panel pages); else null. */
    VBaseDevice* vgetControlDevice() const;
    void vexportPanel();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenControlDeviceGUIComponent)
};

VBaseObject* VcreateMarwenControlDeviceGUIComponentObject (void* context);
