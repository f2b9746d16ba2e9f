// Drawing item views: covers and modes, the editing menu, the shapes' hit tests and
// geometry, the label's in-place editing and the picture item's sources.
#include "tests/ui/views/drawing/VDrawingViewTestSupport.h"
#include "support/VAllocationCount.h"
#include "support/VTestFiles.h"
#include "support/VTestGIF.h"

#include "control/panel/VDrawingComponent.h"
#include "control/panel/VDrawingImageComponent.h"
#include "control/panel/VDrawingLabelComponent.h"
#include "core/VSystemSettings.h"
#include "support/VLogCapture.h"
#include "support/VRecordingViewListener.h"
#include "support/VViewRenderHarness.h"
#include "ui/views/controls/VControlSelectThumb.h"
#include "ui/views/drawing/VGUIDrawingComponent.h"
#include "ui/views/drawing/VGUIDrawingImageComponent.h"
#include "ui/views/drawing/VGUIDrawingLabelComponent.h"
#include "ui/widgets/VEmbeddedImage.h"

using namespace VDrawingViewTest;

namespace
{
// Flattens a menu into its item IDs in display order, with -1 for a separator, so one vector
// comparison checks the items, their order and their grouping. The iterator is not recursive, so a
// sub-menu would count as a single entry.
std::vector<int> drawingMenuIDs (const juce::PopupMenu& menu)
{
    std::vector<int> ids;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        ids.push_back (it.getItem().isSeparator ? -1 : it.getItem().itemID);
    return ids;
}

// The size is set after VobjectInitialize, so no default applied by that call can replace it. The
// model passed in is returned for convenience; it still belongs to the caller.
VDrawingRectangleComponent& sizedRectangle (VDrawingRectangleComponent& model, int w, int h)
{
    model.VobjectInitialize();
    model.VsetSize (w, h);
    return model;
}
} // namespace

class DrawingViews : public VTempDataFolder
{
};

// Drives one view through selection and mode changes. Both covers are shown and hidden by giving
// or taking their parent, so the tests look at getParentComponent rather than at a visibility
// flag.
TEST_F (DrawingViews, CoversFollowModeAndSelectionAndSuperUserFlagTravelsOnlyWithMode)
{
    VDrawingRectangleComponent model;
    sizedRectangle (model, 100, 60);
    auto view = openView<VGUIDrawingRectangleComponent> (model, 0, true);

    // This pointer is kept to the end of the test: comparing it after each mode change shows that
    // the same cover is reused and not rebuilt.
    auto* editing = view->VgetEditingCover();
    ASSERT_NE (editing, nullptr);
    EXPECT_EQ (editing->getParentComponent(), view.get());
    EXPECT_EQ (editing->VgetThumbWidth(), 100);
    EXPECT_EQ (editing->VgetThumbHeight(), 60);
    EXPECT_EQ (view->VgetMaximumWidth(), 2000);
    EXPECT_EQ (view->VgetMaximumHeight(), 2000);

    view->vsetThumbVisible (true);
    ASSERT_NE (view->VgetSelectionCover(), nullptr);
    EXPECT_EQ (view->VgetSelectionCover()->getParentComponent(), view.get());
    view->vsetThumbVisible (false);
    // The hidden selection cover is detached but still exists, which is why it can be asked for
    // its parent here.
    EXPECT_EQ (view->VgetSelectionCover()->getParentComponent(), nullptr);

    // Same mode, new flag: ignored.
    view->VsetDisplayMode (0, false);
    EXPECT_TRUE (view->VgetSuperUserMode());

    // Online: the editing cover is taken off but kept; back in the editor it returns.
    view->VsetDisplayMode (1, false);
    // This time the mode really changes from 0 to 1, so the flag passed along with it is taken
    // over.
    EXPECT_FALSE (view->VgetSuperUserMode());
    EXPECT_EQ (view->VgetEditingCover(), editing);
    EXPECT_EQ (editing->getParentComponent(), nullptr);
    view->VsetDisplayMode (0, true);
    EXPECT_EQ (view->VgetEditingCover(), editing);
    EXPECT_EQ (editing->getParentComponent(), view.get());
}

