/*
 * Turns mouse, key, menu and drop input on a displayed container into changes of its model, and
 * passes requests for opening and closing other editors on to its listeners. A move runs in a
 * fixed order: VbeginMoveSelection measures the selection, VmoveSelectionRequestHandler limits
 * each request and posts it to a shared mouse filter, the filter's event reaches applyMoveDelta,
 * and VendMoveSelection settles the result. Those steps share moveState, the measured extents and
 * the last posted delta, and they do nothing useful outside a begin and end pair. Delete and paste
 * wrap their work in one undo group and one bulk change, and the clipboard is a single instance
 * that editors share. Most operations finish by refilling the property panel according to the
 * editable flag.
 */
#include "ui/editors/VBaseEditor.h"

#include "compiler/VSchematicContainer.h"
#include "compiler/modules/VAWDSPModuleComponent.h"
#include "compiler/modules/VDSPCompilableComponent.h"
#include "compiler/modules/VDSPModuleComponent.h"
#include "compiler/modules/VDSPPhysicalIOCardComponent.h"
#include "control/logic/VCTLModuleComponent.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "core/VTextUtil.h"
#include "model/connectivity/VConnectivityComponent.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/containers/VNamedContainer.h"
#include "project/VProjectContainer.h"
#include "model/devices/frame/VBaseDevice.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VAlertBoxes.h"
#include "ui/editors/VEditorClipboard.h"
#include "ui/views/core/VGUISizableComponent.h"
#include "ui/views/wiring/VGUILink.h"

#include <limits>
#include <optional>

namespace
{
constexpr juce::uint32 editorBackground = 0xFFEAEAEAu;

/** The schedule and control schematic are opened under these fixed IDs. */
constexpr uint16_t scheduleEditorID = 0xFFFF;
constexpr uint16_t controlSchematicEditorID = 0xFFFE;

// These values arrive as the plain int kind of VguiComponentEditPartRequestHandler, so renumbering
// them changes what a sender opens. A number outside the list opens nothing.
enum EditPartKind
{
    editSchedule = 1,
    editControlSchematic = 2,
    editControlDevice = 3,
    editControlDeviceOfDSP = 4,
    editCANController = 5
};

// The edit request handler tests for these same two classes in branches of their own, while
// closing and the open query treat them alike through this test.
bool isParameterModule (VComponent* model)
{
    return dynamic_cast<VDSPModuleComponent*> (model) != nullptr || dynamic_cast<VCTLModuleComponent*> (model) != nullptr;
}

/** Devices whose editor is a parameter panel of their schematic's control module:
    wall-panel I/O units and processor-platform devices. */
bool isSimpleDSPDevice (VComponent* model)
{
    auto* device = dynamic_cast<VBaseDevice*> (model);
    return device != nullptr && device->VeditsThroughControlModule();
}

/** Devices whose editor is the panel of the control pages they supply. */
bool hasDeviceControlPages (VComponent* model)
{
    auto* device = dynamic_cast<VBaseDevice*> (model);
    return device != nullptr && device->VsuppliesControlPages();
}

/** The mic/line panel of an IO card: the one its schematic's processor names,
    whose controls edit the hardware module's channels of the card. */
juce::String micPrePanelOf (const VDSPPhysicalIOCardComponent& card)
{
    // A card whose parent is not a schematic gets an empty panel name; the edit request is still
    // sent with it.
    auto* schematic = dynamic_cast<VSchematicContainer*> (card.VgetParent());
    return schematic != nullptr ? schematic->VgetHardwarePanelName() : juce::String();
}

/** A sum of view coordinates, brought back into the range of an int. */
int toEditorInt (juce::int64 value)
{
    // Clamps instead of letting the cast wrap: 3,000,000,000 becomes 2,147,483,647, where a plain
    // cast would give a negative coordinate.
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), value);
}

/** Pasted objects of one column land beside it, rows below it, others diagonally. */
constexpr int pasteStep = 20;
constexpr int pasteColumnGap = 70;
constexpr int pasteRowGap = 10;
} // namespace

// A null container is accepted: the cast then yields null and project is not assigned here. The
// later methods test container or a cast of it before using it.
VBaseEditor::VBaseEditor (VBaseContainer* shownContainer)
    : VSelectableDisplay (shownContainer)
{
    VsetBackgroundColour (juce::Colour (editorBackground));
    VsetGridVisible (true);
    editable = true;
    setWantsKeyboardFocus (true);
    if (auto* component = dynamic_cast<VComponent*> (shownContainer))
        project = component->VgetProjectContainer<VProjectContainer>();
}

VBaseEditor::~VBaseEditor() = default;

//==============================================================================
void VBaseEditor::updateGrid()
{
    // The grid needs both conditions, so each setter that changes one of them calls this again.
    VsetGridVisible (editable && VgetSuperUserMode());
}

void VBaseEditor::VsetEditable (bool newEditable)
{
    // Compared before the member is overwritten, because the panel is refilled only on a real
    // change, while the grid is updated on each call.
    const bool changed = editable != newEditable;
    editable = newEditable;
    updateGrid();
    // The property panel holds what this editor last gave it, filled for the old
    // mode (read-only after a selection made online): it is filled again for the new.
    if (changed && VisShowingProperties())
        VupdatePropertyPanel (editable);
}

void VBaseEditor::VsetSuperUserMode (bool superUser)
{
    // The base call comes first because updateGrid reads the mode back through VgetSuperUserMode
    // and would otherwise see the old one.
    VSelectableDisplay::VsetSuperUserMode (superUser);
    updateGrid();
}

// The result tells the caller who owns the object. On false it was not handed over and the caller
// must delete it, as pasteInto does; on true the container has it and the caller must let go.
bool VBaseEditor::VdropOrPasteComponentToContainer (VComponent* object)
{
    if (container == nullptr)
    {
        VUtility::VlogMessage (1, "VBaseEditor::VdropOrPasteComponentToContainer: Errro data Model Container is NULL");
        return false;
    }
    container->VaddChild (object);
    return true;
}

bool VBaseEditor::VinstantiateContainerGUIComponent()
{
    const bool result = VSelectableDisplay::VinstantiateContainerGUIComponent();
    // Filled after the views are built and whatever the result was, so a failed build still
    // refreshes the panel.
    VupdatePropertyPanel (editable);
    return result;
}

//==============================================================================
void VBaseEditor::VclearClipboard()
{
    VEditorClipboard::VgetInstance().Vclear();
}

int VBaseEditor::vgetClipboardObjectCount() const
{
    return VEditorClipboard::VgetInstance().VgetObjectCount();
}

