/*
 * Joins a panel control's model to its view in the editor. The view copies the model's limits,
 * stacks covers over itself according to display mode, selection and online state, and listens to
 * the model for changes. Menu choices go to the model or, where the whole selection is meant, to
 * the view's listeners. A dialog whose result matters is announced with vwaitForDialog before it
 * is launched and answered in VmodalDialogResultCallback. Dropped parameters are first tested for
 * interest and then merged into the model, which is fetched through VgetControlModel at each use
 * and may be null.
 */
#include "ui/views/controls/VGUIControlComponent.h"

#include "compiler/modules/VDSPModuleComponent.h"
#include "control/panel/VControlBaseComponent.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "model/containers/VProjectPresetContainer.h"
#include "model/object/VObjectPropertyTable.h"
#include "model/params/VDSP3rdPartyParameterID.h"
#include "project/VProjectContainer.h"
#include "protocols/VDSPGenericParameterID.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/dialogs/VConsoleNewPresetDialog.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/protocols/VConsole3rdPartyControlConfigDialog.h"
#include "ui/protocols/VConsoleGenericControlDialog.h"
#include "ui/protocols/VConsoleNativeControlStringDialog.h"
#include "ui/protocols/VConsoleNativeControlStringScreen.h"
#include "ui/views/core/VGUIEditorHost.h"
#include "ui/views/core/VViewMath.h"
#include "ui/widgets/VDragAndDropData.h"

namespace
{
const juce::Colour controlViewOrange { 0xffffa500 };

// Size limits in pixels set by the constructor; a derived view can replace them in its own
// constructor, as the script editor does with a minimum of 200.
constexpr int controlViewMinimumSize = 10;
constexpr int controlViewMaximumWidth = 1030;
constexpr int controlViewMaximumHeight = 1000;
} // namespace

VGUIControlComponent::VGUIControlComponent (VComponent* model) : VGUIDragableComponent (model)
{
    baseMinimumWidth = baseMinimumHeight = controlViewMinimumSize;
    minimumWidth = minimumHeight = controlViewMinimumSize;
    maximumWidth = controlViewMaximumWidth;
    maximumHeight = controlViewMaximumHeight;

    // The matching removal is in the destructor; without it the model would keep calling a
    // destroyed view.
    if (auto* control = VgetControlModel())
        control->VaddListener (this);
}

VGUIControlComponent::~VGUIControlComponent()
{
    // A dialog may still be open when the view goes; its result must not reach a destroyed object.
    VremoveModalDialogResultListener (this);
    // A model destroyed first was forgotten: its listener list went with it.
    if (auto* control = VgetControlModel())
        control->VremoveListener (this);
    // The covers can still be children of this view, so they are deleted while it is whole; a
    // deleted component takes itself off its parent.
    selectionCover.reset();
    editingCover.reset();
    onlineCover.reset();
}

VControlBaseComponent* VGUIControlComponent::VgetControlModel() const
{
    // Gives null both when there is no model and when the model is not a control, so callers test
    // one case.
    return dynamic_cast<VControlBaseComponent*> (VgetModelObject());
}

//==============================================================================
void VGUIControlComponent::vcopyLimitsFromModel()
{
    // Without a model the values copied last stay in place.
    auto* control = VgetControlModel();
    if (control == nullptr)
        return;
    maximum = control->VgetControlMaxValue();
    minimum = control->VgetControlMinValue();
    step = control->VgetControlStepValue();
    storedValue = control->VgetFixedValue();
    nonControllable = ! control->VisControllable();
}

void VGUIControlComponent::VobjectInitialize()
{
    // Copied ahead of the base initialisation, so whatever that calls already finds the model's
    // limits.
    vcopyLimitsFromModel();
    VGUIDragableComponent::VobjectInitialize();
    lastShownValue = noShownValue;
    // The initialisation applied the bounds before the model's font was known here:
    // a label laid out before the first real resize must not get height 0.
    vupdateLabelHeight();
}

