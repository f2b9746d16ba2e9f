/*
 * Keeps a DSP device's editor buttons in step with the device's options and turns clicks and menu
 * entries into editor requests. The conditions read from the device are cached in shown, which
 * decides button visibility, extra height, layout and whether the touch-panel menu may open.
 * Initialisation and each model update pass through vreadConditions and vapplyConditions, followed
 * by resized when the layout has to change. Requests leave through vopenEditor or, for a linked
 * panel, through a temporary block passed to the listeners.
 */
#include "ui/views/devices/VMarwenDeviceGUIComponent.h"

#include "core/VLog.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/devices/marwen/VMarwenDSPDevice.h"
#include "texts/VTextTables.h"
#include "ui/views/devices/VPopupMenuChoice.h"

VBaseObject* VcreateMarwenDSPDeviceGUIComponentObject (void* context)
{
    return new VMarwenDSPDeviceGUIComponent (static_cast<VComponent*> (context));
}

namespace
{
// Caption and tooltip numbers for one button; the row index is the Button value.
struct MarwenButtonTexts
{
    int caption, tooltip;
};

// In button order: web interface, scheduler, controller, CAN bus, touch panels.
constexpr MarwenButtonTexts marwenButtonTexts[] = { { 718, 34 }, { 719, 35 }, { 720, 36 }, { 867, 206 }, { 825, 36 } };
// Indexed like the buttons. The touch-panel entry is -1 because that button has no fixed kind:
// buttonClicked sends it to vchooseTouchPanel, so the value is not passed on.
constexpr int marwenButtonEditorKinds[] = { 0, 1, 2, 5, -1 };
constexpr int marwenEditPanelCaption = 826;
constexpr int marwenButtonBottomGap = 12;
} // namespace

VMarwenDSPDeviceGUIComponent::VMarwenDSPDeviceGUIComponent (VComponent* model) : VMarwenDeviceGUIComponent (model)
{
}

VMarwenDSPDeviceGUIComponent::~VMarwenDSPDeviceGUIComponent()
{
    for (auto& button : buttons)
        button.removeListener (this);
}

// Null when the model is not a DSP device, so each caller has to test the result.
VMarwenDSPDevice* VMarwenDSPDeviceGUIComponent::vgetMarwenDSPDevice() const
{
    return dynamic_cast<VMarwenDSPDevice*> (VgetModelObject());
}

// The order must follow the Button enum, because shown is indexed with its values: VsupportsCAN,
// for example, sits at index 3, canButton.
std::array<bool, VMarwenDSPDeviceGUIComponent::numButtons>
VMarwenDSPDeviceGUIComponent::vreadConditions (VMarwenDSPDevice& device) const
{
    return { device.VhasWebOption(), device.VhasScheduleOption(), device.VhasControllerOption(), device.VsupportsCAN(),
             device.VhasLinkedControlDevices() };
}

// Leaves the button positions alone, so callers must run resized afterwards. The factor 20 has to
// match buttonHeight: three true conditions give 60 pixels of extra height, exactly the room three
// stacked buttons take.
void VMarwenDSPDeviceGUIComponent::vapplyConditions (const std::array<bool, numButtons>& conditions)
{
    shown = conditions;
    baseExtraHeight = 20 * (int) std::count (shown.begin(), shown.end(), true);
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        if (shown[i])
            addAndMakeVisible (buttons[i]);
        else
            removeChildComponent (&buttons[i]);
    }
}

//==============================================================================
void VMarwenDSPDeviceGUIComponent::VobjectInitialize()
{
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        auto& button = buttons[i];
        button.setButtonText (VUtility::VgetCaptionText (marwenButtonTexts[i].caption));
        button.setTooltip (VUtility::VgetTooltipText (marwenButtonTexts[i].tooltip));
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (buttonColour));
        button.addListener (this);
    }
    // Applied ahead of the base initialisation so that baseExtraHeight already holds its value
    // when that code runs.
    if (auto* device = vgetMarwenDSPDevice())
        vapplyConditions (vreadConditions (*device));

    VMarwenDeviceGUIComponent::VobjectInitialize();
    // Called explicitly because JUCE calls resized by itself only when the size changes, and the
    // buttons need positions in either case.
    resized();
}

void VMarwenDSPDeviceGUIComponent::VobtainDataFromModel()
{
    bool changed = false;
    if (auto* device = vgetMarwenDSPDevice())
    {
        const auto conditions = vreadConditions (*device);
        // Comparing with the cached conditions avoids removing, adding and laying out the buttons
        // on updates that do not concern them.
        if (conditions != shown)
        {
            vapplyConditions (conditions);
            changed = true;
        }
    }
    VMarwenDeviceGUIComponent::VobtainDataFromModel();
    if (changed)
        resized();
}

void VMarwenDSPDeviceGUIComponent::resized()
{
    VMarwenDeviceGUIComponent::resized();
    const int x = (getWidth() - buttonWidth) / 2;
    // y is the bottom edge of the next button, and hidden buttons take no space. With a height of
    // 200 and only the web and touch-panel buttons shown, y starts at 188, the web button covers
    // 168 to 188 and the touch-panel button 148 to 168.
    int y = getHeight() - marwenButtonBottomGap;
    for (auto which : { controllerButton, schedulerButton, canButton, webButton, touchPanelButton })
    {
        if (! shown[(size_t) which])
            continue;
        buttons[(size_t) which].setBounds (x, y - buttonHeight, buttonWidth, buttonHeight);
        y -= buttonHeight;
    }
}

