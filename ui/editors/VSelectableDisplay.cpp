/*
 * Shows the objects of a container as views and keeps track of which are selected. Models added to
 * or removed from the container arrive through the listener methods, which create, adopt or drop
 * the matching view. The views ask for selection changes through the request handlers, and these
 * work on one list per kind by way of selectOnly, selectAlso, toggle and deselect. A drag on the
 * background runs through the shared mouse filter and comes back as the lasso rectangle; the
 * release makes the selection. A pointer shared by the displays records whose objects the property
 * panel shows, so views that go must pass through forgetShownObject.
 */
#include "ui/editors/VSelectableDisplay.h"
#include "ui/widgets/VPopupMenuPlacement.h"

#include <cmath>

#include "compiler/modules/VCompilableComponent.h"
#include "compiler/modules/VDSPModuleComponent.h"
#include "control/panel/VControlBaseComponent.h"
#include "core/VLog.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/connectivity/VSizableComponent.h"
#include "model/containers/VUndoableContainer.h"
#include "model/containers/VProjectPresetContainer.h"
#include "model/devices/frame/VDSPBaseDevice.h"
#include "model/object/VObjectPropertyTable.h"
#include "project/VProjectContainer.h"
#include "ui/editors/VEditorSidePanels.h"
#include "ui/views/controls/VGUIControlComponent.h"
#include "ui/views/core/VGUIPresetDeviceFace.h"
#include "ui/views/core/VGUISelectionFaces.h"
#include "ui/views/core/VGUISizableComponent.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/views/modules/VGUIDSPModuleComponent.h"

namespace
{
void logSelectableDisplay (int level, const juce::String& text)
{
    VUtility::VlogMessageString (level, text);
}

void logNonGUIObject (const char* handlerName)
{
    logSelectableDisplay (1, juce::String ("VBaseEditor::") + handlerName + ": Trying to handle non-GUI object. Skipped!");
}

/** Module presets are numbered 0 to 199. */
constexpr int selectablePresetCount = 200;

/** The preset index that stands for "no preset" in the preset marks. */
constexpr int noPresetIndex = 1000;

/** The display whose objects the shared property panel shows, or none. */
VSelectableDisplay* displayShowingProperties = nullptr;
} // namespace

VSelectableDisplay::VSelectableDisplay (VBaseContainer* shownContainer)
    : container (shownContainer)
{
    VComponent::VobjectInitialize();

    // The colour is ARGB, an opaque blue. With a transparent fill the views under the lasso stay
    // visible while it is drawn.
    lasso.VsetOutline (juce::Colour (0xFF0000FFu), 1.0f);
    lasso.setFill (juce::Colours::transparentBlack);
    setMouseCursor (juce::MouseCursor::CrosshairCursor);

    if (container != nullptr)
    {
        container->VaddContainerListener (this);
        container->VaddChildRemovalListener (this);
        vsetInitialSize (container->VgetContainerWidth(), container->VgetContainerHeight());
    }
    // Reads the display's own size, which vsetInitialSize has just taken from the container. No
    // views are made here: that is the work of VinstantiateContainerGUIComponent.
    setSize (VgetContainerWidth(), VgetContainerHeight());
}

VSelectableDisplay::~VSelectableDisplay()
{
    // The filter holds a bare pointer: a display deleted during a drag must not be
    // called with the pending event.
    leaveMouseFilter();
    // Neither must the property panel keep this display or its views.
    forgetShownObject (nullptr);

    // The container is used here once more, so it has to outlive the display.
    if (container != nullptr)
    {
        container->VremoveContainerListener (this);
        container->VremoveChildRemovalListener (this);
    }

    // The lists hold bare pointers and own nothing. They are emptied before the views are deleted,
    // so nothing called during the deletion finds a dead view in them.
    selectedComponents.clear();
    selectedIOs.clear();
    selectedLinks.clear();
    selectedLinkEnds.clear();

    // The views go while the component they sit on still exists.
    removeChildComponent (&lasso);
    vdeleteAllChildren();
}

// Undoes the registration made in mouseDown. The destructor calls this too, so it may run while
// the display is not registered.
void VSelectableDisplay::leaveMouseFilter()
{
    VMouseMoveEventFilter::VgetInstance()->VremoveListener (this);
}

//==============================================================================
VGUIComponent* VSelectableDisplay::vcreateViewOf (VComponent* model)
{
    // Models without a GUI object type have nothing to show. The null goes through vadoptView
    // unharmed, so callers test the adopted view once.
    if (model == nullptr || model->VgetGUIObjectTypeID() == VBaseObject::noObjectType)
        return nullptr;
    return model->VcreateGUIObject<VGUIComponent> (static_cast<VComponent*> (this));
}

int VSelectableDisplay::vgetLibraryType() const
{
    return container != nullptr ? container->VgetPaletteLibraryType() : 0;
}

bool VSelectableDisplay::VinstantiateContainerGUIComponent()
{
    if (container == nullptr)
        return false;

    // The loop has no step of its own: VgetNextChildByOrder moves the order on. Children come in
    // display order and VaddChild puts each new view in front, so views of a higher order end up
    // on top.
    for (int order = 0;;)
    {
        auto* child = container->VgetNextChildByOrder (order);
        if (child == nullptr)
            break;
        if (child->VgetGUIObjectTypeID() == VBaseObject::noObjectType)
            continue;

        auto* view = vadoptView (vcreateViewOf (dynamic_cast<VComponent*> (child)));
        if (view == nullptr)
            continue;

        view->VrefreshFromDataModel();
        view->VobtainSizePositionFromDataModel();
    }

    // Links wait until the loop is done, because a link may lead to a view created later than the
    // one it starts from. A failed link is logged, but the result is still true.
    if (! vreConnectGUIChildComponentLinks())
        logSelectableDisplay (2, "VSelectableDisplay::VinstantiateContainerGUIComponent: Cannot re-connect some links!");
    return true;
}

