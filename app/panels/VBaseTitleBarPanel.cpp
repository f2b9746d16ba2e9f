/*
 * Keeps a panel with a frame, title bar and scroll window in one of three placements: normal,
 * tiled or maximised. normalBounds holds the free placement that restoring and untiling go back
 * to. Geometry changes end in setBounds; when the size changes, resized() takes up new normal
 * bounds, fits them to the parent's area and lays out the parts. It decides by the maximised and
 * tiled flags, so these must be set before setBounds is called. Title bar events either act on the
 * panel or are passed to the panel listeners. Geometry and zoom reach the editing attributes only
 * while the panel is offline.
 */
#include "app/panels/VBaseTitleBarPanel.h"

#include "core/VLog.h"
#include "model/connectivity/VComponentEditingAttributes.h"
#include "ui/widgets/VLuaEditorTitleBar.h"
#include "ui/widgets/VProjectTitleBar.h"

#include <cmath>

namespace
{
/** The panel being squeezed into its parent's area just now (message thread only). */
const VBaseTitleBarPanel* titlePanelBeingFitted = nullptr;

// Large enough that the border never lets a child panel leave its parent.
constexpr int titlePanelOnScreenAmount = 0x0fffffff;
constexpr int titlePanelMaximumSize = 0x0fffffff;
constexpr float titlePanelMinZoom = 0.3f;
constexpr float titlePanelMaxZoom = 1.0f;
constexpr float titlePanelDragAlpha = 178.0f / 255.0f;
constexpr float titlePanelOutlineThickness = 2.0f;

void logTitlePanel (const juce::String& text)
{
    VUtility::VlogMessageString (1, "VBaseTitleBarPanel::" + text);
}

/** A zoom from a file or a slider, made safe for a scale transform. */
float saneZoom (float zoom)
{
    // NaN fails every comparison and would pass through jlimit unchanged, so it has to be caught
    // first. Infinities take the same way out and also give 1.0, so minus infinity does not become
    // 0.3.
    if (! std::isfinite (zoom))
        return titlePanelMaxZoom;
    return juce::jlimit (titlePanelMinZoom, titlePanelMaxZoom, zoom);
}
} // namespace

//==============================================================================
int VBaseTitleBarPanel::titleHeightOfKind (int kind) noexcept
{
    // These heights go with the title bars the constructor creates: a kind that gets no title bar
    // there must give 0 here, or the layout would reserve an empty strip.
    switch (kind)
    {
        case plainTitleBar:     return 15;
        case projectTitleBar:
        case luaEditorTitleBar: return 30;
        default:                return 0;
    }
}

VBaseTitleBarPanel::VBaseTitleBarPanel (VBaseTitleBarPanel* parent, int kind)
    : titleBarKind (kind), parentPanel (parent)
{
    draggable = parentPanel != nullptr;

    content = std::make_unique<juce::Component>();
    scrollWindow = std::make_unique<VScrollWindow>();
    scrollWindow->VsetBackgroundColour (juce::Colour (scrollBackgroundColour));
    // The false keeps ownership with `content`; with true the scroll window would delete the
    // component as well.
    scrollWindow->setViewedComponent (content.get(), false);
    addAndMakeVisible (*scrollWindow);

    switch (titleBarKind)
    {
        case plainTitleBar:     titleBar = std::make_unique<VTitleBar>(); break;
        case projectTitleBar:   titleBar = std::make_unique<VProjectTitleBar>(); break;
        case luaEditorTitleBar: titleBar = std::make_unique<VLuaEditorTitleBar>(); break;
        default: break;
    }
    if (titleBar != nullptr)
    {
        titleBar->VaddListener (this);
        if (titleBarKind == plainTitleBar)
        {
            titleBar->VshowButton (VTitleBar::closeButtonID);
            if (parentPanel != nullptr)
                titleBar->VshowButton (VTitleBar::maximizeButtonID);
            titleBar->VsetBackgroundColour (juce::Colour (offlineTitleColour));
        }
        addAndMakeVisible (*titleBar);
    }

    if (parentPanel != nullptr)
    {
        boundsConstrainer = std::make_unique<juce::ComponentBoundsConstrainer>();
        boundsConstrainer->setSizeLimits (minimumWidth, minimumHeight, titlePanelMaximumSize, titlePanelMaximumSize);
        boundsConstrainer->setMinimumOnscreenAmounts (titlePanelOnScreenAmount, titlePanelOnScreenAmount,
                                                      titlePanelOnScreenAmount, titlePanelOnScreenAmount);
        resizableBorder = std::make_unique<juce::ResizableBorderComponent> (this, boundsConstrainer.get());
        resizableBorder->setBorderThickness (juce::BorderSize<int> (borderThickness));
        // Added last, so the border lies in front of the scroll window and the title bar and gets
        // the mouse at the edges.
        addAndMakeVisible (*resizableBorder);
        // When the default 400 x 400 at (0, 0) already fits the parent, no setBounds is made and
        // the component stays empty until it is given bounds. When it does not fit, the resized()
        // called from here is the one of this class, not a subclass override.
        VfitToParentArea();
    }
}

