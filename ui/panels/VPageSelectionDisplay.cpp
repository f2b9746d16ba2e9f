/*
 * Shows a container's pages as a flat list with buttons for adding, deleting, renaming and
 * resizing them, in a side panel that can collapse to a narrow strip. The container is only read:
 * VsetContainer builds one tree row per page, while clicks, selections and drops go out to the
 * page listeners, which do the actual work. A separate set of resize listeners hears about each
 * collapse, expansion and new layout. Button availability follows from the lock and the page count
 * together, and the collapsed flag and the layout mode decide which parts are visible.
 */
#include "ui/panels/VPageSelectionDisplay.h"

#include "model/connectivity/VNamedComponent.h"
#include "model/containers/VBaseContainer.h"
#include "texts/VTextTables.h"
#include "ui/widgets/VDragAndDropData.h"
#include "ui/widgets/VEmbeddedImage.h"
#include "ui/widgets/VTreeLeafItem.h"

namespace
{
constexpr int pageRootCaption = 375;
constexpr int pageTitleCaption = 372;
constexpr int pageAddCaption = 373;
constexpr int pageDeleteCaption = 89;
constexpr int pageRenameCaption = 374;
constexpr int pageResizeCaption = 422;
// Equals the height of the button area in both layouts: one row of 40 in the fixed layout, or two
// rows of arrowSize (20 + 20) otherwise. Changing one of these means changing the others, or the
// tree overlaps the buttons or leaves a gap.
constexpr int pageTreeTop = 40;
constexpr int pageBorderWidth = 3;
constexpr int pageTitleRowHeight = 20;
// Turned a quarter anticlockwise, the title's bounds of (-20, 0, h - 20, w) land on
// the strip below the arrow; right-justified it ends just under the arrow.
constexpr int pageTitleTurn = 1;
constexpr int pageTitleJustification = 2;
constexpr float pageTitleFontHeight = 14.0f;
// Far larger than any real panel, so the constrainer, which keeps at least this many pixels on
// screen at each edge, holds the whole panel inside its limits.
constexpr int pageOffScreenAllowance = 0xfffffff;

/** A page of the list: dragged onto the list it asks the owner to move the page. */
class VPageTreeItem : public VTreeLeafItem
{
public:
    VPageTreeItem() : VTreeLeafItem (VDragAndDropData::pageTreeItemKind, -1) {}

    /** Pages carry no tooltip. */
    juce::String getTooltip() override { return {}; }
};
} // namespace

//==============================================================================
VPageSelectionDisplay::VPageSelectionDisplay()
{
    sizeLimits.setMinimumWidth (minimumWidth);
    sizeLimits.setMaximumWidth (maximumWidth);
    sizeLimits.setMinimumOnscreenAmounts (pageOffScreenAllowance, pageOffScreenAllowance,
                                          pageOffScreenAllowance, pageOffScreenAllowance);
    // The order is top, left, bottom, right: only the right edge can be dragged.
    resizableBorder.setBorderThickness (juce::BorderSize<int> (0, 0, 0, pageBorderWidth));

    rootItem.VsetText (VUtility::VgetCaptionText (pageRootCaption));
    rootItem.VaddListener (this);
    rootItem.VenableDrops();
    tree.setRootItem (&rootItem);
    tree.setRootItemVisible (false);
    // The root itself is hidden, so it has to be open for the page rows to show.
    rootItem.setOpen (true);

    title.VsetText (VUtility::VgetCaptionText (pageTitleCaption));
    title.VsetRotation (pageTitleTurn, pageTitleJustification);
    title.VsetRowHeight (pageTitleRowHeight);
    title.VsetColours (juce::Colour (backgroundColour), juce::Colour (pageTextColour));
    title.VsetFontHeight (pageTitleFontHeight);

    VUtility::VsetPlainButtonImage (leftArrow, VUtility::VgetEmbeddedImage ("LeftArrowIcon_png"));
    VUtility::VsetPlainButtonImage (rightArrow, VUtility::VgetEmbeddedImage ("RightArrowIcon_png"));

    addButton.setButtonText (VUtility::VgetCaptionText (pageAddCaption));
    deleteButton.setButtonText (VUtility::VgetCaptionText (pageDeleteCaption));
    renameButton.setButtonText (VUtility::VgetCaptionText (pageRenameCaption));
    resizePanelButton.setButtonText (VUtility::VgetCaptionText (pageResizeCaption));

    for (auto* button : std::initializer_list<juce::Button*> { &leftArrow, &rightArrow, &addButton, &deleteButton,
                                                               &renameButton, &resizePanelButton })
        button->addListener (this);

    addAndMakeVisible (tree);
    addAndMakeVisible (title);
    addAndMakeVisible (leftArrow);
    addAndMakeVisible (rightArrow);
    addAndMakeVisible (addButton);
    addAndMakeVisible (deleteButton);
    addAndMakeVisible (renameButton);
    addAndMakeVisible (resizePanelButton);
    // Added last so that it lies above the other children. It spans the whole panel but takes the
    // mouse only on its border: at a width of 200, x from 197 to 199.
    addAndMakeVisible (resizableBorder);

    // Expanded: the collapsed strip's parts wait hidden.
    rightArrow.setVisible (false);
    title.setVisible (false);
    vupdateButtonStates();
}

