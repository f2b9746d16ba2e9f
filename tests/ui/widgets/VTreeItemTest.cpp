// The tree items and their drag data: drawing, tooltips, drag descriptions and
// drops, the shared branch colours, and selection and double-clicks driven by mouse
// events through a real tree view (root hidden), headless.
#include "support/VLogCapture.h"
#include "support/VMissingTexts.h"
#include "support/VTestEnvironment.h"
#include "texts/VTextTables.h"
#include "ui/widgets/VDragAndDropData.h"
#include "ui/widgets/VTreeBranchItem.h"
#include "ui/widgets/VTreeLeafItem.h"

#include <gtest/gtest.h>

namespace
{
/** Records every report as text, with the listener's name. */
struct TreeRecordingListener : public VTreeItemListener
{
    TreeRecordingListener (juce::StringArray& j, juce::String n) : journal (j), name (std::move (n)) {}

    void VtreeItemDoubleClicked (VTreeLeafItem* item, int row, intptr_t itemID) override
    {
        lastItem = item;
        // Converting to a 64-bit integer prints the ID at full width, even when it holds a
        // pointer.
        add ("double " + juce::String (row) + " " + juce::String ((juce::int64) itemID));
    }
    void VtreeItemSelected (int row, intptr_t itemID) override
    {
        add ("selected " + juce::String (row) + " " + juce::String ((juce::int64) itemID));
        // The hook runs after the entry is written, so a listener that removes itself or another
        // one still shows that it was called.
        if (onSelected)
            onSelected();
    }
    void VtreeItemDropped (int insertIndex, intptr_t droppedID) override
    {
        add ("dropped " + juce::String (insertIndex) + " " + juce::String ((juce::int64) droppedID));
    }

    void add (const juce::String& event) { journal.add (name + ":" + event); }

    juce::StringArray& journal;
    juce::String name;
    VTreeLeafItem* lastItem = nullptr;
    std::function<void()> onSelected;
};

// Leaves the source component null and the position at zero, so an item can judge a drag only by
// its description.
juce::DragAndDropTarget::SourceDetails dragOf (const juce::var& description)
{
    return { description, nullptr, {} };
}

/** The colours an image was painted with: every pixel with some coverage. */
std::vector<juce::Colour> inkColours (const juce::Image& image)
{
    std::vector<juce::Colour> result;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getAlpha() > 0)
                result.push_back (c);
    return result;
}

/** True when every inked pixel has the hue of `colour` (one of pure red, green or
    blue) and there is some ink. */
bool inkedOnlyIn (const juce::Image& image, juce::Colour colour)
{
    const auto ink = inkColours (image);
    // An item that paints nothing must fail the check and not pass because there was no wrong
    // pixel.
    if (ink.empty())
        return false;
    // Only the colour channels are compared; coverage is ignored, so smoothed glyph edges count
    // too. The tolerance of 40 absorbs the rounding in faint pixels, yet pure red, green and blue
    // remain 255 apart.
    for (const auto& c : ink)
        if (std::abs (c.getRed() - colour.getRed()) > 40 || std::abs (c.getGreen() - colour.getGreen()) > 40
            || std::abs (c.getBlue() - colour.getBlue()) > 40)
            return false;
    return true;
}

juce::Image paintItem (juce::TreeViewItem& item, int width = 120)
{
    // The image starts out cleared and transparent, so any pixel with coverage was painted by the
    // item.
    juce::Image image (juce::Image::ARGB, width, item.getItemHeight(), true);
    juce::Graphics g (image);
    item.paintItem (g, width, item.getItemHeight());
    return image;
}

const juce::Colour red (0xffff0000);
const juce::Colour green (0xff00ff00);
const juce::Colour blue (0xff0000ff);