bool VBaseEditor::VaddDisplayPopupMenuItems (juce::PopupMenu& menu)
{
    if (editable)
    {
        // The last argument enables the item: Paste is greyed out while the clipboard is empty,
        // and Undo below is greyed out when the container keeps no undo buffer or has nothing in
        // it. A read-only editor gets neither item.
        menu.addItem (pasteItemID, VUtility::VgetCaptionText (88), vgetClipboardObjectCount() > 0);
        menu.addSeparator();
        auto* undoable = dynamic_cast<VUndoableContainer*> (container);
        menu.addItem (undoItemID, VUtility::VgetCaptionText (526), undoable != nullptr && ! undoable->VisUndoBufferEmpty());
    }
    return true;
}

// Shared by the popup menu and Ctrl+Z. The key does not check the buffer first as the menu does,
// so this can be called with nothing to undo.
void VBaseEditor::performUndo()
{
    if (auto* undoable = dynamic_cast<VUndoableContainer*> (container))
        undoable->VperformUndoAction();
}

void VBaseEditor::VperformDisplayPopupAction (int actionID)
{
    switch (actionID)
    {
        case pasteItemID: VpasteClipboard(); return;
        case undoItemID:  performUndo(); return;
        default:          VSelectableDisplay::VperformDisplayPopupAction (actionID); return;
    }
}

//==============================================================================
bool VBaseEditor::VfillObjectProperties (VObjectPropertyTable& table, bool allowEdit, bool allowEdit2)
{
    if (auto* named = dynamic_cast<VNamedContainer*> (container))
        return named->VfillObjectProperties (table, allowEdit, allowEdit2);
    // A container without properties of its own leaves the table as it came and still reports
    // success, whereas VupdateObjectProperty answers false for it.
    return true;
}

bool VBaseEditor::VupdateObjectProperty (int propertyNumber, const juce::var& value)
{
    if (auto* named = dynamic_cast<VNamedContainer*> (container))
        return named->VupdateObjectProperty (propertyNumber, value);
    return false;
}

void VBaseEditor::VcomponentChangedHandler (VGUIComponent*)
{
    VupdatePropertyPanel (editable);
}

void VBaseEditor::vselectionListsChanged (bool gained)
{
    // A gain always refreshes, but a loss does so only if the panel shows this editor's
    // properties, so clearing the selection here does not take the panel over from something else.
    // The refresh is asynchronous: several triggers before the message loop runs, as when many
    // views are selected one by one, lead to a single refill.
    if (gained || VisShowingProperties())
        propertyPanelRefresh.triggerAsyncUpdate();
}

void VBaseEditor::PropertyPanelRefresh::handleAsyncUpdate()
{
    // Reads editable at delivery, so a mode change made after the trigger is already respected.
    editor.VupdatePropertyPanel (editor.editable);
}

//==============================================================================
// Edit requests

void VBaseEditor::VguiComponentEditRequestHandler (VGUIComponent* view)
{
    // A view that is not sizable, or has no model bound to it, is ignored without a message.
    auto* sizable = dynamic_cast<VGUISizableComponent*> (view);
    auto* model = sizable != nullptr ? sizable->VgetModelObject() : nullptr;
    if (model == nullptr)
        return;

    const uint16_t id = view->VgetObjectID();
    // Containers are sorted out first, and among them the special devices before the general case,
    // since a device that is a container would also fit the plain container request. The first
    // match wins, so the order of the branches decides which editor opens.
    if (dynamic_cast<VBaseContainer*> (model) != nullptr)
    {
        if (hasDeviceControlPages (model))
        {
            auto* device = dynamic_cast<VBaseDevice*> (model);
            vcallEditorListeners ([id, device] (VEditorListener& l) { l.VeditDeviceControlContainerRequest (id, device); });
        }
        else if (isSimpleDSPDevice (model))
        {
            // The parameters of the control module of the device's schematic; a
            // device whose schematic has none opens nothing.
            auto* device = dynamic_cast<VBaseDevice*> (model);
            VDSPCompilableComponent *ioModule = nullptr, *hardware = nullptr, *system = nullptr, *cpu = nullptr;
            device->VgetSchematicDSPSettings (ioModule, hardware, system, cpu);
            if (ioModule == nullptr)
                return;
            auto* named = dynamic_cast<VNamedComponent*> (model);
            const auto title = named != nullptr ? named->VgetName() : juce::String();
            // The title is captured by reference and lives only in this block, so the listeners
            // have to be called before it ends and must not keep the reference.
            vcallEditorListeners ([id, device, &title, ioModule] (VEditorListener& l)
                                  { l.VeditSimpleDSPDeviceParameterRequest (id, device, title, ioModule); });
        }
        else
            vcallEditorListeners ([id, model] (VEditorListener& l) { l.VeditContainerRequest (id, 0, model, 0); });
    }
    else if (auto* card = dynamic_cast<VDSPPhysicalIOCardComponent*> (model);
             card != nullptr && card->VgetRelatedModule (1) != nullptr && card->VgetRelatedModule (2) != nullptr
                 && card->VgetRelatedModule (3) != nullptr)
    {
        // The third related module only has to exist; the request carries the first and second. A
        // card that lacks one of the three falls through to the module tests below.
        auto* hardware = card->VgetRelatedModule (1);
        auto* system = card->VgetRelatedModule (2);
        const auto panelName = micPrePanelOf (*card);
        vcallEditorListeners ([id, card, hardware, system, &panelName] (VEditorListener& l)
                              { l.VeditDSPMicPreParameterRequest (id, panelName, card, hardware, system); });
    }
    else if (auto* module = dynamic_cast<VDSPModuleComponent*> (model))
        vcallEditorListeners ([id, module] (VEditorListener& l) { l.VeditDSPParameterRequest (id, module); });
    else if (auto* logic = dynamic_cast<VCTLModuleComponent*> (model))
        vcallEditorListeners ([id, logic] (VEditorListener& l) { l.VeditCTLParameterRequest (id, logic); });
    else if (auto* aw = dynamic_cast<VAWDSPModuleComponent*> (model))
        vcallEditorListeners ([id, aw] (VEditorListener& l) { l.VeditAWDSPParameterRequest (id, aw); });
}