// Three conditions must hold together for the editing items to appear: mode 0, the super user flag
// and a model that may be edited.
TEST_F (DrawingViews, PopupOffersEditingItemsOnlyToSuperUserOnEditableModelInEditor)
{
    struct Case
    {
        int mode;
        bool superUser;
        bool nonEditable;
        bool offered;
    };
    // The first row meets all three conditions. Each later row breaks exactly one of them: the
    // flag, then the model, then the mode. A wrong result therefore points at a single condition.
    const Case cases[] = {
        { 0, true, false, true },
        { 0, false, false, false },
        { 0, true, true, false },
        { 1, true, false, false },
    };
    for (const auto& c : cases)
    {
        VDrawingRectangleComponent model;
        sizedRectangle (model, 60, 60);
        model.VsetNonEditable (c.nonEditable);
        auto view = openView<VGUIDrawingRectangleComponent> (model, c.mode, c.superUser);
        juce::PopupMenu menu;
        // The result is true in every row, even where nothing was added, so it cannot be read as
        // "there are items to show".
        EXPECT_TRUE (view->VaddPopupMenuItems (menu));
        // The toolkit drops a separator that would open the menu.
        if (c.offered)
            EXPECT_EQ (drawingMenuIDs (menu), (std::vector<int> { 41, 40, -1, 42, 43 }));
        else
            EXPECT_EQ (menu.getNumItems(), 0) << c.mode << c.superUser << c.nonEditable;
    }
}

// Both recorders write into one shared log. Separate logs would show that each was called, but not
// which came first.
TEST_F (DrawingViews, PopupActionsReachEveryListenerNewestFirst)
{
    VDrawingRectangleComponent model;
    sizedRectangle (model, 60, 60);
    auto view = openView<VGUIDrawingRectangleComponent> (model);
    std::vector<VRecordingViewListener::Call> log;
    VRecordingViewListener older (&log), newer (&log);
    view->VaddGUIComponentListener (&older);
    view->VaddGUIComponentListener (&newer);

    // Each pair maps a menu item ID to the number the recorder notes for the listener call, so
    // item 42 must arrive as slot 37. The numbers do not run in parallel: 40 and 41 give 34 and
    // 35, while 42 and 43 skip to 37 and 38.
    const std::pair<int, int> actions[] = { { 40, 34 }, { 41, 35 }, { 42, 37 }, { 43, 38 } };
    for (const auto& [item, slot] : actions)
    {
        // Cleared in every round, so that a size of 2 means one call per listener for this item
        // alone.
        log.clear();
        view->VperformPopupAction (item);
        ASSERT_EQ (log.size(), 2u) << item;
        EXPECT_EQ (log[0].listener, &newer);
        EXPECT_EQ (log[1].listener, &older);
        EXPECT_EQ (log[0].slot, slot);
        EXPECT_EQ (log[1].slot, slot);
    }
    // The recorders are declared after the view and are destroyed before it, so they are taken off
    // here to leave the view no pointers to dead listeners.
    view->VremoveGUIComponentListener (&older);
    view->VremoveGUIComponentListener (&newer);
}

// The item measures 100 x 60. The first three points lie 2 pixels from the left edge, 4 from the
// right and 2 from the top, and count as on the outline. The centre is 30 pixels from the nearest
// edge and is missed until the area is filled.
TEST_F (DrawingViews, RectangleIsPickedNearItsOutlineUnlessFilledAndNeverOnline)
{
    VDrawingRectangleComponent model;
    sizedRectangle (model, 100, 60);
    auto view = openView<VGUIDrawingRectangleComponent> (model);
    // The points below are chosen for this width, so the test stops here if the view did not take
    // its size from the model.
    ASSERT_EQ (view->getWidth(), 100);
    EXPECT_TRUE (view->hitTest (2, 30));
    EXPECT_TRUE (view->hitTest (96, 30));
    EXPECT_TRUE (view->hitTest (50, 2));
    EXPECT_FALSE (view->hitTest (50, 30));

    model.VsetFillArea (true);
    // The view is refreshed between the model change and the hit test, so that it works with the
    // new fill flag.
    view->VobtainDataFromModel();
    EXPECT_TRUE (view->hitTest (50, 30));

    view->VsetDisplayMode (1, false);
    // All three points hit in the editor, the centre thanks to the fill, so a miss here is due to
    // the mode alone. The first element names its type so that the list can be deduced; the others
    // may then be bare braces.
    for (auto [x, y] : { std::pair { 2, 30 }, { 96, 30 }, { 50, 30 } })
        EXPECT_FALSE (view->hitTest (x, y));
}