// Takes over the view. After a null result a view passed in has been deleted, so callers go on
// with the returned pointer and not with their own.
VGUISizableComponent* VSelectableDisplay::vadoptView (VGUIComponent* view)
{
    if (view == nullptr)
        return nullptr;

    VaddChild (view);
    // Only sizable views become children; nobody would own any other.
    auto* sizable = dynamic_cast<VGUISizableComponent*> (view);
    if (sizable == nullptr)
        delete view;
    return sizable;
}

bool VSelectableDisplay::vreConnectGUIChildComponentLinks()
{
    // One failure makes the result false, but the loop goes on so that each failing view gets its
    // log line. Children without the connectivity face have no links to attach and do not count as
    // failures.
    bool allConnected = true;
    for (int i = 0; i < VgetChildCount(); ++i)
    {
        auto* connectivity = dynamic_cast<VGUIConnectivityFace*> (VgetChild (i));
        if (connectivity == nullptr || connectivity->VreAttachGUILinks())
            continue;

        allConnected = false;
        // The connectivity face gives no access to the model, so the child is cast a second time
        // for its name. The name stays empty when there is no model or the model has none.
        auto* view = dynamic_cast<VGUIComponent*> (VgetChild (i));
        juce::String name;
        if (auto* named = view != nullptr ? dynamic_cast<VNamedComponent*> (view->VgetModelObject()) : nullptr)
            name = named->VgetName();
        else
            logSelectableDisplay (1, "VGUINamedComponent::VgetComponentName : Null data model");
        logSelectableDisplay (1, "VSelectableDisplay::VreConnectGUIChildComponentLinks: Error connecting component ID:"
                                     + juce::String (VgetChild (i)->VgetObjectID()) + " Component Name:" + name);
    }
    return allConnected;
}

void VSelectableDisplay::VsetOnlineMode (int mode)
{
    // Kept as well as passed on: paint draws the grid in mode 0 only, and VchildAdded gives the
    // mode to views made later.
    onlineMode = mode;
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* view = dynamic_cast<VGUIComponent*> (VgetChild (i)))
            view->VsetDisplayMode (onlineMode, superUserMode);
    repaint();
}

void VSelectableDisplay::VsetSuperUserMode (bool superUser)
{
    // The existing views are not told here. They get the value with the next VsetOnlineMode, which
    // hands over both modes, so a caller changing both sets this one first.
    superUserMode = superUser;
}

bool VSelectableDisplay::VaddDisplayPopupMenuItems (juce::PopupMenu&)
{
    // False tells showPopupMenu to show no menu. A derived display that adds items has to return
    // true.
    return false;
}

void VSelectableDisplay::VperformDisplayPopupAction (int actionID)
{
    // Zero is the result of a menu closed without a choice and is no error. Other IDs belong to
    // items of a derived display, which has to handle them itself.
    if (actionID != 0)
        logSelectableDisplay (1, "VGUIComponent->VperformDisplayPopupAction : Invalid Popup menu action ID="
                                     + juce::String (actionID));
}

//==============================================================================
void VSelectableDisplay::VsetContainerSize (int newWidth, int newHeight)
{
    VBaseContainer::VsetContainerSize (newWidth, newHeight);
    // The size is read back from the base class, so the component matches what the container part
    // has stored.
    setSize (VgetContainerWidth(), VgetContainerHeight());
}

void VSelectableDisplay::VaddChild (VBaseObject* child)
{
    if (auto* sizable = dynamic_cast<VGUISizableComponent*> (child))
    {
        // A sizable view is entered twice, as a child of the container part and as a JUCE child.
        // VremoveChild takes both entries back.
        VBaseContainer::VaddChild (sizable);
        addAndMakeVisible (*sizable);
        sizable->toFront (false);
        sizable->VaddGUIComponentListener (this);
        // On while an undo runs or after a view's request. The view joins the selection instead of
        // replacing it, so several new objects end up selected together.
        if (autoSelectNewComponents)
            VguiComponentMultipleSelectRequestHandler (sizable);
        return;
    }

    auto* view = dynamic_cast<VGUIComponent*> (child);
    // The link face is a separate interface, so a link needs both casts: the face gives the
    // component to show, the view takes the listener.
    if (auto* link = dynamic_cast<VGUILinkFace*> (child); link != nullptr && view != nullptr)
    {
        if (! linkViewsAreChildren)
            return;
        // Link views are shown and listened to but not entered in the base class's child list. The
        // loops over VgetChild in this class therefore do not meet them.
        addAndMakeVisible (link->VgetLinkComponent());
        link->VgetLinkComponent().toFront (false);
        view->VaddGUIComponentListener (this);
        if (autoSelectNewComponents)
        {
            link->VselectWholeLink();
            VguiLinkMultipleSelectRequestHandler (view);
        }
        return;
    }

    logSelectableDisplay (1, "VBaseEditor::VaddChild: Invalid GUI component type to add! Skipped!");
}

void VSelectableDisplay::VremoveChild (VBaseObject* child)
{
    // Comes first, while the view still exists: the property panel holds pointers to the shown
    // objects.
    forgetShownObject (child);
    if (auto* sizable = dynamic_cast<VGUISizableComponent*> (child))
    {
        removeChildComponent (sizable);
        sizable->VremoveGUIComponentListener (this);
        // The view may still be listed when its owner removes it directly.
        removeFromList (sizable, SelectionKind::component);
        // Kept last, as the view may be gone after this call.
        VBaseContainer::VremoveChild (sizable);
        return;
    }

    auto* view = dynamic_cast<VGUIComponent*> (child);
    if (auto* link = dynamic_cast<VGUILinkFace*> (child); link != nullptr && view != nullptr)
    {
        // The same test as in VaddChild, so a link view that was not added here is left alone.
        if (! linkViewsAreChildren)
            return;
        removeChildComponent (&link->VgetLinkComponent());
        view->VremoveGUIComponentListener (this);
        return;
    }

    logSelectableDisplay (1, "VBaseEditor::VremoveChild: Invalid GUI component type to remove! Skipped!");
}

