/*
 * Hosts one editor in a scrollable, zoomable panel and manages the panels opened from it: nested
 * editors, parameter panels and device control panels, held in separate maps under component-based
 * keys. Requests from the editor arrive as listener calls, which open, reuse or close these
 * children. Online state, preset marks and live reading are passed down to them, while activation
 * and preset changes are reported up through the panel listeners. The parallel maps of containers
 * and devices use the same keys as the panel maps and must be changed together with them. An
 * editor has to be detached before it is deleted, and child panels go before the editor they may
 * refer to.
 */
#include "app/panels/VEditorPanel.h"
#include "app/panels/VMultiPageEditorPanel.h"
#include "app/panels/VSiteManagerEditorPanel.h"

#include "compiler/VSchematicContainer.h"
#include "control/logic/VControlSchematicContainer.h"
#include "core/VLog.h"
#include "core/VSystemSettings.h"
#include "model/connectivity/VComponentEditingAttributes.h"
#include "model/connectivity/VNamedComponent.h"
#include "model/connectivity/VSizableComponent.h"
#include "model/containers/VProjectPresetContainer.h"
#include "model/devices/frame/VBaseDevice.h"
#include "project/VProjectContainer.h"
#include "project/VProjectScheduleContainer.h"
#include "ui/editors/VBaseEditor.h"
#include "ui/editors/VPollingEditor.h"
#include "ui/editors/VSchematicEditor.h"

#include <cmath>

namespace
{
// The zoom of an editor panel only shrinks the drawing: 1.0 is full size and also the upper limit.
constexpr float editorPanelMinZoom = 0.3f;
constexpr float editorPanelMaxZoom = 1.0f;

void logEditorPanel (int level, const juce::String& text)
{
    VUtility::VlogMessageString (level, "VEditorPanel::" + text);
}

float editorPanelZoom (float zoom)
{
    // NaN and both infinities become 1.0 before the clamp is reached. Finite values are limited:
    // 0.1 gives 0.3, 0.5 stays, and 2.0 gives 1.0.
    if (! std::isfinite (zoom))
        return editorPanelMaxZoom;
    return juce::jlimit (editorPanelMinZoom, editorPanelMaxZoom, zoom);
}

/** Deletes made editors that no panel took. */
void deleteEditorObjects (juce::Array<VBaseObject*>& editors)
{
    // Entries may be null, since deleting null does nothing. The array is emptied afterwards so
    // that no caller can reach the deleted objects.
    for (auto* made : editors)
        delete made;
    editors.clear();
}
} // namespace

//==============================================================================
VEditorPanel::VEditorPanel (VBaseTitleBarPanel* parent, int kind)
    : VBaseTitleBarPanel (parent, kind)
{
}

VEditorPanel::~VEditorPanel()
{
    // The listeners come off while the editor still exists, so it cannot call back into a panel
    // that is being taken apart.
    if (editor != nullptr)
    {
        editor->VremoveEditorListener (this);
        editor->VremoveSelectableDisplayListener (this);
        editor->removeChangeListener (this);
    }
    // The children's editors may name this panel's editor as their parent object:
    // they go first.
    vcloseAllChildPanels();
    // The plain pointer is cleared first, so code that runs while an owned editor is being deleted
    // finds no editor here.
    editor = nullptr;
    ownedEditor.reset();
}

//==============================================================================
// Hosting

void VEditorPanel::VsetEditor (VBaseEditor* newEditor)
{
    auto* contentComponent = VgetContent();
    if (contentComponent == nullptr || newEditor == nullptr)
        return;
    // This takes the old editor out of the content without deleting it, so `VattachEditor` can
    // still detach it properly.
    contentComponent->removeAllChildren();
    newEditor->VinstantiateContainerGUIComponent();
    VattachEditor (newEditor);
    // Ownership changes only after the attach, because attaching still works on the old editor and
    // this reset deletes it. The comparison matters too: resetting the pointer to the object it
    // already holds would delete the editor just attached.
    if (ownsEditor && ownedEditor.get() != newEditor)
        ownedEditor.reset (newEditor);
}

void VEditorPanel::VattachEditor (VBaseEditor* newEditor)
{
    auto* contentComponent = VgetContent();
    // Attaching the present editor again is ignored, so it stays attached and its listeners are
    // not registered a second time.
    if (contentComponent == nullptr || newEditor == nullptr || newEditor == editor)
        return;
    if (editor != nullptr)
        VdetachEditor();

    // The member is set before the remaining steps because `setEditorPolling` at the end works on
    // `editor`, not on the argument.
    editor = newEditor;
    editor->VaddEditorListener (this);
    editor->VaddSelectableDisplayListener (this);
    editor->addChangeListener (this);
    editor->VupdatePropertyPanel (editor->VgetEditable());

    if (auto* bar = VgetTitleBar())
    {
        if (editor->VisZoomable())
            bar->VshowZoomSlider();
        else
            bar->VhideZoomSlider();
    }

    contentComponent->addAndMakeVisible (*editor);
    if (auto* shown = editor->VgetContainer())
    {
        const int w = shown->VgetContainerWidth();
        const int h = shown->VgetContainerHeight();
        // The editor keeps its unzoomed size and the content takes the zoomed one: a 1000 by 800
        // container at zoom 0.5 gives a content of 500 by 400. The matching transform is set in
        // `VsetZoomFactor`, not here.
        const float z = VgetZoomFactor();
        editor->setBounds (0, 0, w, h);
        // The content takes the editor's (zoomed) size now, not only on the next resize.
        contentComponent->setBounds (0, 0, (int) ((float) w * z), (int) ((float) h * z));
    }
    // This is only a wish; `setEditorPolling` still holds reading back while the panel is not
    // showing.
    setEditorPolling (true);
}

