/*
 * Keeps the one component selection panel of the program in a file-level pointer and passes its
 * calls on to the display inside it. The pointer is filled on the first `VgetInstance` call and
 * emptied by `VdeleteInstance`, after which a further `VgetInstance` would create a new panel.
 * Project presets, library type, rebuilds and online mode go straight through to
 * `selectionDisplay`, which holds the real state.
 */
#include "app/panels/VComponentSelectionPanel.h"

#include <memory>

namespace
{
constexpr int selectionPanelCaption = 238;
constexpr int selectionPanelTooltip = 171;

// A plain pointer: the panel must go through `VdeleteInstance` while the GUI still
// runs, never in the static clean-up after it.
VComponentSelectionPanel* selectionPanelInstance = nullptr;
} // namespace

//==============================================================================
VComponentSelectionPanel* VComponentSelectionPanel::VgetInstance()
{
    if (selectionPanelInstance == nullptr)
        selectionPanelInstance = new VComponentSelectionPanel();
    return selectionPanelInstance;
}

VComponentSelectionPanel* VComponentSelectionPanel::VgetExistingInstance() noexcept
{
    return selectionPanelInstance;
}

void VComponentSelectionPanel::VdeleteInstance()
{
    if (selectionPanelInstance == nullptr)
        return;

    // The open branches can only be read while the display still exists, so this save has to come
    // before the deletion.
    selectionPanelInstance->selectionDisplay.VsaveTreeOpenness();
    std::unique_ptr<VComponentSelectionPanel> going (selectionPanelInstance);
    // The pointer is cleared while `going` still holds the panel, which is deleted at the end of
    // the scope. Code that calls `VgetExistingInstance` during the destructor therefore gets null,
    // not a half-destroyed panel.
    selectionPanelInstance = nullptr;
}

//==============================================================================
VComponentSelectionPanel::VComponentSelectionPanel()
    : VBaseSidePanel (Look { VTopLevelPanelResizeListener::leftSidePanel, selectionPanelCaption, selectionPanelTooltip,
                             "LeftArrowIcon_png", "RightArrowIcon_png" })
{
    // Index 0 inserts the display at the back of the child list, behind children the base class
    // has already added.
    addAndMakeVisible (selectionDisplay, 0);
}

VComponentSelectionPanel::~VComponentSelectionPanel() = default;

//==============================================================================
void VComponentSelectionPanel::VsetPresetContainer (VProjectPresetContainer* container)
{
    selectionDisplay.VsetProjectPresetContainer (container);
}

void VComponentSelectionPanel::VsetLibraryType (int libraryType)
{
    selectionDisplay.VsetLibraryType (libraryType);
}

void VComponentSelectionPanel::VrebuildLibrary()
{
    selectionDisplay.VbuildLibraryTree (true);
}

//==============================================================================
void VComponentSelectionPanel::VlayoutContent (juce::Rectangle<int> area)
{
    selectionDisplay.setBounds (area);
}

void VComponentSelectionPanel::VonlineModeChanged (int mode)
{
    selectionDisplay.VsetTreeVisibility (mode);
}