//==============================================================================
bool VMarwenDSPDeviceGUIComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    if (auto* device = vgetMarwenDSPDevice())
    {
        bool any = false;
        const std::pair<bool, int> entries[] = { { device->VhasWebOption(), webEditorItem },
                                                 { device->VhasScheduleOption(), schedulerEditorItem },
                                                 { device->VhasControllerOption(), controllerEditorItem } };
        for (const auto& [on, item] : entries)
            if (on)
            {
                // Item numbers run in the same order as the first three table rows, so 57 - 56 = 1
                // picks the scheduler's tooltip. Renumbering the items or moving rows would break
                // this lookup.
                menu.addItem (item, VUtility::VgetTooltipText (marwenButtonTexts[item - webEditorItem].tooltip));
                any = true;
            }
        if (any)
            menu.addSeparator();
    }
    return VMarwenDeviceGUIComponent::VaddPopupMenuItems (menu);
}

void VMarwenDSPDeviceGUIComponent::VperformPopupAction (int actionID)
{
    // The editor entries exist only for a first-line DSP device (see the menu).
    const bool hostsEditors = vgetMarwenDSPDevice() != nullptr;
    // These numbers are dropped here for another model instead of reaching the base class through
    // the default case.
    if (! hostsEditors && actionID >= webEditorItem && actionID <= controllerEditorItem)
        return;
    switch (actionID)
    {
        case webEditorItem:        vopenEditor (webEditor); break;
        case schedulerEditorItem:  vopenEditor (schedulerEditor); break;
        case controllerEditorItem: vopenEditor (controllerEditor); break;
        default:                   VMarwenDeviceGUIComponent::VperformPopupAction (actionID); break;
    }
}

// Passes this block as the view the editor is requested for; kind is captured by value.
void VMarwenDSPDeviceGUIComponent::vopenEditor (int kind)
{
    vcallListeners ([this, kind] (VGUIComponentListener& l) { l.VguiComponentEditPartRequestHandler (this, kind); });
}

void VMarwenDSPDeviceGUIComponent::buttonClicked (juce::Button* button)
{
    for (size_t i = 0; i < buttons.size(); ++i)
        if (button == &buttons[i])
        {
            if (i == (size_t) touchPanelButton)
                vchooseTouchPanel();
            else
                vopenEditor (marwenButtonEditorKinds[i]);
            return;
        }
}

namespace
{
/** A linked device when it is a control device, as the named component its block shows. */
VNamedComponent* controlDeviceOf (VBaseDevice* linked)
{
    return linked != nullptr && linked->VisControlPanelDevice() ? dynamic_cast<VNamedComponent*> (linked) : nullptr;
}
} // namespace

void VMarwenDSPDeviceGUIComponent::vchooseTouchPanel()
{
    auto* device = vgetMarwenDSPDevice();
    if (! shown[(size_t) touchPanelButton] || device == nullptr)
        return;

    const auto linked = device->VgetLinkedControlDevices();
    juce::PopupMenu menu;
    // Numbers start at 1 because JUCE uses 0 for a menu closed without a choice. They follow the
    // position in the linked list, so if the second of three devices is not a control device, the
    // menu holds 1 and 3.
    for (int i = 0; i < linked.size(); ++i)
        if (auto* control = controlDeviceOf (linked[i]))
            menu.addItem (i + 1, VUtility::VgetCaptionText (marwenEditPanelCaption) + control->VgetName());

    const int chosen = VPopupMenuChoice::Vchoose (menu);
    // The menu waited in a modal loop: the device and its links may have changed.
    device = vgetMarwenDSPDevice();
    if (device == nullptr)
        return;
    const auto nowLinked = device->VgetLinkedControlDevices();
    const auto ids = device->VgetLinkedControlDeviceIDs();
    // The choice is checked against both freshly read lists, since the same index is used in each.
    // This also catches the 0 of a dismissed menu.
    if (chosen < 1 || chosen > nowLinked.size() || chosen > ids.size())
        return;
    auto* control = controlDeviceOf (nowLinked[chosen - 1]);
    if (control == nullptr)
        return;

    // The device's own panel is requested with this block as the view; a linked device's panel
    // needs a view whose model is that device, hence the separate block further down.
    if (ids[chosen - 1] == VMarwenDSPDevice::ownControlDeviceID)
    {
        vopenEditor (ownPanelDesignEditor);
        return;
    }
    // The editor opens a panel design for the view that names it: a stand-in block
    // of the control device, alive for the request only.
    VDeviceGUIComponent standIn (control);
    vcallListeners ([&standIn] (VGUIComponentListener& l) { l.VguiComponentEditPartRequestHandler (&standIn, panelDesignEditor); });
}

//==============================================================================
bool VMarwenDSPDeviceGUIComponent::VcopyValueToPreset (int presetNumber)
{
    auto* device = vgetMarwenDSPDevice();
    if (device == nullptr)
    {
        VUtility::VlogMessage (4, copyInvalidText);
        return false;
    }
    return device->VsetCurrentValueToPreset (presetNumber);
}

bool VMarwenDSPDeviceGUIComponent::VremovePreset (int presetNumber)
{
    auto* device = vgetMarwenDSPDevice();
    if (device == nullptr)
    {
        VUtility::VlogMessage (4, removeInvalidText);
        return false;
    }
    return device->VremovePreset (presetNumber);
}
