// The page selector: the page list, its buttons and lock, collapsing and the layout
// notifications to the panel that places it.
#include "ui/editors/VEditorTestSupport.h"

#include "core/VEmbeddedResources.h"
#include "ui/panels/VPageSelectionDisplay.h"
#include "ui/widgets/VTreeLeafItem.h"

namespace
{
/** Records every notification, tagged with the listener's name. */
class PageRecorder : public VPageSelectionDisplayListener,
                     public VTopLevelPanelResizeListener
{
public:
    // The log is held by reference, so several recorders can write to one array and their entries
    // show the order in which the listeners were called. The array must outlive each recorder; the
    // fixture's `events` does.
    PageRecorder (juce::String tag, juce::StringArray& sharedLog) : name (std::move (tag)), log (sharedLog) {}

    // The id is a pointer value that differs from run to run, so the log only tells whether it is
    // zero. For example, row 1 with a page logs "newer selected 1 page" for a recorder named
    // "newer". The id itself stays in `lastID` for an exact comparison.
    void VpageSelected (int row, intptr_t id) override  { log.add (name + " selected " + juce::String (row) + (id != 0 ? " page" : " none")); lastID = id; }
    void VaddPageRequest() override                     { log.add (name + " add"); }
    void VrenamePageRequest() override                  { log.add (name + " rename"); }
    void VdeletePageRequest() override                  { log.add (name + " delete"); }
    void VpageSizeRequest() override                    { log.add (name + " size"); }
    void VpageMoved (int index, intptr_t) override      { log.add (name + " moved " + juce::String (index)); }
    void VtopLevelPanelResizedHandler (int code) override { log.add (name + " resized " + juce::String (code)); }

    juce::String name;
    juce::StringArray& log;
    intptr_t lastID = 0;
};

// Gives each test a fresh display without pages. A test that needs pages calls `makePages` first
// and then hands the container over with `VsetContainer`; its recorders share `events`.
class PageSelectionDisplay : public VEditorTest
{
protected:
    void SetUp() override
    {
        VEditorTest::SetUp();
        display = std::make_unique<VPageSelectionDisplay>();
        // The size is set before a test adds its recorder, so this first layout leaves no entry in
        // `events`.
        display->setSize (150, 400);
    }

    void TearDown() override
    {
        // The display goes before the pages, because it was handed a raw pointer to their
        // container. Left to the destructor, the members would go in reverse order of declaration,
        // the pages first.
        display.reset();
        pages.reset();
        VEditorTest::TearDown();
    }

    /** Named pages with the given display orders. */
    void makePages (std::initializer_list<int> orders)
    {
        pages = std::make_unique<VTestNamedContainer>();
        // The orders may be unsorted or have gaps: { 1, 3, 0 } adds "Page 1", "Page 3" and "Page
        // 0" in that sequence. Each name carries its display order, so a test can tell from the
        // text which page landed in a row.
        for (int order : orders)
        {
            auto* page = makeChild ("Page " + juce::String (order));
            pages->VaddChild (page);
            page->VsetDisplayOrder (order);
        }
    }

    // Joins each button's caption and enabled state, so one comparison checks both for the four
    // buttons. Expected lists must follow the order used here: add, delete, rename, resize.
    juce::StringArray textButtonStates()
    {
        juce::StringArray states;
        for (auto* b : { &display->VgetAddButton(), &display->VgetDeleteButton(), &display->VgetRenameButton(),
                         &display->VgetResizePanelButton() })
            states.add (b->getButtonText() + (b->isEnabled() ? " on" : " off"));
        return states;
    }

    std::unique_ptr<VPageSelectionDisplay> display;
    std::unique_ptr<VTestNamedContainer> pages;
    juce::StringArray events;
};

TEST_F (PageSelectionDisplay, PagesAreListedByDisplayOrderUpToTheFirstGap)
{
    // Orders 0 and 1 follow each other but 2 is missing, so the list ends there and "Page 3" is
    // left out: two rows, although the container has three children.
    makePages ({ 1, 3, 0 });
    display->VsetContainer (pages.get());
    ASSERT_EQ (display->VgetPageCount(), 2);
    EXPECT_EQ (dynamic_cast<VTreeLeafItem*> (display->VgetRootItem().getSubItem (0))->VgetText(), "Page 0");
    EXPECT_EQ (dynamic_cast<VTreeLeafItem*> (display->VgetRootItem().getSubItem (1))->VgetText(), "Page 1");
    EXPECT_EQ (display->VgetRootItem().VgetText(), "Pages");

    // A null container leaves the rows as they were instead of clearing them.
    display->VsetContainer (nullptr);
    EXPECT_EQ (display->VgetPageCount(), 2);
}

TEST_F (PageSelectionDisplay, BothArrowImagesDecode)
{
    for (const char* name : { "LeftArrowIcon_png", "RightArrowIcon_png" })
    {
        const auto data = VUtility::VgetEmbeddedResourceData (name);
        const auto image = juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
        ASSERT_TRUE (image.isValid()) << name;
        // 20 by 20 is also the size of the left arrow's bounds in the layout test.
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 20, 20)) << name;
    }
    EXPECT_TRUE (display->VgetLeftArrow().getNormalImage().isValid());
    EXPECT_TRUE (display->VgetRightArrow().getNormalImage().isValid());
}

