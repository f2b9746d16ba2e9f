#pragma once

#include "app/panels/VBaseSidePanel.h"
#include "ui/panels/VComponentSelectionDisplay.h"

class VProjectPresetContainer;

/**
    The left side panel of the main window: the component palette
    (`VComponentSelectionDisplay`, which scrolls its own tree), titled "Component
    Library". While online the palette's tree is hidden behind the notice as well.

    One instance for the whole run: `VgetInstance` creates it on first use, whoever
    comes first; `VdeleteInstance` writes the open branches of the palette's trees into
    the settings' five tree strings and then deletes it (the main window's owner does,
    at the end, before the settings are saved). The panel tells its resize listeners
    code 0.

    The preset container is not owned; the palette forgets it when it is destroyed.
    Message thread only.
*/
class VComponentSelectionPanel : public VBaseSidePanel
{
public:
    /** The panel, created on the first call. */
    static VComponentSelectionPanel* VgetInstance();
    /** The panel if it exists, without creating it. */
    static VComponentSelectionPanel* VgetExistingInstance() noexcept;
    /** Saves the palette's tree states, then deletes the panel (if any). */
    static void VdeleteInstance();

    ~VComponentSelectionPanel() override;

    //==============================================================================
    /** Binds the palette to a project's presets (null unbinds). */
    void VsetPresetContainer (VProjectPresetContainer* container);
    /** Shows a library type in the palette (0 to 6). */
    void VsetLibraryType (int libraryType);
    /** Rebuilds the palette's device trees, keeping their open branches. */
    void VrebuildLibrary();

    VComponentSelectionDisplay& VgetSelectionDisplay() noexcept { return selectionDisplay; }

protected:
    void VlayoutContent (juce::Rectangle<int> area) override;
    /** The palette's tree is hidden while online and shown in design mode. */
    void VonlineModeChanged (int mode) override;

private:
    VComponentSelectionPanel();

    VComponentSelectionDisplay selectionDisplay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VComponentSelectionPanel)
};