VBaseTitleBarPanel::~VBaseTitleBarPanel()
{
    // The listener is removed while the title bar still exists. The border goes before the
    // constrainer because it holds a plain pointer to it.
    if (titleBar != nullptr)
        titleBar->VremoveListener (this);
    resizableBorder.reset();
    boundsConstrainer.reset();
    titleBar.reset();
    scrollWindow.reset();
    content.reset();
}

//==============================================================================
// Title bar

void VBaseTitleBarPanel::VtitleDragStarted()
{
    if (! draggable || maximised || tiled)
        return;
    // The content is hidden for the length of the drag, so that paint() shows a translucent frame
    // instead. The start position is kept because VtitleDragged gets offsets from the start of the
    // drag, not from the last step.
    scrollWindow->setVisible (false);
    dragStartX = normalBounds.getX();
    dragStartY = normalBounds.getY();
    dragging = true;
    repaint();
}

void VBaseTitleBarPanel::VtitleDragEnded()
{
    if (! draggable || maximised || tiled)
        return;
    scrollWindow->setVisible (true);
    dragging = false;
    dragStartX = dragStartY = 0;
    repaint();
}

void VBaseTitleBarPanel::VtitleDragged (int dx, int dy)
{
    if (! draggable || maximised || tiled)
        return;

    const int top = (parentPanel != nullptr ? parentPanel->VgetTitleBarHeight() : VgetTitleBarHeight()) + 2;
    const int w = normalBounds.getWidth();
    const int h = normalBounds.getHeight();
    // Integer division cuts toward zero: offsets of 27 and -27 move the panel by 20 and -20, and
    // anything within 9 pixels does not move it. The grid counts from the start position, so a
    // panel that starts at x = 13 goes to 23 or 33, not to 20 or 30.
    int x = dragStartX + (dx / dragGrid) * dragGrid;
    int y = dragStartY + (dy / dragGrid) * dragGrid;

    // The area starts 2 pixels in from the parent's edge, hence the + 2. With 796 available and a
    // panel 400 wide, x stops at 398.
    if (x < 0)
        x = 0;
    else if (x + w > availableWidth + 2)
        x = availableWidth - w + 2;
    if (y < top)
        y = top;
    else if (y + h > availableHeight + top)
        y = availableHeight - h + top;

    // A move without a change of size does not call resized(), so the normal bounds have to be
    // updated here, and the position is written to the attributes below for the same reason.
    normalBounds.setPosition (x, y);
    setBounds (x, y, w, h);

    if (vcanWriteAttributes() && (editingAttributes->x != x || editingAttributes->y != y))
    {
        editingAttributes->x = x;
        editingAttributes->y = y;
        VmarkLayoutModified();
    }
}

void VBaseTitleBarPanel::VbringToFront()
{
    VsetActive (true);
}

void VBaseTitleBarPanel::VtitleButtonActionHandler (int buttonId)
{
    switch (buttonId)
    {
        // Close and save change nothing in the panel itself; they are left to the panel listeners.
        // Maximise and restore are carried out here.
        case VTitleBar::closeButtonID:
            vcallPanelListeners ([this] (VPanelListener& l) { l.VpanelCloseHandler (this); });
            break;
        case VTitleBar::saveButtonID:
            vcallPanelListeners ([this] (VPanelListener& l) { l.VpanelSaveHandler (this); });
            break;
        case VTitleBar::maximizeButtonID:
            VmaximisePanel();
            break;
        case VTitleBar::restoreButtonID:
            VrestorePanel();
            break;
        default:
            logTitlePanel ("VtitleButtonActionHandler: Unexpected title bar button ID:" + juce::String (buttonId));
            break;
    }
}