void VEditorPanel::VdetachEditor()
{
    auto* contentComponent = VgetContent();
    if (contentComponent == nullptr || editor == nullptr)
        return;
    // When the call comes by way of `VsetEditor`, the content has already been emptied, so the
    // parent is checked first.
    if (editor->getParentComponent() == contentComponent)
        contentComponent->removeChildComponent (editor);
    // Reading stops while `editor` is still set, since `setEditorPolling` finds the editor through
    // that member. The editor is only let go here; an owned one stays alive in `ownedEditor`.
    setEditorPolling (false);
    editor->VresetSelectionLists();
    editor->VremoveEditorListener (this);
    editor->VremoveSelectableDisplayListener (this);
    editor->removeChangeListener (this);
    editor = nullptr;
}

void VEditorPanel::setEditorPolling (bool wanted)
{
    // Editors that do not poll, and a missing editor, fail the cast and are left alone. The online
    // flag and the visibility are passed separately, and a `wanted` of false turns the second one
    // off whatever the panel shows.
    if (auto* polling = dynamic_cast<VPollingEditor*> (editor))
        polling->VsetPollingActive (VgetOnlineState() != 0, wanted && VisPanelShowing());
}

//==============================================================================
// Children

VEditorPanel* VEditorPanel::VgetChildEditorPanel (uint32_t key) const
{
    // A lookup with `find` leaves the map unchanged, whereas the index operator would add an empty
    // panel under an unknown key. Null tells the caller that nothing is open there.
    const auto found = childEditorPanels.find (key);
    return found != childEditorPanels.end() ? found->second.get() : nullptr;
}

VBaseTitleBarPanel* VEditorPanel::VgetParameterPanel (uint16_t key) const
{
    const auto found = parameterPanels.find (key);
    return found != parameterPanels.end() ? found->second.get() : nullptr;
}

VBaseTitleBarPanel* VEditorPanel::VgetDeviceControlPanel (uint16_t key) const
{
    const auto found = deviceControlPanels.find (key);
    return found != deviceControlPanels.end() ? found->second.get() : nullptr;
}

juce::Array<VBaseTitleBarPanel*> VEditorPanel::vgetAllChildPanels() const
{
    // The list is a copy of plain pointers and the maps keep the ownership, so it should be used
    // at once and not stored. Nested editors come first, then parameter panels, then device
    // control panels.
    juce::Array<VBaseTitleBarPanel*> all;
    for (const auto& entry : childEditorPanels)
        all.add (entry.second.get());
    for (const auto& entry : parameterPanels)
        all.add (entry.second.get());
    for (const auto& entry : deviceControlPanels)
        all.add (entry.second.get());
    return all;
}

void VEditorPanel::identityOf (VBaseContainer* container, uint64_t& key, VDeviceGenericParameterID*& record) const
{
    // A device container speaks for itself, with its own physical ID and record, whatever device
    // this panel stands for.
    if (auto* device = dynamic_cast<VBaseDevice*> (container))
    {
        key = device->VgetPhysicalDeviceID();
        record = device->VgetDeviceID();
        return;
    }
    // The control schematic belongs to the project's control DSP device and has no record of its
    // own. If the editor, its project or that device is absent, the panel's own identity below is
    // used, as it is for a null container.
    if (dynamic_cast<VControlSchematicContainer*> (container) != nullptr && editor != nullptr
        && editor->VgetProject() != nullptr)
    {
        if (auto* controlDevice = editor->VgetProject()->VgetControlDSPDevice())
        {
            key = controlDevice->VgetPhysicalDeviceID();
            record = nullptr;
            return;
        }
    }
    // Anything else inside a device belongs to the device this panel stands for.
    key = VgetDeviceKey();
    record = VgetDeviceRecord();
}