VPageSelectionDisplay::~VPageSelectionDisplay()
{
    // The tree view does not own its root item, so it has to let go of it before the rows are
    // deleted and the root member is destroyed.
    tree.setRootItem (nullptr);
    rootItem.clearSubItems();
    rootItem.VremoveListener (this);
    for (auto* button : std::initializer_list<juce::Button*> { &leftArrow, &rightArrow, &addButton, &deleteButton,
                                                               &renameButton, &resizePanelButton })
        button->removeListener (this);
}

//==============================================================================
void VPageSelectionDisplay::VsetContainer (VBaseContainer* newContainer)
{
    // Null is ignored: the previous container and its rows stay.
    if (newContainer == nullptr)
        return;

    container = newContainer;
    // Deletes the old rows, so item pointers and the selection do not survive a rebuild.
    rootItem.clearSubItems();

    int order = 0;
    // The loop body never changes `order`; it relies on the call to advance it, also for the
    // children skipped below.
    while (auto* child = container->VgetNextChildByOrder (order))
    {
        auto* page = dynamic_cast<VNamedComponent*> (child);
        if (page == nullptr)
            continue;

        auto* item = new VPageTreeItem();
        item->VsetText (page->VgetName());
        // The ID is the page's address as a VComponent. The cast comes first because the address
        // of a base part can differ from that of the whole object, so a receiver must convert the
        // ID back to VComponent* and nothing else. It does not keep the page alive.
        item->VsetItemID (reinterpret_cast<intptr_t> (static_cast<VComponent*> (page)));
        item->VsetTextColours (juce::Colour (pageTextColour), juce::Colour (pageInactiveTextColour));
        item->VaddListener (this);
        rootItem.addSubItem (item);
    }

    rootItem.setOpen (true);
    vupdateButtonStates();
}

// The index counts rows, not the container's children: with a named, an unnamed and another named
// child, index 1 is the third child. An index out of range changes nothing.
void VPageSelectionDisplay::VselectPage (int index)
{
    if (index < 0 || index >= rootItem.getNumSubItems())
        return;
    rootItem.getSubItem (index)->setSelected (true, true);
}

void VPageSelectionDisplay::VsetLocked (bool shouldBeLocked)
{
    locked = shouldBeLocked;
    vupdateButtonStates();
}

// Switches the visible parts and tells the resize listeners; the panel's own width is not changed
// here. A call that asks for the current state returns early and notifies nobody.
void VPageSelectionDisplay::VsetCollapsed (bool shouldBeCollapsed)
{
    // The fixed layout has no arrows to expand with again: it stays expanded.
    if (shouldBeCollapsed == collapsed || (shouldBeCollapsed && ! resizePanelMode))
        return;

    collapsed = shouldBeCollapsed;
    leftArrow.setVisible (! collapsed && resizePanelMode);
    rightArrow.setVisible (collapsed);
    title.setVisible (collapsed);
    addButton.setVisible (! collapsed);
    renameButton.setVisible (! collapsed);
    resizePanelButton.setVisible (! collapsed && resizePanelMode);
    deleteButton.setVisible (! collapsed);
    vnotifyResizeListeners();
}

void VPageSelectionDisplay::VsetButtonTexts (const juce::String& addText, const juce::String& deleteText,
                                             const juce::String& renameText)
{
    addButton.setButtonText (addText);
    deleteButton.setButtonText (deleteText);
    renameButton.setButtonText (renameText);
}

