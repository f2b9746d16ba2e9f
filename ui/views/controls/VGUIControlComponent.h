#pragma once

#include "control/panel/VControlComponentListener.h"
#include "ui/dialogs/VModalDialogResultListener.h"
#include "ui/views/controls/VControlSelectThumb.h"
#include "ui/views/core/VGUIDragableComponent.h"

#include <memory>

class VControlBaseComponent;
class VDeviceGenericParameterID;
class VDragAndDropData;
class VObjectPropertyTable;

/**
    The view base of every control-panel widget (dial, slider, button, graph, text
    box, preset, meter, LED and the controller items). Its model is a
    `VControlBaseComponent`, cast on every use; without one every operation does
    nothing or answers false (the preset operations log why).

    Modes. Editing (online mode 0): a transparent editing cover lies over the whole
    view and hands every mouse event to the draggable view's editing (select, move,
    menu), and it is the drop target of control views dragged out of an online
    display: their parameters are merged into this control (at most 32). Online
    (mode 1): the subclass widgets operate the control; a control mapped to a device
    whose proxies are missing, not ready or disabled (`VisUsable` false) lies under
    the white online cover, which swallows the mouse. A selected view carries the
    orange selection cover on top in either mode. The covers are children of the
    view, always of its full size; `VrefreshOnlineMode` restores their order after a
    subclass adds its own widgets.

    Menus. Editing: with super-user rights on an editable model, Copy, Delete, Move
    to Top and Move to Back. Online: a control mapped to a device offers only its
    native control string (one DSP parameter, one view selected); otherwise the
    module presets of the project (70 slots for a DSP type 0 parameter, else 200),
    "Remove from Current Preset", and the third-party name items of a single
    parameter that a third party may control. The dialogs it opens: 1 new preset,
    2 and 3 third-party name, 6 native control string; 4 and 5 (the detail dialogs
    of property 146, opened by the subclasses that offer it) mark the model modified
    when they close with 0. The view is in the global result-listener list only
    while its own dialog is open, leaves it at the first result and acts only on the
    ID it launched.

    Limits: maximum, minimum and step are the model's effective ones (its own and
    its parameter definition's), copied at initialisation and at every re-read.

    Virtual slots after the draggable view's 47: 48 (spare), 49 `VrefreshOnlineMode`,
    50 `VisInterestedInParameterDrop`, 51 `VparameterDropped`. Owns its three covers;
    registers with the model's control listeners once and leaves them when
    destroyed. Message thread only.
*/
class VGUIControlComponent : public VGUIDragableComponent,
                             public VControlComponentListener,
                             public VModalDialogResultListener
{
public:
    enum PopupItem
    {
        deleteItem = 40,
        copyItem = 41,
        moveToTopItem = 42,
        moveToBackItem = 43,
        removeFromPresetItem = 95,
        createThirdPartyNameItem = 96,
        changeThirdPartyNameItem = 97,
        removeThirdPartyNameItem = 98,
        nativeControlStringItem = 99,
        targetStringItem = 100,
        valuePrecisionItem = 101,
        firstPresetItem = 200,
        lastPresetItem = 399,
        createPresetItem = 401
    };

    enum DialogID
    {
        newPresetDialogID = 1,
        createThirdPartyNameDialogID = 2,
        changeThirdPartyNameDialogID = 3,
        rawCommandDialogID = 4,
        genericControlDialogID = 5,
        nativeControlStringDialogID = 6
    };

    /** The last shown value before anything was shown: forces the first refresh. */
    static constexpr double noShownValue = 999999999.0;
    /** The most parameter identifiers a drop leaves on a control. */
    static constexpr int maximumParameterIDs = 32;
    /** The preset slots of a DSP type 0 parameter, and of every other. */
    static constexpr int typeZeroPresetSlots = 70;
    static constexpr int presetSlots = 200;
    /** The property of the detail dialogs. */
    static constexpr int detailConfigProperty = 146;

    /** The size limits of a control (10 x 10 to 1030 x 1000); registers with the model. */
    explicit VGUIControlComponent (VComponent* model);
    /** Leaves the model's control listeners and the dialog result listeners and
        deletes the covers. */
    ~VGUIControlComponent() override;

    //==============================================================================
    // VGUIComponent slots

    /** The limits from the model, the draggable initialisation, no shown value and
        the label height of the model's font (already right before the first resize). */
    void VobjectInitialize() override;
    /** Online: the online cover over a mapped control that cannot be operated;
        editing: the editing cover. Then re-reads the model and applies the bounds. */
    void VrefreshFromDataModel() override;
    /** The super-user flag is always taken. A changed online mode: editing shows the
        editing cover (made when missing), online takes it off the view. */
    void VsetDisplayMode (int onlineMode, bool superUserMode) override;
    /** The corner thumbs; a changed selection shows or takes off the selection cover. */
    void vsetThumbVisible (bool visible) override;
    /** Online only (editing ignores it): stores the mark, repaints when it changed. */
    void VsetPresetMemberMark (bool mark) override;
    /** The menu of the current mode (see the class comment). Always true. */
    bool VaddPopupMenuItems (juce::PopupMenu& menu) override;
    void VperformPopupAction (int actionID) override;
    /** The limits and the non-controllable flag, then the sizable re-read. */
    void VobtainDataFromModel() override;

    //==============================================================================
    // Slots 48 to 51

    /** 48: spare; nothing here. */
    virtual void vspareControlSlot48();
    /** 49: brings the cover of the current mode to the front, then the selection
        cover when selected. */
    virtual void VrefreshOnlineMode();
    /** 50: a drag of control views (kind 7) whose controls all address this
        control's parameter (or either has none); never for a non-controllable model. */
    virtual bool VisInterestedInParameterDrop (VDragAndDropData* data);
    /** 51: merges the dragged controls' parameters into this control, at most 32 in
        all (message 358 when some are left out); then the display selects this view
        and hears of the change. */
    virtual bool VparameterDropped (VDragAndDropData* data);

    //==============================================================================
    // Operations

    /** Phase 0: the interest; phase 1: interest and drop, then every dragged view
        asks to be deselected. Phase 1 always answers false. */
    bool VhandleParameterDrop (int phase, VDragAndDropData* data);

    /** The control's current values into the module preset (created when missing);
        false for a model that is no control, a mapped control, an index outside
        0 to 199 or a value not found. True for a control that keeps no presets. */
    bool VcopyValueToPreset (int presetIndex);
    /** The control's values out of the module preset (an emptied preset goes);
        false for a model that is no control, a mapped control or a missing value. */
    bool VremovePreset (int presetIndex);

    /** Maps the control to another device (proxies fetched there) and shows its
        description as tooltip. */
    void VremapControlToNewDevice (uint64_t deviceID, const VDeviceGenericParameterID* keyAttributes);
    /** Binds the control to its module again (offline) and shows its description. */
    void VunmapControlFromDevice();
    /** Entering online mode: fresh proxies, description, usable state, tooltip. */
    void VbindControlOnline();
    /** Entering editing mode: no module, no proxies, an empty current value. */
    void VunbindControlOffline();

    //==============================================================================
    // Listeners

    /** Usable: the online cover goes; not usable: it covers the view. */
    void VcontrolOnlineStateChanged (VControlBaseComponent* control, bool usable) override;
    /** Repaints while showing. */
    void VcontrolValueChanged (VControlBaseComponent* control) override;
    /** Leaves the result listeners; then, for the dialog it launched: 1 with 0 to 199
        copies the values into that preset, 4 and 5 with 0 mark the model modified. */
    void VmodalDialogResultCallback (int dialogID, int result) override;

    //==============================================================================
    // State

    VControlBaseComponent* VgetControlModel() const;
    int32_t VgetMaximum() const noexcept                    { return maximum; }
    int32_t VgetMinimum() const noexcept                    { return minimum; }
    int32_t VgetStep() const noexcept                       { return step; }
    int32_t VgetStoredValue() const noexcept                { return storedValue; }
    bool VisNonControllable() const noexcept                { return nonControllable; }
    int VgetLabelHeight() const noexcept                    { return labelHeight; }
    double VgetLastShownValue() const noexcept              { return lastShownValue; }
    /** The covers, null until first needed. */
    VControlSelectThumb* VgetOnlineCover() const noexcept    { return onlineCover.get(); }
    VControlSelectThumb* VgetEditingCover() const noexcept   { return editingCover.get(); }
    VControlSelectThumb* VgetSelectionCover() const noexcept { return selectionCover.get(); }
    /** The dialog ID the view waits for (0 when none). */
    int VgetPendingDialogID() const noexcept                { return pendingDialogID; }
    /** The preset slots the menus offer for this control's parameter. */
    int VgetPresetSlotCount() const;

    //==============================================================================
    // juce::Component

    /** The sizable painting; online, a selected view's orange tint and the red dot of
        the preset data mark. */
    void paint (juce::Graphics& g) override;
    /** The covers take the view's size; the label height follows the font size. */
    void resized() override;

protected:
    /** Whether the detail dialog of property 146 applies: the first parameter is
        third-party, or generic on a generic-protocol control while the super-user
        setting is on. */
    bool vhasDetailConfig() const;
    /** Adds property 146 "Detail Config" when it applies. */
    void vfillDetailConfigProperty (VObjectPropertyTable& table);
    /** Opens the detail dialog of property 146: the generic control editor as dialog
        5; a third-party raw-command parameter's dialog (4) is not available and is
        logged. True when a dialog was opened. */
    bool vopenDetailConfig();
    /** Registers the view as a dialog result listener until the result of this
        dialog ID (the one it is about to launch) comes. */
    void vwaitForDialog (int dialogID);

    double lastShownValue = noShownValue;
    int labelHeight = 0;
    bool nonControllable = false;
    int32_t maximum = 0;
    int32_t minimum = 0;
    int32_t step = 0;
    int32_t storedValue = 0;

private:
    void vcopyLimitsFromModel();
    /** The number of views selected in the display (0 without an editor). */
    int vselectedCountInDisplay();
    bool vmappedToDevice() const;
    void vshowCover (std::unique_ptr<VControlSelectThumb>& cover, int kind);
    void vtakeOffCover (VControlSelectThumb* cover);
    void vaddOnlineMenu (juce::PopupMenu& menu, VControlBaseComponent& control);
    void vaddPresetItems (juce::PopupMenu& menu, VControlBaseComponent& control);
    void vaddThirdPartyItems (juce::PopupMenu& menu, VControlBaseComponent& control);
    void vmarkProjectModified();
    void vlaunchNewPresetDialog();
    /** The label height of the model's font size (0 without a model). */
    void vupdateLabelHeight();
    void vshowDescription();
    /** The views of a drag of control views, or none for another drag. */
    static const juce::Array<VGUIComponent*>* vdraggedViews (VDragAndDropData* data);

    std::unique_ptr<VControlSelectThumb> onlineCover;
    std::unique_ptr<VControlSelectThumb> editingCover;
    std::unique_ptr<VControlSelectThumb> selectionCover;
    int pendingDialogID = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VGUIControlComponent)
};