VEditorPanel* VEditorPanel::VcreateChildEditorPanel (uint32_t key, int x, int y, VBaseContainer* container)
{
    if (editor == nullptr || container == nullptr)
        return nullptr;

    // `VcreateObjectEditor` fills in both: the kind of panel to build and the editors to put in
    // it. Until a panel takes them over, the editors belong to this method, so each early return
    // has to delete them.
    int panelType = -1;
    juce::Array<VBaseObject*> editors;
    auto* editorObject = static_cast<VComponent*> (editor);
    if (! container->VcreateObjectEditor (editorObject, panelType, editors))
    {
        deleteEditorObjects (editors);
        return nullptr;
    }
    // Only type 1 may come without editors; the other types need a first editor that is not null.
    if (panelType != 1 && (editors.isEmpty() || editors.getFirst() == nullptr))
    {
        deleteEditorObjects (editors);
        return nullptr;
    }

    // The position is given in unzoomed editor units. The title bar is not zoomed, so its height
    // is taken off before scaling and added again after it. With zoom 0.5 and a title bar of 20,
    // the point (100, 120) becomes (50, 70).
    const float z = VgetZoomFactor();
    const int h = VgetTitleBarHeight();
    const int childX = (int) ((float) x * z);
    const int childY = h + (int) ((float) (y - h) * z);

    // This has to be asked before the attributes are fetched: the answer tells stored values from
    // an object that is there but was not filled yet.
    const bool hadAttributes = container->VhasEditingAttributes();
    auto* attributes = dynamic_cast<VContainerEditingAttributes*> (container->VgetEditingAttributes());
    int ax = childX, ay = childY;
    // The first size follows the container, with 20 more in width, and neither side exceeds
    // `maximumInitialSize`. A container of 300 by 200 asks for 320 by 200.
    int aw = juce::jmin (container->VgetContainerWidth() + 20, maximumInitialSize);
    int ah = juce::jmin (container->VgetContainerHeight(), maximumInitialSize);
    double scale = 1.0;
    if (attributes != nullptr && ! hadAttributes)
    {
        // On the first opening the computed position and size are written into the attributes, so
        // the next opening starts from them.
        attributes->x = ax;
        attributes->y = ay;
        attributes->width = aw;
        attributes->height = ah;
        attributes->scale = 1.0;
    }
    else if (attributes != nullptr)
    {
        // Stored values replace the computed ones as they are; the limit on the initial size is
        // not applied to them.
        ax = attributes->x;
        ay = attributes->y;
        aw = attributes->width;
        ah = attributes->height;
        scale = attributes->scale;
    }

    std::unique_ptr<VEditorPanel> child;
    auto* firstEditor = editors.isEmpty() ? nullptr : dynamic_cast<VBaseEditor*> (editors.getFirst());
    switch (panelType)
    {
        // These three types share a plain panel with a single editor; type 0 adds settings for a
        // device's schematic further down.
        case 0:
        case 3:
        case 4:
        {
            if (firstEditor == nullptr)
            {
                logEditorPanel (1, "VcreateChildEditorPanel: The editor made is no editor");
                deleteEditorObjects (editors);
                return nullptr;
            }
            // The panel owns the first editor; any further editor has no place here.
            editors.remove (0);
            // The first editor has been taken off the list just before, so this deletes only the
            // surplus ones and not the editor the child is about to own.
            deleteEditorObjects (editors);
            child = std::make_unique<VEditorPanel> (this, plainTitleBar);
            child->VsetEditor (firstEditor);
            auto* device = dynamic_cast<VBaseDevice*> (container);
            auto* schematicEditor = dynamic_cast<VSchematicEditor*> (firstEditor);
            if (panelType == 0 && device != nullptr && schematicEditor != nullptr)
            {
                schematicEditor->VsetDeviceModelName (device->VgetPhysicalModel(), device->VgetProcessorName());
                // The mode is off only for a device of fixed architecture while the `superUser`
                // setting is off; either a free architecture or the setting turns it on.
                const bool superUser = VSystemSettings::get().superUser || ! device->VisFixedArchitecture();
                schematicEditor->VsetSuperUserMode (superUser);
            }
            break;
        }
        case 1:
        case 2:
            // The called method takes over the editors in each case, handing them to a panel or
            // deleting them, so a null result needs no clean-up here.
            child.reset (vcreatePagedChildPanel (panelType, editors, container));
            if (child == nullptr)
                return nullptr;
            break;
        default:
            logEditorPanel (1, "VcreateChildEditorPanel: Invalid panelType");
            deleteEditorObjects (editors);
            return nullptr;
    }

    // The plain pointer is taken before the move, because `child` is empty afterwards.
    auto* panel = child.get();
    childEditorPanels[key] = std::move (child);
    // The container is kept under the same key because `VsetOnlineState` needs it later to find
    // the child's device, and closing expects an entry in both maps.
    childEditorContainers[key] = container;
    addAndMakeVisible (*panel);
    panel->VsetPanelBounds (ax, ay, aw, ah);
    // A plain editor panel limits this again, so a stored scale of 2.0 shows as 1.0.
    panel->VsetZoomFactor ((float) scale);
    panel->VsetEditingAttributes (attributes);
    panel->VaddPanelListener (this);

    // The child may stand for another device than this panel, so its key and record are worked out
    // from its container before it is told the online state.
    uint64_t childKey = 0;
    VDeviceGenericParameterID* childRecord = nullptr;
    identityOf (container, childKey, childRecord);
    panel->VsetOnlineState (VgetOnlineState(), childKey, childRecord);
    panel->VrequestControlValues();

    // A new child has missed earlier preset changes, so it is given the current marks here, from
    // the last online or the last offline preset depending on the present state.
    auto* project = editor->VgetProject();
    if (auto* presets = project != nullptr ? project->VgetPresetContainer() : nullptr)
        panel->VshowPresetMembership (VgetOnlineState() != 0 ? presets->VgetLastOnlinePreset()
                                                             : presets->VgetLastOfflinePreset());
    panel->VupdatePresetIndicators();
    return panel;
}