class TreeItemTest : public VTempDataFolder
{
protected:
    // Has to come before the listeners, which bind a reference to it when they are initialised.
    juce::StringArray journal;
    TreeRecordingListener first { journal, "A" };
    TreeRecordingListener second { journal, "B" };
    TreeRecordingListener third { journal, "C" };
};
} // namespace

//==============================================================================
TEST_F (TreeItemTest, LeafDrawsInTheColourOfItsStateAndFillsWhenSelected)
{
    VTreeLeafItem leaf (VDragAndDropData::dspModuleKind, 0);
    leaf.VsetText ("Mixer");
    leaf.VsetTextColours (red, blue);
    EXPECT_EQ (leaf.getItemHeight(), 16);
    EXPECT_EQ (leaf.getItemWidth(), -1);
    EXPECT_FALSE (leaf.mightContainSubItems());

    EXPECT_TRUE (inkedOnlyIn (paintItem (leaf), red));
    // The two colours set above are for the active and the inactive state, in that order; a new
    // leaf is active.
    leaf.VsetActive (false);
    EXPECT_TRUE (inkedOnlyIn (paintItem (leaf), blue));

    // An item outside a tree can still be marked selected; its free area is filled.
    leaf.setSelected (true, false, juce::dontSendNotification);
    // The leaf is still inactive here, so the fill uses blue. The top right corner is clear of the
    // short text and shows the fill alone: alpha 0x4c is 76 of 255, about 30 percent.
    const auto selected = paintItem (leaf);
    EXPECT_EQ (selected.getPixelAt (119, 0), juce::Colour (0x4c0000ff));
}

TEST_F (TreeItemTest, LeafTooltipFollowsItsNumberAndBeyondTheTableShowsTheUnknownText)
{
    VTreeLeafItem leaf (0, 3);
    EXPECT_EQ (leaf.getTooltip(), VUtility::VgetTooltipText (3));
    EXPECT_TRUE (leaf.getTooltip().isNotEmpty());
    // Without this check the first comparison would also hold if number 3 were unknown, since both
    // sides would then show the same replacement text.
    EXPECT_NE (leaf.getTooltip(), "*** Unknown Message ***");

    // Created only at this point, so the lookups of the valid number above run without the
    // allowance.
    const VMissingTexts::Allowance beyondTheTable;
    // 238 and 300 lie past the end of the table and -1 before its start; all of them must give the
    // replacement text.
    for (int number : { 238, 300, -1 })
    {
        leaf.VsetTooltipNumber (number);
        EXPECT_EQ (leaf.getTooltip(), "*** Unknown Message ***") << number;
    }
}

TEST_F (TreeItemTest, DragDescriptionCarriesKindAndFullWidthIDAndInactiveLeavesDragNothing)
{
    // Its address serves as the item ID. Reading the payload through the pointer taken back out of
    // the drag data shows that the address made the round trip intact.
    struct Definition { int payload = 42; } definition;
    VTreeLeafItem leaf (VDragAndDropData::panelControlKind, 0);
    leaf.VsetItemID (reinterpret_cast<intptr_t> (&definition));

    // Kept in a variable because `data` points at what this description holds and is read again at
    // the end of the test.
    const auto description = leaf.getDragSourceDescription();
    auto* data = VDragAndDropData::VfromDescription (description);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (data->VgetKind(), VDragAndDropData::panelControlKind);
    auto* carried = reinterpret_cast<Definition*> (data->VgetID());
    EXPECT_EQ (carried, &definition);
    EXPECT_EQ (carried->payload, 42);

    // An ID wider than 32 bits survives whole.
    const intptr_t wide = (intptr_t) 0x7fff12345678LL;
    // Cut to 32 bits, this value would come back as 0x12345678.
    leaf.VsetItemID (wide);
    // The temporary description lives until the end of the full expression, long enough for the ID
    // to be read from it.
    EXPECT_EQ (VDragAndDropData::VfromDescription (leaf.getDragSourceDescription())->VgetID(), wide);

    // Being inactive changes only the kind; the ID is still carried. A receiver must therefore
    // test the kind and cannot rely on the ID being 0.
    leaf.VsetActive (false);
    const auto inactive = leaf.getDragSourceDescription();
    ASSERT_NE (VDragAndDropData::VfromDescription (inactive), nullptr);
    EXPECT_EQ (VDragAndDropData::VfromDescription (inactive)->VgetKind(), VDragAndDropData::nothingKind);
    EXPECT_EQ (VDragAndDropData::VfromDescription (inactive)->VgetID(), wide);

    // Kind 0 is taken by no branch, not even one that takes drops.
    VTreeBranchItem branch;
    // Drops are switched on so that a refusal can only come from the kind.
    branch.VenableDrops();
    EXPECT_FALSE (branch.isInterestedInDragSource (dragOf (inactive)));

    // Each description is new data: the first one stays as it was.
    EXPECT_EQ (data->VgetKind(), VDragAndDropData::panelControlKind);
}