// Of the three colours, the first turns up as the fill and the second as the outline. With a
// thickness of 3, column 1 belongs to the left outline and (20, 15) to the fill.
TEST_F (DrawingViews, RectanglePaintsOutlineAndFillButSkipsOutlineForInnerRepaint)
{
    VDrawingRectangleComponent model;
    sizedRectangle (model, 40, 30);
    model.VsetColours ("red", "blue", "white");
    model.VsetLineThickness (3);
    model.VsetFillArea (true);
    auto view = openView<VGUIDrawingRectangleComponent> (model);

    const auto whole = VViewRenderHarness::Vrender (*view);
    EXPECT_EQ (VViewRenderHarness::Vargb (whole, 1, 15), 0xff0000ffu);
    EXPECT_EQ (VViewRenderHarness::Vargb (whole, 20, 15), 0xffff0000u);

    // Only columns and rows 10 to 19 are repainted. The fill shows at (15, 15), while column 1
    // lies outside that area and stays at 0, fully transparent.
    const auto inner = VViewRenderHarness::Vrender (*view, { 10, 10, 10, 10 });
    EXPECT_EQ (VViewRenderHarness::Vargb (inner, 15, 15), 0xffff0000u);
    EXPECT_EQ (VViewRenderHarness::Vargb (inner, 1, 15), 0u);
}

TEST_F (DrawingViews, EllipseOutlineAreaAndRingHitTest)
{
    // The three results fit one rule for a third argument t: the area starts at t / 2 but never
    // below 1, and its size shrinks by t. For t = 6 that gives an offset of 3 and 60 - 6 = 54 by
    // 40 - 6 = 34; for t = 0 the offset is still 1 and the size stays whole.
    EXPECT_EQ (VGUIDrawingEllipseComponent::VgetOutlineArea (60, 40, 1), juce::Rectangle<int> (1, 1, 59, 39));
    EXPECT_EQ (VGUIDrawingEllipseComponent::VgetOutlineArea (60, 40, 0), juce::Rectangle<int> (1, 1, 60, 40));
    EXPECT_EQ (VGUIDrawingEllipseComponent::VgetOutlineArea (60, 40, 6), juce::Rectangle<int> (3, 3, 54, 34));

    VDrawingEllipseComponent model;
    model.VobjectInitialize();
    model.VsetSize (100, 50);
    auto view = openView<VGUIDrawingEllipseComponent> (model);
    EXPECT_TRUE (view->hitTest (2, 25));   // on the ring, left
    EXPECT_FALSE (view->hitTest (50, 25)); // centre
    EXPECT_FALSE (view->hitTest (1, 1));   // corner outside the ellipse
    model.VsetFillArea (true);
    view->VobtainDataFromModel();
    // The centre lay inside the ring and was missed above. Filling makes the inside count as well.
    EXPECT_TRUE (view->hitTest (50, 25));
}