//==============================================================================
juce::Array<VGUIComponent*>* VSelectableDisplay::listOf (SelectionKind kind)
{
    switch (kind)
    {
        case SelectionKind::component: return &selectedComponents;
        case SelectionKind::io:        return &selectedIOs;
        case SelectionKind::link:      return &selectedLinks;
    }
    // Reached only with a value outside the enumeration; it spares the callers a null test.
    return &selectedComponents;
}

// The selection methods ask this before adding to a list, so a list holds views of its own kind
// only. Null is of no kind, which lets the handlers take a null view without a test of their own.
bool VSelectableDisplay::isOfKind (VGUIComponent* view, SelectionKind kind) const
{
    if (view == nullptr)
        return false;
    switch (kind)
    {
        case SelectionKind::component: return dynamic_cast<VGUISizableComponent*> (view) != nullptr;
        case SelectionKind::io:        return dynamic_cast<VGUIIOFace*> (view) != nullptr;
        case SelectionKind::link:      return dynamic_cast<VGUILinkFace*> (view) != nullptr;
    }
    return false;
}

void VSelectableDisplay::VresetSelectionLists()
{
    // Link ends count as a selection too, although they have no thumbs to hide. The hook below
    // runs once, and only when something was selected; the display listeners are not told, which
    // is left to the caller.
    bool hadSelection = ! selectedLinkEnds.isEmpty();
    // Copies: hiding a thumb may reach back into the display.
    for (auto* list : { &selectedComponents, &selectedIOs, &selectedLinks })
    {
        const auto views = *list;
        list->clear();
        hadSelection = hadSelection || ! views.isEmpty();
        for (auto* view : views)
            view->vsetThumbVisible (false);
    }
    selectedLinkEnds.clear();
    if (hadSelection)
        vselectionListsChanged (false);
}

void VSelectableDisplay::selectOnly (VGUIComponent* view, SelectionKind kind)
{
    // A view already selected changes nothing. With A and B selected, a plain select of B returns
    // here and both stay selected, which keeps the group together when one of its views is
    // pressed.
    if (! isOfKind (view, kind) || listOf (kind)->contains (view))
        return;
    // Empties the lists of all three kinds, so selecting a component also drops selected links and
    // IO points. It has to run before the add, or it would take the new view out again.
    VresetSelectionLists();
    view->vsetThumbVisible (true);
    listOf (kind)->add (view);
    vtellSelectionChanged();
    vselectionListsChanged (true);
}

void VSelectableDisplay::selectAlso (VGUIComponent* view, SelectionKind kind, const char* handlerName)
{
    if (! isOfKind (view, kind))
    {
        logNonGUIObject (handlerName);
        return;
    }
    if (listOf (kind)->contains (view))
        return;
    view->vsetThumbVisible (true);
    listOf (kind)->add (view);
    // Only the hook is called, not the display listeners, unlike in selectOnly and toggle. Whoever
    // adds several views tells the listeners once at the end, as mouseUp does.
    vselectionListsChanged (true);
}

void VSelectableDisplay::toggle (VGUIComponent* view, SelectionKind kind, const char* handlerName)
{
    if (! isOfKind (view, kind))
    {
        logNonGUIObject (handlerName);
        return;
    }
    // Worked out before the list changes, because the hook at the end has to know whether the view
    // was gained or lost.
    const bool gained = ! listOf (kind)->contains (view);
    if (! gained)
    {
        view->vsetThumbVisible (false);
        listOf (kind)->removeAllInstancesOf (view);
    }
    else
    {
        view->vsetThumbVisible (true);
        listOf (kind)->add (view);
    }
    vtellSelectionChanged();
    vselectionListsChanged (gained);
}

void VSelectableDisplay::deselect (VGUIComponent* view, SelectionKind kind, const char* handlerName)
{
    if (! isOfKind (view, kind))
    {
        logNonGUIObject (handlerName);
        return;
    }
    // A view that is not selected is no error and causes no notification. As in selectAlso, the
    // display listeners are left to the caller.
    if (! listOf (kind)->contains (view))
        return;
    view->vsetThumbVisible (false);
    listOf (kind)->removeAllInstancesOf (view);
    vselectionListsChanged (false);
}

// Only compares pointers: the thumb is not touched and nobody is notified. That makes it fit for a
// view that is just being removed, where deselect would still call into it.
void VSelectableDisplay::removeFromList (VGUIComponent* view, SelectionKind kind)
{
    listOf (kind)->removeAllInstancesOf (view);
    if (kind == SelectionKind::link)
        selectedLinkEnds.removeAllInstancesOf (view);
}

VGUISizableComponent* VSelectableDisplay::VgetNextComponentByIndex (int& index)
{
    // Looks for a display order, not a position in the child list, and moves the index on even
    // when nothing is found. An index of 2 finds the view whose model has order 2 and leaves 3. A
    // caller looping until null therefore stops at the first gap in the orders.
    const int wanted = index++;
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* view = dynamic_cast<VGUISizableComponent*> (VgetChild (i)))
            if (auto* model = view->VgetModelObject(); model != nullptr && model->VgetDisplayOrder() == wanted)
                return view;
    return nullptr;
}