void VGUIControlComponent::vupdateLabelHeight()
{
    auto* control = VgetControlModel();
    // One and a half times the font size, cut to whole pixels: 12 gives 18, and 13 gives 19 from
    // 19.5.
    labelHeight = control != nullptr ? (int) ((double) control->VgetFontSize() * 1.5) : 0;
}

void VGUIControlComponent::VobtainDataFromModel()
{
    vcopyLimitsFromModel();
    VGUIDragableComponent::VobtainDataFromModel();
}

bool VGUIControlComponent::vmappedToDevice() const
{
    auto* control = VgetControlModel();
    return control != nullptr && control->VisOnline();
}

// Puts up the covers first, then orders them, fetches the data and applies the bounds. In mode 1 a
// control gets a cover only if it is online yet not usable; one that is offline stays open. In
// every other mode the editing cover lies over the view. VobtainDataFromModel is virtual, so a
// derived view that overrides it loads its own data here.
void VGUIControlComponent::VrefreshFromDataModel()
{
    if (VgetDisplayMode() == 1)
    {
        auto* control = VgetControlModel();
        if (control != nullptr && control->VisOnline() && ! control->VisUsable())
            vshowCover (onlineCover, VControlSelectThumb::onlineCover);
    }
    else
    {
        vshowCover (editingCover, VControlSelectThumb::editingCover);
    }
    VrefreshOnlineMode();
    VobtainDataFromModel();
    vapplyBounds();
}

//==============================================================================
// Covers

void VGUIControlComponent::vshowCover (std::unique_ptr<VControlSelectThumb>& cover, int kind)
{
    // Built on first use and then kept: vtakeOffCover only detaches a cover, so the next call
    // shows the same object again.
    if (cover == nullptr)
        cover = std::make_unique<VControlSelectThumb> (kind, this);
    cover->VsetSize (getWidth(), getHeight());
    // The parent test leaves a cover that is already attached in place. Adding does not make it
    // visible, so that is done separately below.
    if (cover->getParentComponent() != this)
        addChildComponent (*cover);
    cover->setVisible (true);
    // Raised without taking the keyboard focus.
    cover->toFront (false);
}

void VGUIControlComponent::vtakeOffCover (VControlSelectThumb* cover)
{
    // Only detaches; the unique pointer remains the owner. A cover that was never made or is
    // already off is passed over.
    if (cover != nullptr && cover->getParentComponent() == this)
        removeChildComponent (cover);
}

void VGUIControlComponent::vspareControlSlot48() {}

void VGUIControlComponent::VrefreshOnlineMode()
{
    // Order matters: the cover of the mode is raised first and the selection cover second, so the
    // selection ends up on top. The parent tests skip covers that are currently taken off.
    auto* modeCover = VgetDisplayMode() == 1 ? onlineCover.get() : editingCover.get();
    if (modeCover != nullptr && modeCover->getParentComponent() == this)
        modeCover->toFront (false);
    if (VisThumbVisible() && selectionCover != nullptr && selectionCover->getParentComponent() == this)
        selectionCover->toFront (false);
}

void VGUIControlComponent::VsetDisplayMode (int newOnlineMode, bool newSuperUserMode)
{
    // The super-user flag is kept even when the mode stays: a user who loses the
    // rights must lose the editing menu too.
    const bool modeChanged = newOnlineMode != VgetDisplayMode();
    // The comparison above must come before this call, which changes the mode it reads.
    VGUIDragableComponent::VsetDisplayMode (newOnlineMode, newSuperUserMode);
    if (! modeChanged)
        return;

    // Only the editing cover comes and goes here. An online cover that is already attached stays
    // so in both modes: beneath the editing cover in mode 0, and raised by VrefreshOnlineMode in
    // mode 1.
    if (newOnlineMode == 0)
        vshowCover (editingCover, VControlSelectThumb::editingCover);
    else if (newOnlineMode == 1)
        vtakeOffCover (editingCover.get());
    VrefreshOnlineMode();
}