void VBaseTitleBarPanel::VtitleComboBoxActionHandler (int itemId)
{
    juce::ignoreUnused (itemId);
}

void VBaseTitleBarPanel::VtitleZoomChanged (double zoom)
{
    VsetZoomFactor ((float) zoom);
}

//==============================================================================
// Panel operations

void VBaseTitleBarPanel::VshowPanel()
{
    // `hidden` starts as false, so a panel that has not been hidden returns here without being
    // made visible or active.
    if (! hidden)
        return;
    // Made visible before it is activated, because VsetActive takes the keyboard focus only when
    // the component is showing.
    setVisible (true);
    hidden = false;
    VsetActive (true);
}

void VBaseTitleBarPanel::VhidePanel()
{
    if (hidden)
        return;
    setVisible (false);
    hidden = true;
    // Restored on the way out, so the panel comes back with its normal bounds and the maximise
    // button when it is shown again.
    if (maximised)
        VrestorePanel();
}

void VBaseTitleBarPanel::VsetActive (bool shouldBeActive)
{
    active = shouldBeActive;
    if (active)
    {
        // Raised without taking the focus; the focus is asked for separately, since JUCE expects a
        // component to be showing when it grabs it.
        toFront (false);
        if (isShowing())
            grabKeyboardFocus();
    }
    if (titleBar != nullptr)
    {
        titleBar->VsetActive (active);
        titleBar->repaint();
    }
}

void VBaseTitleBarPanel::VpanelActivatedHandler (VBaseTitleBarPanel* panel)
{
    VsetActive (panel == this);
}

void VBaseTitleBarPanel::VshowPresetMembership (int presetIndex)
{
    juce::ignoreUnused (presetIndex);
}

void VBaseTitleBarPanel::VsetOnlineState (int online, uint64_t key, VDeviceGenericParameterID* record)
{
    onlineState = online;
    deviceKey = key;
    deviceRecord = record;
    setTitleBarColour (online != 0 ? onlineTitleColour : offlineTitleColour);
}

void VBaseTitleBarPanel::VsetZoomFactor (float zoom)
{
    zoom = saneZoom (zoom);
    if (titleBar != nullptr)
        titleBar->VsetZoomValue (zoom);
    if (! vcanWriteAttributes())
        return;
    // Worked out in double from the single-precision zoom, then rounded to single:
    // a step of exactly one hundredth lands just under 1 and is not stored.
    const auto difference = (float) ((editingAttributes->scale - (double) zoom) * 100.0);
    // The comparison is with the stored scale, not with the last zoom, so small steps add up: from
    // a stored 1.0, a zoom of 0.995 gives 0.5 and is skipped, then 0.985 gives 1.5 and is stored.
    if (difference >= 1.0f || difference <= -1.0f)
    {
        editingAttributes->scale = zoom;
        VmarkLayoutModified();
    }
}

//==============================================================================
// VSelectableDisplayListener

void VBaseTitleBarPanel::VselectionChanged (VSelectableDisplay*)
{
    // The panel's own active flag is not changed here; that happens when VsetActive or
    // VpanelActivatedHandler is called on it.
    vcallPanelListeners ([this] (VPanelListener& l) { l.VpanelActivatedHandler (this); });
}

void VBaseTitleBarPanel::VpresetChanged (int presetIndex)
{
    // Only the low 16 bits are passed on: 70000 becomes 4464 and -1 becomes 65535.
    const int index = (int) (uint16_t) presetIndex;
    vcallPanelListeners ([index] (VPanelListener& l) { l.VpresetChangedHandler (index); });
}

void VBaseTitleBarPanel::VzoomStep (float delta)
{
    // Moves only the title bar's value. The attributes are written in VsetZoomFactor, which
    // VtitleZoomChanged calls.
    if (titleBar != nullptr)
        titleBar->VsetZoomValue (titleBar->VgetZoomValue() + delta);
}

//==============================================================================
// Title, buttons

void VBaseTitleBarPanel::VsetPanelTitle (const juce::String& title)
{
    if (titleBar == nullptr)
        return;
    titleBar->VsetTitle (title);
    titleBar->repaint();
}

juce::String VBaseTitleBarPanel::VgetPanelTitle() const
{
    return titleBar != nullptr ? titleBar->VgetTitle() : juce::String();
}

void VBaseTitleBarPanel::VshowSaveButton()
{
    if (titleBar == nullptr)
        return;
    titleBar->VshowButton (VTitleBar::saveButtonID);
    relayoutTitleBar();
}

