#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class VConsoleSidePanels;
class VEditorSidePanels;
class VTopLevelPanelResizeListener;

/**
    The two shared side panels in the main component: the palette on the left and the
    property panel on the right, shown only in the project and Lua driver views. It
    adds them to the main component (which hears their resizing), remembers each
    side's width (250 pixels to start) and whether it is collapsed (then 20 pixels),
    and so knows the room between them that the editor panels fill. While the panels
    exist the displays' selections reach them through `VConsoleSidePanels`.

    Message thread only.
*/
class VConsoleSideLayout
{
public:
    VConsoleSideLayout (juce::Component& owner, VTopLevelPanelResizeListener& listener);
    ~VConsoleSideLayout();

    /** Fetches both shared panels, adds them to the owner hidden and installs the
        selection reach (once). */
    void VcreatePanels();
    /** Both panels show, or hide. */
    void VshowPanels (bool shown);
    /** A side collapsed, expanded or changed its width: true when the recorded state
        changed and the layout must run. */
    bool VpanelResized (int side);
    /** The room between the sides. */
    juce::Rectangle<int> VgetEditorArea() const noexcept;
    /** Places both panels at the owner's sides. */
    void VlayOut();
    /** Rebuilds the palette's library tree when the palette exists; false without one. */
    static bool VrebuildPalette();
    /** Before the settings are saved (the palette writes the open branches of its trees
        into them as it goes): the panels leave the owner and are deleted, and the
        selection reach that was installed before comes back. */
    void VdeletePanels();

private:
    int vsideWidth (bool right) const noexcept;

    juce::Component& owner;
    VTopLevelPanelResizeListener& listener;
    int leftWidth = 250;
    bool leftCollapsed = false;
    int rightWidth = 250;
    bool rightCollapsed = false;
    std::unique_ptr<VConsoleSidePanels> sidePanels;
    VEditorSidePanels* replacedSidePanels = nullptr;

    JUCE_DECLARE_NON_COPYABLE (VConsoleSideLayout)
};