void VGUIControlComponent::vsetThumbVisible (bool visible)
{
    // Worked out before the base class stores the new state; afterwards the two would match and
    // the cover would never change.
    const bool changed = visible != VisThumbVisible();
    VGUIDragableComponent::vsetThumbVisible (visible);
    if (! changed)
        return;
    if (visible)
        vshowCover (selectionCover, VControlSelectThumb::selectionCover);
    else
        vtakeOffCover (selectionCover.get());
    VrefreshOnlineMode();
}

void VGUIControlComponent::VsetPresetMemberMark (bool mark)
{
    // Outside mode 1 a request is dropped whether it sets or clears the mark, so a mark made
    // online stays as it was during editing.
    if (VgetDisplayMode() != 1)
        return;
    VGUIDragableComponent::VsetPresetMemberMark (mark);
}

void VGUIControlComponent::resized()
{
    // Covers that are taken off are resized too; null means the cover was not needed so far.
    for (auto* cover : { onlineCover.get(), editingCover.get(), selectionCover.get() })
        if (cover != nullptr)
            cover->VsetSize (getWidth(), getHeight());

    vupdateLabelHeight();
}

void VGUIControlComponent::paint (juce::Graphics& g)
{
    VGUIDragableComponent::paint (g);
    // The selection tint and the preset mark belong to mode 1 only.
    if (VgetDisplayMode() != 1)
        return;

    if (VisThumbVisible())
    {
        g.setColour (VViewMath::VwithAlpha (controlViewOrange, 0.5f));
        // Tints just the region being repainted, which is the part the clip lets through anyway.
        g.fillRect (g.getClipBounds());
    }
    // A red disc 6 pixels wide inside a white ring 8 pixels wide, both centred on (6, 6), so the
    // mark stands out on light and dark controls.
    if (VgetPresetDataMark())
    {
        g.setColour (juce::Colour (0xffffffff));
        g.drawEllipse (2.0f, 2.0f, 8.0f, 8.0f, 1.0f);
        g.setColour (juce::Colour (0xffff0000));
        g.fillEllipse (3.0f, 3.0f, 6.0f, 6.0f);
    }
}

//==============================================================================
// Model listener

void VGUIControlComponent::VcontrolOnlineStateChanged (VControlBaseComponent*, bool usable)
{
    if (usable)
    {
        // The cover object is kept for the next time the control becomes unusable.
        vtakeOffCover (onlineCover.get());
        return;
    }
    vshowCover (onlineCover, VControlSelectThumb::onlineCover);
    // While editing the editing cover stays on top, so the view can still be edited.
    VrefreshOnlineMode();
}

void VGUIControlComponent::VcontrolValueChanged (VControlBaseComponent*)
{
    // A view that is not showing needs no repaint; it is painted when it comes into sight.
    if (isShowing())
        repaint();
}

//==============================================================================
// Presets

bool VGUIControlComponent::VcopyValueToPreset (int presetIndex)
{
    // The index counts from 0, while the menu shows it from 1: entry "(3)" arrives here as 2.
    auto* control = VgetControlModel();
    if (control == nullptr)
    {
        VUtility::VlogMessage (4, "VGUIControlComponent->VcopyValueToPreset: Invalid data model");
        return false;
    }
    return control->VcopyCurrentValuesToPreset (presetIndex);
}

bool VGUIControlComponent::VremovePreset (int presetIndex)
{
    auto* control = VgetControlModel();
    if (control == nullptr)
    {
        VUtility::VlogMessage (4, "VGUIControlComponent->VremovePreset: Invalid data model");
        return false;
    }
    return control->VremoveValuesFromPreset (presetIndex);
}

int VGUIControlComponent::VgetPresetSlotCount() const
{
    auto* control = VgetControlModel();
    // The smaller test comes first: without a model the type is not asked for and the general slot
    // count applies.
    return control != nullptr && control->VgetParameterDSPType() == 0 ? typeZeroPresetSlots : presetSlots;
}

//==============================================================================
// Binding