void VSelectableDisplay::vtellSelectionChanged()
{
    vcallDisplayListeners ([this] (VSelectableDisplayListener& l) { l.VselectionChanged (this); });
}

//==============================================================================
void VSelectableDisplay::VsetGridVisible (bool visible)
{
    if (gridVisible != visible)
    {
        gridVisible = visible;
        repaint();
    }
}

void VSelectableDisplay::VsetDarkTile (bool dark)
{
    darkTile = dark;
    repaint();
}

void VSelectableDisplay::VsetBackgroundColour (juce::Colour colour)
{
    backgroundColour = colour;
    // A separate flag, so that each colour value, a transparent one included, can be set. Without
    // the flag paint leaves the background unfilled.
    backgroundColourSet = true;
    repaint();
}

void VSelectableDisplay::VclearBackgroundColour()
{
    backgroundColourSet = false;
    repaint();
}

void VSelectableDisplay::VupdatePropertyPanel (bool editable)
{
    // One kind wins: components before links before IO points, and the display itself when nothing
    // is selected. With two components and a link selected, the panel shows the two components.
    juce::Array<VBaseObject*> chosen;
    const juce::Array<VGUIComponent*>* source = nullptr;
    if (! selectedComponents.isEmpty())
        source = &selectedComponents;
    else if (! selectedLinks.isEmpty())
        source = &selectedLinks;
    else if (! selectedIOs.isEmpty())
        source = &selectedIOs;

    if (source != nullptr)
        for (auto* view : *source)
            chosen.add (view);
    else
        chosen.add (static_cast<VComponent*> (this));

    // The chosen objects fill one common table, so the panel gets a single set of properties for a
    // multiple selection.
    VObjectPropertyTable table;
    table.VclearAll();
    for (auto* object : chosen)
        object->VfillObjectProperties (table, editable, superUserMode);

    auto* panels = VEditorSidePanels::VgetInstalled();
    if (panels == nullptr)
        return;
    if (displayShowingProperties != nullptr && displayShowingProperties != this)
        // The other display's list is stale from now on.
        displayShowingProperties->shownObjects.clear();
    // From here on forgetShownObject answers for these objects. They are recorded before the panel
    // gets its pointers, so a view that goes later is recognised and the panel is emptied.
    displayShowingProperties = this;
    shownObjects.clearQuick();
    for (auto* object : chosen)
        shownObjects.add (object);
    // The first argument is null when the container keeps no undo.
    panels->VshowObjectProperties (dynamic_cast<VUndoableContainer*> (container), chosen, table, editable, superUserMode);
    if (container != nullptr)
        panels->VsetLibraryType (vgetLibraryType());
}

bool VSelectableDisplay::VisShowingProperties() const noexcept
{
    return displayShowingProperties == this;
}

void VSelectableDisplay::forgetShownObject (const VBaseObject* object)
{
    // Null means whatever is shown, as the destructor needs it. Otherwise an object the panel does
    // not show is ignored, and so is the call when another display has the panel.
    if (displayShowingProperties != this || (object != nullptr && ! shownObjects.contains (object)))
        return;
    // One lost object empties the whole panel, even if others of the selection live on. The record
    // is reset first, so a call back from the panel finds that this display no longer shows
    // anything.
    displayShowingProperties = nullptr;
    shownObjects.clear();
    if (auto* panels = VEditorSidePanels::VgetInstalled())
        panels->VclearObjectProperties();
}

void VSelectableDisplay::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A change reported to the display counts as a change of the display itself: it is marked
    // modified and its own listeners hear of it.
    VsetModifiedFlag (true);
    sendChangeMessage();
}

//==============================================================================
// VGUIComponentListener

void VSelectableDisplay::VautoSelectNewComponentRequestHandler (bool on)
{
    autoSelectNewComponents = on;
}

void VSelectableDisplay::VmultiObjectUndoRequestHandler (bool start)
{
    // Start and end have to come in pairs, as they open and close one undo group. Without an
    // undoable container both are ignored.
    auto* undoable = dynamic_cast<VUndoableContainer*> (container);
    if (undoable == nullptr)
        return;
    if (start)
        undoable->VbeginUndoGroup();
    else
        undoable->VendUndoGroup();
}

void VSelectableDisplay::VguiComponentNotificationHandler (VGUIComponent*) {}
void VSelectableDisplay::VcomponentChangedHandler (VGUIComponent*) {}

void VSelectableDisplay::VguiComponentDeSelectRequestHandler (VGUIComponent* view)
{
    deselect (view, SelectionKind::component, "VguiComponentDeSelectRequestHandler");
}

void VSelectableDisplay::VguiComponentSelectRequestHandler (VGUIComponent* view)
{
    selectOnly (view, SelectionKind::component);
}

void VSelectableDisplay::VguiComponentMultipleSelectRequestHandler (VGUIComponent* view)
{
    selectAlso (view, SelectionKind::component, "VguiComponentMultipleSelectRequestHandler");
}

void VSelectableDisplay::VguiComponentToggleSelectRequestHandler (VGUIComponent* view)
{
    toggle (view, SelectionKind::component, "VguiComponentToggleSelectRequestHandler");
}

void VSelectableDisplay::VguiIODeSelectRequestHandler (VGUIComponent* view)
{
    deselect (view, SelectionKind::io, "VguiIODeSelectRequestHandler");
}

void VSelectableDisplay::VguiIOSelectRequestHandler (VGUIComponent* view)
{
    selectOnly (view, SelectionKind::io);
}

void VSelectableDisplay::VguiIOMultipleSelectRequestHandler (VGUIComponent* view)
{
    selectAlso (view, SelectionKind::io, "VguiIOMultipleSelectRequestHandler");
}

void VSelectableDisplay::VguiIOToggleSelectRequestHandler (VGUIComponent* view)
{
    toggle (view, SelectionKind::io, "VguiIOToggleSelectRequestHandler");
}