// Each case only fills in target, id, variant and flag, and the single call at the end sends them.
// A case that finds nothing leaves target null, so an id already set, such as the schedule's, has
// no effect then.
void VBaseEditor::VguiComponentEditPartRequestHandler (VGUIComponent* view, int kind)
{
    auto* model = view != nullptr ? view->VgetModelObject() : nullptr;
    if (model == nullptr)
        return;

    VComponent* target = nullptr;
    uint16_t id = 0, variant = 0;
    int flag = 0;
    switch (kind)
    {
        case editSchedule:
            if (auto* holder = model->VgetProjectContainer<VProjectContainer>())
                target = holder->VgetScheduler();
            id = scheduleEditorID;
            break;

        case editControlSchematic:
            if (auto* holder = model->VgetProjectContainer<VProjectContainer>())
                target = holder->VgetControlSchematic();
            id = controlSchematicEditorID;
            flag = 1;
            break;

        case editCANController:
            if (auto* device = dynamic_cast<VBaseDevice*> (model))
            {
                target = dynamic_cast<VComponent*> (device->VgetCANControllerContainer());
                id = model->VgetObjectID();
                // Sent with the device's own ID and variant 1, while editControlDevice sends a
                // device's ID with variant 0; the pair keeps the two requests apart for one
                // device.
                variant = 1;
            }
            break;

        case editControlDevice:
            // A control device is the container of its own panel pages.
            if (auto* device = dynamic_cast<VBaseDevice*> (model); device != nullptr && device->VisControlPanelDevice())
            {
                target = model;
                id = model->VgetObjectID();
            }
            break;

        case editControlDeviceOfDSP:
            // The processor's own control device, or a control device that sits in a
            // processor.
            if (auto* device = dynamic_cast<VBaseDevice*> (model))
            {
                // Both routes give the same kind of request: the target is the control device, the
                // ID is the processor's and the variant is 1. If processor 7 holds control device
                // 12, asking from either view sends ID 7 with device 12 as target.
                if (auto* hosted = device->VgetHostedControlDevice())
                {
                    target = dynamic_cast<VComponent*> (hosted);
                    id = model->VgetObjectID();
                    variant = 1;
                }
                else if (device->VisControlPanelDevice())
                {
                    auto* owner = model->VgetParent();
                    auto* ownerDevice = dynamic_cast<VBaseDevice*> (owner);
                    // A control device whose parent is no device, or a device that hosts none,
                    // leaves target null and nothing is opened.
                    if (ownerDevice != nullptr && ownerDevice->VhostsControlDevice())
                    {
                        target = model;
                        id = owner->VgetObjectID();
                        variant = 1;
                    }
                }
            }
            break;

        default:
            break;
    }

    if (target != nullptr)
        vcallEditorListeners ([=] (VEditorListener& l) { l.VeditContainerRequest (id, variant, target, flag); });
}

void VBaseEditor::VguiComponentCloseEditorRequestHandler (VGUIComponent* view)
{
    auto* model = view != nullptr ? view->VgetModelObject() : nullptr;
    if (model == nullptr)
        return;

    const uint16_t id = view->VgetObjectID();
    // The device test stands before the container test, because a device that supplies control
    // pages may be a container as well and its editor is closed by a different request.
    if (isParameterModule (model))
        vcallEditorListeners ([id] (VEditorListener& l) { l.VcloseParameterEditorRequest (id); });
    else if (hasDeviceControlPages (model))
    {
        auto* device = dynamic_cast<VBaseDevice*> (model);
        vcallEditorListeners ([id, device] (VEditorListener& l) { l.VcloseDeviceControlContainerRequest (id, device); });
    }
    else if (dynamic_cast<VBaseContainer*> (model) != nullptr)
        vcallEditorListeners ([id, model] (VEditorListener& l) { l.VcloseContainerEditorRequest (id, model); });
}

void VBaseEditor::VguiComponentEditorOpenQueryHandler (VGUIComponent* view, bool& canOpen)
{
    // Set before any early return, so the caller gets false for a missing model, for other kinds
    // of model, and when no listener writes an answer. The listeners share this one variable, so a
    // later one sees what an earlier one wrote.
    canOpen = false;
    auto* model = view != nullptr ? view->VgetModelObject() : nullptr;
    if (model == nullptr || ! isParameterModule (model))
        return;

    const uint16_t id = view->VgetObjectID();
    vcallEditorListeners ([id, &canOpen] (VEditorListener& l) { l.VisParameterEditorOpen (id, canOpen); });
}

//==============================================================================
void VBaseEditor::VmouseFilterEventHandler (int kind, int a, int b, int c, int d)
{
    // Lasso events go to the base class. For a move the four numbers are dx, dy, dw and dh, in the
    // order in which VmoveSelectionRequestHandler posts them.
    if (kind == lassoEventKind)
        VSelectableDisplay::VmouseFilterEventHandler (kind, a, b, c, d);
    // Every editor that listens hears the event: only the one that runs a move takes it.
    else if (kind == moveEventKind && moveState != 0)
        applyMoveDelta ({ a, b, c, d });
}

void VBaseEditor::VchildRemoved (VBaseObject* child)
{
    VSelectableDisplay::VchildRemoved (child);
    auto* model = dynamic_cast<VComponent*> (child);
    if (model == nullptr)
        return;
    const uint16_t id = model->VgetObjectID();
    // Which kind of editor is open on the child is not known here, so all three close requests go
    // out. The last one carries the ID alone, with a null device.
    vcallEditorListeners ([id, model] (VEditorListener& l)
                          {
                              l.VcloseContainerEditorRequest (id, model);
                              l.VcloseParameterEditorRequest (id);
                              l.VcloseDeviceControlContainerRequest (id, nullptr);
                          });
}

void VBaseEditor::VundoFinished()
{
    VSelectableDisplay::VundoFinished();
    // The undo may have changed or removed what the panel shows.
    VupdatePropertyPanel (editable);
}

void VBaseEditor::VsizeChanged (int newWidth, int newHeight)
{
    VSelectableDisplay::VsizeChanged (newWidth, newHeight);
    vcallEditorListeners ([newWidth, newHeight] (VEditorListener& l) { l.VeditorResized (newWidth, newHeight); });
}

//==============================================================================
void VBaseEditor::mouseUp (const juce::MouseEvent& event)
{
    VSelectableDisplay::mouseUp (event);
    VupdatePropertyPanel (editable);
    // JUCE expects a component to be on screen when it asks for the focus. Without the focus
    // keyPressed would not receive the shortcuts that follow a click.
    if (isShowing())
        grabKeyboardFocus();
}