void VGUIControlComponent::vshowDescription()
{
    if (auto* control = VgetControlModel())
        setTooltip (control->VgetParameterDescription());
}

void VGUIControlComponent::VremapControlToNewDevice (uint64_t deviceID, const VDeviceGenericParameterID* keyAttributes)
{
    auto* control = VgetControlModel();
    if (control == nullptr)
        return;
    // Detach, mark mapped, fetch the proxies on the device, describe, tell the views.
    control->VgoOnlineOnNewDevice (deviceID, keyAttributes);
    // The tooltip is set last, because the description is read from the control and has to match
    // the new binding.
    vshowDescription();
}

void VGUIControlComponent::VunmapControlFromDevice()
{
    auto* control = VgetControlModel();
    if (control == nullptr)
        return;
    // A null module is assigned rather than detached as in VunbindControlOffline, and the value is
    // not reset.
    control->VassignDSPModuleObject (nullptr);
    vshowDescription();
}

void VGUIControlComponent::VbindControlOnline()
{
    auto* control = VgetControlModel();
    if (control == nullptr)
        return;
    control->VgoOnlineWithProxies();
    vshowDescription();
}

void VGUIControlComponent::VunbindControlOffline()
{
    auto* control = VgetControlModel();
    if (control == nullptr)
        return;
    control->VdetachDSPModuleObject();
    control->VreleaseDSPProxies();
    // Comes after the module is detached and the proxies are released; the void value then takes
    // the place of the last one shown.
    control->VsetValueFromVar (juce::var());
}

//==============================================================================
// Menus

int VGUIControlComponent::vselectedCountInDisplay()
{
    // A parent that is not an editor host gives 0. Menu items that ask for exactly one selected
    // view are then left out.
    auto* host = dynamic_cast<VGUIEditorHost*> (VgetParentComponent());
    return host != nullptr ? host->VgetSelectedComponentCount() : 0;
}

bool VGUIControlComponent::VaddPopupMenuItems (juce::PopupMenu& menu)
{
    auto* control = VgetControlModel();
    if (control == nullptr)
        return true;

    // Mode 1 has a menu of its own. In the other modes the editing items need both super-user
    // rights and an editable control; otherwise nothing is added, and the answer is still true.
    if (VgetDisplayMode() == 1)
    {
        vaddOnlineMenu (menu, *control);
        return true;
    }
    if (! VgetSuperUserMode() || ! control->VisEditable())
        return true;

    menu.addSeparator();
    menu.addItem (copyItem, VUtility::VgetCaptionText (87));
    menu.addItem (deleteItem, VUtility::VgetCaptionText (89));
    menu.addSeparator();
    menu.addItem (moveToTopItem, VUtility::VgetCaptionText (438));
    menu.addItem (moveToBackItem, VUtility::VgetCaptionText (439));
    return true;
}

void VGUIControlComponent::vaddOnlineMenu (juce::PopupMenu& menu, VControlBaseComponent& control)
{
    // An online control gets at most the native string item, and only if it is a DSP control with
    // one parameter and the sole selected view. Preset and third-party items are for controls that
    // are offline.
    if (control.VisOnline())
    {
        if (control.VgetControlType() == VControlBaseComponent::dspControl && control.VgetNumParameterIDs() == 1
            && vselectedCountInDisplay() == 1)
            menu.addItem (nativeControlStringItem, VUtility::VgetCaptionText (659));
        return;
    }
    vaddPresetItems (menu, control);
    vaddThirdPartyItems (menu, control);
}