void VSelectableDisplay::VguiLinkDeSelectRequestHandler (VGUIComponent* view)
{
    deselect (view, SelectionKind::link, "VguiLinkDeSelectRequestHandler");
}

void VSelectableDisplay::VguiLinkSelectRequestHandler (VGUIComponent* view)
{
    selectOnly (view, SelectionKind::link);
}

void VSelectableDisplay::VguiLinkMultipleSelectRequestHandler (VGUIComponent* view)
{
    selectAlso (view, SelectionKind::link, "VguiLinkMultipleSelectRequestHandler");
}

void VSelectableDisplay::VguiLinkToggleSelectRequestHandler (VGUIComponent* view)
{
    toggle (view, SelectionKind::link, "VguiLinkToggleSelectRequestHandler");
}

void VSelectableDisplay::VguiLinkStartEndSelectRequestHandler (VGUIComponent* view)
{
    if (! isOfKind (view, SelectionKind::link))
    {
        logNonGUIObject ("VguiLinkStartEndSelectRequestHandler");
        return;
    }
    // Kept apart from selectedLinks, so a link can be listed here without being selected as a
    // whole. Thumbs and listeners are not involved; VresetSelectionLists and removeFromList clear
    // these entries along with the others.
    selectedLinkEnds.addIfNotAlreadyThere (view);
}

void VSelectableDisplay::VguiLinkStartEndDeSelectRequestHandler (VGUIComponent* view)
{
    if (! isOfKind (view, SelectionKind::link))
    {
        logNonGUIObject ("VguiLinkStartEndDeSelectRequestHandler");
        return;
    }
    selectedLinkEnds.removeAllInstancesOf (view);
}

void VSelectableDisplay::VguiComponentEditRequestHandler (VGUIComponent*) {}
void VSelectableDisplay::VguiComponentEditPartRequestHandler (VGUIComponent*, int) {}
void VSelectableDisplay::VguiComponentCloseEditorRequestHandler (VGUIComponent*) {}

void VSelectableDisplay::VguiComponentEditorOpenQueryHandler (VGUIComponent*, bool& canOpen)
{
    // A plain display opens no editors, so the query gets a definite no instead of keeping the
    // caller's value.
    canOpen = false;
}

void VSelectableDisplay::VguiComponentRemovedHandler (VGUIComponent* view)
{
    // The view is on its way out, so panel and list just let go of it; hiding its thumb or telling
    // listeners is left out on purpose of removeFromList's rule.
    forgetShownObject (view);
    removeFromList (view, SelectionKind::component);
}

void VSelectableDisplay::VguiIORemovedHandler (VGUIComponent* view)
{
    forgetShownObject (view);
    removeFromList (view, SelectionKind::io);
}

void VSelectableDisplay::VguiLinkRemovedHandler (VGUIComponent* view)
{
    forgetShownObject (view);
    removeFromList (view, SelectionKind::link);
}

void VSelectableDisplay::VguiComponentDanteConnectionRequestHandler (VGUIComponent*, int, int) {}

void VSelectableDisplay::VguiComponentDanteConnectionTargetHandler (VGUIComponent*, int, int, VGUIComponent*& target)
{
    target = nullptr;
}

void VSelectableDisplay::VrepaintRequestHandler()
{
    repaint();
}

void VSelectableDisplay::VgetSelectedComponents (juce::Array<VGUIComponent*>& views)
{
    // Adds to the caller's array without clearing it, so the selections of several displays can be
    // gathered in one; views already in it are not doubled.
    for (auto* view : selectedComponents)
        views.addIfNotAlreadyThere (view);
}

void VSelectableDisplay::VselectionChangedHandler()
{
    vtellSelectionChanged();
}

// Editing is the editors' (VBaseEditor): a plain display changes no model.
void VSelectableDisplay::VbeginMoveSelection() {}
void VSelectableDisplay::VendMoveSelection() {}
void VSelectableDisplay::VmoveSelectionRequestHandler (int, int, int, int) {}
void VSelectableDisplay::VdeleteSelection() {}
void VSelectableDisplay::VcopySelection() {}
void VSelectableDisplay::VpasteClipboard() {}
void VSelectableDisplay::VbringSelectionToFront() {}
void VSelectableDisplay::VsendSelectionToBack() {}

void VSelectableDisplay::VcopyValueToPreset (int presetIndex)
{
    if (presetIndex >= 0 && presetIndex < selectablePresetCount)
    {
        // Walks a copy, because storing a value may change the selection under the loop.
        for (auto* view : juce::Array<VGUIComponent*> (selectedComponents))
        {
            // A control keeps its values in its module's preset.
            if (auto* control = dynamic_cast<VGUIControlComponent*> (view))
            {
                control->VcopyValueToPreset (presetIndex);
                continue;
            }
            // A device block stores the preset through its own operation, which
            // logs a block whose model is no DSP device.
            if (auto* block = dynamic_cast<VGUIPresetDeviceFace*> (view))
            {
                block->VcopyValueToPreset (presetIndex);
                continue;
            }
            // The remaining views are told apart by their models; one that is neither module nor
            // device is passed over. The index is within 0 to 199 here, so the narrowing to 16
            // bits loses nothing.
            auto* model = view->VgetModelObject();
            if (auto* module = dynamic_cast<VDSPModuleComponent*> (model))
                module->VsetCurrentValueToPreset ((uint16_t) presetIndex);
            else if (auto* device = dynamic_cast<VDSPBaseDevice*> (model))
                device->VsetCurrentValueToPreset (presetIndex);
        }
    }
    // Runs for an index out of range too: 200 stores nothing, yet the listeners are told of it.
    vcallDisplayListeners ([presetIndex] (VSelectableDisplayListener& l) { l.VpresetChanged (presetIndex); });
}

