// The rotatable label and its list, rendered into images, and the clickable label
// driven by mouse events, headless.
#include "support/VTestEnvironment.h"
#include "ui/widgets/VClickableLabel.h"
#include "ui/widgets/VRotatableLabel.h"

#include <gtest/gtest.h>

namespace
{
/** Renders `child` as its parent draws it (with its transform), on transparent. */
juce::Image renderInParent (juce::Component& child, int width, int height)
{
    // The child is drawn through a temporary parent because a component's transform is applied by
    // its parent's painting; painting the child directly would show it unturned.
    juce::Component parent;
    parent.setBounds (0, 0, width, height);
    parent.addAndMakeVisible (child);
    // The final true clears the image, so pixels nobody draws keep alpha 0. The list tests rely on
    // that to tell free lines from background.
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        // The inner scope ends the Graphics object, and with it the drawing, before the image is
        // handed back.
        juce::Graphics g (image);
        parent.paintEntireComponent (g, false);
    }
    // The child belongs to the caller and outlives this parent, so it is detached again and can be
    // rendered a second time.
    parent.removeChildComponent (&child);
    return image;
}

/** The pixels drawn in the text colour (dark on the white background). */
std::vector<std::vector<bool>> inkOf (const juce::Image& image)
{
    // Indexed row first, as ink[y][x]. A transparent pixel has brightness 0 and therefore counts
    // as ink, so the component under test must fill its background over the whole image.
    std::vector<std::vector<bool>> ink ((size_t) image.getHeight(), std::vector<bool> ((size_t) image.getWidth()));
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ink[(size_t) y][(size_t) x] = image.getPixelAt (x, y).getBrightness() < 0.5f;
    return ink;
}

// Grows a box around the ink pixels; without ink it stays empty. Right and bottom lie one past the
// last pixel: ink at (3, 4) and (7, 6) gives x 3, y 4, width 5, height 3, so getRight() is 8.
juce::Rectangle<int> inkBounds (const std::vector<std::vector<bool>>& ink)
{
    juce::Rectangle<int> bounds;
    bool any = false;
    for (size_t y = 0; y < ink.size(); ++y)
        for (size_t x = 0; x < ink[y].size(); ++x)
            if (ink[y][x])
            {
                const juce::Rectangle<int> pixel ((int) x, (int) y, 1, 1);
                bounds = any ? bounds.getUnion (pixel) : pixel;
                any = true;
            }
    return bounds;
}

// Sizes are compared first, so the loops read the same coordinates in both images. Colours must
// match exactly, alpha included.
bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Builds a left-button event at (5, 5) with the press at the same place and time and no drag, so
// it reads as a plain click. The component is both event component and originator; its name is
// what the recording listener writes down.
juce::MouseEvent clickOn (juce::Component& c, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> position (5.0f, 5.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, position, now, clicks, false);
}
} // namespace