void VGUIControlComponent::vaddPresetItems (juce::PopupMenu& menu, VControlBaseComponent& control)
{
    auto* project = control.VgetDSPModuleProjectContainer();
    auto* presets = project != nullptr ? project->VgetPresetContainer() : nullptr;
    // A control that cannot take part in presets gets neither the submenu nor the remove item.
    if (control.VisModuleTypeOne() || ! control.VcanStoreInPreset() || presets == nullptr)
        return;

    juce::PopupMenu presetMenu;
    const int slots = VgetPresetSlotCount();
    bool anyFree = false;
    for (int i = 0; i < slots; ++i)
    {
        auto* preset = presets->VgetProjectPreset (i);
        const auto name = preset != nullptr ? preset->VgetPresetName() : juce::String();
        // A missing preset and one without a name both count as a free slot. Used slots keep their
        // own number: with slots 0 and 2 named, the entries read (1) and (3) and have the IDs
        // firstPresetItem and firstPresetItem + 2.
        if (name.isEmpty())
        {
            anyFree = true;
            continue;
        }
        // The last argument ticks the presets that already hold a value of this control.
        presetMenu.addItem (firstPresetItem + i, "(" + juce::String (i + 1) + ") - " + name, true, control.VhasPresetValue (i));
    }
    // A new preset is offered only while a slot is free.
    if (anyFree)
    {
        presetMenu.addSeparator();
        presetMenu.addItem (createPresetItem, VUtility::VgetCaptionText (299));
    }
    menu.addSubMenu (VUtility::VgetCaptionText (247), presetMenu, true);

    // Removal concerns the last offline preset alone. The item is always listed here, but disabled
    // when there is no such preset or it holds no value of this control.
    const int current = presets->VgetLastOfflinePreset();
    menu.addItem (removeFromPresetItem, VUtility::VgetCaptionText (242),
                  current != VProjectPresetContainer::noPreset && control.VhasPresetValue (current));
    menu.addSeparator();
}

void VGUIControlComponent::vaddThirdPartyItems (juce::PopupMenu& menu, VControlBaseComponent& control)
{
    // A third-party name belongs to one parameter, so the items need a DSP control with exactly
    // one parameter and no other view selected. The processor type must be 0 or 2, and the third
    // type must not be 0.
    const int processorType = control.VgetParameterProcessorType();
    if (control.VgetControlType() != VControlBaseComponent::dspControl || (processorType != 0 && processorType != 2)
        || control.VgetNumParameterIDs() != 1 || control.VgetThirdType() == 0 || vselectedCountInDisplay() != 1)
        return;

    // An empty name is treated like no name at all, which leads to the create item below.
    const auto name = control.VhasParameter3rdPartyName() ? control.VgetParameter3rdPartyName() : juce::String();
    if (name.isNotEmpty())
    {
        // The caption ends with the opening quote of the name; it is added when a
        // translation leaves it out.
        auto change = VUtility::VgetCaptionText (499);
        if (! change.endsWithChar ('"'))
            change << '"';
        menu.addItem (changeThirdPartyNameItem, change + name + "\"");
        menu.addItem (removeThirdPartyNameItem, VUtility::VgetCaptionText (500));
    }
    else
    {
        menu.addItem (createThirdPartyNameItem, VUtility::VgetCaptionText (501));
        // Listed but disabled, since there is no name to remove.
        menu.addItem (removeThirdPartyNameItem, VUtility::VgetCaptionText (500), false);
    }

    // These two entries only show the path and the precision; VperformPopupAction does nothing for
    // their IDs.
    if (control.VgetParameterDSPType() == 1)
    {
        menu.addItem (targetStringItem, VUtility::VgetCaptionText (833) + " : " + control.VgetParameterPath());
        menu.addItem (valuePrecisionItem, VUtility::VgetCaptionText (834) + " : " + control.VgetDecimalChoiceText());
    }
}

void VGUIControlComponent::vmarkProjectModified()
{
    auto* control = VgetControlModel();
    // Without a control or a project there is nothing to mark.
    if (auto* project = control != nullptr ? control->VgetDSPModuleProjectContainer() : nullptr)
        project->VsetModifiedFlag (true);
}

// Call this before launching the dialog, so that its result finds both the listener and the
// expected ID. Only one ID is kept; a later wait replaces it.
void VGUIControlComponent::vwaitForDialog (int dialogID)
{
    pendingDialogID = dialogID;
    VaddModalDialogResultListener (this);
}