TEST_F (PageSelectionDisplay, PageButtonsNeedAPageAndAnUnlockedPanel)
{
    // Without a container only "Add" makes sense, since the other three act on an existing page or
    // panel layout.
    EXPECT_EQ (textButtonStates(), juce::StringArray ({ "Add on", "Delete off", "Rename off", "Resize Panel off" }));

    makePages ({ 0 });
    display->VsetContainer (pages.get());
    EXPECT_EQ (textButtonStates(), juce::StringArray ({ "Add on", "Delete on", "Rename on", "Resize Panel on" }));

    // The lock holds when the list is refreshed afterwards.
    display->VsetLocked (true);
    display->VsetContainer (pages.get());
    EXPECT_EQ (textButtonStates(), juce::StringArray ({ "Add off", "Delete off", "Rename off", "Resize Panel off" }));

    display->VsetLocked (false);
    EXPECT_EQ (textButtonStates(), juce::StringArray ({ "Add on", "Delete on", "Rename on", "Resize Panel on" }));
}

TEST_F (PageSelectionDisplay, WhileLockedTheTextButtonsReachNobodyButTheArrowsWork)
{
    makePages ({ 0 });
    display->VsetContainer (pages.get());
    PageRecorder recorder ("p", events);
    display->VaddPageSelectionDisplayListener (&recorder);
    display->VaddTopLevelPanelResizeListener (&recorder);

    display->VsetLocked (true);
    for (auto* b : { &display->VgetAddButton(), &display->VgetRenameButton(), &display->VgetDeleteButton(),
                     &display->VgetResizePanelButton() })
        display->buttonClicked (b);
    EXPECT_TRUE (events.isEmpty()) << events.joinIntoString (", ");

    display->buttonClicked (&display->VgetLeftArrow());
    EXPECT_TRUE (display->VisCollapsed());
    display->buttonClicked (&display->VgetRightArrow());
    EXPECT_FALSE (display->VisCollapsed());
    // One entry for collapsing and one for expanding; the text buttons clicked before added none.
    EXPECT_EQ (events, juce::StringArray ({ "p resized 2", "p resized 2" }));

    events.clear();
    display->VsetLocked (false);
    for (auto* b : { &display->VgetAddButton(), &display->VgetRenameButton(), &display->VgetDeleteButton(),
                     &display->VgetResizePanelButton() })
        display->buttonClicked (b);
    // The resize button only sends its request: "p size" arrives without a "p resized 2".
    EXPECT_EQ (events, juce::StringArray ({ "p add", "p rename", "p delete", "p size" }));
}

