#pragma once

#include "ui/views/devices/VDeviceGUIComponent.h"

/**
    The wall controller's block (type 400013): mapping by the device's series, and
    the 112 x 112 logo (see `VPendrelLogo`) drawn under the name bar and edited as
    property 208 ("Image File Name"): a picture file is converted into the device's
    `LOGO_DATA` and its name kept as `LOGO`; an empty name clears both. A refused
    picture leaves both as they were and shows why. Message thread only.
*/
class VPendrelDeviceGUIComponent : public VDeviceGUIComponent
{
public:
    static constexpr int logoFileProperty = 208;
    static constexpr const char* unableToMapText = "VPendrelDeviceGUIComponent->VperformPopupAction Unable to map device : ";
    static constexpr const char* idPressedText = "VPendrelDeviceGUIComponent->VperformPopupAction ID pressed : ";

    using VDeviceGUIComponent::VDeviceGUIComponent;

    /** The model's rows, then row 208 with the logo's file name (editable only in an
        editable display in super-user mode). */
    bool VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2) override;
    /** The model's own rows first; then row 208 (see the class comment). */
    bool VupdateObjectProperty (int propertyNumber, const juce::var& value) override;

    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    void VperformPopupAction (int actionID) override;

    /** The device block, then the logo in its box. */
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VPendrelDeviceGUIComponent)
};

VBaseObject* VcreatePendrelDeviceGUIComponentObject (void* context);