void VGUIControlComponent::vlaunchNewPresetDialog()
{
    auto* control = VgetControlModel();
    auto* project = control != nullptr ? control->VgetDSPModuleProjectContainer() : nullptr;
    auto* presets = project != nullptr ? project->VgetPresetContainer() : nullptr;
    if (presets == nullptr)
        return;
    vwaitForDialog (newPresetDialogID);
    auto* dialog = VConsoleNewPresetDialog::VgetInstance();
    // The dialog comes from VgetInstance, so its target is set anew before each launch. The slot
    // count matches the one the preset menu was built with.
    dialog->VsetTarget (presets, (unsigned int) VgetPresetSlotCount(), VUtility::VgetCaptionText (309));
    VlaunchModalDialog (dialog, VUtility::VgetCaptionText (307), true, true, newPresetDialogID);
}

void VGUIControlComponent::VperformPopupAction (int actionID)
{
    auto* control = VgetControlModel();
    // Preset entries form a range of IDs, so they are handled ahead of the switch. Subtracting the
    // first ID undoes the sum made in vaddPresetItems: firstPresetItem + 2 is slot 2, shown as
    // (3).
    if (actionID >= firstPresetItem && actionID <= lastPresetItem)
    {
        const int index = actionID - firstPresetItem;
        // Sent to the listeners instead of straight to this control, since the command is meant
        // for the selection.
        vcallListeners ([index] (VGUIComponentListener& l) { l.VcopyValueToPreset (index); });
        vmarkProjectModified();
        return;
    }

    switch (actionID)
    {
        // These four commands act on the selection, which the listeners manage. Deleting can
        // include this view, so no member may be used after the call.
        case deleteItem:     vcallListeners ([] (VGUIComponentListener& l) { l.VdeleteSelection(); }); return;
        case copyItem:       vcallListeners ([] (VGUIComponentListener& l) { l.VcopySelection(); }); return;
        case moveToTopItem:  vcallListeners ([] (VGUIComponentListener& l) { l.VbringSelectionToFront(); }); return;
        case moveToBackItem: vcallListeners ([] (VGUIComponentListener& l) { l.VsendSelectionToBack(); }); return;
        case createPresetItem:
            vlaunchNewPresetDialog();
            return;
        case removeFromPresetItem:
        {
            auto* project = control != nullptr ? control->VgetDSPModuleProjectContainer() : nullptr;
            auto* presets = project != nullptr ? project->VgetPresetContainer() : nullptr;
            // Looked up and tested again, because the choice is made later than the menu was built
            // and an action ID alone proves nothing about the project.
            if (presets == nullptr)
                return;
            const int current = presets->VgetLastOfflinePreset();
            if (current == VProjectPresetContainer::noPreset)
                return;
            vcallListeners ([current] (VGUIComponentListener& l) { l.VremovePreset (current); });
            project->VsetModifiedFlag (true);
            return;
        }
        case createThirdPartyNameItem:
        case changeThirdPartyNameItem:
            if (control == nullptr)
                return;
            // The dialog takes ID 3 when the parameter has a name, else 2: as the items.
            vwaitForDialog (control->VgetParameter3rdPartyName().isNotEmpty() ? changeThirdPartyNameDialogID
                                                                      : createThirdPartyNameDialogID);
            VConsole3rdPartyControlConfigDialog::VopenForControl (control);
            return;
        case removeThirdPartyNameItem:
            // The warning appears only when the control reports that the removal failed.
            if (control != nullptr && ! control->VremoveParameter3rdPartyName())
                VshowWarningOkCancelBox (VUtility::VgetMessageText (153));
            return;
        case nativeControlStringItem:
        {
            if (control == nullptr)
                return;
            auto* dialog = VConsoleNativeControlStringDialog::VgetInstance();
            // The screen must know its control before the dialog opens. No wait is registered
            // here, so this view does not react to the dialog's result.
            if (auto* screen = dialog->VgetScreen())
                screen->VsetControlObject (control);
            VlaunchModalDialog (dialog, VUtility::VgetCaptionText (660), true, false, nativeControlStringDialogID);
            return;
        }
        case targetStringItem:
        case valuePrecisionItem:
            return;
        default:
            VGUIDragableComponent::VperformPopupAction (actionID);
            return;
    }
}