void VSelectableDisplay::VremovePreset (int presetIndex)
{
    if (presetIndex >= 0 && presetIndex < selectablePresetCount)
    {
        // The same cases in the same order as in VcopyValueToPreset. A new kind of view that keeps
        // presets needs its branch in both methods.
        for (auto* view : juce::Array<VGUIComponent*> (selectedComponents))
        {
            if (auto* control = dynamic_cast<VGUIControlComponent*> (view))
            {
                control->VremovePreset (presetIndex);
                continue;
            }
            if (auto* block = dynamic_cast<VGUIPresetDeviceFace*> (view))
            {
                block->VremovePreset (presetIndex);
                continue;
            }
            auto* model = view->VgetModelObject();
            if (auto* module = dynamic_cast<VDSPModuleComponent*> (model))
                module->VremovePreset ((uint16_t) presetIndex);
            else if (auto* device = dynamic_cast<VDSPBaseDevice*> (model))
                device->VremovePreset (presetIndex);
        }
    }
    vcallDisplayListeners ([presetIndex] (VSelectableDisplayListener& l) { l.VpresetChanged (presetIndex); });
}

//==============================================================================
void VSelectableDisplay::VsetZoomFactor (float factor)
{
    // The factor may come from a stored editing attribute: a scale that cannot be
    // inverted would leave a component nobody can click or draw.
    if (! std::isfinite (factor) || factor <= 0.0f)
    {
        // The zoom in force stays. NaN compares false with zero, which is why the test asks for a
        // finite number as well.
        logSelectableDisplay (2, "VSelectableDisplay::VsetZoomFactor: ignoring zoom factor " + juce::String (factor));
        return;
    }
    // The transform changes the drawn size only. At a factor of 2 a display 800 wide covers 1600
    // in its parent, while its own width and the mouse positions it gets stay in container units,
    // so the lasso needs no conversion.
    setTransform (juce::AffineTransform::scale (factor));
}

void VSelectableDisplay::VfitToContainer (int& width, int& height)
{
    if (container == nullptr)
        return;
    // The caller's values are overwritten with the container's size; without a container they stay
    // as they were.
    width = container->VgetContainerWidth();
    height = container->VgetContainerHeight();
    setBounds (0, 0, width, height);
}

void VSelectableDisplay::VremoveAllChildComponents()
{
    if (container == nullptr)
        return;
    // First of all, while the views whose thumbs are to be hidden still exist.
    VresetSelectionLists();

    // Each removal tells the display, which deletes the view: work from the IDs.
    juce::Array<uint16_t> ids;
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* view = dynamic_cast<VGUISizableComponent*> (VgetChild (i)))
            if (auto* model = view->VgetModelObject())
                ids.add (model->VgetObjectID());
    // Takes the models out of the container, not just the views off the display. Each removal
    // comes back through VchildRemoved, which drops the view and shortens the list the IDs were
    // read from.
    for (auto id : ids)
        container->VremoveChildByCompID (id);
}

void VSelectableDisplay::VmarkContainerModified()
{
    if (auto* component = dynamic_cast<VComponent*> (container))
        component->VsetModified (true);
}

VProjectPresetContainer* VSelectableDisplay::VgetProjectPresets() const
{
    // Presets come from a project alone, so a display of another container returns null.
    auto* shownProject = dynamic_cast<VProjectContainer*> (container);
    return shownProject != nullptr ? shownProject->VgetPresetContainer() : nullptr;
}

//==============================================================================
template <typename Call>
static void forEachDisplayControlView (VBaseContainer& views, Call&& call)
{
    // A call may make a view ask the display for something: walk a copy.
    juce::Array<VGUIControlComponent*> controls;
    for (int i = 0; i < views.VgetChildCount(); ++i)
        if (auto* control = dynamic_cast<VGUIControlComponent*> (views.VgetChild (i)))
            controls.add (control);
    // The copy holds bare pointers: a call may change the child list, but must not delete a
    // control view whose turn is still to come.
    for (auto* control : controls)
        call (*control);
}

void VSelectableDisplay::VremapControlsToNewDevice (uint32_t deviceLow, uint32_t deviceHigh,
                                                     const VDeviceGenericParameterID* keyAttributes)
{
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 2 give 0x0000000100000002.
    const auto deviceID = ((uint64_t) deviceHigh << 32) | deviceLow;
    forEachDisplayControlView (*this, [deviceID, keyAttributes] (VGUIControlComponent& view)
    {
        if (view.VgetControlModel() == nullptr)
            return;
        // An ID of 0, both halves zero, stands for no device and cuts the controls' mapping.
        if (deviceID != 0)
            view.VremapControlToNewDevice (deviceID, keyAttributes);
        else
            view.VunmapControlFromDevice();
    });
}

void VSelectableDisplay::VsetControlsAuxID (uint8_t aux)
{
    forEachDisplayControlView (*this, [aux] (VGUIControlComponent& view)
    {
        if (auto* control = view.VgetControlModel())
            control->VsetDSPParameterAuxID (aux);
    });
}

void VSelectableDisplay::VmarkThirdPartyNamedControls()
{
    forEachDisplayControlView (*this, [] (VGUIControlComponent& view)
    {
        auto* control = view.VgetControlModel();
        // Sets the mark either way, so a control that has lost its name loses an old mark too.
        view.VsetPresetDataMark (control != nullptr && control->VhasParameter3rdPartyName());
    });
}

