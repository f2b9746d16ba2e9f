#pragma once

#include "ui/views/devices/VBorelineDeviceGUIComponent.h"

#include <array>

class VMarwenDSPDevice;

/** The common base of the first product line's blocks: the second-line block's menu
    and actions as they stand. */
class VMarwenDeviceGUIComponent : public VBorelineDeviceGUIComponent
{
public:
    using VBorelineDeviceGUIComponent::VBorelineDeviceGUIComponent;
};

/**
    The first-line DSP processor's block (types 400008 and 400014). Below its IO
    points it shows up to five buttons (90 x 20, centred, stacked upwards from 12
    pixels above the bottom edge in the order controller, scheduler, CAN bus, web
    interface, touch panels); each shown button adds 20 pixels to the block's
    minimum height. They follow the device: web interface `WEB_OPTION`, scheduler
    `SCHEDULE_OPTION`, controller `CONTROLLER_OPTION`, CAN bus the definition's `CAN`,
    touch panels the linked control devices; every model change re-reads them.

    The buttons (and menu entries 56 to 58) ask the display to open the project-wide
    editor the device hosts: kinds 0 web interface, 1 scheduler, 2 controller, 5 CAN
    bus. The touch-panel button lists the linked control devices in a menu that is
    waited for (through `VPopupMenuChoice`); the chosen one's panel design opens as
    kind 4 when it is the device's own (`QUENBY_ID` entry 0xFFFF), else kind 3.

    The display's preset requests go straight to the DSP device (see
    `VcopyValueToPreset`). Message thread only.
*/
class VMarwenDSPDeviceGUIComponent : public VMarwenDeviceGUIComponent,
                                     public juce::Button::Listener
{
public:
    enum Button
    {
        webButton,
        schedulerButton,
        controllerButton,
        canButton,
        touchPanelButton,
        numButtons
    };

    enum MarwenDSPItem
    {
        webEditorItem = 56,
        schedulerEditorItem = 57,
        controllerEditorItem = 58
    };

    enum EditorKind
    {
        webEditor = 0,
        schedulerEditor = 1,
        controllerEditor = 2,
        panelDesignEditor = 3,
        ownPanelDesignEditor = 4,
        canEditor = 5
    };

    static constexpr juce::uint32 buttonColour = 0xffbfc6cdu;
    static constexpr int buttonWidth = 90;
    static constexpr int buttonHeight = 20;

    explicit VMarwenDSPDeviceGUIComponent (VComponent* model);
    ~VMarwenDSPDeviceGUIComponent() override;

    /** Reads the buttons' conditions (20 pixels of extra height each), sets the
        buttons up, then the device block initialisation. */
    void VobjectInitialize() override;
    /** Re-reads the conditions; a change shows and hides buttons and lays them out
        again. Then the device block's behaviour. */
    void VobtainDataFromModel() override;
    /** Entries 56 to 58 for the options that are set (whatever the mode), then the
        DSP-capable block's menu. */
    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    void VperformPopupAction (int actionID) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    /** The display's preset requests: the first-line DSP device stores (removes) the
        preset; any other model is logged at level 4 and answers false. */
    bool VcopyValueToPreset (int presetNumber) override;
    bool VremovePreset (int presetNumber) override;

    juce::TextButton& VgetButton (Button which) noexcept           { return buttons[(size_t) which]; }
    bool VisButtonShown (Button which) const noexcept              { return shown[(size_t) which]; }
    int VgetBaseExtraHeight() const noexcept                       { return baseExtraHeight; }

    static constexpr const char* copyInvalidText = "VMarwenDSPDeviceGUIComponent::VcopyValueToPreset: Invalid data model";
    static constexpr const char* removeInvalidText = "VMarwenDSPDeviceGUIComponent::VremovePreset: Invalid data model";

private:
    VMarwenDSPDevice* vgetMarwenDSPDevice() const;
    /** The five conditions of the device, in button order. */
    std::array<bool, numButtons> vreadConditions (VMarwenDSPDevice& device) const;
    /** Takes the conditions, the extra height and the buttons' visibility. */
    void vapplyConditions (const std::array<bool, numButtons>& conditions);
    void vopenEditor (int kind);
    void vchooseTouchPanel();

    std::array<juce::TextButton, numButtons> buttons;
    std::array<bool, numButtons> shown {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VMarwenDSPDeviceGUIComponent)
};

VBaseObject* VcreateMarwenDSPDeviceGUIComponentObject (void* context);