VEditorPanel* VEditorPanel::vcreatePagedChildPanel (int panelType, juce::Array<VBaseObject*>& editors,
                                                   VBaseContainer* container)
{
    if (panelType == 1)
    {
        auto* paged = new VMultiPageEditorPanel (this);
        paged->VsetPages (editor, editors, container);
        // Clearing only forgets the pointers: the page panel has been given the editors, and the
        // caller must not delete them as well.
        editors.clear();
        return paged;
    }
    if (panelType == 2)
    {
        auto* siteManager = new VSiteManagerEditorPanel (this);
        siteManager->VsetSiteManagerEditors (editor, editors, container);
        editors.clear();
        return siteManager;
    }
    logEditorPanel (1, "VcreateChildEditorPanel: No page panel for panelType " + juce::String (panelType));
    // No panel was made for this type, so the editors are deleted here to keep the promise that
    // the caller has nothing left to free.
    deleteEditorObjects (editors);
    return nullptr;
}

void VEditorPanel::VeditContainerRequest (uint16_t componentID, uint16_t variant, VComponent* object, int)
{
    auto* container = dynamic_cast<VBaseContainer*> (object);
    if (container == nullptr)
    {
        logEditorPanel (1, "VeditContainerRequest: Cannot edit child container component.");
        return;
    }

    const auto key = VmakeChildKey (componentID, variant);
    // This position is used for objects that have no place of their own on the drawing.
    int x = 10, y = 10;
    if (auto* sizable = dynamic_cast<VSizableComponent*> (object))
    {
        // The scroll offset is taken off so the panel opens near the visible component, 30 further
        // right and down. A component at x 400 in a view scrolled by 250 gives 180, which
        // `VcreateChildEditorPanel` then multiplies by the zoom.
        const auto view = VgetScrollWindow() != nullptr ? VgetScrollWindow()->getViewPosition() : juce::Point<int>();
        x = sizable->VgetX() - view.x + 30;
        y = sizable->VgetY() - view.y + 30;
    }

    // A closed child is merely hidden and stays in the map, so it is found here and shown again
    // with its editor as it was. It is fitted to the parent because the area may have changed
    // since.
    auto* panel = VgetChildEditorPanel (key);
    if (panel != nullptr)
        panel->VfitToParentArea();
    else
        panel = VcreateChildEditorPanel (key, x, y, container);
    if (panel == nullptr)
        return;

    // The two special containers are tested before the general name, so they get their fixed
    // titles even if they carry a name as well.
    if (dynamic_cast<VProjectScheduleContainer*> (object) != nullptr)
        panel->VsetPanelTitle (scheduleEditorTitle);
    else if (dynamic_cast<VControlSchematicContainer*> (object) != nullptr)
        panel->VsetPanelTitle (controllerEditorTitle);
    else if (auto* named = dynamic_cast<VNamedComponent*> (object))
        panel->VsetPanelTitle (named->VgetName());

    panel->VshowPanel();
    // Its editor takes the keys at once (a panel given the focus would hand it to the
    // first button of its title bar): the first Ctrl+Z undoes in this schematic.
    if (auto* opened = panel->VgetEditor(); opened != nullptr && opened->isShowing())
        opened->grabKeyboardFocus();
    ++openChildCount;
}

bool VEditorPanel::closeChildEditorPanels (uint16_t componentID)
{
    bool closed = false;
    // A component can have a panel for variant 0 and another for variant 1; both are closed, and
    // one missing does not stop the other.
    for (uint16_t variant = 0; variant < 2; ++variant)
    {
        const auto key = VmakeChildKey (componentID, variant);
        const auto panel = childEditorPanels.find (key);
        const auto container = childEditorContainers.find (key);
        if (panel == childEditorPanels.end() || container == childEditorContainers.end())
            continue;
        // The panel is moved out and both map entries are erased before it is destroyed, so a
        // lookup made during its destruction no longer finds it.
        auto doomed = std::move (panel->second);
        childEditorPanels.erase (panel);
        childEditorContainers.erase (container);
        removeChildComponent (doomed.get());
        doomed.reset();
        closed = true;
    }
    return closed;
}

void VEditorPanel::VcloseContainerEditorRequest (uint16_t componentID, VComponent*)
{
    closeChildEditorPanels (componentID);
}

