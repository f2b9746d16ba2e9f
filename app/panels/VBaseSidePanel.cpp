/*
 * Handles collapsing, the online notice and the layout of a panel at the left or right side.
 * Clicks on the arrows or on the collapsed panel end in VsetCollapsed, which swaps the visible
 * children but moves none; resized() places the children of both states at once. The collapsed
 * flag and the online mode together decide whether the notice shows, so both setters work it out
 * again. A changed state and a new size reach the listeners through the same call.
 */
#include "app/panels/VBaseSidePanel.h"

#include "texts/VTextTables.h"
#include "ui/widgets/VEmbeddedImage.h"

namespace
{
constexpr int sidePanelOnlineCaption = 274;
// Turned a quarter anticlockwise, the collapsed title's bounds of (-20, 0, h - 20, ...)
// land on the strip below the arrow; right-justified the text ends just under it.
constexpr int sidePanelTitleTurn = 1;
constexpr int sidePanelTitleJustification = 2;
// Large enough that the border never lets the panel leave its parent.
constexpr int sidePanelOnScreenAmount = 0x0fffffff;

void styleSidePanelLabel (juce::Label& label, juce::uint32 background, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (VBaseSidePanel::titleFontHeight));
    label.setColour (juce::Label::backgroundColourId, juce::Colour (background));
    label.setColour (juce::Label::textColourId, juce::Colour (VBaseSidePanel::titleTextColour));
}
} // namespace

//==============================================================================
VBaseSidePanel::VBaseSidePanel (const Look& look)
    : side (look.side)
{
    boundsConstrainer.setMinimumWidth (minimumWidth);
    boundsConstrainer.setMaximumWidth (maximumWidth);
    boundsConstrainer.setMinimumOnscreenAmounts (sidePanelOnScreenAmount, sidePanelOnScreenAmount,
                                                 sidePanelOnScreenAmount, sidePanelOnScreenAmount);
    // The border lies on the edge that faces the workspace.
    resizableBorder.setBorderThickness (visRightPanel() ? juce::BorderSize<int> (0, borderWidth, 0, 0)
                                                        : juce::BorderSize<int> (0, 0, 0, borderWidth));

    const auto caption = VUtility::VgetCaptionText (look.titleCaption);
    styleSidePanelLabel (titleLabel, titleBackgroundColour, caption);
    titleLabel.setTooltip (VUtility::VgetTooltipText (look.titleTooltip));

    collapsedTitle.VsetText (caption);
    collapsedTitle.VsetColours (juce::Colour (titleBackgroundColour), juce::Colour (titleTextColour));
    collapsedTitle.VsetRotation (sidePanelTitleTurn, sidePanelTitleJustification);
    collapsedTitle.VsetFontHeight (titleFontHeight);

    expandArea.VaddListener (this);

    VUtility::VsetPlainButtonImage (collapseButton, VUtility::VgetEmbeddedImage (look.collapseImage));
    VUtility::VsetPlainButtonImage (expandButton, VUtility::VgetEmbeddedImage (look.expandImage));
    collapseButton.addListener (this);
    expandButton.addListener (this);

    styleSidePanelLabel (onlineLabel, onlineCoverColour, VUtility::VgetCaptionText (sidePanelOnlineCaption));
    onlineLabel.setJustificationType (juce::Justification::centred);

    // Back to front; the content goes behind all of these. The notice is added only
    // while online.
    addAndMakeVisible (titleLabel);
    // Children of the collapsed state are added without being shown. The visibility chosen here
    // has to match the initial value of `collapsed`, because VsetCollapsed returns early when
    // asked for the state it already has.
    addChildComponent (collapsedTitle);
    addChildComponent (expandArea);
    addAndMakeVisible (collapseButton);
    addChildComponent (expandButton);
    addAndMakeVisible (resizableBorder);
}

VBaseSidePanel::~VBaseSidePanel()
{
    expandArea.VremoveListener (this);
    collapseButton.removeListener (this);
    expandButton.removeListener (this);
}