// One way: nothing in this class's methods here turns the mode on again. The flag is cleared first
// so that an expansion in the next call already leaves the arrow and the resize button hidden. If
// the panel was expanded, that call returns at once, which is why both are also hidden explicitly.
void VPageSelectionDisplay::VsetFixedLayout()
{
    resizePanelMode = false;
    VsetCollapsed (false);
    leftArrow.setVisible (false);
    resizePanelButton.setVisible (false);
    resized();
}

//==============================================================================
void VPageSelectionDisplay::VtreeItemDoubleClicked (VTreeLeafItem*, int, intptr_t)
{
}

void VPageSelectionDisplay::VtreeItemSelected (int row, intptr_t itemID)
{
    pageListeners.VcallNewestFirst ([&] (VPageSelectionDisplayListener& l) { l.VpageSelected (row, itemID); });
}

void VPageSelectionDisplay::VtreeItemDropped (int insertIndex, intptr_t droppedID)
{
    pageListeners.VcallNewestFirst ([&] (VPageSelectionDisplayListener& l) { l.VpageMoved (insertIndex, droppedID); });
}

//==============================================================================
void VPageSelectionDisplay::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    tree.setBounds (0, pageTreeTop, w - pageBorderWidth, h - pageTreeTop);
    resizableBorder.setBounds (0, 0, w, h);

    int rowTop = 0, rowHeight = 40;
    if (resizePanelMode)
    {
        leftArrow.setBounds (w - arrowSize, 0, arrowSize, arrowSize);
        rightArrow.setBounds (w - arrowSize, 0, arrowSize, arrowSize);
        // Width and height are swapped because the title is drawn turned: its length runs down the
        // panel.
        title.setBounds (-arrowSize, 0, h - arrowSize, w);
        resizePanelButton.setBounds (0, 0, w - arrowSize, arrowSize);
        rowTop = arrowSize;
        rowHeight = arrowSize;
    }

    // Whole-number division: a width of 200 gives three buttons of 66 and leaves 2 pixels free at
    // the right.
    const int third = w / 3;
    addButton.setBounds (0, rowTop, third, rowHeight);
    deleteButton.setBounds (third, rowTop, third, rowHeight);
    renameButton.setBounds (2 * third, rowTop, third, rowHeight);

    vnotifyResizeListeners();
}

void VPageSelectionDisplay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void VPageSelectionDisplay::buttonClicked (juce::Button* button)
{
    // The arrows are handled before the lock check, so a locked panel can still be collapsed and
    // expanded.
    if (button == &leftArrow)
    {
        VsetCollapsed (true);
        return;
    }
    if (button == &rightArrow)
    {
        VsetCollapsed (false);
        return;
    }
    if (locked)
        return;

    // The requests carry no page, so a listener has to know the selected one itself, for instance
    // from the last VpageSelected.
    if (button == &addButton)
        pageListeners.VcallNewestFirst ([] (VPageSelectionDisplayListener& l) { l.VaddPageRequest(); });
    else if (button == &renameButton)
        pageListeners.VcallNewestFirst ([] (VPageSelectionDisplayListener& l) { l.VrenamePageRequest(); });
    else if (button == &deleteButton)
        pageListeners.VcallNewestFirst ([] (VPageSelectionDisplayListener& l) { l.VdeletePageRequest(); });
    else if (button == &resizePanelButton)
        pageListeners.VcallNewestFirst ([] (VPageSelectionDisplayListener& l) { l.VpageSizeRequest(); });
}

//==============================================================================
bool VPageSelectionDisplay::vhasPages() const
{
    return rootItem.getNumSubItems() > 0;
}

// Has to run after every change to the lock or the rows. Unlocked with no pages, only adding is
// enabled; with one page or more, all four are; locked, none.
void VPageSelectionDisplay::vupdateButtonStates()
{
    // One rule for both causes: a lock and a page list change can come in any order.
    addButton.setEnabled (! locked);
    const bool pageButtons = ! locked && vhasPages();
    renameButton.setEnabled (pageButtons);
    resizePanelButton.setEnabled (pageButtons);
    deleteButton.setEnabled (pageButtons);
}

// A listener may set this panel's bounds from here, which leads back through resized(). That
// settles, because JUCE calls resized() only when the size really changes.
void VPageSelectionDisplay::vnotifyResizeListeners()
{
    resizeListeners.VcallNewestFirst ([] (VTopLevelPanelResizeListener& l)
                                      { l.VtopLevelPanelResizedHandler (VTopLevelPanelResizeListener::pageSelector); });
}
