#pragma once

#include "ui/dialogs/VModalDialogResultListener.h"
#include "ui/views/devices/VDeviceGUIComponent.h"

class VPhysicalDeviceFace;

/**
    The Dante device's block (type 400007). Under "Map Physical Device ..." it offers
    "Dante Device Mapping" (with `CONF_MAP`: the Dante devices on the network whose
    Dante manufacturer and model identifiers are the device's) and "Universal Control
    IP setting" (with `CTL_MAP`: entry 999, which opens the control address dialog).

    The control address dialog (dialog ID 100) is the device IP mapping dialog. Its
    "Ok" with an empty address clears the device's control address; with a dotted
    IPv4 address that no other device of the project uses it becomes the address;
    anything else is shown as an error (message 53, or the project's own text for an
    address in use) and the dialog comes back with the device's current address.
    "Cancel" (result 1) changes nothing. The block is a result listener only while
    its dialog is open; results of other dialogs meanwhile leave it listening.
    Message thread only.
*/
class VDanteDeviceGUIComponent : public VDeviceGUIComponent,
                                 public VModalDialogResultListener
{
public:
    enum DanteItem
    {
        controlAddressItem = 999
    };

    static constexpr int controlAddressDialogID = 100;
    static constexpr int dialogCancelResult = 1;
    static constexpr const char* unableToMapText = "VDanteDeviceGUIComponent->VperformPopupAction Unable to map device : ";
    static constexpr const char* idPressedText = "VDanteDeviceGUIComponent->VperformPopupAction ID pressed : ";

    explicit VDanteDeviceGUIComponent (VComponent* model);
    /** Leaves the modal dialog result listeners. */
    ~VDanteDeviceGUIComponent() override;

    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    void VperformPopupAction (int actionID) override;
    void VmodalDialogResultCallback (int dialogID, int result) override;

    /** Opens the control address dialog showing `addressText`. */
    void VopenControlAddressDialog (const juce::String& addressText);

private:
    /** Applies the dialog's address; false (with the error text) when it was refused. */
    bool vapplyControlAddress (const juce::String& entered, juce::String& error);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDanteDeviceGUIComponent)
};

/**
    The base of the Dante connection view's items: a Dante block that the view
    places and sizes itself (neither position nor size follows the model), never
    fades its body and never shows a device as mapped. It answers the view's
    questions about the Dante device bound to its model; without one (or for a
    model that is no connection-detail device) the answers are empty and 0.
*/
class VDanteConnectionDetailDeviceGUIComponent : public VDanteDeviceGUIComponent
{
public:
    using VDanteDeviceGUIComponent::VDanteDeviceGUIComponent;

    /** The block's initialisation, then unmarked and unbound. */
    void VobjectInitialize() override;
    /** `VobtainDataFromModel`, `VupdateBounds`, then the listeners repaint. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    juce::String VgetDanteReceiveConnectionName (int channel) const;
    int VgetDanteNumberOfTransmitChannels() const;
    int VgetDanteNumberOfReceiveChannels() const;
    juce::String VgetDanteDeviceName() const;

protected:
    /** The model when it is a device of the connection view, and its bound unit; else null. */
    VBaseDevice* vgetDetailDevice() const;
    VPhysicalDeviceFace* vgetDantePhysicalDevice() const;
};

VBaseObject* VcreateDanteDeviceGUIComponentObject (void* context);