// Runs a whole move for one key press: begin measures the extents used below, and end must follow
// even if nothing was applied, since it resets moveState and removes the filter listener.
void VBaseEditor::vmoveSelectionByKey (int dx, int dy)
{
    VbeginMoveSelection();
    const bool anythingToMove = ! VgetSelectedComponentList().isEmpty() || ! VgetSelectedLinkList().isEmpty()
                             || ! VgetSelectedLinkEndList().isEmpty();
    // Widened to 64 bits so that adding the step to an extreme position cannot overflow.
    const auto left = (juce::int64) extentLeft, top = (juce::int64) extentTop;
    const auto right = (juce::int64) extentRight, bottom = (juce::int64) extentBottom;
    // A step that would cross the border is refused whole, not shortened. With extentLeft 4 and dx
    // -10 the sum is -6 and the selection stays put, while a mouse request of -10 would be cut to
    // -4 before snapping.
    const bool staysInside = (dx < 0 && left + dx >= 0) || (dx > 0 && right + dx <= limitWidth)
                          || (dy < 0 && top + dy >= 0) || (dy > 0 && bottom + dy <= limitHeight);
    // Applied at once, not through the filter: one key, one step.
    if (anythingToMove && staysInside && vcanChangeModel())
        applyMoveDelta ({ dx, dy, 0, 0 });
    VendMoveSelection();
}

// Each path returns true, so JUCE does not pass the key on to a parent, not even one that did
// nothing here. Escape is handled before the editable test because clearing a selection changes no
// model.
bool VBaseEditor::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey)
    {
        VresetSelectionLists();
        return true;
    }
    if (! editable)
        return true;

    // Compares the complete set of modifiers, so Ctrl must be held alone. Ctrl+Shift+Z does not
    // undo, and Ctrl+Shift+Left drops through to the arrow keys and moves the selection like a
    // plain Left.
    if (key.getModifiers().getRawFlags() == juce::ModifierKeys::ctrlModifier)
    {
        switch (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code))
        {
            case 'C': VcopySelection(); break;
            case 'V': VpasteClipboard(); break;
            // The copy has to come first: it clones the selected models, which the deletion
            // removes along with the selection.
            case 'X': VcopySelection(); VdeleteSelection(); break;
            case 'Z': performUndo(); break;
            default: break;
        }
        return true;
    }

    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
        VdeleteSelection();
    else if (code == juce::KeyPress::leftKey)
        vmoveSelectionByKey (-arrowStep, 0);
    else if (code == juce::KeyPress::rightKey)
        vmoveSelectionByKey (arrowStep, 0);
    else if (code == juce::KeyPress::upKey)
        vmoveSelectionByKey (0, -arrowStep);
    else if (code == juce::KeyPress::downKey)
        vmoveSelectionByKey (0, arrowStep);
    return true;
}

//==============================================================================
bool VBaseEditor::isInterestedInDragSource (const SourceDetails&)
{
    return false;
}

void VBaseEditor::itemDragMove (const SourceDetails& details)
{
    const int x = details.localPosition.x, y = details.localPosition.y;
    vcallEditorListeners ([x, y] (VEditorListener& l) { l.VdragMoved (x, y); });
}

void VBaseEditor::itemDropped (const SourceDetails&) {}

// Takes ownership of the object. It ends up in the container if add returns true and is destroyed
// otherwise, also when it is not a sizable component and add is never called.
void VBaseEditor::vplaceDroppedObject (std::unique_ptr<VBaseObject> object, const juce::String& name,
                                       juce::Point<int> position, const std::function<bool (VComponent*)>& add)
{
    if (auto* sizable = dynamic_cast<VSizableComponent*> (object.get()))
    {
        vtellSelectionChanged();
        VresetSelectionLists();
        // Switched on before add so that the new component can be selected as it appears, and
        // switched off again below on every path. The old selection is cleared first, leaving the
        // dropped object as the selection.
        VautoSelectNewComponentRequestHandler (true);
        if (auto* named = dynamic_cast<VNamedComponent*> (sizable))
            named->VsetName (name);
        int x = position.x, y = position.y;
        VUtility::VsnapPointToGrid (x, y);
        // Name and snapped position are set before add, so whoever is told of the new child
        // already finds them in place.
        sizable->VsetPosition (x, y);

        // Released before add because the container may own the object from then on; keeping it in
        // the unique_ptr would delete it a second time. The same allocation is deleted here if add
        // refuses it.
        object.release();
        if (! add (sizable))
            delete sizable;
    }
    object.reset();

    VautoSelectNewComponentRequestHandler (false);
    VupdatePropertyPanel (editable);
    if (isShowing())
        grabKeyboardFocus();
}

// Checks the right and lower borders only. In a container 800 wide an object at x 750 with width
// 100 reaches 850, so x becomes 700 and is then snapped to the grid. An object that already fits
// returns early and is not even snapped.
void VBaseEditor::vkeepInsideContainer (VSizableComponent& object) const
{
    if (container == nullptr)
        return;
    const auto width = (juce::int64) container->VgetContainerWidth(), height = (juce::int64) container->VgetContainerHeight();
    // The cast comes before the addition, as position plus width can exceed an int.
    const bool outRight = (juce::int64) object.VgetX() + object.VgetWidth() > width;
    const bool outBelow = (juce::int64) object.VgetY() + object.VgetHeight() > height;
    if (! outRight && ! outBelow)
        return;
    int x = outRight ? toEditorInt (width - object.VgetWidth()) : object.VgetX();
    int y = outBelow ? toEditorInt (height - object.VgetHeight()) : object.VgetY();
    VUtility::VsnapPointToGrid (x, y);
    object.VsetPosition (x, y);
}

//==============================================================================
// Moves

bool VBaseEditor::VisLocked (const VGUIComponent* view)
{
    auto* model = view != nullptr ? view->VgetModelObject() : nullptr;
    // A null view or one without a model counts as not locked, so callers that need a model test
    // for it themselves.
    return model != nullptr && ! model->VisEditable();
}

// The pointers stay owned by moveOutlines and become invalid when removeMoveOutlines runs, at the
// end of a move or at the next begin.
juce::Array<VGUIRectangle*> VBaseEditor::VgetMoveOutlines() const
{
    juce::Array<VGUIRectangle*> outlines;
    for (const auto& entry : moveOutlines)
        outlines.add (entry.outline.get());
    return outlines;
}

// Returns null when the move runs without outlines, which applyMoveDelta relies on to tell the two
// modes apart. The entry holds a pointer that turns null when its view is deleted, so a dead view
// is never matched.
VGUIRectangle* VBaseEditor::outlineOf (const VGUIComponent* view) const
{
    for (const auto& entry : moveOutlines)
        if (entry.view.getComponent() != nullptr && static_cast<const VGUIComponent*> (entry.view.getComponent()) == view)
            return entry.outline.get();
    return nullptr;
}