TEST_F (DrawingViews, LineStrokesArrowHeadsAndHitTests)
{
    // The double arrow is made of two strokes that both start in the middle and run outwards. An
    // arrow head sits at the end of its line, so this direction puts one head at each edge.
    const auto doubleArrow = VGUIDrawingLineComponent::VgetStrokes (4, 101, 40);
    ASSERT_EQ (doubleArrow.size(), 2);
    EXPECT_TRUE (doubleArrow[0].arrow && doubleArrow[1].arrow);
    EXPECT_EQ (doubleArrow[0].line, juce::Line<float> (50.5f, 20.0f, 101.0f, 20.0f));
    EXPECT_EQ (doubleArrow[1].line, juce::Line<float> (50.5f, 20.0f, 0.0f, 20.0f));

    // The vertical stroke stands at a whole pixel: a width of 31 gives x = 15, not 15.5, whereas
    // the middle of the 101 wide double arrow above stays at 50.5. The line runs from the bottom
    // to the top, which puts the head at the top.
    const auto upArrow = VGUIDrawingLineComponent::VgetStrokes (6, 31, 40);
    ASSERT_EQ (upArrow.size(), 1);
    EXPECT_EQ (upArrow[0].line, juce::Line<float> (15.0f, 40.0f, 15.0f, 0.0f));

    // Types without a line of their own yield an empty list and no fallback stroke, and a negative
    // type is handled the same way.
    for (int type : { 0, 17, -1 })
        EXPECT_TRUE (VGUIDrawingLineComponent::VgetStrokes (type, 101, 40).isEmpty()) << type;

    // Each row holds the argument, the head's width and its length. The rows fit a width of twice
    // the argument but at least 10, and a length of twice the width: 8 gives 16 and 32, while 1
    // and 2 both end at 10 and 20.
    const int heads[][3] = { { 1, 10, 20 }, { 2, 10, 20 }, { 8, 16, 32 } };
    for (const auto& h : heads)
    {
        EXPECT_EQ (VGUIDrawingLineComponent::VgetArrowHeadWidth (h[0]), (float) h[1]);
        EXPECT_EQ (VGUIDrawingLineComponent::VgetArrowHeadLength (h[0]), (float) h[2]);
    }

    VDrawingLineComponent model;
    model.VobjectInitialize();
    model.VsetSize (100, 40);
    model.VsetLineType (9); // rising diagonal
    auto view = openView<VGUIDrawingLineComponent> (model);
    // The diagonal runs from (0, 40) to (100, 0), so (50, 20) is its midpoint. At x = 10 the line
    // is at y = 36, which leaves (10, 5) far off it.
    EXPECT_TRUE (view->hitTest (50, 20));
    EXPECT_FALSE (view->hitTest (10, 5));

    // Type 17 has no strokes, as checked above, so the view paints nothing. In the editor it is
    // still picked at (10, 5), a point the diagonal refused, so an item that cannot be seen can
    // still be selected there.
    model.VsetLineType (17);
    view->VobtainDataFromModel();
    EXPECT_TRUE (view->hitTest (10, 5));
    EXPECT_EQ (VViewRenderHarness::VcountPainted (VViewRenderHarness::Vrender (*view)), 0);
    view->VsetDisplayMode (1, false);
    EXPECT_FALSE (view->hitTest (50, 20));
}

TEST_F (DrawingViews, LabelDoubleClickInEditorEditsModelText)
{
    VDrawingLabelComponent model;
    model.VobjectInitialize();
    model.VsetLabelText ("Old");
    auto view = openView<VGUIDrawingLabelComponent> (model);
    EXPECT_EQ (view->VgetTextLabel().getText(), "Old");

    auto* cover = view->VgetEditingCover();
    ASSERT_NE (cover, nullptr);
    // The double click goes to the editing cover and not to the label, so this covers the whole
    // path from the cover to the label's text editor. A null editor afterwards means that the
    // click was not passed on.
    cover->mouseDoubleClick (leftEvent (*cover));
    auto* editor = view->VgetTextLabel().getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText ("Stage left");
    // False means that the typed text is kept; true would discard it and the model would still
    // hold "Old".
    view->VgetTextLabel().hideEditor (false);

    EXPECT_EQ (model.VgetLabelText(), "Stage left");
    // The edit must also mark the model as changed, not just replace its text.
    EXPECT_TRUE (model.VisModified());
}

TEST_F (DrawingViews, LabelInsetFollowsBorderColour)
{
    VDrawingLabelComponent model;
    model.VobjectInitialize();
    model.VsetSize (80, 30);
    model.VsetColours ("black", "transparentBlack", "white");
    auto view = openView<VGUIDrawingLabelComponent> (model);
    view->resized();
    // A transparent border takes no room, so the label fills the whole 80 x 30 item.
    EXPECT_EQ (view->VgetTextLabel().getBounds(), juce::Rectangle<int> (0, 0, 80, 30));

    model.VsetColours ("black", "red", "white");
    view->VobtainDataFromModel();
    // Only the colour changed. The toolkit calls resized when the size changes, so the new layout
    // is asked for directly. A visible border insets the label by 2 on each side: 80 - 4 = 76 and
    // 30 - 4 = 26.
    view->resized();
    EXPECT_EQ (view->VgetTextLabel().getBounds(), juce::Rectangle<int> (2, 2, 76, 26));
}

//==============================================================================
// Picture item

class DrawingImageViews : public VTempDataFolder
{
protected:
    // The folder is created on each call, so a test can write into it without preparing it first.
    juce::File dataFolder() const
    {
        auto folder = VSystemSettings::get().VgetApplicationDataFolder();
        folder.createDirectory();
        return folder;
    }

    /** A valid picture file of exactly `size` bytes (padding after the image end). */
    juce::File writePicture (const juce::File& file, juce::Colour colour, int side, juce::int64 size = 0)
    {
        auto bytes = solidPNG (colour, side, side);
        // A size of 0, or one below the encoded length, leaves the picture as it is. Otherwise the
        // added bytes are zeroed, so the file's content is the same on every run.
        if (size > (juce::int64) bytes.getSize())
            bytes.setSize ((size_t) size, true);
        VTestFiles::Vwrite (file, bytes.getData(), bytes.getSize());
        return file;
    }