//==============================================================================
TEST (RotatableLabelTest, EachRotationMapsTheLabelAsItsTableSays)
{
    // For a label of width 60, rotation 1 maps (x, y) to (y, 60 - x), a quarter turn to the left:
    // (60, 20) lands on (20, 0). Rotation 3 maps it to (60 - y, x), a quarter turn to the right:
    // (60, 20) lands on (40, 60). Rotation 2 gives (60 - x, 20 - y).
    struct Case { int rotation; juce::Point<float> topLeft, bottomRight; };
    // A 60 x 20 label at the parent's origin: where its corners (0, 0) and (60, 20) land.
    const Case cases[] = {
        { 0, { 0, 0 }, { 60, 20 } },
        { 1, { 0, 60 }, { 20, 0 } },
        { 2, { 60, 20 }, { 0, 0 } },
        { 3, { 60, 0 }, { 40, 60 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rotation);
        VRotatableLabel label;
        // The rotation is set while the label still has no size, so the expected corners are
        // reached only if the transform is worked out again when the bounds change.
        label.VsetRotation (c.rotation, 0);
        label.setBounds (0, 0, 60, 20);
        const auto transform = label.getTransform();
        EXPECT_EQ (juce::Point<float> (0, 0).transformedBy (transform), c.topLeft);
        EXPECT_EQ (juce::Point<float> (60, 20).transformedBy (transform), c.bottomRight);
    }

    // The label's position is added before the turn, as JUCE applies transforms:
    // a caption placed at (-20, 0) with its unturned size shows as a strip at the left.
    juce::Component parent;
    parent.setBounds (0, 0, 20, 200);
    VRotatableLabel caption;
    parent.addAndMakeVisible (caption);
    caption.VsetRotation (1, 0);
    caption.setBounds (-20, 0, 180, 20);
    // The unturned box spans x -20 to 160 and y 0 to 20. With width 180 the turn maps (x, y) to
    // (y, 180 - x), so x becomes 0 to 20 and y becomes 20 to 200.
    EXPECT_EQ (caption.getBoundsInParent(), juce::Rectangle<int> (0, 20, 20, 180));
}

TEST (RotatableLabelTest, HalfTurnLeftJustifiedDrawsUpsideDownFromTheRightEdge)
{
    constexpr int w = 160, h = 40;
    VRotatableLabel upright;
    upright.VsetText ("Level");
    upright.VsetRotation (0, 1);
    upright.setBounds (0, 0, w, h);
    const auto uprightInk = inkOf (renderInParent (upright, w, h));

    VRotatableLabel turned;
    turned.VsetText ("Level");
    turned.VsetRotation (2, 1);
    turned.setBounds (0, 0, w, h);
    const auto turnedInk = inkOf (renderInParent (turned, w, h));

    // Upright: at the top left. Turned: at the bottom right.
    const auto uprightBox = inkBounds (uprightInk);
    const auto turnedBox = inkBounds (turnedInk);
    // An empty box sits at (0, 0) and would pass the two upper limits below, so missing text has
    // to stop the test here.
    ASSERT_FALSE (uprightBox.isEmpty());
    EXPECT_LT (uprightBox.getX(), 5);
    EXPECT_LT (uprightBox.getY(), 10);
    EXPECT_GT (turnedBox.getRight(), w - 5);
    EXPECT_GT (turnedBox.getBottom(), h - 10);
    // A half turn swaps the edges: if the upright ink ends at x 40, the turned ink starts at 160 -
    // 40 = 120. One pixel of slack allows for antialiased edges that fall on the other side of the
    // ink threshold.
    EXPECT_NEAR (turnedBox.getX(), w - uprightBox.getRight(), 1);
    EXPECT_NEAR (turnedBox.getY(), h - uprightBox.getBottom(), 1);

    // Pixel by pixel the turned text is the upright one turned by half a circle.
    int both = 0, either = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const bool a = turnedInk[(size_t) y][(size_t) x];
            // The half turn takes pixel (x, y) from (159 - x, 39 - y), hence the -1 in both
            // indices.
            const bool b = uprightInk[(size_t) (h - 1 - y)][(size_t) (w - 1 - x)];
            both += a && b;
            either += a || b;
        }
    // Keeps the division below from dividing by zero. The ratio is shared ink over all ink: 170
    // shared pixels out of 200 give 0.85 and pass.
    ASSERT_GT (either, 0);
    EXPECT_GT ((double) both / either, 0.8);
}

TEST (RotatableLabelTest, JustificationNumbersAreTopAligned)
{
    EXPECT_EQ (VRotatableLabel::VgetTopJustification (0).getFlags(), juce::Justification::centredTop);
    EXPECT_EQ (VRotatableLabel::VgetTopJustification (1).getFlags(), juce::Justification::topLeft);
    // Numbers other than 0 and 1 fall through to the right-hand side, negative ones too.
    for (int other : { 2, 7, -1 })
        EXPECT_EQ (VRotatableLabel::VgetTopJustification (other).getFlags(), juce::Justification::topRight);
}

TEST (RotatableLabelTest, EmptyLabelFillsItsBackgroundOnly)
{
    VRotatableLabel label (juce::Colour (0xff123456), juce::Colours::white);
    label.setBounds (0, 0, 30, 10);
    const auto image = renderInParent (label, 30, 10);
    // First, middle and last pixel of the 30 x 10 image; the colour passed first to the
    // constructor is the background.
    for (const auto& p : { juce::Point<int> (0, 0), juce::Point<int> (15, 5), juce::Point<int> (29, 9) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), juce::Colour (0xff123456));
}