// A link can be selected as a whole and by an end at once. Merging without duplicates gives it one
// begin, one undo entry and one change mark per move.
juce::Array<VGUIComponent*> VBaseEditor::movingLinkViews() const
{
    juce::Array<VGUIComponent*> links (VgetSelectedLinkList());
    for (auto* end : VgetSelectedLinkEndList())
        links.addIfNotAlreadyThere (end);
    return links;
}

void VBaseEditor::removeMoveOutlines()
{
    // Taken out first: showing a view again may reach back into the editor.
    auto going = std::move (moveOutlines);
    // A vector that was moved from is valid but its content is unspecified; clearing it makes it
    // certainly empty before the callbacks below can look at it.
    moveOutlines.clear();
    for (auto& entry : going)
    {
        removeChildComponent (entry.outline.get());
        // Only views hidden by the move are shown again. Locked ones were never hidden, and a view
        // deleted meanwhile yields null and is skipped.
        if (auto* view = entry.view.getComponent(); view != nullptr && entry.hidden)
            view->setVisible (true);
    }
}

// Opens a move. moveState is 0 when idle, 1 once begun with nothing applied, and 2 after the first
// applied delta, when the undo step has been recorded.
void VBaseEditor::VbeginMoveSelection()
{
    // A begin during a running move keeps state 2, so no second undo step is recorded before the
    // end.
    if (moveState == 0)
        moveState = 1;
    // A second begin without an end (a press during a move) starts from where
    // everything is now.
    removeMoveOutlines();
    // With the last posted delta back at zero, a request that comes out as zero is dropped as
    // unchanged, so a mere click moves nothing and records no undo step.
    lastApplied = lastPosted = {};

    const auto components = VgetSelectedComponentList();
    const int threshold = VSystemSettings::get().consoleEditingSimplifyCount;
    // The threshold is the largest selection that still moves live: with 10, ten components are
    // drawn as they move and eleven are replaced by outlines. Zero or less turns outlines off.
    outlineMode = threshold > 0 && threshold < components.size();

    for (auto* link : movingLinkViews())
        link->VbeginSizePositionChange();
    for (auto* io : juce::Array<VGUIComponent*> (VgetSelectedIOList()))
        io->VbeginSizePositionChange();

    for (auto* view : components)
    {
        auto* sizable = dynamic_cast<VGUISizableComponent*> (view);
        if (sizable == nullptr)
            continue;
        const bool locked = VisLocked (view);
        if (outlineMode)
        {
            MoveOutline entry;
            entry.view = sizable;
            entry.outline = std::make_unique<VGUIRectangle>();
            entry.outline->setFill (juce::FillType (juce::Colours::transparentBlack));
            entry.outline->VsetOutline (juce::Colour (outlineColour), outlineThickness);
            // The component reads a bound model's bounds, its size raised to its minimum.
            entry.outline->VsetRectangle (sizable->VgetComponentX(), sizable->VgetComponentY(),
                                          juce::jmax (sizable->VgetComponentWidth(), sizable->VgetMinimumWidth()),
                                          juce::jmax (sizable->VgetComponentHeight(), sizable->VgetMinimumHeight()));
            // Stored once the rectangle is set, because applyMoveDelta passes offsets counted from
            // the start of the move, not from the previous step.
            entry.outline->VstoreOffset();
            addAndMakeVisible (*entry.outline);
            entry.outline->toFront (false);
            // A locked component will not be moved, so it stays visible in its place and gets no
            // begin call below.
            if (! locked)
            {
                sizable->setVisible (false);
                entry.hidden = true;
            }
            // Only the owning pointer moves into the list; the outline keeps its address, which
            // matters because it is already a child of this editor.
            moveOutlines.push_back (std::move (entry));
        }
        if (! locked)
            sizable->VbeginSizePositionChange();
    }

    computeMoveExtent();
    // Registered last, when the extents and outlines are ready. From here posted moves can arrive,
    // until VendMoveSelection removes the listener.
    VMouseMoveEventFilter::VgetInstance()->VaddListener (this);
}

// Collects the box around the selection and its resize limits once per move; later requests are
// checked against these starting values, so they must be offsets from the start.
void VBaseEditor::computeMoveExtent()
{
    limitWidth = container != nullptr ? container->VgetContainerWidth() : 0;
    limitHeight = container != nullptr ? container->VgetContainerHeight() : 0;
    // The box starts inside out, for a container 800 wide with left at 800 and right at 0, so the
    // first view measured can set both sides. The resize limits start at no growth and at a shrink
    // of the full container size.
    extentLeft = limitWidth;
    extentTop = limitHeight;
    extentRight = extentBottom = 0;
    widthGrowth = heightGrowth = 0;
    widthShrink = -limitWidth;
    heightShrink = -limitHeight;

    auto extend = [this] (VGUIComponent* view) {
        view->VextendBoundingBox (&extentLeft, &extentTop, &extentRight, &extentBottom, &widthGrowth, &heightGrowth,
                                  &widthShrink, &heightShrink);
    };
    for (auto* view : VgetSelectedComponentList())
        extend (view);
    // Links selected as a whole count towards the extent, but links with only an end selected do
    // not.
    for (auto* link : VgetSelectedLinkList())
        extend (link);
}

