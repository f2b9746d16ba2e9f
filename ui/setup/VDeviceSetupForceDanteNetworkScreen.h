#pragma once

#include "model/devices/dante/VDanteConnectionListener.h"
#include "ui/setup/VDeviceSetupScreen.h"
#include "ui/setup/VSetupCommandWait.h"

/**
    The network tab of the forced-Dante setup dialog, used when the Dante settings
    of a device's Dante part cannot be read: the user enters the address, mask,
    gateway and DHCP switch of the Dante primary interface and applies them with
    remote command 5 through the physical device.

    A first-line device's command 5 carries only the device's own network block,
    so the Dante values do not reach it; the box after "Apply" says so instead of
    reporting the Dante change as done. The device's current DNS server goes with
    the request so that applying never erases it. The tab is busy until the unit
    answered the command (`VSetupCommandWait`), then says what happened. Message
    thread only.
*/
class VDeviceSetupForceDanteNetworkScreen : public VDeviceSetupScreen,
                                            public VDanteDetailListener,
                                            public juce::TextEditor::Listener
{
public:
    static constexpr int screenHeight = 270;
    /** The box shown after a first-line device took command 5 without its Dante values. */
    static constexpr int danteValuesNotAppliedMessage = 494;

    enum Widget { ipField, maskField, gatewayField, dhcpSwitch, changeButton, applyButton, cancelButton };

    VDeviceSetupForceDanteNetworkScreen();
    ~VDeviceSetupForceDanteNetworkScreen() override;

    void VsetPhysicalDevice (VPhysicalDevice* device) override;
    void VclearPhysicalDevice() override;

    /** Dante interface 0's values into the pending values and the fields; nothing
        while editing or without a device. A device without them shows 0.0.0.0. */
    void VloadDanteNetworkSettings();
    /** Parses the three fields; at the first that does not parse, message 53 and the
        device's value put back. */
    bool VvalidateDanteNetworkSettings();
    void VsetDanteNetworkEditing (bool editingOn);

    bool VisEditing() const noexcept                     { return editing; }
    /** True while the command the tab started runs. */
    bool VisBusy() const noexcept                        { return commandWait.VisBusy(); }
    VSetupCommandWait& VgetCommandWait() noexcept        { return commandWait; }
    uint32_t VgetPendingAddress() const noexcept         { return pending[0]; }
    uint32_t VgetPendingMask() const noexcept            { return pending[1]; }
    uint32_t VgetPendingGateway() const noexcept         { return pending[2]; }
    bool VgetPendingDHCP() const noexcept                { return pendingDHCP; }
    juce::Component& VgetWidget (Widget widget);

    void VdanteDetailModifiedHandler() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    uint32_t vdeviceValue (int field) const;
    void vshowButtons (bool editingButtons);
    void vapply();

    juce::TextEditor fields[3];
    juce::ToggleButton dhcp;
    juce::TextButton change, apply, cancel;
    uint32_t pending[3] {};
    bool pendingDHCP = false;
    bool attached = false;
    bool editing = false;
    int top = 80;
    VSetupCommandWait commandWait { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VDeviceSetupForceDanteNetworkScreen)
};