void VGUIControlComponent::VmodalDialogResultCallback (int dialogID, int result)
{
    // The wait ends before the result is looked at. Each wait thus serves one result, and a
    // handler below could start a new one without having it cleared again.
    VremoveModalDialogResultListener (this);
    const int launched = pendingDialogID;
    pendingDialogID = 0;
    // A result of some other dialog is not meant for this view.
    if (dialogID != launched)
        return;

    switch (dialogID)
    {
        case newPresetDialogID:
            // The result is a slot index from 0 to presetSlots - 1; anything outside, such as a
            // negative number, changes nothing.
            if (result >= 0 && result < presetSlots)
                vcallListeners ([result] (VGUIComponentListener& l) { l.VcopyValueToPreset (result); });
            return;
        case rawCommandDialogID:
        case genericControlDialogID:
            // Only result 0 marks the control as modified. The model is fetched now, as it may
            // have gone while the dialog was open.
            if (result == 0)
                if (auto* control = VgetControlModel())
                    control->VsetModified (true);
            return;
        default:
            return;
    }
}

//==============================================================================
// Detail dialogs of property 146

bool VGUIControlComponent::vhasDetailConfig() const
{
    auto* control = VgetControlModel();
    if (control == nullptr || ! control->VhasParameters())
        return false;
    // The first parameter decides for the whole control. A third-party one is enough by itself; a
    // generic one also needs a control of the generic type and a super user.
    auto* first = control->VgetFirstParameterID();
    if (dynamic_cast<VDSP3rdPartyParameterID*> (first) != nullptr)
        return true;
    return dynamic_cast<VDSPGenericParameterID*> (first) != nullptr
        && control->VgetControlType() == VControlBaseComponent::genericControl && VSystemSettings::get().superUser;
}

void VGUIControlComponent::vfillDetailConfigProperty (VObjectPropertyTable& table)
{
    // The property is left out of the table altogether when there is nothing to configure.
    if (vhasDetailConfig())
        table.VsetPropertyValue (detailConfigProperty, false, VUtility::VgetCaptionText (470));
}

// Returns true only when a dialog was launched, which happens for a generic first parameter. A
// third-party one writes a log line and returns false, as does a control without a suitable
// parameter.
bool VGUIControlComponent::vopenDetailConfig()
{
    auto* control = VgetControlModel();
    if (control == nullptr)
        return false;
    auto* first = control->VgetFirstParameterID();
    if (auto* generic = dynamic_cast<VDSPGenericParameterID*> (first))
    {
        // Registered before the launch, so that result 0 can mark the control as modified in
        // VmodalDialogResultCallback.
        vwaitForDialog (genericControlDialogID);
        auto* dialog = VConsoleGenericControlDialog::VgetInstance();
        dialog->VsetControlObject (control, generic);
        VlaunchModalDialog (dialog, VUtility::VgetCaptionText (427), true, false, genericControlDialogID);
        return true;
    }
    if (dynamic_cast<VDSP3rdPartyParameterID*> (first) != nullptr)
        VUtility::VlogMessage (2, "VGUIControlComponent->vopenDetailConfig: The 3rd party device config dialog is not available");
    return false;
}

//==============================================================================
// Parameter drop

const juce::Array<VGUIComponent*>* VGUIControlComponent::vdraggedViews (VDragAndDropData* data)
{
    if (data == nullptr || data->VgetKind() != VDragAndDropData::viewListKind)
        return nullptr;
    // The ID names the process-wide drag list; anything else is never dereferenced.
    const auto& list = VGUIDragableComponent::VgetComponentDragList();
    if (data->VgetID() != reinterpret_cast<intptr_t> (&list))
        return nullptr;
    // This is the live list, not a copy; a caller that changes anything while looping has to copy
    // it first.
    return &list;
}