void VBaseTitleBarPanel::VhideSaveButton()
{
    if (titleBar == nullptr)
        return;
    titleBar->VhideButton (VTitleBar::saveButtonID);
    relayoutTitleBar();
}

void VBaseTitleBarPanel::setTitleBarColour (juce::uint32 colour)
{
    if (titleBar == nullptr)
        return;
    titleBar->VsetBackgroundColour (juce::Colour (colour));
    titleBar->repaint();
}

void VBaseTitleBarPanel::relayoutTitleBar()
{
    // Called directly because showing or hiding a button leaves the bar's bounds as they are, and
    // setBounds with an unchanged size would not lay it out again.
    if (titleBar != nullptr)
        titleBar->resized();
}

//==============================================================================
// Geometry

void VBaseTitleBarPanel::VfitToParentArea()
{
    if (! keptInParentArea)
        return;
    int offset = 0;
    if (parentPanel != nullptr)
    {
        int pw = 0, ph = 0;
        // The parent's size for its present placement counts, so children of a maximised or tiled
        // parent get that area. A parent of 800 x 600 with a plain title bar gives 796 x 581 and
        // an offset of 15.
        parentPanel->VgetCurrentSize (pw, ph);
        availableWidth = pw - 4;
        availableHeight = ph - 4 - parentPanel->VgetTitleBarHeight();
        offset = parentPanel->VgetTitleBarHeight();
    }
    else if (auto* parent = getParentComponent())
    {
        availableWidth = parent->getWidth() - 4;
        availableHeight = parent->getHeight();
        offset = VgetTitleBarHeight();
    }
    else
    {
        // Nothing holds the panel yet: there is no area to keep it in.
        return;
    }

    // A size forced on the panel by a smaller parent is not the size it should come
    // back with: the attributes keep what the panel was given or dragged to.
    const juce::ScopedValueSetter<const VBaseTitleBarPanel*> fitting (titlePanelBeingFitted, this);
    if (maximised)
    {
        // Only the size follows the parent. normalBounds is left alone and is fitted after the
        // panel has been restored.
        setBounds (getX(), getY(), availableWidth, availableHeight);
        return;
    }

    // The minimum size wins over the area. With 496 available, a panel 400 wide at x = 200 moves
    // to 96. With 100 available it becomes 120 wide, x works out as -20 and is raised to 0, so the
    // panel sticks out at the right.
    const int w = juce::jmax (minimumWidth, juce::jmin (normalBounds.getWidth(), availableWidth));
    const int h = juce::jmax (minimumHeight, juce::jmin (normalBounds.getHeight(), availableHeight));
    int x = normalBounds.getX();
    int y = normalBounds.getY();
    if (x + w > availableWidth)
        x = availableWidth - w;
    if (y + h > availableHeight + offset)
        y = availableHeight - h + offset;
    const juce::Rectangle<int> fitted (juce::jmax (0, x), juce::jmax (0, y), w, h);
    // This also ends the recursion: setBounds below may call resized(), which calls this method
    // again, and the second pass finds nothing left to change.
    if (fitted == normalBounds)
        return;
    normalBounds = fitted;
    // A tiled panel keeps its tile; the fitted bounds come back when it is untiled.
    if (tiled)
        VlayoutTiledPanel();
    else
        setBounds (fitted);
}

void VBaseTitleBarPanel::VsetPanelBounds (int x, int y, int w, int h)
{
    // Called first to bring availableWidth and availableHeight up to date, as the limits below
    // depend on them.
    VfitToParentArea();

    // Remembered geometry comes from a file: never below the smallest panel.
    w = juce::jmax (minimumWidth, w);
    h = juce::jmax (minimumHeight, h);
    // Moving comes before shrinking. With 796 available, x = 700 and w = 300 give x = 496 at full
    // width, while w = 900 gives x = 0 and w = 796. The height is treated alike.
    if (x + w > availableWidth)
    {
        x = availableWidth - w;
        if (x <= 0)
        {
            x = 0;
            w = availableWidth;
            if (w < minimumWidth)
            {
                w = minimumWidth;
                x = availableWidth - minimumWidth;
            }
        }
    }
    if (y + h > availableHeight)
    {
        y = availableHeight - h;
        if (y <= 0)
        {
            y = 0;
            h = availableHeight;
            if (h < minimumHeight)
            {
                h = minimumHeight;
                y = availableHeight - minimumHeight;
            }
        }
    }
    x = juce::jmax (0, x);
    y = juce::jmax (0, y);

    normalBounds = { x, y, w, h };
    if (maximised)
        setBounds (x, y, availableWidth, availableHeight);
    else if (tiled)
        VlayoutTiledPanel();
    else
        setBounds (normalBounds);

    // The attributes get the limited values, not the requested ones. Reopening a panel at the
    // geometry already stored marks nothing modified.
    if (! vcanWriteAttributes())
        return;
    bool changed = false;
    auto update = [&changed] (int32_t& field, int value)
    {
        if (field != value)
        {
            field = value;
            changed = true;
        }
    };
    update (editingAttributes->width, w);
    update (editingAttributes->height, h);
    update (editingAttributes->x, x);
    update (editingAttributes->y, y);
    if (changed)
        VmarkLayoutModified();
}