    // The name is set after the model's initialisation and before the view's, because the view
    // loads its picture in VobjectInitialize. The view is given the model's address, so the
    // caller's model must outlive the returned view.
    std::unique_ptr<VGUIDrawingImageComponent> initialised (VDrawingImageComponent& model, const juce::String& name)
    {
        model.VobjectInitialize();
        model.VsetImageName (name);
        auto view = std::make_unique<VGUIDrawingImageComponent> (&model);
        view->VobjectInitialize();
        return view;
    }
};

// Other tests compare against this picture's width and pixels. If it were missing they would be
// comparing with an empty image.
TEST_F (DrawingImageViews, BlankPictureIsBuiltIn)
{
    EXPECT_TRUE (VUtility::VgetEmbeddedImage ("BlankImage_png").isValid());
}

TEST_F (DrawingImageViews, FileOfTheSizeLimitIsShownOneByteMoreIsRefusedAndLogged)
{
    VLogCapture log (2);
    // The limit is 2097152 bytes, that is 2 x 1024 x 1024. Both files hold the same 5 x 5 picture,
    // so the single extra byte is the only difference between them.
    writePicture (dataFolder().getChildFile ("limit.png"), juce::Colours::green, 5, 2097152);
    writePicture (dataFolder().getChildFile ("over.png"), juce::Colours::green, 5, 2097153);

    VDrawingImageComponent atLimit;
    auto shown = initialised (atLimit, "limit.png");
    EXPECT_EQ (shown->VgetIconWidth(), 5);
    // Checked before the second file is opened, while a warning could only have come from the file
    // at the limit.
    EXPECT_FALSE (log.text().contains ("too large"));

    VDrawingImageComponent over;
    auto refused = initialised (over, "over.png");
    const auto blank = VUtility::VgetEmbeddedImage ("BlankImage_png");
    EXPECT_EQ (refused->VgetIconWidth(), blank.getWidth());
    EXPECT_TRUE (log.lines().contains ("VGUIDrawingImageComponent::VobjectInitialize: Image file too large."));
    EXPECT_TRUE (log.text().contains ("WARNING"));
}

TEST_F (DrawingImageViews, AFileIsDecodedThroughTheCheckedDecodingAGIFIncluded)
{
    // The toolkit's own reader sized a GIF's picture from its frame: a 1 x 1 screen
    // could carry 60000 x 60000. A file goes through the checked decoding, which
    // shows a GIF as its first frame and refuses such a claim.
    VTestGIF::Picture picture;
    picture.width = 6;
    picture.height = 4;
    picture.colours = { 0xff0000, 0x0000ff };
    VTestGIF::Frame frame;
    frame.width = 6;
    frame.height = 4;
    // 24 indices cover the 6 x 4 frame, and index 0 selects the first colour, red.
    frame.indices.assign (24, 0);
    picture.frames.push_back (frame);
    const auto plain = VTestGIF::encode (picture);
    VTestFiles::Vwrite (dataFolder().getChildFile ("red.gif"), plain.data(), plain.size());
    picture.width = picture.height = 1;
    // The claimed frame has 3.6 billion pixels, about 14 GB at four bytes each, although the file
    // itself is tiny.
    picture.frames[0].width = picture.frames[0].height = 60000;
    picture.frames[0].codes = { 0x04 };
    const auto claim = VTestGIF::encode (picture);
    VTestFiles::Vwrite (dataFolder().getChildFile ("claim.gif"), claim.data(), claim.size());

    VDrawingImageComponent shownModel;
    auto shown = initialised (shownModel, "red.gif");
    ASSERT_EQ (shown->VgetIconWidth(), 6);
    // (5, 3) is the last pixel of the frame, so the picture must be decoded to its end.
    EXPECT_EQ (shown->VgetIconImage().getPixelAt (5, 3), juce::Colours::red);

    // Created after the good GIF has been shown, so the measurement belongs to the refused file.
    // The largest single block must stay under 4 MB, which rules out a buffer of the claimed size.
    VAllocationCount allocated;
    VDrawingImageComponent refusedModel;
    auto refused = initialised (refusedModel, "claim.gif");
    EXPECT_FALSE (refused->VgetIconImage().isValid());
    if (VAllocationCount::VisCounting())
        EXPECT_LT (allocated.VgetLargestBytes(), (size_t) 4 * 1024 * 1024);
}

