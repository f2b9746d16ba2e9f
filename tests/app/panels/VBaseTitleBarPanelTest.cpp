// The workspace panel base: dragging on the grid and inside the parent, tiling,
// maximise and hide, the zoom and geometry written into the editing attributes,
// keeping a panel inside its parent, and the title-bar buttons.
#include "app/panels/VBaseTitleBarPanel.h"

#include "model/connectivity/VComponentEditingAttributes.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
/** A panel that counts the layout changes it is told to mark. */
class CountingPanel : public VBaseTitleBarPanel
{
public:
    using VBaseTitleBarPanel::VBaseTitleBarPanel;
    void VmarkLayoutModified() override { ++layoutMarks; }
    int layoutMarks = 0;
};

/** Records what the panel reports to its owner. */
class RecordingOwner : public VPanelListener
{
public:
    void VpanelSaveHandler (juce::Component* p) override       { events.add ("save"); panel = p; }
    void VpanelCloseHandler (juce::Component* p) override      { events.add ("close"); panel = p; }
    void VpanelActivatedHandler (juce::Component* p) override  { events.add ("activated"); panel = p; }
    void VpresetChangedHandler (int index) override            { events.add ("preset " + juce::String (index)); }

    juce::StringArray events;
    juce::Component* panel = nullptr;
};

/** A top-level parent with a plain title bar whose children have an 800 x 600 area,
    and one child panel at (100, 100), 200 x 100. */
class TitleBarPanelTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        log = std::make_unique<VLogCapture>();
        parent = std::make_unique<VBaseTitleBarPanel> (nullptr);
        parent->setBounds (0, 0, 804, 619);
        child = std::make_unique<CountingPanel> (parent.get());
        parent->addAndMakeVisible (*child);
        child->VsetPanelBounds (100, 100, 200, 100);
    }

    void TearDown() override
    {
        child.reset();
        parent.reset();
        log.reset();
        VTempDataFolder::TearDown();
    }

    void drag (int dx, int dy)
    {
        child->VtitleDragStarted();
        child->VtitleDragged (dx, dy);
        child->VtitleDragEnded();
    }

    std::unique_ptr<VLogCapture> log;
    std::unique_ptr<VBaseTitleBarPanel> parent;
    std::unique_ptr<CountingPanel> child;
};
} // namespace

//==============================================================================
TEST_F (TitleBarPanelTest, DragsMoveOnTheGridAndStayBelowTheParentsTitleAndInsideItsArea)
{
    EXPECT_EQ (child->VgetAvailableWidth(), 800);
    EXPECT_EQ (child->VgetAvailableHeight(), 600);

    struct Case { int dx, dy; juce::Rectangle<int> expected; };
    const Case cases[] = {
        { 23, -17, { 120, 90, 200, 100 } },
        { 9, 9, { 100, 100, 200, 100 } },
        { -9, -9, { 100, 100, 200, 100 } },
        // Above the parent's title bar: the top stays at its height + 2.
        { 0, -500, { 100, 17, 200, 100 } },
        // Past the right edge: the right edge stays at the available width + 2.
        { 1000, 0, { 602, 100, 200, 100 } },
        { -1000, 0, { 0, 100, 200, 100 } },
        // Past the bottom: the bottom stays at the available height + title + 2.
        { 0, 1000, { 100, 517, 200, 100 } },
    };
    for (const auto& c : cases)
    {
        child->VsetPanelBounds (100, 100, 200, 100);
        drag (c.dx, c.dy);
        EXPECT_EQ (child->getBounds(), c.expected) << c.dx << ", " << c.dy;
        EXPECT_EQ (child->VgetNormalBounds(), c.expected) << c.dx << ", " << c.dy;
        EXPECT_FALSE (child->VisDragging());
    }
}

TEST_F (TitleBarPanelTest, ATopLevelPanelNeitherMovesNorTiles)
{
    parent->VtitleDragStarted();
    parent->VtitleDragged (50, 50);
    parent->VtitleDragEnded();
    EXPECT_EQ (parent->getBounds(), juce::Rectangle<int> (0, 0, 804, 619));

    parent->VtilePanel (2, 1);
    EXPECT_FALSE (parent->VisTiled());
    EXPECT_EQ (log->count ("VBaseTitleBarPanel::VtilePanel:"), 1);
    EXPECT_EQ (log->count ("VBaseTitleBarPanel::VtilePanel: Cannot perform tile for top level"), 1);
}