bool VGUIControlComponent::VisInterestedInParameterDrop (VDragAndDropData* data)
{
    auto* control = VgetControlModel();
    const auto* views = vdraggedViews (data);
    if (control == nullptr || views == nullptr || ! control->VisControllable())
        return false;

    // All dragged views must be controls of the same DSP parameter as this one; a single mismatch
    // refuses the whole drop. An empty list has no mismatch and is accepted.
    for (auto* view : *views)
    {
        auto* dragged = dynamic_cast<VGUIControlComponent*> (view);
        auto* draggedControl = dragged != nullptr ? dragged->VgetControlModel() : nullptr;
        if (draggedControl == nullptr || ! control->VisSameDSPParameter (draggedControl))
            return false;
    }
    return true;
}

bool VGUIControlComponent::VparameterDropped (VDragAndDropData* data)
{
    auto* control = VgetControlModel();
    const auto* views = vdraggedViews (data);
    if (control == nullptr || views == nullptr)
        return false;

    // A copy: the calls below may change the selection, never the drag list, but
    // the loop must not depend on that.
    const juce::Array<VGUIComponent*> dragged (*views);
    for (auto* view : dragged)
    {
        auto* draggedView = dynamic_cast<VGUIControlComponent*> (view);
        auto* draggedControl = draggedView != nullptr ? draggedView->VgetControlModel() : nullptr;
        // Dropping a control on itself must not merge its parameters into themselves, so it is
        // passed over.
        if (draggedControl == nullptr || draggedControl == control)
            continue;

        // Tested before each merge, so a full control takes nothing more, and the views still
        // waiting in the list are not looked at.
        if (control->VgetNumParameterIDs() >= maximumParameterIDs)
        {
            VshowWarningOkCancelBox (VUtility::VgetMessageText (358));
            break;
        }
        if (! control->VmergeDSPParameterIDs (draggedControl))
            return false;

        // A dragged control with several parameters may pass the limit: the surplus
        // (appended last) goes again.
        if (control->VgetNumParameterIDs() > maximumParameterIDs)
        {
            // With one place left, a dragged control that adds three parameters goes two over the
            // limit; the loop then removes the last two, always taking the highest index.
            while (control->VgetNumParameterIDs() > maximumParameterIDs)
                control->VremoveDSPParameterID (control->VgetParameterID (control->VgetNumParameterIDs() - 1));
            // The cache has to follow the list after the removals.
            control->VupdateDSPParameterCache();
            VshowWarningOkCancelBox (VUtility::VgetMessageText (358));
            break;
        }
    }

    // Also after a drop cut short by the limit: what was merged stays, and the
    // display shows it.
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiComponentNotificationHandler (this); });
    vcallListeners ([this] (VGUIComponentListener& l) { l.VguiComponentSelectRequestHandler (this); });
    vcallListeners ([this] (VGUIComponentListener& l) { l.VcomponentChangedHandler (this); });
    return true;
}

bool VGUIControlComponent::VhandleParameterDrop (int phase, VDragAndDropData* data)
{
    // Phase 0 only asks whether the drop would be taken and changes nothing; phase 1 carries it
    // out. Other phases are ignored.
    if (phase == 0)
        return VisInterestedInParameterDrop (data);
    if (phase != 1)
        return false;

    // The interest is tested again, as phase 1 does not rely on an earlier phase 0. Derived views
    // may accept other kinds of data, for which the drag list has no meaning, hence the test of
    // the kind.
    if (VisInterestedInParameterDrop (data) && VparameterDropped (data) && data->VgetKind() == VDragAndDropData::viewListKind)
    {
        // Copied because deselecting a view may change the list during the loop.
        const juce::Array<VGUIComponent*> dragged (VGUIDragableComponent::VgetComponentDragList());
        for (auto* view : dragged)
            view->VrequestDeSelect();
    }
    // Phase 1 ends here with false even after a successful merge, so the return value is an answer
    // only in phase 0.
    return false;
}