TEST_F (TreeItemTest, BranchTakesOnlyPageItemDropsAndReportsThoseWithAnID)
{
    VTreeBranchItem branch;
    branch.VaddListener (&first);
    branch.VaddListener (&second);
    const auto pageItem = VDragAndDropData::VmakeDescription (VDragAndDropData::pageTreeItemKind, 77);

    // Without drops enabled nothing is taken.
    EXPECT_FALSE (branch.isInterestedInDragSource (dragOf (pageItem)));
    // The drop is delivered although the branch just refused it, so `itemDropped` must check for
    // itself whether drops are enabled.
    branch.itemDropped (dragOf (pageItem), 1);
    EXPECT_TRUE (journal.isEmpty());

    branch.VenableDrops();
    struct Case { juce::var description; bool interested; };
    // The second case separates the two rules: a page item with ID 0 is of interest while
    // dragging, yet its drop is not reported. The last three are descriptions without drag data: a
    // string, an empty value and an object of another class.
    const Case cases[] = {
        { pageItem, true },
        { VDragAndDropData::VmakeDescription (VDragAndDropData::pageTreeItemKind, 0), true },
        { VDragAndDropData::VmakeDescription (VDragAndDropData::viewListKind, 77), false },
        { VDragAndDropData::VmakeDescription (VDragAndDropData::nothingKind, 77), false },
        { juce::var ("page"), false },
        { juce::var(), false },
        { juce::var (new juce::DynamicObject()), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (branch.isInterestedInDragSource (dragOf (c.description)), c.interested) << c.description.toString();

    // Only the kind-10 drop with an ID reaches the listeners, newest first.
    for (const auto& c : cases)
        branch.itemDropped (dragOf (c.description), 2);
    // Seven drops were delivered directly, without asking about interest first, and only the first
    // case has both the right kind and a non-zero ID.
    EXPECT_EQ (journal, juce::StringArray ({ "B:dropped 2 77", "A:dropped 2 77" }));
}

TEST_F (TreeItemTest, AnItemDeletedByItsListenerIsNotTouchedAgain)
{
    // The newest listener deletes the item it is told about; the older one is then
    // not called, and nothing reads the deleted item (the sanitizer would report it).
    struct DeletingListener : VTreeItemListener
    {
        void VtreeItemDoubleClicked (VTreeLeafItem*, int, intptr_t) override { deleteItem(); }
        void VtreeItemSelected (int, intptr_t) override { deleteItem(); }
        void VtreeItemDropped (int, intptr_t) override { deleteItem(); }
        void deleteItem()
        {
            // Counted first, because the next line destroys the item whose call is still running.
            // The listener itself lives on the test's stack and survives this.
            ++calls;
            item.reset();
        }
        // Owns the item under test. If a report fails to arrive, the item is still freed at the
        // end of the round.
        std::unique_ptr<juce::TreeViewItem> item;
        int calls = 0;
    };

    juce::Component origin;
    const auto now = juce::Time::getCurrentTime();
    // The click count is 2 and the event belongs to a bare component, since the item is called
    // directly and sits in no tree.
    const juce::MouseEvent twoClicks (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                      juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                      juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                      juce::MouseInputSource::defaultTiltY, &origin, &origin, now, {}, now, 2, false);
    const auto pageItem = VDragAndDropData::VmakeDescription (VDragAndDropData::pageTreeItemKind, 77);

    struct Case
    {
        const char* name;
        std::function<void (juce::TreeViewItem&)> report;
    };
    // Each case calls the item's own handler, so no tree view takes part and the deletion happens
    // inside that very call.
    const Case cases[] = {
        { "selection", [] (juce::TreeViewItem& item) { item.itemSelectionChanged (true); } },
        { "double-click", [&] (juce::TreeViewItem& item) { item.itemDoubleClicked (twoClicks); } },
        { "drop", [&] (juce::TreeViewItem& item) { item.itemDropped (dragOf (pageItem), 1); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        journal.clear();
        DeletingListener deleter;
        juce::TreeViewItem* item = nullptr;
        // Drops are taken by a branch, while selection and double-clicks are tested on a leaf, so
        // the cases need different items.
        if (juce::String (c.name) == "drop")
        {
            auto* branch = new VTreeBranchItem();
            branch->VenableDrops();
            branch->VaddListener (&first);
            // Added last and therefore called first. By the time the older listener would have its
            // turn the item is gone, so the journal must stay empty.
            branch->VaddListener (&deleter);
            item = branch;
        }
        else
        {
            auto* leaf = new VTreeLeafItem (VDragAndDropData::dspModuleKind, 0);
            // Without this the double-click would not be reported and the deletion would not take
            // place.
            leaf->VsetDoubleClickEnabled (true);
            leaf->VaddListener (&first);
            leaf->VaddListener (&deleter);
            item = leaf;
        }
        // Ownership passes to the listener before the report, since its callback deletes through
        // this pointer. After the report the plain `item` pointer is dangling, so only the
        // listener's state is checked.
        deleter.item.reset (item);
        c.report (*item);
        EXPECT_EQ (deleter.calls, 1);
        EXPECT_EQ (deleter.item, nullptr);
        EXPECT_TRUE (journal.isEmpty()) << journal.joinIntoString ("|");
    }
}

TEST_F (TreeItemTest, BranchColoursAreSharedPerLevelAndBadLevelsChangeNothing)
{
    // The colours are shared by the whole process; other displays (the palette) set them too.
    for (int level = 0; level < VTreeBranchItem::numLevels; ++level)
        VTreeBranchItem::VsetTextColour (level, juce::Colours::black);
    VLogCapture log (1);
    VTreeBranchItem branch;
    branch.VsetText ("Devices");
    EXPECT_EQ (branch.getItemHeight(), 18);
    EXPECT_TRUE (branch.mightContainSubItems());

    VTreeBranchItem::VsetTextColour (2, green);
    VTreeBranchItem::VsetTextColour (3, blue);
    // The colour was set before the branch got its level, so painting must look the colour up by
    // level.
    branch.VsetLevel (2);
    EXPECT_TRUE (inkedOnlyIn (paintItem (branch), green));

    // A branch made later shares the colours.
    VTreeBranchItem other;
    other.VsetText ("Other");
    other.VsetLevel (3);
    EXPECT_TRUE (inkedOnlyIn (paintItem (other), blue));

    // Levels run from 0 to 3, so 4 and -1 are the nearest values outside on either side. Each is
    // logged as an error.
    VTreeBranchItem::VsetTextColour (4, red);
    VTreeBranchItem::VsetTextColour (-1, red);
    EXPECT_EQ (log.errors(), juce::StringArray ({ "VTreeBranchItem::VsetTextColour : invalid level to set color :4",
                                                  "VTreeBranchItem::VsetTextColour : invalid level to set color :-1" }));
    // Checks every level, so a refused call that had written into a valid entry would show up as
    // red.
    for (int level = 0; level < VTreeBranchItem::numLevels; ++level)
        EXPECT_EQ (VTreeBranchItem::VgetTextColour (level), level == 2 ? green : level == 3 ? blue : juce::Colours::black);

    for (int bad : { 4, -1 })
    {
        // An invalid level is ignored and not clamped: the branch stays at level 2 and keeps
        // painting in green.
        branch.VsetLevel (bad);
        EXPECT_EQ (branch.VgetLevel(), 2);
    }
    EXPECT_TRUE (inkedOnlyIn (paintItem (branch), green));

    // The colours outlive this test, so they are put back to black for whatever runs later in the
    // same process.
    for (int level = 0; level < VTreeBranchItem::numLevels; ++level)
        VTreeBranchItem::VsetTextColour (level, juce::Colours::black);
}

//==============================================================================
namespace
{
/** A tree view with its root hidden: a closed branch of three leaves, then an open
    branch of two. Leaf IDs are 100 + their index in the tree. */
class TreeViewTest : public TreeItemTest
{
protected:
    void SetUp() override
    {
        TreeItemTest::SetUp();
        for (auto* branch : { closedBranch, openBranch })
        {
            // Leaves 0 to 2, with IDs 100 to 102, go into the closed branch; leaves 3 and 4, with
            // IDs 103 and 104, into the open one.
            const int count = branch == closedBranch ? 3 : 2;
            for (int i = 0; i < count; ++i)
            {
                auto* leaf = new VTreeLeafItem (VDragAndDropData::dspModuleKind, 0);
                leaf->VsetText ("Leaf " + juce::String (leaves.size()));
                // Read before the leaf is appended, so the size of the list is this leaf's own
                // index.
                leaf->VsetItemID (100 + (intptr_t) leaves.size());
                // The branch takes ownership of the leaf, and further down the root takes the
                // branch. The `leaves` list only borrows the pointers.
                branch->addSubItem (leaf);
                leaves.push_back (leaf);
            }
            root.addSubItem (branch);
        }
        tree.setRootItemVisible (false);
        tree.setRootItem (&root);
        closedBranch->setOpen (false);
        openBranch->setOpen (true);
        tree.setBounds (0, 0, 200, 300);
        // The view creates the components of its rows later, through the message loop. Waiting for
        // leaf 4, the last visible row, makes sure that the layout is ready before a test clicks.
        ASSERT_TRUE (VTestEnvironment::VrunMessageLoopUntil ([this] { return tree.getItemComponent (leaves[4]) != nullptr; }, 2000));
    }

    void TearDown() override
    {
        // The view does not own its root item, so the two are separated while both still exist.
        tree.setRootItem (nullptr);
        TreeItemTest::TearDown();
    }

    // The view's inner component, which handles the mouse for the rows, so the tests send their
    // events there and not to the view itself.
    juce::Component& content() { return *tree.getViewport()->getViewedComponent(); }

    juce::MouseEvent eventOn (VTreeLeafItem* leaf, int clicks)
    {
        // Passing false gives the position relative to the tree's content, which matches the
        // component that the event is sent to. The centre of the row avoids its edges.
        const auto position = leaf->getItemPosition (false).getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &content(), &content(), now, position, now, clicks,
                                 false);
    }

    void click (VTreeLeafItem* leaf)
    {
        // A click needs both press and release, since the view may act on either of them when it
        // selects a row.
        content().mouseDown (eventOn (leaf, 1));
        content().mouseUp (eventOn (leaf, 1));
    }

    void doubleClick (VTreeLeafItem* leaf)
    {
        // Follows the order of a real double-click: one complete click, a second press and release
        // with a click count of 2, then the double-click call. The first click can therefore
        // change the selection on its own.
        click (leaf);
        content().mouseDown (eventOn (leaf, 2));
        content().mouseUp (eventOn (leaf, 2));
        content().mouseDoubleClick (eventOn (leaf, 2));
    }

    VTreeBranchItem root;
    // Belongs to nobody until `SetUp` adds it to the root, which then deletes it.
    VTreeBranchItem* closedBranch = new VTreeBranchItem();
    VTreeBranchItem* openBranch = new VTreeBranchItem();
    std::vector<VTreeLeafItem*> leaves;
    juce::TreeView tree;
};
} // namespace

TEST_F (TreeViewTest, SelectionReportsTheRowInTheWholeTreeAndTheItemID)
{
    leaves[4]->VaddListener (&first);
    // The hidden root takes no row and a closed branch takes one: closed branch 0, open branch 1,
    // leaf 3 in row 2 and leaf 4 in row 3. The three leaves of the closed branch are not counted.
    click (leaves[4]);
    EXPECT_TRUE (leaves[4]->isSelected());
    EXPECT_EQ (journal, juce::StringArray ({ "A:selected 3 104" }));

    // The other leaf of the open branch, then the same again: one new selection.
    leaves[3]->VaddListener (&first);
    click (leaves[3]);
    click (leaves[3]);
    EXPECT_EQ (journal, juce::StringArray ({ "A:selected 3 104", "A:selected 2 103" }));

    // Losing the selection is not reported.
    journal.clear();
    // Leaf 3 still has its listener while it loses the selection, so a report of the loss would
    // appear in the journal.
    click (leaves[4]);
    EXPECT_FALSE (leaves[3]->isSelected());
    EXPECT_EQ (journal, juce::StringArray ({ "A:selected 3 104" }));
}

TEST_F (TreeViewTest, DoubleClickReportsOnlyWhenEnabled)
{
    auto* leaf = leaves[3];
    leaf->VaddListener (&first);
    // The first click of the pair selects the leaf, which is reported; the double-click itself is
    // not, as this is off by default.
    doubleClick (leaf);
    EXPECT_EQ (journal, juce::StringArray ({ "A:selected 2 103" }));

    journal.clear();
    leaf->VsetDoubleClickEnabled (true);
    // The leaf is still selected from before, so its first click changes nothing and only the
    // double-click is reported.
    doubleClick (leaf);
    EXPECT_EQ (journal, juce::StringArray ({ "A:double 2 103" }));
    EXPECT_EQ (first.lastItem, leaf);
}

TEST_F (TreeViewTest, ListenersAreCalledNewestFirstAndMayRemoveThemselves)
{
    auto* leaf = leaves[4];
    leaf->VaddListener (&first);
    leaf->VaddListener (&second);
    leaf->VaddListener (&third);
    leaf->VaddListener (&second); // once only
    leaf->VaddListener (nullptr);
    // B removes itself in the middle of the round; A, which comes after it, must still be called.
    second.onSelected = [&] { leaf->VremoveListener (&second); };

    click (leaf);
    EXPECT_EQ (journal, juce::StringArray ({ "C:selected 3 104", "B:selected 3 104", "A:selected 3 104" }));

    journal.clear();
    // Selecting another leaf first is needed because clicking an already selected one reports
    // nothing. Leaf 3 has no listener here, so it adds no entry.
    click (leaves[3]);
    click (leaf);
    EXPECT_EQ (journal, juce::StringArray ({ "C:selected 3 104", "A:selected 3 104" }));

    // A listener removed by an earlier one in the same round is not called.
    journal.clear();
    // C is the newest and runs first, so A is gone before its turn. B removed itself earlier,
    // which leaves C's entry alone in the journal.
    third.onSelected = [&] { leaf->VremoveListener (&first); };
    click (leaves[3]);
    click (leaf);
    EXPECT_EQ (journal, juce::StringArray ({ "C:selected 3 104" }));
}