TEST_F (TitleBarPanelTest, TheBaseHandlesCloseSaveMaximiseAndRestoreAndLogsOtherButtons)
{
    RecordingOwner owner;
    child->VaddPanelListener (&owner);
    child->VaddPanelListener (&owner);
    child->VaddPanelListener (nullptr);

    child->VtitleButtonActionHandler (VTitleBar::closeButtonID);
    child->VtitleButtonActionHandler (VTitleBar::saveButtonID);
    EXPECT_EQ (owner.events, juce::StringArray ("close", "save"));
    EXPECT_EQ (owner.panel, child.get());

    child->VtitleButtonActionHandler (VTitleBar::maximizeButtonID);
    EXPECT_TRUE (child->VisMaximised());
    EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (2, 17, 800, 600));
    EXPECT_FALSE (child->VgetTitleBar()->VisButtonShown (VTitleBar::maximizeButtonID));
    child->VtitleButtonActionHandler (VTitleBar::restoreButtonID);
    EXPECT_FALSE (child->VisMaximised());
    EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (100, 100, 200, 100));

    child->VtitleButtonActionHandler (5);
    EXPECT_EQ (log->count ("VBaseTitleBarPanel::VtitleButtonActionHandler:"), 1);
    EXPECT_EQ (log->count ("VBaseTitleBarPanel::VtitleButtonActionHandler: Unexpected title bar button ID:5"), 1);
}

TEST_F (TitleBarPanelTest, TilesByTheTableAndRefusesInvalidPositions)
{
    struct Case { int count, position; juce::Rectangle<int> expected; };
    const Case cases[] = {
        { 2, 1, { 2, 17, 400, 600 } },
        { 2, 2, { 402, 17, 400, 600 } },
        { 3, 3, { 534, 17, 266, 600 } },
        { 4, 3, { 2, 317, 400, 300 } },
        { 4, 4, { 402, 317, 400, 300 } },
    };
    for (const auto& c : cases)
    {
        child->VtilePanel (c.count, c.position);
        EXPECT_TRUE (child->VisTiled());
        EXPECT_EQ (child->getBounds(), c.expected) << c.count << "/" << c.position;
        EXPECT_FALSE (child->VgetTitleBar()->VisButtonShown (VTitleBar::closeButtonID));
        child->VuntilePanel();
        EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (100, 100, 200, 100));
        EXPECT_TRUE (child->VgetTitleBar()->VisButtonShown (VTitleBar::closeButtonID));
    }
    EXPECT_EQ (log->count ("VtilePanel"), 0);

    const juce::Rectangle<int> invalid[] = { { 2, 3, 0, 0 }, { 5, 1, 0, 0 }, { 1, 1, 0, 0 }, { 3, 0, 0, 0 } };
    for (const auto& c : invalid)
    {
        child->VtilePanel (c.getX(), c.getY());
        EXPECT_FALSE (child->VisTiled());
        EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (100, 100, 200, 100));
    }
    EXPECT_EQ (log->count ("VBaseTitleBarPanel::VtilePanel: Invalid tile position"), 4);

    child->VmaximisePanel();
    child->VtilePanel (2, 1);
    EXPECT_FALSE (child->VisTiled());
    EXPECT_EQ (log->count ("VBaseTitleBarPanel::VtilePanel: Cannot go to tile mode when in maximized state"), 1);
}

TEST_F (TitleBarPanelTest, HidingAMaximisedPanelRestoresItFirst)
{
    child->VmaximisePanel();
    child->VhidePanel();
    EXPECT_FALSE (child->VisMaximised());
    EXPECT_FALSE (child->isVisible());
    EXPECT_FALSE (child->VisPanelShowing());

    child->VshowPanel();
    EXPECT_TRUE (child->isVisible());
    EXPECT_TRUE (child->VisActive());
    EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (100, 100, 200, 100));

    parent->VhidePanel();
    EXPECT_FALSE (child->VisPanelShowing());
}

TEST_F (TitleBarPanelTest, ZoomIsStoredOnlyFromAHundredthOnAndNeverOnline)
{
    VContainerEditingAttributes attributes;
    child->VsetEditingAttributes (&attributes);

    struct Case { float zoom; double stored; int marks; };
    const Case cases[] = {
        { 0.995f, 1.0, 0 },
        { 0.99f, 1.0, 0 },
        { 0.98f, (double) 0.98f, 1 },
        { 0.975f, (double) 0.98f, 1 },
        // Outside the slider's range, or no number at all, is clamped first.
        { 0.1f, (double) 0.3f, 2 },
        { std::nanf (""), 1.0, 3 },
    };
    for (const auto& c : cases)
    {
        child->VsetZoomFactor (c.zoom);
        EXPECT_EQ (attributes.scale, c.stored) << c.zoom;
        EXPECT_EQ (child->layoutMarks, c.marks) << c.zoom;
    }

    child->VsetOnlineState (1, 0, nullptr);
    child->VsetZoomFactor (0.5f);
    EXPECT_FLOAT_EQ (child->VgetZoomFactor(), 0.5f);
    EXPECT_EQ (attributes.scale, 1.0);
    EXPECT_EQ (child->layoutMarks, 3);
    child->VsetEditingAttributes (nullptr);
}

