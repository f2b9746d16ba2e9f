/*
 * Routes mouse gestures on a view by display mode and the ctrl key, either to the sizable base, to
 * the control hooks or into a drag of several views. Events made on the view itself arrive through
 * the mouse overrides, while those a child forwards come through one dispatcher with simpler
 * rules. Both paths meet in a single drag start, which fills a list shared by all instances and
 * passes its address to the toolkit. A shared flag lets only the first movement of a gesture start
 * a drag, so each release path has to clear it.
 */
#include "ui/views/core/VGUIDragableComponent.h"

#include "ui/widgets/VDragAndDropData.h"

namespace
{
struct VDragableSharedState
{
    juce::Array<VGUIComponent*> dragList;
    bool dragInProgress = false;
};

VDragableSharedState& vdragableState()
{
    // Built on first use and kept until the program ends, so the list address carried by a drag
    // description stays valid even if the view that started the drag is deleted.
    static VDragableSharedState state;
    return state;
}
} // namespace

VGUIDragableComponent::VGUIDragableComponent (VComponent* model) : VGUIExpandableComponent (model) {}

VGUIDragableComponent::~VGUIDragableComponent()
{
    // The list outlives the drag; a drop target must never meet a deleted view in it.
    vdragableState().dragList.removeAllInstancesOf (this);
}

// Returns the live list, not a copy: its contents change when the next drag starts or a listed
// view is destroyed.
const juce::Array<VGUIComponent*>& VGUIDragableComponent::VgetComponentDragList() { return vdragableState().dragList; }
bool VGUIDragableComponent::VisDragInProgress()                                  { return vdragableState().dragInProgress; }
void VGUIDragableComponent::VclearDragInProgress()                               { vdragableState().dragInProgress = false; }

void VGUIDragableComponent::vcontrolMouseDown (const juce::MouseEvent&) {}
void VGUIDragableComponent::vcontrolMouseUp (const juce::MouseEvent&) {}
void VGUIDragableComponent::vcontrolMouseDoubleClick (const juce::MouseEvent&) {}
void VGUIDragableComponent::vcontrolMouseDrag (const juce::MouseEvent&) {}
void VGUIDragableComponent::vspareMouseEvent44 (const juce::MouseEvent&) {}
void VGUIDragableComponent::vspareMouseEvent45 (const juce::MouseEvent&) {}
void VGUIDragableComponent::VeditMouseDoubleClick (const juce::MouseEvent&) {}
void VGUIDragableComponent::vspareMouseEvent47 (const juce::MouseEvent&) {}

//==============================================================================
void VGUIDragableComponent::VhandleChildMouseEvent (int kind, const juce::MouseEvent& event)
{
    switch (kind)
    {
        // A forwarded release does not pass through `mouseUp`, so the flag is cleared here too;
        // otherwise the next drag would be ignored.
        case 0:
            VclearDragInProgress();
            if (event.mods.isLeftButtonDown())
                vcallListeners ([] (VGUIComponentListener& l) { l.VendMoveSelection(); });
            break;
        case 1:
            VGUISizableComponent::mouseDown (event);
            break;
        case 2:
            if (VgetDisplayMode() != 0)
                VGUISizableComponent::mouseDoubleClick (event);
            else
                VeditMouseDoubleClick (event);
            break;
        case 3:
            // Ctrl is not consulted here: online, a drag forwarded by a child moves the view,
            // whereas a plain drag on the view itself goes to the control.
            if (VgetDisplayMode() != 0)
                VstartComponentDrag();
            else
                VGUISizableComponent::mouseDrag (event);
            break;
        default:
            break;
    }
}

void VGUIDragableComponent::VstartComponentDrag()
{
    auto& state = vdragableState();
    // Drag events repeat with every movement; without this test each one would refill the list and
    // start another toolkit drag.
    if (state.dragInProgress)
        return;

    state.dragInProgress = true;
    state.dragList.clearQuick();
    state.dragList.add (this);
    vcallListeners ([&state] (VGUIComponentListener& l) {
        // Each listener fills a copy, so it cannot disturb the shared order. With A dragged, an
        // answer of B, A gives A, B; a second listener answering B, C gives A, B, C.
        juce::Array<VGUIComponent*> selected (state.dragList);
        l.VgetSelectedComponents (selected);
        for (auto* view : selected)
            state.dragList.addIfNotAlreadyThere (view);
    });

    // Asked at every drag: the toolkit stops the repeat once nothing is dragged, and
    // leaves a repeat already running at this interval alone.
    juce::Desktop::getInstance().beginDragAutoRepeat (dragAutoRepeatInterval);

    vbeginToolkitDrag (VDragAndDropData::VmakeDescription (VDragAndDropData::viewListKind,
                                                           reinterpret_cast<intptr_t> (&state.dragList)));
}

void VGUIDragableComponent::vbeginToolkitDrag (const juce::var& description)
{
    // An empty image: the toolkit shows a faded snapshot of the source view.
    startDragging (description, this, juce::ScaledImage(), true);
}

//==============================================================================
void VGUIDragableComponent::mouseDown (const juce::MouseEvent& event)
{
    const bool ctrl = event.mods.isCtrlDown();
    const bool right = event.mods.isRightButtonDown();

    // Online, a selected view pressed with the left button fails this test and is handled below
    // like an unselected one.
    if (VisThumbVisible() && (! vonline() || right))
    {
        // Online, a selected view's menu opens on the release only.
        if (! vonline())
            VGUISizableComponent::mouseDown (event);
        return;
    }
    if (vonline() && ! ctrl)
    {
        // The control handles the press before the displays hear of it, so listeners run after its
        // reaction.
        vcontrolMouseDown (event);
        vcallListeners ([] (VGUIComponentListener& l) { l.VselectionChangedHandler(); });
        return;
    }
    VGUISizableComponent::mouseDown (event);
}

void VGUIDragableComponent::mouseDrag (const juce::MouseEvent& event)
{
    const bool ctrl = event.mods.isCtrlDown();
    if (vonline())
    {
        if (ctrl)
            VstartComponentDrag();
        else
            vcontrolMouseDrag (event);
        return;
    }
    // Only mode 0 moves or resizes in place; mode 2, for example, is neither online nor editing
    // and starts a view drag.
    if (VgetDisplayMode() == 0)
        VGUISizableComponent::mouseDrag (event);
    else
        VstartComponentDrag();
}

void VGUIDragableComponent::mouseUp (const juce::MouseEvent& event)
{
    // Comes before the branches because two of them return early.
    VclearDragInProgress();

    if (VisThumbVisible() && vonline() && event.mods.isRightButtonDown())
    {
        // The press handler is run on purpose with the release event: `mouseDown` skipped it for
        // this same combination. JUCE still reports the released button in the modifiers of a
        // mouse-up, which the button tests here rely on.
        VGUISizableComponent::mouseDown (event);
        return;
    }
    if (vonline() && ! event.mods.isCtrlDown())
    {
        vcontrolMouseUp (event);
        return;
    }
    if (event.mods.isLeftButtonDown())
        vcallListeners ([] (VGUIComponentListener& l) { l.VendMoveSelection(); });
}

void VGUIDragableComponent::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (vonline() && ! event.mods.isCtrlDown())
        vcontrolMouseDoubleClick (event);
    else
        VGUISizableComponent::mouseDoubleClick (event);
}