void VEditorPanel::VeditComponentRemoveRequest (uint16_t componentID)
{
    // The three kinds of panel are tried in turn and the search ends at the first that had
    // something to close. The log entry is written only when none of them knew the ID.
    if (closeChildEditorPanels (componentID))
        return;
    if (vcloseParameterPanel (componentID))
        return;
    if (vcloseDeviceControlPanel (componentID))
        return;
    logEditorPanel (4, "VeditComponentRemoveRequest: component editing panel not found. ID:" + juce::String (componentID));
}

//==============================================================================
// Parameter and device control panels

void VEditorPanel::vadoptParameterPanel (uint16_t key, std::unique_ptr<VBaseTitleBarPanel> panel,
                                         std::unique_ptr<VBaseObject> panelContainer, VBaseDevice* device)
{
    if (panel == nullptr)
        return;
    // A panel already held under this key is closed first, which removes it from view and deletes
    // it before its container.
    vcloseParameterPanel (key);
    auto* shown = panel.get();
    parameterPanels[key] = std::move (panel);
    // The container is owned here and must outlive the panel that shows it. The device is a plain
    // pointer and may be null; `VsetOnlineState` then falls back to this panel's own device.
    parameterPanelContainers[key] = std::move (panelContainer);
    parameterPanelDevices[key] = device;
    addAndMakeVisible (*shown);
    shown->VaddPanelListener (this);
}

void VEditorPanel::vadoptDeviceControlPanel (uint16_t key, std::unique_ptr<VBaseTitleBarPanel> panel, VBaseDevice* device)
{
    if (panel == nullptr)
        return;
    // As with parameter panels, an earlier panel under the key is closed before its place is
    // taken. There is no container to keep in this case, just the device pointer.
    vcloseDeviceControlPanel (key);
    auto* shown = panel.get();
    deviceControlPanels[key] = std::move (panel);
    deviceControlDevices[key] = device;
    addAndMakeVisible (*shown);
    shown->VaddPanelListener (this);
}

bool VEditorPanel::vcloseParameterPanel (uint16_t key)
{
    const auto found = parameterPanels.find (key);
    if (found == parameterPanels.end())
        return false;
    // Moving the panel out first lets its map entry go while the panel itself still lives, so it
    // can be taken off the screen before it is deleted.
    auto doomed = std::move (found->second);
    parameterPanels.erase (found);
    removeChildComponent (doomed.get());
    // The panel shows its container: the panel goes first.
    doomed.reset();
    parameterPanelContainers.erase (key);
    parameterPanelDevices.erase (key);
    return true;
}

bool VEditorPanel::vcloseDeviceControlPanel (uint16_t key)
{
    const auto found = deviceControlPanels.find (key);
    if (found == deviceControlPanels.end())
        return false;
    // The panel is deleted when `doomed` leaves the scope, after its entries are gone and it has
    // been removed from this component.
    auto doomed = std::move (found->second);
    deviceControlPanels.erase (found);
    deviceControlDevices.erase (key);
    removeChildComponent (doomed.get());
    return true;
}

void VEditorPanel::VcloseParameterEditorRequest (uint16_t componentID)
{
    // The result is not needed: a request for a panel that is not open simply does nothing.
    vcloseParameterPanel (componentID);
}

void VEditorPanel::VcloseDeviceControlContainerRequest (uint16_t componentID, VBaseDevice*)
{
    vcloseDeviceControlPanel (componentID);
}


//==============================================================================
// Editor requests

void VEditorPanel::VeditorResized (int width, int height)
{
    auto* contentComponent = VgetContent();
    auto* scroll = VgetScrollWindow();
    // An unchanged size ends here, which spares the layout work and stops a resize report from
    // setting off another one.
    if (contentComponent == nullptr || (contentComponent->getWidth() == width && contentComponent->getHeight() == height))
        return;
    // The view position is read before the resize and set again after it, so the drawing does not
    // jump. Negative sizes count as 0.
    const auto view = scroll != nullptr ? scroll->getViewPosition() : juce::Point<int>();
    contentComponent->setBounds (0, 0, juce::jmax (0, width), juce::jmax (0, height));
    if (scroll != nullptr)
        scroll->setViewPosition (view);
}

void VEditorPanel::VdragMoved (int x, int y)
{
    auto* scroll = VgetScrollWindow();
    auto* contentComponent = VgetContent();
    if (scroll == nullptr || contentComponent == nullptr)
        return;
    // The drag point comes in unzoomed units, while the view position and content size are in
    // zoomed pixels, so the point is converted before they are compared.
    const float z = VgetZoomFactor();
    const int zx = (int) ((float) x * z);
    const int zy = (int) ((float) y * z);
    int vx = scroll->getViewPositionX();
    int vy = scroll->getViewPositionY();
    const int vw = scroll->getViewWidth();
    const int vh = scroll->getViewHeight();
    const int cw = contentComponent->getWidth();
    const int ch = contentComponent->getHeight();

    auto step = [] (int v, int extent, int content, int point)
    {
        // Near or before the leading edge the view steps back, but only if it has been scrolled at
        // all. This test comes first, so it wins in a view so small that both edges are close.
        if (v >= 1 && point - v <= autoScrollMargin)
            return v - autoScrollStep;
        // The view steps forward while content remains beyond the far edge and the point is less
        // than one step from it. With v 100, extent 400 and content 1000, any point past 500 minus
        // the step moves the view to 100 plus the step.
        if (v + extent < content && v + extent - autoScrollStep < point)
            return v + autoScrollStep;
        return v;
    };
    // The step may overshoot, so the result is kept between 0 and the last useful offset. If the
    // content is smaller than the view, that offset is 0 and not a negative number.
    vx = juce::jlimit (0, juce::jmax (0, cw - vw), step (vx, vw, cw, zx));
    vy = juce::jlimit (0, juce::jmax (0, ch - vh), step (vy, vh, ch, zy));
    scroll->setViewPosition (vx, vy);
}

