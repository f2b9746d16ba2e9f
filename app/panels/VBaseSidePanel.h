#pragma once

#include "ui/panels/VTopLevelPanelResizeListener.h"
#include "ui/widgets/VClickableLabel.h"
#include "ui/widgets/VListenerArray.h"
#include "ui/widgets/VRotatableLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    What the two side panels of the main window share: a 20-pixel title row with the
    title and an arrow button, the content below it, a 3-pixel resizable border on
    the inner edge (widths 100 to 350), a collapsed state in which the panel shows a
    turned title on a 20-pixel strip with the other arrow, and an online notice that
    covers the content while the project or a Lua driver is online.

    Which side the panel sits on fixes the mirrored parts: the right panel (code 1,
    `VTopLevelPanelResizeListener::rightSidePanel`) has its border on the left and its
    arrow at the left of the title row; the left panel (code 0) the other way round.

    The owner that places the panel registers as a `VTopLevelPanelResizeListener`:
    every change of the collapsed state and every layout (any resize, a drag at the
    border included) calls each listener with the panel's code, the last registered
    first; the owner then reads `VisCollapsed` and `getWidth` and places the panel
    again (a collapsed panel gets a width of 20). While collapsed the border is
    hidden: the owner keeps a collapsed panel 20 wide and ignores its width while it
    stays collapsed, so a drag would widen the strip over the workspace unnoticed.

    Online mode: 0 design (no notice; the notice is taken out of the panel), 1 online
    (the notice is a child, on top, shown while the panel is expanded); other values
    are only stored. Subclasses add their content behind the other parts and place
    it in `VlayoutContent`.

    Ownership: the parts are owned; listeners are not, and must be removed before they
    are deleted. Message thread only.
*/
class VBaseSidePanel : public VClickableLabelListener,
                       public juce::Component,
                       public juce::Button::Listener
{
public:
    static constexpr int titleHeight = 20;
    static constexpr int arrowSize = 20;
    static constexpr int borderWidth = 3;
    static constexpr int minimumWidth = 100;
    static constexpr int maximumWidth = 350;
    static constexpr float titleFontHeight = 18.0f;
    static constexpr juce::uint32 titleBackgroundColour = 0xff828282;
    static constexpr juce::uint32 titleTextColour = 0xffd2d2d2;
    static constexpr juce::uint32 onlineCoverColour = 0x99000000;

    ~VBaseSidePanel() override;

    //==============================================================================
    /** Collapses to the strip or expands; an unchanged state does nothing. */
    void VsetCollapsed (bool collapsed);
    bool VisCollapsed() const noexcept                          { return collapsed; }

    /** 0 design, 1 online; other values are only stored. */
    void VsetOnlineMode (int mode);
    int VgetOnlineMode() const noexcept                         { return onlineMode; }

    /** Null and listeners already present are ignored. */
    void VaddResizeListener (VTopLevelPanelResizeListener* listener)    { resizeListeners.Vadd (listener); }
    void VremoveResizeListener (VTopLevelPanelResizeListener* listener) { resizeListeners.Vremove (listener); }

    /** The code the resize listeners are given: 0 left panel, 1 right panel. */
    int VgetSideCode() const noexcept                           { return side; }

    //==============================================================================
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    /** A click on the collapsed strip expands the panel. */
    void VclickableLabelMouseUp (const juce::MouseEvent& event) override;

    //==============================================================================
    // Parts, for the owner and the tests
    juce::Label& VgetTitleLabel() noexcept                      { return titleLabel; }
    VRotatableLabel& VgetCollapsedTitle() noexcept              { return collapsedTitle; }
    VClickableLabel& VgetExpandArea() noexcept                  { return expandArea; }
    juce::ImageButton& VgetCollapseButton() noexcept            { return collapseButton; }
    juce::ImageButton& VgetExpandButton() noexcept              { return expandButton; }
    juce::Label& VgetOnlineLabel() noexcept                     { return onlineLabel; }
    juce::ResizableBorderComponent& VgetResizableBorder() noexcept { return resizableBorder; }
    juce::ComponentBoundsConstrainer& VgetBoundsConstrainer() noexcept { return boundsConstrainer; }

protected:
    /** What tells the two panels apart, besides their content. */
    struct Look
    {
        int side = VTopLevelPanelResizeListener::leftSidePanel;
        int titleCaption = 0;
        int titleTooltip = 0;
        const char* collapseImage = nullptr;
        const char* expandImage = nullptr;
    };

    explicit VBaseSidePanel (const Look& look);

    /** Places the content below the title row (the area is (0, 20, w, h - 20)). */
    virtual void VlayoutContent (juce::Rectangle<int> area) = 0;
    /** Called after the online mode is stored and the notice updated. */
    virtual void VonlineModeChanged (int mode)                  { juce::ignoreUnused (mode); }

private:
    bool visRightPanel() const noexcept                         { return side == VTopLevelPanelResizeListener::rightSidePanel; }
    void vnotifyResizeListeners();

    const int side;
    juce::ComponentBoundsConstrainer boundsConstrainer;
    juce::ResizableBorderComponent resizableBorder { this, &boundsConstrainer };
    juce::Label titleLabel;
    VRotatableLabel collapsedTitle;
    VClickableLabel expandArea;
    juce::ImageButton collapseButton;
    juce::ImageButton expandButton;
    juce::Label onlineLabel;
    bool collapsed = false;
    int onlineMode = 0;
    VListenerArray<VTopLevelPanelResizeListener> resizeListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBaseSidePanel)
};
