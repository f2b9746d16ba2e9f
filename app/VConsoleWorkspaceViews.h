#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

class VDanteConnectionViewPanel;
class VNetworkViewDisplay;
class VNetworkViewPanel;
class VNetworkViewPanelListener;

/**
    The two views that fill the whole main component: the network view panel with its
    tile surface, and the Dante connection view. Made in start-up step 2, shown one at
    a time by the view mode and deleted at shut-down once Dante processing has
    stopped. The project and Lua driver panels are their owners' business.

    Message thread only.
*/
class VConsoleWorkspaceViews
{
public:
    explicit VConsoleWorkspaceViews (juce::Component& owner);
    ~VConsoleWorkspaceViews();

    /** Makes the network view panel (`listener` hears its create-project button, its
        refresh button runs `requestDeviceInfo`) with its display, visible, and the
        Dante view, visible only when `danteShown`. */
    void Vcreate (VNetworkViewPanelListener& listener, std::function<void()> requestDeviceInfo, bool danteShown);

    VNetworkViewPanel* VgetNetworkViewPanel() const noexcept         { return networkViewPanel.get(); }
    VDanteConnectionViewPanel* VgetDanteViewPanel() const noexcept   { return danteViewPanel.get(); }
    /** The network view's tile surface (owned by the network view panel). */
    VNetworkViewDisplay* VgetNetworkViewDisplay() const noexcept     { return networkViewDisplay; }

    /** Shows the view of a view mode of the main component and hides the other. */
    void VshowViewMode (int viewMode);
    /** Both views fill the owner. */
    void VlayOut();
    /** Both views leave the owner and are deleted. */
    void Vdelete();

private:
    juce::Component& owner;
    std::unique_ptr<VNetworkViewPanel> networkViewPanel;
    std::unique_ptr<VDanteConnectionViewPanel> danteViewPanel;
    VNetworkViewDisplay* networkViewDisplay = nullptr;

    JUCE_DECLARE_NON_COPYABLE (VConsoleWorkspaceViews)
};