// Limits a wanted offset to the container and posts it; the model changes only when the filter
// delivers the event. Requests outside a begin and end pair are ignored.
void VBaseEditor::VmoveSelectionRequestHandler (int requestedX, int requestedY, int requestedWidth, int requestedHeight)
{
    if (moveState == 0 || ! vcanChangeModel())
        return;

    // In 64 bits: the extent comes from positions a file may have set.
    using Wide = juce::int64;
    const Wide w = limitWidth, h = limitHeight;
    const Wide left = extentLeft, top = extentTop, right = extentRight, bottom = extentBottom;
    Wide dx = requestedX, dy = requestedY, dw = requestedWidth, dh = requestedHeight;

    // For a selection from 100 to 300 in a container 800 wide, dx 600 would reach 900 and is cut
    // to 500, and dx -150 is cut to -100, which puts the left side at 0.
    if (dx < 0 && left + dx < 0)
        dx = -left;
    else if (dx > 0 && right + dx > w)
        dx = w - right;
    if (dy < 0 && top + dy < 0)
        dy = -top;
    else if (dy > 0 && bottom + dy > h)
        dy = h - bottom;

    // First the new width itself must fit the container: with left 100, right 300 and width 800,
    // dw 700 would make the selection 900 wide and is cut to 600.
    if (dw > 0 && right + dw - left > w)
        dw = w + left - right;
    // Without a shift the left side is fixed, so the right side has to stay inside too: the 600 of
    // that example would reach 900 and becomes 500. With dx set the left side moves as well, and
    // this test is skipped.
    if (dw > 0 && right + dw > w && dx == 0)
        dw = w - right;
    if (dh > 0 && bottom + dh - top > h)
        dh = h + top - bottom;
    if (dh > 0 && bottom + dh > h && dy == 0)
        dh = h - bottom;

    // Then the limits of the selected views apply. With growth 50 and shrink -30, dw 80 becomes 50
    // and dw -100 becomes -30.
    dw = juce::jmax (juce::jmin (dw, (Wide) widthGrowth), (Wide) widthShrink);
    dh = juce::jmax (juce::jmin (dh, (Wide) heightGrowth), (Wide) heightShrink);

    MoveDelta delta { toEditorInt (dx), toEditorInt (dy), toEditorInt (dw), toEditorInt (dh) };
    // Snapping works on the offsets after limiting, so small mouse movements can give the same
    // delta again and are dropped by the comparison below.
    VUtility::VsnapRectangleToGrid (delta.dx, delta.dy, delta.dw, delta.dh);

    // Compared with the newest delta posted, not the one applied: the filter keeps
    // only the newest, and a request back to the applied delta must replace a
    // different one still waiting.
    if (delta == lastPosted)
        return;
    lastPosted = delta;
    VMouseMoveEventFilter::VgetInstance()->VpostMouseEvent (moveEventKind, delta.dx, delta.dy, delta.dw, delta.dh);
}

void VBaseEditor::recordMoveUndoStep()
{
    auto* undoable = dynamic_cast<VUndoableContainer*> (container);
    if (undoable == nullptr)
        return;

    // One group for the entire selection, so a single undo takes back the whole move. It has to be
    // recorded before any model is changed, or the buffer would hold the new positions.
    undoable->VbeginUndoGroup();
    for (auto* link : movingLinkViews())
        if (auto* model = link->VgetModelObject())
            undoable->VpushUndoBuffer (VUndoableContainer::undoModified, model);
    for (auto* view : VgetSelectedComponentList())
        if (auto* model = view->VgetModelObject())
            undoable->VpushUndoBuffer (VUndoableContainer::undoModified, model);
    undoable->VendUndoGroup();
}

void VBaseEditor::applyMoveDelta (MoveDelta delta)
{
    // Only the first delta of a move records the undo step. Recording waits until here, not at
    // begin, so a press that never moves leaves the undo buffer alone.
    if (moveState == 1)
    {
        moveState = 2;
        recordMoveUndoStep();
    }
    lastApplied = delta;

    // Loops over a copy of the list, so a selection change caused by moving a view cannot upset
    // the iteration.
    for (auto* view : juce::Array<VGUIComponent*> (VgetSelectedComponentList()))
    {
        if (auto* outline = outlineOf (view))
            outline->VsetRectangleWithOffset (delta.dx, delta.dy, delta.dw, delta.dh);
        // Hidden views receive the delta together with their outline, so they are already in the
        // new place when they are shown again.
        if (! VisLocked (view))
            view->VsetComponentSizeAndPosition (delta.dx, delta.dy, delta.dw, delta.dh, true);
    }

    const juce::Array<VGUIComponent*> ends (VgetSelectedLinkEndList());
    // A link that also has a selected end gets false as its last argument; its end points are
    // brought up to date by the loop below.
    for (auto* link : juce::Array<VGUIComponent*> (VgetSelectedLinkList()))
        link->VsetComponentSizeAndPosition (delta.dx, delta.dy, delta.dw, delta.dh, ! ends.contains (link));

    // The links whose ends are selected follow their points.
    for (auto* end : ends)
        if (auto* link = dynamic_cast<VGUILink*> (end))
        {
            // Two separate tests, since both ends of one link may be selected and then both have
            // to follow.
            if (link->VisSourceEndSelected())
                link->VupdateSourcePosition();
            if (link->VisDestinationEndSelected())
                link->VupdateDestinationPosition();
        }
}

void VBaseEditor::VendMoveSelection()
{
    auto* filter = VMouseMoveEventFilter::VgetInstance();
    // The last movement may still wait in the filter: the selection lands where the
    // mouse was let go, not where it was up to one delivery period before.
    if (moveState != 0 && filter->VisEventPending())
        filter->VdeliverPendingEvent();

    // True for any begun move, even one that applied nothing, so the calls below are left to find
    // out whether a view really moved.
    const bool moved = moveState != 0;
    moveState = 0;
    removeMoveOutlines();
    if (moved)
    {
        for (auto* view : juce::Array<VGUIComponent*> (VgetSelectedComponentList()))
            if (! VisLocked (view))
                view->VmarkModelChangedIfMoved();
        for (auto* link : movingLinkViews())
            link->VmarkModelChangedIfMoved();
    }
    outlineMode = false;
    lastApplied = lastPosted = {};
    VupdatePropertyPanel (editable);
    // Done without a condition, so an end without a matching begin also leaves this editor
    // unregistered.
    filter->VremoveListener (this);
}

//==============================================================================
// Delete, copy, paste and order

void VBaseEditor::VdeleteSelection()
{
    if (! vcanChangeModel() || container == nullptr)
        return;

    auto* undoable = dynamic_cast<VUndoableContainer*> (container);
    if (undoable != nullptr)
        undoable->VbeginUndoGroup();
    // Held in an optional so that the bulk change can be ended by hand below, before the selection
    // is reset and the undo group closes, instead of at the end of the function.
    std::optional<VBaseContainer::BulkChange> bulk (std::in_place, container);

    // Each deletion reaches the views through notifications: a view still listed is
    // still alive, one that left the lists is not touched again.
    for (auto* view : juce::Array<VGUIComponent*> (VgetSelectedLinkList()))
    {
        if (! VgetSelectedLinkList().contains (view))
            continue;
        if (auto* link = dynamic_cast<VGUILink*> (view))
            link->VdeleteModelLink();
        if (VgetSelectedLinkEndList().contains (view))
            VguiLinkStartEndDeSelectRequestHandler (view);
    }
    // Whatever is still listed is deselected, so the component pass does not start with links in
    // the selection.
    for (auto* view : juce::Array<VGUIComponent*> (VgetSelectedLinkList()))
        VguiLinkDeSelectRequestHandler (view);

    for (auto* view : juce::Array<VGUIComponent*> (VgetSelectedComponentList()))
    {
        if (! VgetSelectedComponentList().contains (view))
            continue;
        auto* model = view->VgetModelObject();
        if (model == nullptr || VisLocked (view) || ! model->VisDeletable())
            continue;

        // Read before the removal, after which the view may no longer exist.
        const uint16_t id = view->VgetObjectID();
        // The panels close the editors open on the component while it still exists:
        // the removal may delete it, and an editor leaves its container on closing.
        vcallEditorListeners ([id] (VEditorListener& l) { l.VeditComponentRemoveRequest (id); });
        container->VremoveChildByCompID (id);
        // Pointer comparisons only: the view is gone when the container told this display.
        VguiComponentRemovedHandler (view);
    }
    bulk.reset();

    VresetSelectionLists();
    if (undoable != nullptr)
        undoable->VendUndoGroup();
    VupdatePropertyPanel (editable);
}