//==============================================================================
// Panel operations

void VEditorPanel::VtitleButtonActionHandler (int buttonId)
{
    switch (buttonId)
    {
        case VTitleBar::saveButtonID:
            // The base class handles the save first; the editor's modified flag is cleared only
            // after that.
            VBaseTitleBarPanel::VtitleButtonActionHandler (buttonId);
            if (editor != nullptr)
                static_cast<VComponent*> (editor)->VsetModifiedFlag (false);
            return;
        case VTitleBar::muteButtonID:
        case VTitleBar::unmuteButtonID:
            // These buttons have no function in an editor panel; the press is logged only when the
            // panel has a parent.
            if (VgetParentPanel() != nullptr)
                logEditorPanel (1, "VtitleButtonActionHandler: Unexpected title bar button ID:" + juce::String (buttonId));
            return;
        case VTitleBar::deviceResourceButtonID:
        {
            IOConfiguration configuration;
            auto* schematic = schematicOfEditor();
            // The button does nothing unless the editor shows a schematic with a system module,
            // whose object ID becomes the key of the request. A schematic that is not null also
            // proves that `editor` is set.
            if (schematic != nullptr && vgetIOConfiguration (*schematic, configuration) && configuration.second != nullptr)
            {
                const auto key = configuration.second->VgetObjectID();
                editor->VnotifyEditorListeners ([&configuration, key] (VEditorListener& l)
                                                { l.VeditDeviceResourceRequest (key, configuration.second, configuration.resource); });
            }
            return;
        }
        default:
            VBaseTitleBarPanel::VtitleButtonActionHandler (buttonId);
            return;
    }
}

VSchematicContainer* VEditorPanel::schematicOfEditor() const
{
    // The cast covers a missing editor too, so callers need only test the result for null.
    if (dynamic_cast<VSchematicEditor*> (editor) == nullptr)
        return nullptr;
    return dynamic_cast<VSchematicContainer*> (editor->VgetContainer());
}

bool VEditorPanel::vgetIOConfiguration (VSchematicContainer& schematic, IOConfiguration& configuration)
{
    // The processor modules fill the roles: the hardware module is the first
    // object, the system module the second (the resource panel's key and its
    // master section), the CPU module the third (the mic/line panel's key) and the
    // resource object (its preset recall); the IO module of object type 3 leads
    // the mic/line panel, which the hardware panel name names.
    VDSPCompilableComponent *ioModule = nullptr, *hardware = nullptr, *system = nullptr, *cpu = nullptr;
    // The pointers start as null, so a role that is not filled stays null. Since the method
    // returns true in any case, callers have to check the roles they use.
    schematic.VgetSystemModules (ioModule, hardware, system, cpu, configuration.panelName);
    configuration.ioModule = ioModule;
    configuration.first = hardware;
    configuration.second = system;
    configuration.third = cpu;
    configuration.resource = cpu;
    return true;
}

void VEditorPanel::VcontrolPanelPageChangeRequest (const juce::String& pageName)
{
    // Only the mic/line page leads to a request; other page names are ignored.
    if (pageName != micPrePanelPageName)
        return;
    IOConfiguration configuration;
    auto* schematic = schematicOfEditor();
    if (schematic == nullptr || ! vgetIOConfiguration (*schematic, configuration))
        return;
    // The second and third roles are required, the third because its object ID is the key. The IO
    // module and the first role are passed on unchecked and may be null.
    if (configuration.second == nullptr || configuration.third == nullptr)
        return;
    const auto key = configuration.third->VgetObjectID();
    editor->VnotifyEditorListeners ([&configuration, key] (VEditorListener& l)
                                    {
                                        l.VeditDSPMicPreParameterRequest (key, configuration.panelName, configuration.ioModule,
                                                                          configuration.second, configuration.first);
                                    });
}

void VEditorPanel::VshowPanel()
{
    VBaseTitleBarPanel::VshowPanel();
    // The rule looks at whether the panel is showing, so it runs after the base class has shown
    // it; `VhidePanel` does the same after hiding.
    VapplyLiveUpdateRule();
}

void VEditorPanel::VhidePanel()
{
    VBaseTitleBarPanel::VhidePanel();
    VapplyLiveUpdateRule();
}

