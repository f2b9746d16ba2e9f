#include "app/VConsoleWorkspaceViews.h"
#include "app/Console.h"

#include "app/panels/VNetworkViewDisplay.h"
#include "app/panels/VNetworkViewPanel.h"
#include "ui/dante/VDanteConnectionViewPanel.h"

VConsoleWorkspaceViews::VConsoleWorkspaceViews (juce::Component& ownerComponent)
    : owner (ownerComponent)
{
}

VConsoleWorkspaceViews::~VConsoleWorkspaceViews() = default;

void VConsoleWorkspaceViews::Vcreate (VNetworkViewPanelListener& listener, std::function<void()> requestDeviceInfo,
                                      bool danteShown)
{
    // The network view panel owns its display (through its scroll window).
    // A tile's control-panel request reaches the panel through this opener.
    VNetworkViewPanel::VsetControlPanelOpener (VNetworkViewPanel::VbuildDeviceControlPanel);
    networkViewPanel = std::make_unique<VNetworkViewPanel>();
    networkViewPanel->setName ("NetworkView");
    networkViewPanel->VaddNetworkViewPanelListener (&listener);
    networkViewPanel->VsetDeviceInfoRequest (std::move (requestDeviceInfo));
    networkViewDisplay = new VNetworkViewDisplay();
    networkViewPanel->VsetNetworkViewDisplay (networkViewDisplay);
    danteViewPanel = std::make_unique<VDanteConnectionViewPanel>();
    // Both views take their size before they join the window: a component resized while
    // it shows asks the display server whether the window is minimised and where the
    // mouse is, once for every child it lays out.
    VlayOut();
    owner.addAndMakeVisible (*networkViewPanel);
    owner.addChildComponent (*danteViewPanel);
    danteViewPanel->setVisible (danteShown);
}

void VConsoleWorkspaceViews::VshowViewMode (int viewMode)
{
    if (networkViewPanel != nullptr)
        networkViewPanel->setVisible (viewMode == Console::networkViewMode);
    if (danteViewPanel != nullptr)
        danteViewPanel->setVisible (viewMode == Console::danteViewMode);
}

void VConsoleWorkspaceViews::VlayOut()
{
    const int w = owner.getWidth();
    const int h = owner.getHeight();
    if (networkViewPanel != nullptr)
    {
        networkViewPanel->setBounds (0, 0, w, h);
        if (networkViewDisplay != nullptr)
            networkViewDisplay->VsetViewSize (w, h);
    }
    if (danteViewPanel != nullptr)
        danteViewPanel->setBounds (0, 0, w, h);
}

void VConsoleWorkspaceViews::Vdelete()
{
    if (networkViewPanel != nullptr)
        owner.removeChildComponent (networkViewPanel.get());
    networkViewDisplay = nullptr;
    networkViewPanel.reset();
    // Dante processing has stopped by now: no interface notice reaches the panel.
    if (danteViewPanel != nullptr)
        owner.removeChildComponent (danteViewPanel.get());
    danteViewPanel.reset();
}
