/*
 * Carries a display's selection to the shared property panel and a library type to the palette.
 * The selected objects are sorted by their runtime type, which decides the property display call
 * that receives them. Both panels are looked up on each call, and without the panel the call does
 * nothing.
 */
#include "app/VConsoleSidePanels.h"

#include "app/panels/VComponentSelectionPanel.h"
#include "app/panels/VObjectPropertyPanel.h"
#include "ui/editors/VSelectableDisplay.h"
#include "ui/views/core/VGUIComponent.h"
#include "ui/views/wiring/VGUIIO.h"
#include "ui/views/wiring/VGUILink.h"

void VConsoleSidePanels::VshowObjectProperties (VUndoableContainer* undoContainer, const juce::Array<VBaseObject*>& objects,
                                                VObjectPropertyTable&, bool editable, bool superUser)
{
    auto* panel = VObjectPropertyPanel::VgetExistingInstance();
    if (panel == nullptr)
        return;
    auto& display = panel->VgetPropertyDisplay();

    juce::Array<VGUIComponent*> views;
    bool links = false, points = false;
    // A display anywhere in the list wins at once and drops the views gathered so far. Objects
    // that are neither a display nor a view are skipped.
    for (auto* object : objects)
    {
        // Nothing selected: the display stands for its container.
        if (auto* shownDisplay = dynamic_cast<VSelectableDisplay*> (object))
        {
            display.VsetPropertyContainer (undoContainer, static_cast<VBaseContainer*> (shownDisplay), editable, superUser);
            return;
        }
        if (auto* view = dynamic_cast<VGUIComponent*> (object))
        {
            links = links || dynamic_cast<VGUILink*> (view) != nullptr;
            points = points || dynamic_cast<VGUIIO*> (view) != nullptr;
            views.add (view);
        }
    }
    // One link decides for the whole selection, then one I/O point: two components and a link go
    // to VsetPropertyLinks as three views. An empty list ends in VsetPropertyComponents with no
    // views.
    if (links)
        display.VsetPropertyLinks (undoContainer, &views, editable, superUser);
    else if (points)
        display.VsetPropertyIOPoints (undoContainer, &views, editable, superUser);
    else
        display.VsetPropertyComponents (undoContainer, &views, editable, superUser);
}

void VConsoleSidePanels::VclearObjectProperties()
{
    if (auto* panel = VObjectPropertyPanel::VgetExistingInstance())
        panel->VgetPropertyDisplay().VsetPropertyComponents (nullptr, nullptr, false, false);
}

void VConsoleSidePanels::VsetLibraryType (int libraryType)
{
    if (auto* palette = VComponentSelectionPanel::VgetExistingInstance())
        palette->VsetLibraryType (libraryType);
}