void VBaseTitleBarPanel::VmaximisePanel()
{
    const int top = parentPanel != nullptr ? parentPanel->VgetTitleBarHeight() : VgetTitleBarHeight();
    // Set before setBounds, or resized() would take the maximised size as the new normal bounds
    // and there would be nothing to restore.
    maximised = true;
    if (titleBar != nullptr && parentPanel != nullptr)
    {
        titleBar->VhideButton (VTitleBar::maximizeButtonID);
        titleBar->VshowButton (VTitleBar::restoreButtonID);
        relayoutTitleBar();
    }
    if (resizableBorder != nullptr)
        resizableBorder->setVisible (false);
    setBounds (2, top + 2, availableWidth, availableHeight);
}

void VBaseTitleBarPanel::VrestorePanel()
{
    maximised = false;
    if (titleBar != nullptr && parentPanel != nullptr)
    {
        titleBar->VshowButton (VTitleBar::maximizeButtonID);
        titleBar->VhideButton (VTitleBar::restoreButtonID);
        relayoutTitleBar();
    }
    if (resizableBorder != nullptr)
        resizableBorder->setVisible (true);
    // The parent may have shrunk in the meantime. With the flag cleared, the resized() that
    // follows a change of size fits these bounds to the area.
    setBounds (normalBounds);
}

void VBaseTitleBarPanel::VtilePanel (int count, int position)
{
    if (maximised)
    {
        logTitlePanel ("VtilePanel: Cannot go to tile mode when in maximized state");
        return;
    }
    if (parentPanel == nullptr || titleBar == nullptr)
    {
        logTitlePanel ("VtilePanel: Cannot perform tile for top level");
        return;
    }
    // These limits ensure that VlayoutTiledPanel finds a case for each accepted pair of count and
    // position.
    if (count < 2 || count > 4 || position < 1 || position > count)
    {
        logTitlePanel ("VtilePanel: Invalid tile position");
        return;
    }
    tiled = true;
    tileCount = count;
    tilePosition = position;
    titleBar->VhideButton (VTitleBar::closeButtonID);
    titleBar->VhideButton (VTitleBar::maximizeButtonID);
    relayoutTitleBar();
    if (resizableBorder != nullptr)
        resizableBorder->setVisible (false);
    VlayoutTiledPanel();
}

void VBaseTitleBarPanel::VlayoutTiledPanel()
{
    if (! tiled)
        return;
    const int top = (parentPanel != nullptr ? titleHeightOfKind (parentPanel->VgetTitleBarKind()) : 0) + 2;
    // With 796 x 581 available below a plain title bar, three tiles are 265 wide and the third
    // sits at x = 532; the odd pixel stays unused. Four tiles are 398 x 290 and the fourth sits at
    // (400, 307).
    const int w = tileCount == 4 ? availableWidth / 2 : (tileCount == 3 ? availableWidth / 3 : availableWidth / 2);
    const int h = tileCount == 4 ? availableHeight / 2 : availableHeight;
    int x = 0, y = 0;
    // Tens are the count, units the position: 43 is the third of four, at the lower left.
    switch (tileCount * 10 + tilePosition)
    {
        case 21: case 31: case 41: break;
        case 22: case 32: case 42: x = w; break;
        case 33: x = 2 * w; break;
        case 43: y = h; break;
        case 44: x = w; y = h; break;
        default: return;
    }
    // Kept for VgetCurrentSize, from which paint() and the child panels take the size of a tiled
    // panel.
    tiledWidth = w;
    tiledHeight = h;
    setBounds (x + 2, y + top, w, h);
}