TEST_F (TitleBarPanelTest, GeometryReachesTheAttributesOnlyOffline)
{
    VContainerEditingAttributes attributes;
    child->VsetEditingAttributes (&attributes);

    child->setSize (300, 250);
    EXPECT_EQ (attributes.width, 300);
    EXPECT_EQ (attributes.height, 250);
    drag (20, 20);
    EXPECT_EQ (attributes.x, 120);
    EXPECT_EQ (attributes.y, 120);
    EXPECT_EQ (child->layoutMarks, 1);

    child->VsetOnlineState (1, 0x77, nullptr);
    EXPECT_EQ (child->VgetTitleBar()->VgetBackgroundColour(), juce::Colour (VBaseTitleBarPanel::onlineTitleColour));
    child->setSize (200, 200);
    drag (40, 40);
    child->VsetPanelBounds (0, 20, 150, 150);
    EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (0, 20, 150, 150));
    EXPECT_EQ (attributes.width, 300);
    EXPECT_EQ (attributes.height, 250);
    EXPECT_EQ (attributes.x, 120);
    EXPECT_EQ (attributes.y, 120);
    EXPECT_EQ (child->layoutMarks, 1);

    child->VsetOnlineState (0, 0, nullptr);
    EXPECT_EQ (child->VgetTitleBar()->VgetBackgroundColour(), juce::Colour (VBaseTitleBarPanel::offlineTitleColour));
    child->VsetEditingAttributes (nullptr);
}

TEST_F (TitleBarPanelTest, APanelIsKeptInsideItsParentsArea)
{
    child->VsetPanelBounds (0, 0, 400, 400);
    parent->setSize (304, 219);
    child->VfitToParentArea();
    EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (0, 0, 300, 200));

    parent->setSize (804, 619);
    child->setBounds (10, 20, 80, 30);
    EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (10, 20, 120, 50));

    // Remembered geometry from a file: too small, negative or far outside.
    struct Case { juce::Rectangle<int> remembered, expected; };
    const Case cases[] = {
        { { -50, -50, 0, 0 }, { 0, 0, 120, 50 } },
        { { 5000, 5000, 300, 200 }, { 500, 400, 300, 200 } },
        { { 100, 100, 5000, 5000 }, { 0, 0, 800, 600 } },
    };
    for (const auto& c : cases)
    {
        child->VsetPanelBounds (c.remembered.getX(), c.remembered.getY(), c.remembered.getWidth(), c.remembered.getHeight());
        EXPECT_EQ (child->getBounds(), c.expected) << c.remembered.toString();
    }
}

TEST_F (TitleBarPanelTest, PanelsCompareByTopThenLeft)
{
    CountingPanel other (parent.get());
    parent->addAndMakeVisible (other);
    struct Case { juce::Point<int> a, b; int expected; };
    const Case cases[] = {
        { { 100, 100 }, { 100, 100 }, 0 },
        { { 300, 100 }, { 100, 200 }, -1 },
        { { 100, 200 }, { 300, 100 }, 1 },
        { { 100, 100 }, { 300, 100 }, -1 },
        { { 300, 100 }, { 100, 100 }, 1 },
    };
    for (const auto& c : cases)
    {
        child->VsetPanelBounds (c.a.x, c.a.y, 150, 100);
        other.VsetPanelBounds (c.b.x, c.b.y, 150, 100);
        EXPECT_EQ (VBaseTitleBarPanel::VcomparePanelPositions (child.get(), &other), c.expected);
    }
    EXPECT_EQ (VBaseTitleBarPanel::VcomparePanelPositions (nullptr, &other), 0);
}

TEST_F (TitleBarPanelTest, TheEditorsDisplayReportsReachTheOwner)
{
    RecordingOwner owner;
    child->VaddPanelListener (&owner);
    child->VselectionChanged (nullptr);
    child->VpresetChanged (0x10007);
    EXPECT_EQ (owner.events, juce::StringArray ("activated", "preset 7"));
    EXPECT_EQ (owner.panel, child.get());

    child->VpanelActivatedHandler (child.get());
    EXPECT_TRUE (child->VisActive());
    EXPECT_TRUE (child->VgetTitleBar()->VisActive());
    child->VpanelActivatedHandler (parent.get());
    EXPECT_FALSE (child->VisActive());
}