TEST_F (PageSelectionDisplay, LayoutSplitsTheRowInThirdsAndTellsTheOwner)
{
    PageRecorder recorder ("p", events);
    display->VaddTopLevelPanelResizeListener (&recorder);

    display->setSize (100, 300);
    // A third of 100 is 33 in whole pixels, so the three buttons end at 99 and one pixel stays
    // free. They form the second row; the resize button (80) and the arrow (20) fill the first.
    EXPECT_EQ (display->VgetAddButton().getBounds(), juce::Rectangle<int> (0, 20, 33, 20));
    EXPECT_EQ (display->VgetDeleteButton().getBounds(), juce::Rectangle<int> (33, 20, 33, 20));
    EXPECT_EQ (display->VgetRenameButton().getBounds(), juce::Rectangle<int> (66, 20, 33, 20));
    EXPECT_EQ (display->VgetResizePanelButton().getBounds(), juce::Rectangle<int> (0, 0, 80, 20));
    EXPECT_EQ (display->VgetLeftArrow().getBounds(), juce::Rectangle<int> (80, 0, 20, 20));
    // The tree starts below the two rows of 20, which leaves 300 - 40 = 260 in height, and it
    // stops 3 pixels short of the right edge.
    EXPECT_EQ (display->VgetTree().getBounds(), juce::Rectangle<int> (0, 40, 97, 260));
    EXPECT_EQ (events, juce::StringArray ({ "p resized 2" }));

    events.clear();
    display->VsetFixedLayout();
    // With the first row hidden, the button row moves to the top and takes the height of both
    // rows, 40.
    EXPECT_EQ (display->VgetAddButton().getBounds(), juce::Rectangle<int> (0, 0, 33, 40));
    EXPECT_FALSE (display->VgetLeftArrow().isVisible());
    EXPECT_FALSE (display->VgetResizePanelButton().isVisible());
    EXPECT_EQ (events, juce::StringArray ({ "p resized 2" }));
    // A fixed layout ignores the request to collapse.
    display->VsetCollapsed (true);
    EXPECT_FALSE (display->VisCollapsed());

    // The right edge keeps the width within 100 to 250.
    auto& limits = display->VgetSizeLimits();
    for (auto [wanted, kept] : { std::pair { 60, 100 }, std::pair { 180, 180 }, std::pair { 400, 250 } })
    {
        juce::Rectangle<int> bounds (0, 0, wanted, 300);
        // The four flags stand for the top, left, bottom and right edges. Only the right one is
        // being dragged, so a correction changes the width and leaves x alone. The 1000 by 1000
        // area is large enough not to interfere.
        limits.checkBounds (bounds, display->getBounds(), { 0, 0, 1000, 1000 }, false, false, false, true);
        EXPECT_EQ (bounds.getWidth(), kept) << wanted;
    }
}

TEST_F (PageSelectionDisplay, CollapsingTwiceSendsOneNotification)
{
    PageRecorder recorder ("p", events);
    display->VaddTopLevelPanelResizeListener (&recorder);
    // The recorder is added a second time on purpose: the single entry expected below shows that a
    // repeated registration is not called twice, and that collapsing a collapsed display sends
    // nothing.
    display->VaddTopLevelPanelResizeListener (&recorder);

    display->VsetCollapsed (true);
    display->VsetCollapsed (true);
    EXPECT_EQ (events, juce::StringArray ({ "p resized 2" }));
    EXPECT_TRUE (display->VgetRightArrow().isVisible());
    EXPECT_TRUE (display->VgetTitle().isVisible());
    EXPECT_FALSE (display->VgetLeftArrow().isVisible());
    EXPECT_FALSE (display->VgetAddButton().isVisible());
    EXPECT_EQ (display->VgetTitle().VgetText(), "Page Selection");

    // Turned, the title runs down the strip below the arrow.
    display->setSize (20, 300);
    auto& title = display->VgetTitle();
    // The title is turned by a transform, so its own bounds are not those seen on screen.
    // `getLocalArea` maps them into the display: 20 pixels for the arrow, then 300 - 20 = 280 for
    // the title.
    EXPECT_EQ (display->getLocalArea (&title, title.getLocalBounds()), juce::Rectangle<int> (0, 20, 20, 280));
}

TEST_F (PageSelectionDisplay, ASelectedPageReachesTheNewestListenerFirst)
{
    makePages ({ 0, 1 });
    display->VsetContainer (pages.get());
    // Both recorders write to the same log, which makes the calling order between them visible.
    PageRecorder older ("older", events), newer ("newer", events);
    display->VaddPageSelectionDisplayListener (&older);
    display->VaddPageSelectionDisplayListener (&newer);

    display->VselectPage (1);
    EXPECT_EQ (events, juce::StringArray ({ "newer selected 1 page", "older selected 1 page" }));
    // The id is the address of the page as a `VComponent`. The cast to that base must come before
    // the conversion to an integer, since another base of the same object may have a different
    // address.
    EXPECT_EQ (older.lastID, reinterpret_cast<intptr_t> (static_cast<VComponent*> (
                                 dynamic_cast<VNamedComponent*> (pages->VgetChild (1)))));

    events.clear();
    // The rows are 0 and 1, so 2 lies past the end: the listeners hear nothing, not even a
    // selection without a page.
    display->VselectPage (2);
    EXPECT_TRUE (events.isEmpty());

    // A page dropped elsewhere in the list asks the listeners to move it.
    display->VtreeItemDropped (0, older.lastID);
    EXPECT_EQ (events, juce::StringArray ({ "newer moved 0", "older moved 0" }));
}
} // namespace