//==============================================================================
namespace
{
juce::Image renderList (VRotatableLabelList& list)
{
    // Sized for three rows of 20 pixels, so the first row covers y 0 to 19. The same size serves
    // the list without rows.
    list.setBounds (0, 0, 120, 3 * 20);
    return renderInParent (list, 120, 60);
}

const juce::String names[] = { "Input 1", "Input 2", "Input 3" };
} // namespace

TEST (RotatableLabelListTest, RowsShowTheirAlternativeTextWhenOneIsSet)
{
    // An empty alternative means that the row keeps its own text, so only the middle row changes.
    const juce::String alternatives[] = { "", "Lectern", "" };

    VRotatableLabelList withAlternative;
    withAlternative.VsetTexts (names, 3);
    withAlternative.VsetAlternativeTexts (alternatives, 3);
    EXPECT_EQ (withAlternative.VgetRowText (0), "Input 1");
    EXPECT_EQ (withAlternative.VgetRowText (1), "Lectern");
    EXPECT_EQ (withAlternative.VgetRowText (2), "Input 3");

    // What it draws is what a list of the texts it shows draws, and not the plain list.
    VRotatableLabelList expected;
    expected.VsetTexts (juce::StringArray ({ "Input 1", "Lectern", "Input 3" }));
    VRotatableLabelList plain;
    plain.VsetTexts (names, 3);

    const auto drawn = renderList (withAlternative);
    EXPECT_TRUE (imagesEqual (drawn, renderList (expected)));
    // Without this check, a list that ignored alternatives in both text and drawing comparisons
    // could go unnoticed if the two label sets happened to look alike.
    EXPECT_FALSE (imagesEqual (drawn, renderList (plain)));

    // Rows keep a free line and a free left column; the rest is background.
    EXPECT_EQ (drawn.getPixelAt (0, 5).getAlpha(), 0);
    // y 19 is the last line of the first row, which stays free. Across the row the fill reaches x
    // 118, and x 119 is free again.
    EXPECT_EQ (drawn.getPixelAt (60, 19).getAlpha(), 0);
    EXPECT_EQ (drawn.getPixelAt (118, 1), juce::Colours::white);
    EXPECT_EQ (drawn.getPixelAt (119, 1).getAlpha(), 0);
}

TEST (RotatableLabelListTest, AlternativesOfAnotherCountAreIgnoredAndDroppedWithTheRowCount)
{
    VRotatableLabelList list;
    const juce::String two[] = { "A", "B" };
    list.VsetAlternativeTexts (two, 2); // no rows yet
    EXPECT_FALSE (list.VhasAlternativeTexts());

    list.VsetTexts (names, 3);
    // Two alternatives for three rows are refused as a whole; none is applied to the first two
    // rows.
    list.VsetAlternativeTexts (two, 2);
    EXPECT_FALSE (list.VhasAlternativeTexts());
    EXPECT_EQ (list.VgetRowText (0), "Input 1");

    VRotatableLabelList plain;
    plain.VsetTexts (names, 3);
    EXPECT_TRUE (imagesEqual (renderList (list), renderList (plain)));

    // Alternatives taken for three rows do not outlive a change to two rows.
    const juce::String three[] = { "X", "Y", "Z" };
    list.VsetAlternativeTexts (three, 3);
    EXPECT_EQ (list.VgetRowText (2), "Z");
    // The array refused as alternatives now becomes the rows themselves. Had "Y" survived from the
    // old alternatives, row 1 would show it instead of "B".
    list.VsetTexts (two, 2);
    EXPECT_FALSE (list.VhasAlternativeTexts());
    EXPECT_EQ (list.VgetRowText (1), "B");
}