void VSelectableDisplay::VshowControlPresetMembership (int presetIndex)
{
    forEachDisplayControlView (*this, [presetIndex] (VGUIControlComponent& view)
    {
        auto* control = view.VgetControlModel();
        // An index of 200, one past the last preset, clears the marks, and the test comes first so
        // that no control is asked about it. VshowPresetMembership uses 1000 for the same purpose.
        view.VsetPresetMemberMark (presetIndex != selectablePresetCount && control != nullptr
                                   && control->VcanStoreInPreset() && control->VhasPresetValue (presetIndex));
    });
}

//==============================================================================
juce::Array<VGUISizableComponent*> VSelectableDisplay::markableViews() const
{
    juce::Array<VGUISizableComponent*> views;
    for (int i = 0; i < VgetChildCount(); ++i)
        if (auto* view = dynamic_cast<VGUISizableComponent*> (VgetChild (i)))
            views.add (view);
    return views;
}

VDSPModuleComponent* VSelectableDisplay::moduleOf (VGUISizableComponent* view)
{
    // Both the view and its model have to be of the module type; a module shown by some other view
    // gets no module marks.
    return dynamic_cast<VGUIDSPModuleComponent*> (view) != nullptr ? dynamic_cast<VDSPModuleComponent*> (view->VgetModelObject())
                                                                 : nullptr;
}

void VSelectableDisplay::VshowPresetMembership (uint16_t presetIndex)
{
    for (auto* view : markableViews())
    {
        // Clears the mark on each sizable view, controls included, before their type is looked at.
        if (presetIndex == noPresetIndex)
        {
            view->VsetPresetMemberMark (false);
            continue;
        }
        // Views that are neither device block nor module keep the mark they have; those of the
        // controls are set by VshowControlPresetMembership.
        if (auto* block = dynamic_cast<VGUIPresetDeviceFace*> (view))
        {
            auto* device = block->VgetPresetMarkDevice();
            view->VsetPresetMemberMark (device != nullptr && device->VhasPreset (presetIndex));
        }
        else if (auto* module = moduleOf (view))
        {
            view->VsetPresetMemberMark (presetIndex < selectablePresetCount && module->VhasPreset (presetIndex));
        }
    }
}

void VSelectableDisplay::VupdatePresetIndicators()
{
    for (auto* view : markableViews())
    {
        if (auto* block = dynamic_cast<VGUIPresetDeviceFace*> (view))
        {
            auto* device = block->VgetPresetMarkDevice();
            // A block without a device gets false, so a mark from an earlier state does not stay
            // behind.
            view->VsetPresetDataMark (device != nullptr && device->VhasModule3rdPartyConfig());
        }
        else if (auto* module = moduleOf (view))
        {
            view->VsetPresetDataMark (module->VhasThirdPartyConfigs());
        }
    }
}

//==============================================================================
void VSelectableDisplay::VmouseFilterEventHandler (int kind, int a, int b, int c, int d)
{
    if (kind != lassoEventKind)
        return;

    // The press point and the distance from it, as posted by mouseDrag.
    lassoX = a;
    lassoY = b;
    lassoDX = c;
    lassoDY = d;
    // Built from two opposite corners, which may come in either order: a press at 100, 80 dragged
    // by -30, 20 gives x 70, y 80, width 30 and height 20.
    const juce::Rectangle<int> area (juce::Point<int> (a, b), juce::Point<int> (a + c, b + d));
    // An unchanged rectangle saves the repaint.
    if (area == lasso.VgetRectangle())
        return;
    lasso.VsetRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    lasso.repaint();
}

//==============================================================================
// VContainerListener

void VSelectableDisplay::VchildAdded (VBaseObject* child)
{
    // Only sizable models get a view of their own here; other children of the container are
    // ignored.
    auto* model = dynamic_cast<VSizableComponent*> (child);
    if (model == nullptr)
        return;

    auto* view = vadoptView (vcreateViewOf (model));
    if (view == nullptr)
        return;

    // A view made now has missed the earlier VsetOnlineMode, so it is given the modes before it
    // first reads its model.
    view->VsetDisplayMode (onlineMode, superUserMode);
    view->VrefreshFromDataModel();
}

void VSelectableDisplay::VchildRemoved (VBaseObject* child)
{
    if (dynamic_cast<VComponent*> (child) == nullptr)
        return;

    // A view is found by its model's ID. The model pointer is compared as well, so an object that
    // merely has the same number does not lose its view.
    auto* view = dynamic_cast<VGUIComponent*> (VgetChildByCompID (child->VgetObjectID()));
    if (view == nullptr || view->VgetModelObject() != child)
        return;

    // The order matters: deselecting hides the thumb and detaching needs a whole view, while
    // VremoveChild ends its time on the display.
    VguiComponentDeSelectRequestHandler (view);
    view->VdetachFromDisplay();
    VremoveChild (view);
}

void VSelectableDisplay::VsizeChanged (int newWidth, int newHeight)
{
    setBounds (0, 0, newWidth, newHeight);
}

void VSelectableDisplay::VbackgroundChanged (const juce::String&, const juce::String&) {}

void VSelectableDisplay::VundoStarted()
{
    // The old selection goes first. With the flag on, VaddChild then selects the views of objects
    // the undo brings back, so they form the new selection.
    VresetSelectionLists();
    autoSelectNewComponents = true;
}

void VSelectableDisplay::VundoFinished()
{
    // Without this, objects added later in the ordinary way would go on joining the selection.
    autoSelectNewComponents = false;
}

//==============================================================================
// juce::Component

void VSelectableDisplay::paint (juce::Graphics& g)
{
    // The tile covers the whole clip area and ends the painting, so a background colour shows only
    // without the grid, in another mode or when the tile image is not valid.
    if (gridVisible && onlineMode == 0)
    {
        const auto& tile = VSharedDrawingResources::VgetImage (darkTile ? VSharedDrawingResources::transparentTileBlackImage
                                                                          : VSharedDrawingResources::tileImage);
        if (tile.isValid())
        {
            // The tiles start at the display's origin and not at the clip area, so parts repainted
            // separately fit together.
            g.setTiledImageFill (tile, 0, 0, 1.0f);
            g.fillRect (g.getClipBounds());
            return;
        }
    }

    if (backgroundColourSet)
        g.fillAll (backgroundColour);
}