//==============================================================================
void VBaseSidePanel::VsetCollapsed (bool shouldBeCollapsed)
{
    if (shouldBeCollapsed == collapsed)
        return;

    collapsed = shouldBeCollapsed;
    collapseButton.setVisible (! collapsed);
    expandButton.setVisible (collapsed);
    collapsedTitle.setVisible (collapsed);
    expandArea.setVisible (collapsed);
    resizableBorder.setVisible (! collapsed);
    onlineLabel.setVisible (! collapsed && onlineMode == 1);
    // No bounds change here, so resized() does not run by itself; without this call the listeners
    // would not learn of the new state.
    vnotifyResizeListeners();
}

void VBaseSidePanel::VsetOnlineMode (int mode)
{
    // Stored for every value, but one other than 0 and 1 returns below without touching the notice
    // or calling VonlineModeChanged.
    onlineMode = mode;
    if (mode == 0)
    {
        removeChildComponent (&onlineLabel);
    }
    else if (mode == 1)
    {
        if (onlineLabel.getParentComponent() != this)
            addChildComponent (onlineLabel);
        // Raised above the content and the border, which were added earlier; false keeps the
        // keyboard focus where it is.
        onlineLabel.toFront (false);
    }
    else
    {
        return;
    }

    onlineLabel.setVisible (! collapsed && mode == 1);
    VonlineModeChanged (mode);
}

//==============================================================================
void VBaseSidePanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const bool right = visRightPanel();

    VlayoutContent ({ 0, titleHeight, w, h - titleHeight });
    // Spans the whole panel, yet takes the mouse only within its border thickness, so the children
    // below it still get their clicks.
    resizableBorder.setBounds (0, 0, w, h);

    if (right)
    {
        // Set even while the notice is no child, so VsetOnlineMode can add it without a layout. It
        // starts one border width in, which leaves the dragging edge at the left uncovered.
        onlineLabel.setBounds (borderWidth, titleHeight, w - 2 * borderWidth, h - titleHeight);
        collapseButton.setBounds (0, 0, arrowSize, arrowSize);
        expandButton.setBounds (0, 0, arrowSize, arrowSize);
        collapsedTitle.setBounds (-arrowSize, 0, h - arrowSize, arrowSize);
        titleLabel.setBounds (arrowSize, 0, w - arrowSize, titleHeight);
    }
    else
    {
        onlineLabel.setBounds (0, titleHeight, w - borderWidth, h - titleHeight);
        // The arrow sits at the edge facing the workspace, here the right one. Both buttons share
        // the spot, as only one is visible at a time.
        collapseButton.setBounds (w - arrowSize, 0, arrowSize, arrowSize);
        expandButton.setBounds (w - arrowSize, 0, arrowSize, arrowSize);
        // The width is the length of the text line before the turn: a panel 400 high with an arrow
        // of 20 gives 380.
        collapsedTitle.setBounds (-arrowSize, 0, h - arrowSize, w);
        titleLabel.setBounds (0, 0, w - arrowSize, titleHeight);
    }
    // Covers all below the title bar, but is visible only while collapsed, so it takes no clicks
    // from the expanded content.
    expandArea.setBounds (0, titleHeight, w, h - titleHeight);

    // Comes last, so listeners find the children placed. A listener that gives this panel another
    // size enters resized() again.
    vnotifyResizeListeners();
}

void VBaseSidePanel::buttonClicked (juce::Button* button)
{
    if (button == &collapseButton)
        VsetCollapsed (true);
    else if (button == &expandButton)
        VsetCollapsed (false);
}

void VBaseSidePanel::VclickableLabelMouseUp (const juce::MouseEvent&)
{
    VsetCollapsed (false);
}

void VBaseSidePanel::vnotifyResizeListeners()
{
    resizeListeners.VcallNewestFirst ([this] (VTopLevelPanelResizeListener& l) { l.VtopLevelPanelResizedHandler (side); });
}