// The widths tell which file was read: x.png is 7 wide outside the data folder and 3 wide inside
// it, and the blank picture stands for no file at all.
TEST_F (DrawingImageViews, NamesReachOnlyFilesInsideTheDataFolder)
{
    // The folder is a sibling of the data folder, so "../outside-pictures" would really lead to it
    // if the path were followed.
    const auto outside = dataFolder().getParentDirectory().getChildFile ("outside-pictures");
    outside.createDirectory();
    writePicture (outside.getChildFile ("x.png"), juce::Colours::red, 7);
    writePicture (outside.getChildFile ("elsewhere.png"), juce::Colours::red, 7);
    writePicture (dataFolder().getChildFile ("x.png"), juce::Colours::green, 3);

    const auto blankWidth = VUtility::VgetEmbeddedImage ("BlankImage_png").getWidth();
    struct Case
    {
        juce::String name;
        int width;
    };
    // Only the last part of a name is used, with either kind of slash and for full paths too. The
    // first three names therefore end at the inner x.png, elsewhere.png is not found inside, and
    // ".." names no picture.
    const Case cases[] = {
        { "../outside-pictures/x.png", 3 },
        { "..\\outside-pictures\\x.png", 3 },
        { outside.getChildFile ("x.png").getFullPathName(), 3 },
        { outside.getChildFile ("elsewhere.png").getFullPathName(), blankWidth },
        { "..", blankWidth },
        { "sub/..", blankWidth },
    };
    for (const auto& c : cases)
    {
        VDrawingImageComponent model;
        auto view = initialised (model, c.name);
        EXPECT_EQ (view->VgetIconWidth(), c.width) << c.name;
    }
    EXPECT_EQ (VGUIDrawingImageComponent::VgetPictureFile (dataFolder(), "/etc/passwd"), dataFolder().getChildFile ("passwd"));
    // After the final slash no file name is left, and the result is an empty File rather than the
    // data folder itself.
    EXPECT_EQ (VGUIDrawingImageComponent::VgetPictureFile (dataFolder(), "a/"), juce::File());
}

TEST_F (DrawingImageViews, StoredBytesAreShownAndSurviveSaveAndLoad)
{
    VDrawingImageComponent model;
    model.VobjectInitialize();
    model.VsetSize (20, 20);
    // No file has this name, so the red can only come from the bytes stored in the model.
    model.VsetImageName ("no-such-picture.png");
    model.VsetImageData (solidPNG (juce::Colours::red, 4, 4));

    auto view = openView<VGUIDrawingImageComponent> (model);
    EXPECT_EQ (VViewRenderHarness::Vargb (VViewRenderHarness::Vrender (*view), 10, 10), 0xffff0000u);

    juce::MemoryOutputStream out;
    ASSERT_TRUE (model.VsaveXML (out, 0, nullptr, nullptr));
    auto element = juce::XmlDocument::parse (out.toString());
    ASSERT_NE (element, nullptr);
    VDrawingImageComponent loaded;
    loaded.VobjectInitialize();
    // The attributes are loaded after initialisation, so that defaults cannot overwrite them. The
    // size is then set again, which keeps (10, 10) in the middle of the 20 x 20 item.
    loaded.VloadXMLAttribute (*element);
    loaded.VsetSize (20, 20);
    auto reloaded = openView<VGUIDrawingImageComponent> (loaded);
    EXPECT_EQ (VViewRenderHarness::Vargb (VViewRenderHarness::Vrender (*reloaded), 10, 10), 0xffff0000u);
}

TEST_F (DrawingImageViews, WithoutBytesOrLoadablePictureTheBlankPictureIsShown)
{
    VDrawingImageComponent model;
    model.VobjectInitialize();
    model.VsetImageName ("no-such-picture.png");
    auto view = openView<VGUIDrawingImageComponent> (model);
    const auto blank = VUtility::VgetEmbeddedImage ("BlankImage_png");
    ASSERT_TRUE (view->VgetIconImage().isValid());
    EXPECT_EQ (view->VgetIconWidth(), blank.getWidth());
    // The width alone could match by chance, so a pixel is compared as well.
    EXPECT_EQ (view->VgetIconImage().getPixelAt (0, 0), blank.getPixelAt (0, 0));
}