void VSelectableDisplay::mouseDown (const juce::MouseEvent& event)
{
    // Registered for each press, whatever the button, which is why mouseUp leaves the filter
    // before its first return.
    VMouseMoveEventFilter::VgetInstance()->VaddListener (this);

    // Asked before the left button, because on macOS a click with ctrl held is a popup click as
    // well.
    if (event.mods.isPopupMenu())
    {
        showPopupMenu (event);
        return;
    }
    if (! event.mods.isLeftButtonDown())
        return;

    downX = event.x;
    downY = event.y;
    if (! swipeMode)
    {
        // One pixel at the press point until the first drag event comes back from the filter.
        lasso.VsetRectangle (downX, downY, 1, 1);
        addAndMakeVisible (lasso);
        lasso.toFront (false);
    }
}

void VSelectableDisplay::showPopupMenu (const juce::MouseEvent& event)
{
    juce::PopupMenu menu;
    if (! VaddDisplayPopupMenuItems (menu) || menu.getNumItems() == 0)
        return;

    // The choice may arrive after the display has been deleted, so the callback holds a weak
    // reference and does nothing once it is empty.
    juce::WeakReference<VSelectableDisplay> weakThis (this);
    VPopupMenuPlacement::VshowAt (menu, event, [weakThis] (int chosen)
                                  {
                                      if (auto* display = weakThis.get(); display != nullptr && chosen != 0)
                                          display->VperformDisplayPopupAction (chosen);
                                  });
}

void VSelectableDisplay::mouseDrag (const juce::MouseEvent& event)
{
    if (! event.mods.isLeftButtonDown())
        return;
    const int dx = juce::roundToInt (event.position.x - (float) downX);
    const int dy = juce::roundToInt (event.position.y - (float) downY);
    // The lasso is not moved here: the event goes through the filter and returns in
    // VmouseFilterEventHandler. In swipe mode the rectangle is updated too, but the lasso was not
    // added and stays out of sight.
    VMouseMoveEventFilter::VgetInstance()->VpostMouseEvent (lassoEventKind, downX, downY, dx, dy);
}

void VSelectableDisplay::mouseUp (const juce::MouseEvent& event)
{
    leaveMouseFilter();
    // At the release JUCE still reports the button that was let go, so this tells a left release
    // from the others.
    if (! event.mods.isLeftButtonDown())
        return;

    // The distance of the release itself: the last filtered event may be older.
    const int dx = juce::roundToInt (event.position.x - (float) downX);
    const int dy = juce::roundToInt (event.position.y - (float) downY);

    if (swipeMode)
    {
        // Reaching the threshold on one axis is enough for a swipe, while the lasso below needs
        // both.
        if (std::abs (dx) < swipeThreshold && std::abs (dy) < swipeThreshold)
            return;
        int direction;
        // The longer distance decides: -60 across and 20 down is a swipe to the left. Equal
        // distances count as vertical.
        if (std::abs (dy) < std::abs (dx))
            direction = dx > 0 ? swipeRight : swipeLeft;
        else
            direction = dy > 0 ? swipeDown : swipeUp;
        vcallDisplayListeners ([direction] (VSelectableDisplayListener& l) { l.VswipeGesture (direction); });
        return;
    }

    removeChildComponent (&lasso);
    // Runs before the size test, so a plain click on the background clears the selection.
    VresetSelectionLists();
    if (std::abs (dx) >= lassoThreshold && std::abs (dy) >= lassoThreshold)
    {
        // Brings the corners in order for drags to the left or upwards: a press at 200, 150 moved
        // by -50, 40 gives left 150, right 200, top 150 and bottom 190.
        const int left = juce::jmin (downX, downX + dx), right = juce::jmax (downX, downX + dx);
        const int top = juce::jmin (downY, downY + dy), bottom = juce::jmax (downY, downY + dy);
        // In direction mode a downward drag asks for views fully inside the area and an upward
        // drag does not, since y grows downwards.
        const bool fullyInside = lassoDirectionMode ? dy > 0 : true;

        juce::Array<VGUIComponent*> views;
        for (int i = 0; i < VgetChildCount(); ++i)
            if (auto* view = dynamic_cast<VGUIComponent*> (VgetChild (i)))
                views.add (view);
        // The result is not used: selecting is left to the view. The views were copied first, so a
        // call back into the display cannot disturb the loop.
        for (auto* view : views)
            view->VisInsideArea (left, top, right, bottom, fullyInside);
    }
    // Told once per release, after the last view, also when the selection ended up empty.
    vtellSelectionChanged();
}

void VSelectableDisplay::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // Momentum events go on after the fingers have left a trackpad; they would keep zooming or
    // scrolling.
    if (wheel.isInertial)
        return;

    const auto& mods = event.mods;
    if (mods.isCtrlDown() && wheel.deltaY != 0.0f)
    {
        // Only the sign of the wheel movement counts, so a fast turn gives the same 0.01 per event
        // as a slow one. The listeners apply the step; the display does not zoom itself.
        const float delta = wheel.deltaY > 0.0f ? 0.01f : -0.01f;
        vcallDisplayListeners ([delta] (VSelectableDisplayListener& l) { l.VzoomStep (delta); });
        return;
    }
    // The JUCE default passes the event on to the parent, which lets an enclosing viewport scroll.
    juce::Component::mouseWheelMove (event, wheel);
}
