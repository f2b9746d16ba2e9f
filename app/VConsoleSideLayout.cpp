/*
 * Keeps a width and a collapsed flag for each side, and computes from them both the bounds of the
 * two panels and the editor area between them. A resize arrives through VpanelResized, which
 * updates that record and returns true when VlayOut has to run. Outside VcreatePanels, panels are
 * only looked up and not made, so these methods also work before the panels exist and after
 * VdeletePanels.
 */
#include "app/VConsoleSideLayout.h"
#include "app/VConsoleSidePanels.h"

#include "app/panels/VComponentSelectionPanel.h"
#include "app/panels/VObjectPropertyPanel.h"
#include "ui/panels/VTopLevelPanelResizeListener.h"

VConsoleSideLayout::VConsoleSideLayout (juce::Component& ownerComponent, VTopLevelPanelResizeListener& resizeListener)
    : owner (ownerComponent), listener (resizeListener)
{
}

VConsoleSideLayout::~VConsoleSideLayout() = default;

void VConsoleSideLayout::VcreatePanels()
{
    for (VBaseSidePanel* panel : { (VBaseSidePanel*) VComponentSelectionPanel::VgetInstance(),
                                   (VBaseSidePanel*) VObjectPropertyPanel::VgetInstance() })
    {
        panel->VaddResizeListener (&listener);
        owner.addChildComponent (panel);
    }
    // Installing twice would record our own object as the replaced one, and VdeletePanels would
    // then put back a pointer to what it deletes.
    if (sidePanels == nullptr)
    {
        sidePanels = std::make_unique<VConsoleSidePanels>();
        replacedSidePanels = VEditorSidePanels::Vinstall (sidePanels.get());
    }
}

void VConsoleSideLayout::VshowPanels (bool shown)
{
    if (auto* palette = VComponentSelectionPanel::VgetExistingInstance())
        palette->setVisible (shown);
    if (auto* properties = VObjectPropertyPanel::VgetExistingInstance())
        properties->setVisible (shown);
}

bool VConsoleSideLayout::VpanelResized (int side)
{
    VBaseSidePanel* panel = nullptr;
    int* width = nullptr;
    bool* collapsed = nullptr;
    if (side == VTopLevelPanelResizeListener::leftSidePanel)
    {
        panel = VComponentSelectionPanel::VgetExistingInstance();
        width = &leftWidth;
        collapsed = &leftCollapsed;
    }
    else if (side == VTopLevelPanelResizeListener::rightSidePanel)
    {
        panel = VObjectPropertyPanel::VgetExistingInstance();
        width = &rightWidth;
        collapsed = &rightCollapsed;
    }
    if (panel == nullptr)
        return false;

    // A collapse or expansion changes only the flag, so the expanded width survives: collapsing a
    // 250 pixel panel leaves 250 recorded, and expanding lays it out at 250 again. Bounds that
    // VlayOut set itself match the record and give false, which ends the round.
    if (panel->VisCollapsed() != *collapsed)
        *collapsed = panel->VisCollapsed();
    else if (*collapsed || panel->getWidth() == *width)
        return false;
    else
        *width = panel->getWidth();
    return true;
}

int VConsoleSideLayout::vsideWidth (bool right) const noexcept
{
    if (right)
        return rightCollapsed ? 20 : rightWidth;
    return leftCollapsed ? 20 : leftWidth;
}

juce::Rectangle<int> VConsoleSideLayout::VgetEditorArea() const noexcept
{
    const int left = vsideWidth (false);
    const int right = vsideWidth (true);
    // With both sides at 250, an owner 1200 wide leaves 700 from x = 250; one 400 wide would give
    // -100, held at 0.
    return { left, 0, juce::jmax (0, owner.getWidth() - right - left), owner.getHeight() };
}

void VConsoleSideLayout::VlayOut()
{
    const int h = owner.getHeight();
    if (auto* palette = VComponentSelectionPanel::VgetExistingInstance())
        palette->setBounds (0, 0, vsideWidth (false), h);
    if (auto* properties = VObjectPropertyPanel::VgetExistingInstance())
        properties->setBounds (owner.getWidth() - vsideWidth (true), 0, vsideWidth (true), h);
}

bool VConsoleSideLayout::VrebuildPalette()
{
    auto* palette = VComponentSelectionPanel::VgetExistingInstance();
    if (palette == nullptr)
        return false;
    palette->VrebuildLibrary();
    return true;
}

void VConsoleSideLayout::VdeletePanels()
{
    for (VBaseSidePanel* panel : { (VBaseSidePanel*) VComponentSelectionPanel::VgetExistingInstance(),
                                   (VBaseSidePanel*) VObjectPropertyPanel::VgetExistingInstance() })
        if (panel != nullptr)
        {
            panel->VremoveResizeListener (&listener);
            owner.removeChildComponent (panel);
        }
    VComponentSelectionPanel::VdeleteInstance();
    VObjectPropertyPanel::VdeleteInstance();
    // Restores the earlier reach only while ours is still installed, so one installed later stays.
    // This comes before the reset, or the installed pointer would dangle.
    if (sidePanels != nullptr && VEditorSidePanels::VgetInstalled() == sidePanels.get())
        VEditorSidePanels::Vinstall (replacedSidePanels);
    sidePanels.reset();
}