TEST (RotatableLabelListTest, TextsAreCopiedAndAListWithoutTextsDrawsNothing)
{
    VRotatableLabelList list;
    {
        // The caller's table is changed and then destroyed before the list is read, so the list
        // must hold its own copies.
        juce::StringArray callerTable ({ "Left", "Right" });
        list.VsetTexts (callerTable);
        callerTable.set (0, "Changed");
    }
    EXPECT_EQ (list.VgetRowCount(), 2);
    EXPECT_EQ (list.VgetRowText (0), "Left");

    // Count 0 has to clear the two rows set above; -3 and the null pointer then meet an empty list
    // and must leave it empty.
    for (int count : { 0, -3 })
    {
        list.VsetTexts (names, count);
        EXPECT_EQ (list.VgetRowCount(), 0);
    }
    list.VsetTexts (nullptr, 3);
    EXPECT_EQ (list.VgetRowCount(), 0);

    const auto image = renderList (list);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
}

//==============================================================================
namespace
{
// Writes each call as "name:down component" or "name:up component" into a journal shared by
// reference, so the order across several listeners can be checked. The journal must outlive the
// listeners.
struct RecordingLabelListener : public VClickableLabelListener
{
    RecordingLabelListener (juce::StringArray& j, juce::String n) : journal (j), name (std::move (n)) {}
    void VclickableLabelMouseUp (const juce::MouseEvent& e) override
    {
        journal.add (name + ":up " + juce::String (e.eventComponent != nullptr ? e.eventComponent->getName() : "?"));
    }
    void VclickableLabelMouseDown (const juce::MouseEvent& e) override
    {
        journal.add (name + ":down " + juce::String (e.eventComponent != nullptr ? e.eventComponent->getName() : "?"));
        // Runs after the entry is written, so a callback that removes this listener still leaves
        // its press in the journal.
        if (onDown)
            onDown();
    }
    juce::StringArray& journal;
    juce::String name;
    std::function<void()> onDown;
};
} // namespace

TEST (ClickableLabelTest, PressesAndReleasesReachTheListenersNewestFirst)
{
    juce::StringArray journal;
    RecordingLabelListener first (journal, "A"), second (journal, "B");
    VClickableLabel label;
    EXPECT_TRUE (label.getName().isEmpty());
    EXPECT_TRUE (label.getText().isEmpty());
    label.setName ("value");
    label.VaddListener (&first);
    label.VaddListener (&second);
    // Adding the same listener twice neither doubles its calls nor moves it to the front: B, added
    // last, is still told first.
    label.VaddListener (&first);
    // B removes itself in the middle of the press. A must still hear that press, and the release
    // then reaches A alone.
    second.onDown = [&] { label.VremoveListener (&second); };

    label.mouseDown (clickOn (label));
    label.mouseUp (clickOn (label));
    EXPECT_EQ (journal, juce::StringArray ({ "B:down value", "A:down value", "A:up value" }));
}

TEST (ClickableLabelTest, WithoutListenersAClickDoesNothingButADoubleClickStillEdits)
{
    VClickableLabel label;
    label.setBounds (0, 0, 80, 20);
    // Both single-click and double-click editing are switched on, yet the single click below must
    // not open the editor.
    label.setEditable (true, true);
    label.mouseDown (clickOn (label));
    label.mouseUp (clickOn (label));
    EXPECT_EQ (label.getCurrentTextEditor(), nullptr);

    // Called through the base class, where the method is public; being virtual, it still runs the
    // label's own handling.
    static_cast<juce::Component&> (label).mouseDoubleClick (clickOn (label, 2));
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    EXPECT_FALSE (label.getCurrentTextEditor()->isMultiLine());
}

TEST (ClickableLabelTest, MultiLineLabelEditsOnSeveralLines)
{
    VClickableLabel label (VClickableLabel::MultiLineEditing {});
    EXPECT_TRUE (label.getName().isEmpty());
    EXPECT_TRUE (label.getText().isEmpty());
    label.setBounds (0, 0, 80, 40);
    label.setText ("one", juce::dontSendNotification);
    label.showEditor();
    // The label owns the editor and drops it when the edit ends, so the pointer is good only while
    // editing goes on.
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->isMultiLine());
    EXPECT_TRUE (editor->getReturnKeyStartsNewLine());

    // Return inserts a line break instead of ending the edit.
    editor->moveCaretToEnd();
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    editor->insertTextAtCaret ("two");
    EXPECT_NE (label.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (editor->getText(), "one\ntwo");
}