void VEditorPanel::VapplyLiveUpdateRule()
{
    // Passing true does not force reading on: the online state and visibility are looked at
    // afresh, so the same call also stops it for a hidden panel. The children then apply the rule
    // to themselves.
    setEditorPolling (true);
    for (const auto& entry : parameterPanels)
        entry.second->VapplyLiveUpdateRule();
    for (const auto& entry : childEditorPanels)
        entry.second->VapplyLiveUpdateRule();
}

void VEditorPanel::VpanelActivatedHandler (VBaseTitleBarPanel* panel)
{
    VBaseTitleBarPanel::VpanelActivatedHandler (panel);
    // The activated panel is passed down through the whole tree, and each editor panel other than
    // that one drops its selection, which leaves the selection to the active panel.
    for (auto* child : vgetAllChildPanels())
        child->VpanelActivatedHandler (panel);
    if (panel != this && editor != nullptr)
        editor->VresetSelectionLists();
}

void VEditorPanel::VshowPresetMembership (int presetIndex)
{
    // The editor takes a 16-bit index, while the child panels get the number unchanged.
    if (editor != nullptr)
        editor->VshowPresetMembership ((uint16_t) presetIndex);
    for (const auto& entry : childEditorPanels)
        entry.second->VshowPresetMembership (presetIndex);
    for (const auto& entry : parameterPanels)
        entry.second->VshowPresetMembership (presetIndex);
}

void VEditorPanel::VupdatePresetIndicators()
{
    if (editor != nullptr)
        editor->VupdatePresetIndicators();
    for (const auto& entry : childEditorPanels)
        entry.second->VupdatePresetIndicators();
    for (const auto& entry : parameterPanels)
        entry.second->VupdatePresetIndicators();
}

void VEditorPanel::VsetOnlineState (int online, uint64_t key, VDeviceGenericParameterID* record)
{
    // Live reading stops before the editor leaves run mode.
    if (online == 0)
        if (auto* polling = dynamic_cast<VPollingEditor*> (editor))
            polling->VsetPollingActive (false, VisPanelShowing());

    // The new state has to be stored before `setEditorPolling` runs further down, because that
    // method reads it back from the base class.
    VBaseTitleBarPanel::VsetOnlineState (online, key, record);

    if (dynamic_cast<VSchematicEditor*> (editor) != nullptr)
    {
        if (auto* bar = VgetTitleBar())
        {
            // The device resource button is offered only for a schematic and only while online.
            // The title bar is laid out again because the set of visible buttons has changed.
            if (online != 0)
                bar->VshowButton (VTitleBar::deviceResourceButtonID);
            else
                bar->VhideButton (VTitleBar::deviceResourceButtonID);
            bar->resized();
        }
    }

    if (editor != nullptr)
    {
        editor->VsetOnlineMode (online);
        // Editing is possible offline only, so going online locks the drawing.
        editor->VsetEditable (online == 0);
    }

    // Reading starts only after the editor is in online mode, the reverse of the order used for
    // going offline above.
    if (online != 0)
        setEditorPolling (true);

    for (const auto& entry : childEditorPanels)
    {
        uint64_t childKey = 0;
        VDeviceGenericParameterID* childRecord = nullptr;
        const auto container = childEditorContainers.find (entry.first);
        // The identity is worked out afresh for each child, as a nested device has its own key. A
        // child without a container entry passes null and so gets this panel's device.
        identityOf (container != childEditorContainers.end() ? container->second : nullptr, childKey, childRecord);
        entry.second->VsetOnlineState (online, childKey, childRecord);
    }
    for (const auto& entry : parameterPanels)
    {
        const auto device = parameterPanelDevices.find (entry.first);
        // A parameter panel with a known device follows that device's physical ID, without a
        // record; otherwise it shares the key and record given to this panel.
        if (device != parameterPanelDevices.end() && device->second != nullptr)
            entry.second->VsetOnlineState (online, device->second->VgetPhysicalDeviceID(), nullptr);
        else
            entry.second->VsetOnlineState (online, key, record);
    }
    for (const auto& entry : deviceControlPanels)
    {
        const auto device = deviceControlDevices.find (entry.first);
        auto* shownDevice = device != deviceControlDevices.end() ? device->second : nullptr;
        // Device control panels are bound by the device's address value, not by the physical ID
        // used for parameter panels. Without a device the key is 0 and the record null.
        entry.second->VsetOnlineState (online, shownDevice != nullptr ? shownDevice->VgetDeviceAddressValue() : 0,
                                       shownDevice != nullptr ? shownDevice->VgetDeviceID() : nullptr);
    }
}

void VEditorPanel::VrequestControlValues()
{
    for (auto* child : vgetAllChildPanels())
        child->VrequestControlValues();
}

void VEditorPanel::VmarkLayoutModified()
{
    if (editor == nullptr)
        return;
    // The mark goes on the container the editor shows, not on the editor; a container that is no
    // `VComponent` is passed over.
    if (auto* shown = dynamic_cast<VComponent*> (editor->VgetContainer()))
        shown->VsetModified (true);
}