void VBaseTitleBarPanel::VuntilePanel()
{
    tiled = false;
    tileCount = tilePosition = 0;
    if (titleBar != nullptr && parentPanel != nullptr)
    {
        titleBar->VshowButton (VTitleBar::closeButtonID);
        titleBar->VshowButton (VTitleBar::maximizeButtonID);
        relayoutTitleBar();
    }
    if (resizableBorder != nullptr)
        resizableBorder->setVisible (true);
    setBounds (normalBounds);
}

int VBaseTitleBarPanel::VcomparePanelPositions (const VBaseTitleBarPanel* a, const VBaseTitleBarPanel* b)
{
    if (a == nullptr || b == nullptr)
        return 0;
    // Normal bounds are compared even for tiled or maximised panels, so tiling does not alter the
    // order. The top edge decides first: a panel at (300, 20) comes before one at (0, 40).
    const auto ra = a->normalBounds;
    const auto rb = b->normalBounds;
    if (ra.getY() != rb.getY())
        return ra.getY() < rb.getY() ? -1 : 1;
    if (ra.getX() != rb.getX())
        return ra.getX() < rb.getX() ? -1 : 1;
    return 0;
}

//==============================================================================
// Queries

float VBaseTitleBarPanel::VgetZoomFactor() const
{
    return titleBar != nullptr ? (float) titleBar->VgetZoomValue() : 1.0f;
}

void VBaseTitleBarPanel::VgetCurrentSize (int& w, int& h) const
{
    if (maximised)
    {
        w = availableWidth;
        h = availableHeight;
    }
    else if (tiled)
    {
        w = tiledWidth;
        h = tiledHeight;
    }
    else
    {
        w = normalBounds.getWidth();
        h = normalBounds.getHeight();
    }
}

void VBaseTitleBarPanel::VgetNormalPosition (int& x, int& y) const
{
    x = normalBounds.getX();
    y = normalBounds.getY();
}

bool VBaseTitleBarPanel::VisPanelShowing() const
{
    // Goes by the `hidden` flags up the chain of parent panels, not by whether the components are
    // on screen.
    for (auto* panel = this; panel != nullptr; panel = panel->parentPanel)
        if (panel->hidden)
            return false;
    return true;
}

//==============================================================================
// Component

void VBaseTitleBarPanel::paint (juce::Graphics& g)
{
    int w = 0, h = 0;
    VgetCurrentSize (w, h);
    if (dragging)
    {
        g.setColour (juce::Colour (dragFillColour).withAlpha (titlePanelDragAlpha));
        g.fillRect (g.getClipBounds());
    }
    g.setColour (juce::Colour (outlineColour));
    // The 2-pixel outline fills the margin that resized() leaves at the sides and the bottom.
    g.drawRect (juce::Rectangle<int> (0, 0, w, h).toFloat(), titlePanelOutlineThickness);
}

void VBaseTitleBarPanel::resized()
{
    if (! inLayout)
    {
        // A resize at the border (or by the owner) gives the new normal bounds, which
        // are then kept inside the parent's area.
        const juce::ScopedValueSetter<bool> guard (inLayout, true);
        // Only a free panel takes its bounds as normal ones. While the guard is set, a setBounds
        // made by the fit calls resized() again just to lay out the parts.
        if (! maximised && ! tiled)
            normalBounds = getBounds();
        VfitToParentArea();
    }

    const int top = VgetTitleBarHeight();
    const int w = getWidth();
    const int h = getHeight();
    // A 400 x 300 panel with a plain title bar and no insets gets its scroll window at (2, 15),
    // 396 x 283. The jmax calls keep very small panels from giving negative sizes.
    scrollWindow->setBounds (contentInsetX + 2, contentInsetY + top, juce::jmax (0, w - contentInsetX - 4),
                             juce::jmax (0, h - contentInsetY - top - 2));
    if (titleBar != nullptr)
        titleBar->setBounds (2, 2, juce::jmax (0, w - 4), top);
    if (resizableBorder != nullptr)
        resizableBorder->setBounds (0, 0, w, h);

    // Takes normalBounds rather than the component's size, so a tiled or maximised size does not
    // end up in the attributes.
    if (vcanWriteAttributes() && titlePanelBeingFitted != this)
    {
        editingAttributes->width = normalBounds.getWidth();
        editingAttributes->height = normalBounds.getHeight();
    }
}
