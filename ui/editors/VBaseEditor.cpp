#include "ui/editors/VBaseEditor.h"

#include "compiler/modules/VAWDSPModuleComponent.h"
#include "compiler/modules/VDSPModuleComponent.h"
#include "control/logic/VCTLModuleComponent.h"
#include "core/VLog.h"
#include "project/VProjectContainer.h"
#include "model/devices/VGrenmoorDSPDevice.h"
#include "model/devices/VMarwenControlDevice.h"
#include "model/devices/VMarwenDSPDevice.h"
#include "texts/VTextTables.h"
#include "ui/views/core/VGUISizableComponent.h"

namespace
{
constexpr juce::uint32 editorBackground = 0xFFEAEAEAu;

/** The schedule and control schematic are opened under these fixed IDs. */
constexpr uint16_t scheduleEditorID = 0xFFFF;
constexpr uint16_t controlSchematicEditorID = 0xFFFE;

enum EditPartKind
{
    editSchedule = 1,
    editControlSchematic = 2,
    editControlDevice = 3,
    editControlDeviceOfDSP = 4,
    editCANController = 5
};

bool isParameterModule (VComponent* model)
{
    return dynamic_cast<VDSPModuleComponent*> (model) != nullptr || dynamic_cast<VCTLModuleComponent*> (model) != nullptr;
}

/** Devices whose editor is a parameter panel fed by queries of their schematics;
    they open nothing until those queries exist. */
bool isSimpleDSPDevice (VComponent* model)
{
    return dynamic_cast<VMarwenQDPIODevice*> (model) != nullptr || dynamic_cast<VGrenmoorDSPDevice*> (model) != nullptr;
}
} // namespace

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
    VsetGridVisible (editable && VgetSuperUserMode());
}

void VBaseEditor::VsetEditable (bool newEditable)
{
    editable = newEditable;
    updateGrid();
}

void VBaseEditor::VsetSuperUserMode (bool superUser)
{
    VSelectableDisplay::VsetSuperUserMode (superUser);
    updateGrid();
}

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
    VupdatePropertyPanel (editable);
    return result;
}

//==============================================================================
int VBaseEditor::vgetClipboardObjectCount() const
{
    // The shared clipboard comes with the editing operations.
    return 0;
}

bool VBaseEditor::VaddDisplayPopupMenuItems (juce::PopupMenu& menu)
{
    if (editable)
    {
        menu.addItem (pasteItemID, VUtility::VgetCaptionText (88), vgetClipboardObjectCount() > 0);
        menu.addSeparator();
        auto* undoable = dynamic_cast<VUndoableContainer*> (container);
        menu.addItem (undoItemID, VUtility::VgetCaptionText (526), undoable != nullptr && ! undoable->VisUndoBufferEmpty());
    }
    return true;
}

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

//==============================================================================
// Edit requests

void VBaseEditor::VguiComponentEditRequestHandler (VGUIComponent* view)
{
    auto* sizable = dynamic_cast<VGUISizableComponent*> (view);
    auto* model = sizable != nullptr ? sizable->VgetModelObject() : nullptr;
    if (model == nullptr)
        return;

    const uint16_t id = view->VgetObjectID();
    if (dynamic_cast<VBaseContainer*> (model) != nullptr)
    {
        if (isSimpleDSPDevice (model))
            return;
        vcallEditorListeners ([id, model] (VEditorListener& l) { l.VeditContainerRequest (id, 0, model, 0); });
    }
    else if (auto* module = dynamic_cast<VDSPModuleComponent*> (model))
        vcallEditorListeners ([id, module] (VEditorListener& l) { l.VeditDSPParameterRequest (id, module); });
    else if (auto* logic = dynamic_cast<VCTLModuleComponent*> (model))
        vcallEditorListeners ([id, logic] (VEditorListener& l) { l.VeditCTLParameterRequest (id, logic); });
    else if (auto* aw = dynamic_cast<VAWDSPModuleComponent*> (model))
        vcallEditorListeners ([id, aw] (VEditorListener& l) { l.VeditAWDSPParameterRequest (id, aw); });
}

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
            if (auto* device = dynamic_cast<VMarwenDSPDevice*> (model))
            {
                target = dynamic_cast<VComponent*> (device->VgetCANControllerContainer());
                id = device->VgetObjectID();
                variant = 1;
            }
            break;

        case editControlDevice:
            // A control device is the container of its own panel pages.
            if (auto* controller = dynamic_cast<VMarwenControlDevice*> (model))
            {
                target = controller;
                id = controller->VgetObjectID();
            }
            break;

        case editControlDeviceOfDSP:
            if (auto* device = dynamic_cast<VMarwenDSPDevice*> (model); device != nullptr && device->VgetControlDevice() != nullptr)
            {
                target = device->VgetControlDevice();
                id = device->VgetObjectID();
                variant = 1;
            }
            else if (auto* controller = dynamic_cast<VMarwenControlDevice*> (model))
            {
                if (auto* owner = dynamic_cast<VMarwenDSPDevice*> (controller->VgetParent()))
                {
                    target = controller;
                    id = owner->VgetObjectID();
                    variant = 1;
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
    if (isParameterModule (model))
        vcallEditorListeners ([id] (VEditorListener& l) { l.VcloseParameterEditorRequest (id); });
    else if (dynamic_cast<VBaseContainer*> (model) != nullptr)
        vcallEditorListeners ([id, model] (VEditorListener& l) { l.VcloseContainerEditorRequest (id, model); });
}

void VBaseEditor::VguiComponentEditorOpenQueryHandler (VGUIComponent* view, bool& canOpen)
{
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
    // Kind 1 (a move delta) belongs to the editing operations.
    if (kind == lassoEventKind)
        VSelectableDisplay::VmouseFilterEventHandler (kind, a, b, c, d);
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
    if (isShowing())
        grabKeyboardFocus();
}

void VBaseEditor::vmoveSelectionByKey (int dx, int dy)
{
    VbeginMoveSelection();
    VmoveSelectionRequestHandler (dx, dy, 0, 0);
    VendMoveSelection();
}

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

    if (key.getModifiers().getRawFlags() == juce::ModifierKeys::ctrlModifier)
    {
        switch (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code))
        {
            case 'C': VcopySelection(); break;
            case 'V': VpasteClipboard(); break;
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