void VEditorPanel::VsetZoomFactor (float zoom)
{
    // The factor is limited before anything uses it, so the transform, the content size and the
    // value stored by the base class at the end agree.
    zoom = editorPanelZoom (zoom);
    auto* scroll = VgetScrollWindow();
    auto* contentComponent = VgetContent();
    if (editor != nullptr && scroll != nullptr && contentComponent != nullptr)
    {
        const auto view = scroll->getViewPosition();
        // The transform scales the drawing, so the editor's bounds stay unzoomed and only the
        // content size is multiplied. At zoom 0.5 a 1000 by 800 container needs a content of 500
        // by 400 to scroll correctly.
        editor->setTransform (juce::AffineTransform::scale (zoom));
        if (auto* shown = editor->VgetContainer())
        {
            const int w = shown->VgetContainerWidth();
            const int h = shown->VgetContainerHeight();
            editor->setBounds (0, 0, w, h);
            contentComponent->setBounds (0, 0, (int) ((float) w * zoom), (int) ((float) h * zoom));
        }
        // The same pixel offset is set again and is not scaled with the zoom; the view limits it
        // if the content has become smaller.
        scroll->setViewPosition (view);
    }
    VBaseTitleBarPanel::VsetZoomFactor (zoom);
}

//==============================================================================
// Child reports

void VEditorPanel::VpanelCloseHandler (juce::Component* component)
{
    for (auto* child : vgetAllChildPanels())
    {
        if (child != component)
            continue;
        // Closing only hides the child. It keeps its map entry and its editor, so
        // `VeditContainerRequest` can show it again without building a new one.
        child->VhidePanel();
        // The count is used for tiling and must not fall below 0.
        if (openChildCount > 0)
            --openChildCount;
        // The user is back on this panel's drawing: the side panels show its selection
        // and its library again, not those of the window that went.
        if (editor != nullptr)
            editor->VrefreshPropertyPanel();
        return;
    }
}

void VEditorPanel::VpanelActivatedHandler (juce::Component* panel)
{
    // This overload carries a child's report upwards to this panel's listeners. The one taking a
    // `VBaseTitleBarPanel` works the other way and spreads an activation down to the children.
    vcallPanelListeners ([panel] (VPanelListener& l) { l.VpanelActivatedHandler (panel); });
}

void VEditorPanel::VpresetChangedHandler (int presetIndex)
{
    vcallPanelListeners ([presetIndex] (VPanelListener& l) { l.VpresetChangedHandler (presetIndex); });
}

//==============================================================================
// Tiling

void VEditorPanel::VtileChildPanels()
{
    juce::Array<VBaseTitleBarPanel*> order;
    for (auto* child : vgetAllChildPanels())
    {
        // Hidden children take no tile, and those already tiled keep the one they have.
        if (! child->isVisible() || child->VisTiled())
            continue;
        // Binary search for the insertion point; a child at an equal position goes
        // behind the ones already there.
        int low = 0, high = order.size();
        // With positions 1 and 3 in the list and a new child at 1, the first test at index 1
        // lowers `high` to 1. The second, at index 0, finds an equal position and raises `low` to
        // 1, so the child goes between them.
        while (low < high)
        {
            const int middle = (low + high) / 2;
            if (VcomparePanelPositions (child, order.getUnchecked (middle)) < 0)
                high = middle;
            else
                low = middle + 1;
        }
        order.insert (low, child);
    }
    // Tile numbers start at 1 and follow the sorted positions, so the panels keep their rough
    // arrangement when tiled.
    for (int i = 0; i < order.size(); ++i)
        order.getUnchecked (i)->VtilePanel (openChildCount, i + 1);
}

void VEditorPanel::VuntileChildPanels()
{
    // A hidden child stays marked as tiled, since only visible ones are released here.
    for (auto* child : vgetAllChildPanels())
        if (child->isVisible() && child->VisTiled())
            child->VuntilePanel();
}

//==============================================================================
void VEditorPanel::resized()
{
    VBaseTitleBarPanel::resized();

    auto* scroll = VgetScrollWindow();
    auto* contentComponent = VgetContent();
    if (editor != nullptr && scroll != nullptr && contentComponent != nullptr)
    {
        const auto view = scroll->getViewPosition();
        const float z = VgetZoomFactor();
        // Without a container the editor keeps its present size. The content is worked out from
        // the editor's size in both cases, so the two stay in step with the zoom.
        if (auto* shown = editor->VgetContainer())
            editor->setBounds (0, 0, shown->VgetContainerWidth(), shown->VgetContainerHeight());
        contentComponent->setBounds (0, 0, (int) ((float) editor->getWidth() * z), (int) ((float) editor->getHeight() * z));
        scroll->setViewPosition (view);
    }

    for (auto* child : vgetAllChildPanels())
    {
        // Each child is first fitted to the new area, and a visible one is then placed on its tile
        // if tiling is on, so the tile layout has the last word.
        child->VfitToParentArea();
        if (tileChildren && child->isVisible())
            child->VlayoutTiledPanel();
    }
}