void VBaseEditor::VcopySelection()
{
    auto& clipboard = VEditorClipboard::VgetInstance();
    // Cleared before anything is looked at, so copying with nothing suitable selected leaves an
    // empty clipboard and disables Paste.
    clipboard.Vclear();
    // The counter multiplies the paste offset: the first diagonal paste lands 20 away from the
    // original and the second 40.
    clipboard.VsetPasteCounter (1);

    for (auto* view : VgetSelectedComponentList())
    {
        auto* model = dynamic_cast<VSizableComponent*> (view->VgetModelObject());
        if (model == nullptr || ! model->VisCopyable())
            continue;

        // Created without a parent, as the copy belongs to the clipboard and not to a container.
        // If the cast below fails, created still owns the object and destroys it.
        std::unique_ptr<VBaseObject> created (VBaseObject::VcreateObject (model->VgetObjectTypeID(), nullptr, nullptr));
        auto* copy = dynamic_cast<VComponent*> (created.get());
        if (copy == nullptr)
        {
            VUtility::VlogMessageString (1, "VBaseEditor::VcopySelection: Cannot create a copy of object type "
                                                + juce::String (model->VgetObjectTypeID()));
            continue;
        }
        // Ownership passes from the base class pointer to one of the type the clipboard takes;
        // without the release both would delete the copy.
        created.release();
        std::unique_ptr<VComponent> owned (copy);

        // The copy keeps the component ID, so that a paste finds the links among the
        // copied objects.
        model->VobjectClone (copy, true);
        if (auto* from = dynamic_cast<VBaseContainer*> (model))
            if (auto* to = dynamic_cast<VBaseContainer*> (copy))
                from->VcloneChildrenTo (to);
        clipboard.Vadd (std::move (owned));
    }
}

void VBaseEditor::VpasteClipboard()
{
    auto* containerObject = dynamic_cast<VComponent*> (container);
    // An empty clipboard is an ordinary case and returns without a log entry, before the container
    // is tested.
    if (VEditorClipboard::VgetInstance().VgetObjectCount() == 0)
        return;
    if (containerObject == nullptr)
    {
        VUtility::VlogMessage (1, "VBaseEditor::VpasteClipboard: No container to paste into");
        return;
    }
    pasteInto (*containerObject);
}

