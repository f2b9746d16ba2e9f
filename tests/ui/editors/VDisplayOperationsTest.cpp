// What the hosting panels ask of a display: zoom, fitting to the container,
// removing every component, marking the container modified, the shared clipboard
// and the property panel.
#include "VEditorTestSupport.h"

#include "ui/editors/VEditorClipboard.h"

#include <limits>

namespace
{
// The fixture shows a 400 x 300 container in a test editor, so each request to the display can be
// checked on both the display and its container.
class DisplayOperations : public VEditorTest
{
protected:
    void SetUp() override
    {
        VEditorTest::SetUp();
        container = std::make_unique<VTestUndoableContainer>();
        container->VsetContainerSize (400, 300);
        // The children stand side by side at x = 10, 110 and 210, and the container takes each of
        // them.
        for (int i = 0; i < 3; ++i)
            container->VaddChild (makeViewChild (10 + 100 * i, 10, 50, 40));
        editor = std::make_unique<VTestEditor> (container.get());
        editor->VinstantiateContainerGUIComponent();
    }

    void TearDown() override
    {
        // The clipboard is one instance shared by the whole process, so what a test leaves in it
        // would turn up in the next.
        VEditorClipboard::VgetInstance().Vclear();
        // The editor was given a plain pointer to the container and therefore has to go first.
        editor.reset();
        container.reset();
        VEditorTest::TearDown();
    }

    // The answer is read from the real popup menu, by item ID. A menu without the item fails the
    // test, so that a false result is not mistaken for a disabled Paste.
    bool pasteOffered()
    {
        juce::PopupMenu menu;
        editor->VaddDisplayPopupMenuItems (menu);
        for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
            if (items.getItem().itemID == VBaseEditor::pasteItemID)
                return items.getItem().isEnabled;
        ADD_FAILURE() << "no Paste item";
        return false;
    }

    std::unique_ptr<VTestUndoableContainer> container;
    std::unique_ptr<VTestEditor> editor;
};
} // namespace

TEST_F (DisplayOperations, RemovingEveryComponentEmptiesTheSelectionTheDisplayAndTheContainer)
{
    editor->VguiComponentMultipleSelectRequestHandler (dynamic_cast<VGUIComponent*> (editor->VgetChild (0)));
    // The middle child stays unselected, which shows that the removal does not stop at the
    // selection.
    editor->VguiComponentMultipleSelectRequestHandler (dynamic_cast<VGUIComponent*> (editor->VgetChild (2)));
    ASSERT_EQ (editor->VgetSelectedComponentList().size(), 2);

    editor->VremoveAllChildComponents();

    EXPECT_TRUE (editor->VgetSelectedComponentList().isEmpty());
    EXPECT_EQ (editor->VgetChildCount(), 0);
    EXPECT_EQ (editor->getNumChildComponents(), 0);
    EXPECT_EQ (container->VgetChildCount(), 0);

    // Without a container there is nothing to remove.
    VTestEditor bare (nullptr);
    bare.VremoveAllChildComponents();
    EXPECT_EQ (bare.VgetChildCount(), 0);
}

TEST_F (DisplayOperations, ZoomScalesTheDisplayAndUnusableFactorsAreIgnored)
{
    editor->VsetZoomFactor (2.0f);
    EXPECT_EQ (editor->getTransform(), juce::AffineTransform::scale (2.0f));

    // NaN compares false with everything and infinity is greater than zero, so a plain test for
    // "not positive" would let both through. The scale of 2 set above has to survive each of them.
    for (float bad : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        editor->VsetZoomFactor (bad);
        EXPECT_EQ (editor->getTransform(), juce::AffineTransform::scale (2.0f)) << bad;
    }

    editor->VsetZoomFactor (0.5f);
    EXPECT_EQ (editor->getTransform(), juce::AffineTransform::scale (0.5f));
}

TEST_F (DisplayOperations, FittingGivesTheContainerSizeAndPlacesTheDisplayAtTheOrigin)
{
    editor->setBounds (30, 40, 10, 10);
    // The -1 start values show whether the call wrote to its arguments; without a container they
    // must stay as they are.
    int width = -1, height = -1;
    editor->VfitToContainer (width, height);
    EXPECT_EQ (width, 400);
    EXPECT_EQ (height, 300);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 400, 300));

    VTestEditor bare (nullptr);
    bare.setBounds (5, 5, 20, 20);
    width = height = -1;
    bare.VfitToContainer (width, height);
    EXPECT_EQ (width, -1);
    EXPECT_EQ (bare.getBounds(), juce::Rectangle<int> (5, 5, 20, 20));
}

TEST_F (DisplayOperations, MarkingModifiedReachesTheContainer)
{
    // Adding the children may have set the flag already, so it is cleared to make the later check
    // mean something.
    container->VsetModifiedWithChildren (false);
    editor->VmarkContainerModified();
    EXPECT_TRUE (container->VisModified());
}

TEST_F (DisplayOperations, ClearingTheClipboardEmptiesItAndTakesPasteAway)
{
    auto copy = std::unique_ptr<VComponent> (makeViewChild (0, 0, 10, 10));
    // The clipboard takes ownership of the copy.
    VEditorClipboard::VgetInstance().Vadd (std::move (copy));
    ASSERT_TRUE (pasteOffered());

    VBaseEditor::VclearClipboard();

    EXPECT_EQ (VEditorClipboard::VgetInstance().VgetObjectCount(), 0);
    EXPECT_FALSE (pasteOffered());
}