// Works in three passes: the first derives one common offset, the second creates and adds the
// copies, and the third restores the links among them. The clipboard objects are only read, so the
// same copy can be pasted repeatedly.
void VBaseEditor::pasteInto (VComponent& containerObject)
{
    using Wide = juce::int64;
    auto& clipboard = VEditorClipboard::VgetInstance();

    VresetSelectionLists();
    VautoSelectNewComponentRequestHandler (true);
    auto* undoable = dynamic_cast<VUndoableContainer*> (container);
    if (undoable != nullptr)
        undoable->VbeginUndoGroup();

    // The offset: beside a column of objects, below a row, else diagonally, further
    // with every paste of the same copy.
    const Wide g = clipboard.VgetPasteCounter();
    // The value -1 marks that no object has been seen. Objects at (100, 40) and (100, 200) keep
    // sharedColumn true and clear sharedRow; widest and tallest later set the distance.
    int columnX = -1, rowY = -1, widest = 0, tallest = 0;
    bool sharedColumn = true, sharedRow = true, anySizable = false;
    Wide rightmost = std::numeric_limits<Wide>::min(), lowest = std::numeric_limits<Wide>::min();
    for (int i = 0; i < clipboard.VgetObjectCount(); ++i)
    {
        auto* object = dynamic_cast<VSizableComponent*> (clipboard.VgetObject (i));
        if (object == nullptr)
            continue;
        anySizable = true;
        if (columnX <= 0 || columnX == object->VgetX())
        {
            columnX = object->VgetX();
            widest = juce::jmax (widest, object->VgetWidth());
        }
        else
            sharedColumn = false;
        if (rowY <= 0 || rowY == object->VgetY())
        {
            rowY = object->VgetY();
            tallest = juce::jmax (tallest, object->VgetHeight());
        }
        else
            sharedRow = false;
        rightmost = juce::jmax (rightmost, (Wide) object->VgetX() + object->VgetWidth());
        lowest = juce::jmax (lowest, (Wide) object->VgetY() + object->VgetHeight());
    }
    // Without a sizable object the two still hold the lowest 64-bit value, and subtracting that
    // from the container size below would overflow.
    if (! anySizable)
        rightmost = lowest = 0;

    Wide baseX = pasteStep * g, baseY = pasteStep * g;
    // A column whose widest object is 100 moves right by 170 on the first paste and 340 on the
    // second. A row whose tallest is 60 moves down by 70, then 140. A single object shares both
    // its column and its row, so neither branch applies and it goes diagonally.
    if (sharedColumn && ! sharedRow)
    {
        baseX = ((Wide) widest + pasteColumnGap) * g;
        baseY = 0;
    }
    else if (sharedRow && ! sharedColumn)
    {
        baseX = 0;
        baseY = ((Wide) tallest + pasteRowGap) * g;
    }

    // Inside the container where it can be; a container that may grow takes what
    // sticks out.
    const Wide width = container->VgetContainerWidth(), height = container->VgetContainerHeight();
    // In a container 800 wide with the copied objects reaching to 700, an offset of 170 would end
    // at 870, so it is reduced to 100 and the paste touches the right border.
    Wide dx = baseX + rightmost > width ? width - rightmost : baseX;
    Wide dy = baseY + lowest > height ? height - lowest : baseY;
    // Negative when the originals already reach past the border: at 900 in a width of 800 the
    // offset would be -100. It is set to 0, and a container that may grow is widened to 900.
    if (dx < 0)
    {
        dx = 0;
        if (rightmost > width && container->VisGrowToFit())
            container->VsetContainerSize (toEditorInt (rightmost), (int) height);
    }
    if (dy < 0)
    {
        dy = 0;
        // The width is read again instead of using the local value, because the branch above may
        // just have enlarged it.
        if (lowest > height && container->VisGrowToFit())
            container->VsetContainerSize (container->VgetContainerWidth(), toEditorInt (lowest));
    }
    const int offsetX = toEditorInt (dx), offsetY = toEditorInt (dy);

    std::optional<VBaseContainer::BulkChange> bulk (std::in_place, container);
    bool somethingRefused = false, linksFailed = false;
    // The four arrays run in parallel: index i stands for the same pasted object in each, so they
    // are filled only together.
    juce::Array<VConnectivityComponent*> sources, pastedOnes;
    juce::Array<uint16_t> oldIDs, newIDs;
    for (int i = 0; i < clipboard.VgetObjectCount(); ++i)
    {
        auto* source = dynamic_cast<VSizableComponent*> (clipboard.VgetObject (i));
        // A refused object is skipped and remembered while the rest are still pasted; one warning
        // at the end covers them all.
        if (source == nullptr || ! source->VisEditable() || ! container->VisContainerKindInMask (source->VgetFlags()))
        {
            somethingRefused = true;
            continue;
        }

        std::unique_ptr<VBaseObject> created (VBaseObject::VcreateObject (source->VgetObjectTypeID(), &containerObject, nullptr));
        auto* pasted = dynamic_cast<VSizableComponent*> (created.get());
        if (pasted == nullptr)
        {
            somethingRefused = true;
            continue;
        }
        source->VobjectClone (pasted, true);
        auto* connectivity = dynamic_cast<VConnectivityComponent*> (pasted);
        if (connectivity != nullptr)
            connectivity->VdisconnectAll();   // the links among pasted objects are made anew below
        if (auto* from = dynamic_cast<VBaseContainer*> (source))
            if (auto* to = dynamic_cast<VBaseContainer*> (pasted))
                from->VcloneChildrenTo (to);
        pasted->VsetObjectID (0);             // the container gives it an ID of its own
        pasted->VsetDisplayOrder (-1);        // and puts it on top
        pasted->VsetPosition (toEditorInt ((Wide) source->VgetX() + offsetX), toEditorInt ((Wide) source->VgetY() + offsetY));

        // Released before the hand-over, since the container owns the object on success. If it is
        // refused, it has to be deleted here.
        created.release();
        if (! VdropOrPasteComponentToContainer (pasted))
        {
            delete pasted;
            somethingRefused = true;
            continue;
        }
        // Comes after the object was added, because only then does it have its new ID for newIDs.
        if (auto* sourceConnectivity = dynamic_cast<VConnectivityComponent*> (source); sourceConnectivity != nullptr && connectivity != nullptr)
        {
            sources.add (sourceConnectivity);
            pastedOnes.add (connectivity);
            oldIDs.add (source->VgetObjectID());
            newIDs.add (pasted->VgetObjectID());
        }
    }

    // A pass of its own, because a link may lead to an object pasted later. With old IDs 5 and 6
    // and new IDs 21 and 22, a copied link between 5 and 6 can be made between 21 and 22.
    for (int i = 0; i < pastedOnes.size(); ++i)
        if (! pastedOnes[i]->VreConnectComponentLinksFromPastedObjects (sources[i], oldIDs, newIDs, offsetX, offsetY))
            linksFailed = true;

    // Raises the factor for the next paste and stops at the largest int instead of overflowing.
    clipboard.VsetPasteCounter ((int) juce::jmin (g + 1, (Wide) std::numeric_limits<int>::max()));
    container->VnormalizeDisplayOrder();
    bulk.reset();

    // At most one warning appears, and refused objects take precedence over failed links, which
    // may be a consequence of them.
    if (somethingRefused)
        VshowWarningOkCancelBox (VUtility::VgetMessageText (159));
    else if (linksFailed)
        VshowWarningOkCancelBox (VUtility::VgetMessageText (160));

    if (undoable != nullptr)
        undoable->VendUndoGroup();
    VautoSelectNewComponentRequestHandler (false);
    VupdatePropertyPanel (editable);
}

void VBaseEditor::VbringSelectionToFront()
{
    if (! vcanChangeModel() || container == nullptr)
        return;

    // Numbers are given out above the current highest in selection order: with 4 as the highest,
    // two selected components get 5 and 6, and the one selected last lies on top.
    int next = container->VgetHighestDisplayOrder();
    for (auto* view : VgetSelectedComponentList())
    {
        if (auto* child = container->VgetChildByCompID (view->VgetObjectID()))
            child->VsetDisplayOrder (++next);
        // The view is raised in the same order, so the screen matches the model. Passing false
        // keeps the keyboard focus where it is.
        if (auto* sizable = dynamic_cast<VGUISizableComponent*> (view))
            sizable->toFront (false);
    }
    container->VnormalizeDisplayOrder();
    if (auto* named = dynamic_cast<VNamedContainer*> (container))
        named->VsetModified (true);
}

void VBaseEditor::VsendSelectionToBack()
{
    if (! vcanChangeModel() || container == nullptr)
        return;

    // Each selected component in turn takes order 0 after the others move up by one. Orders A 0, B
    // 1, C 2 become A 1, B 2, C 0 when C is sent back. With several selected, the one handled last
    // ends up lowest.
    for (auto* view : VgetSelectedComponentList())
    {
        auto* target = container->VgetChildByCompID (view->VgetObjectID());
        for (int i = 0; i < container->VgetChildCount(); ++i)
        {
            auto* child = container->VgetChild (i);
            // Negative orders are left alone, since adding one would turn -1 into 0 and make it
            // collide with the target.
            if (child != target && child->VgetDisplayOrder() >= 0)
                child->VsetDisplayOrder (child->VgetDisplayOrder() + 1);
        }
        if (target != nullptr)
            target->VsetDisplayOrder (0);
        if (auto* sizable = dynamic_cast<VGUISizableComponent*> (view))
            sizable->toBack();
    }
    // Runs once after the loop, as each step reads the orders that the previous one left behind.
    container->VnormalizeDisplayOrder();
    if (auto* named = dynamic_cast<VNamedContainer*> (container))
        named->VsetModified (true);
}
