// The check box, action button, action list and percentage bar on their real JUCE
// components: clicks are posted as the mouse posts them and delivered by running
// the message loop; the action list's rows are painted into an image.
#include "VInputBoxTestSupport.h"

#include "ui/widgets/VBaseActionButton.h"
#include "ui/widgets/VBaseActionList.h"
#include "ui/widgets/VBasePercentageBar.h"
#include "ui/widgets/VBooleanCheckBox.h"

#include <gtest/gtest.h>
#include <memory>

using namespace VInputBoxTest;

namespace
{
// Exercises four property boxes through the JUCE components they wrap. A test sets a value or rows
// on the box, clicks the wrapped button, and reads from the recorder which values were reported.
// Setting a value from code must not report anything, while a click reports only if the box is
// enabled and, for the check box, if the value really changes. Layout, colours and painting are
// checked on the components themselves or on a snapshot image.
class PropertyButtonBoxTest : public VTempDataFolder
{
protected:
    // Belongs to the fixture so that it outlives the boxes, which tests create as locals and hand
    // its address to.
    Recorder recorder;
};

const juce::Colour grey (0xff9a9a9a);
const juce::Colour pink (0xffffc0cb);
} // namespace

//==============================================================================
TEST_F (PropertyButtonBoxTest, CheckBoxSendsAClickThatChangesTheValueAndNothingElse)
{
    VBooleanCheckBox box;
    box.VsetPropertyID (9);
    box.VaddListener (&recorder);
    auto& toggle = box.VgetToggle();
    EXPECT_EQ (toggle.getButtonText(), "OFF");

    box.VsetValue (true);
    // Runs the loop before counting, so that a report wrongly posted by VsetValue would have
    // arrived by now.
    deliver();
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (toggle.getButtonText(), "ON");
    EXPECT_EQ (recorder.count(), 0u);

    click (toggle);
    ASSERT_EQ (recorder.count(), 1u);
    EXPECT_EQ (recorder.ids[0], 9);
    EXPECT_TRUE (recorder.values[0].isBool());
    // The value was true, so the click turns it to false, and the report carries the new value
    // rather than the old one.
    EXPECT_FALSE ((bool) recorder.values[0]);
    EXPECT_EQ (toggle.getButtonText(), "OFF");
    EXPECT_FALSE (box.VgetValue());

    // The toggle already equal to the value when the click lands: nothing is sent.
    toggle.setToggleState (true, juce::dontSendNotification);
    // The box holds false while the toggle was silently set to true. The click flips the toggle to
    // false, which equals the held value, so the count stays at 1.
    click (toggle);
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_EQ (recorder.count(), 1u);

    box.VshowMixedValues();
    EXPECT_EQ (toggle.getButtonText(), "<-->");
    box.VsetMultipleValues (true, false);
    // The held value is already false, so a plain comparison would skip this call and leave the
    // mixed-value text on screen.
    box.VsetValue (false); // the same value, shown again because the values differ
    EXPECT_EQ (toggle.getButtonText(), "OFF");

    box.VsetEnabled (false);
    click (toggle);
    EXPECT_EQ (recorder.count(), 1u);
}

TEST_F (PropertyButtonBoxTest, ActionButtonSendsItsTextOnEveryClick)
{
    VBaseActionButton box;
    box.VaddListener (&recorder);
    box.VsetText ("Identify");
    auto& button = box.VgetButton();
    EXPECT_EQ (button.getButtonText(), "Identify");

    click (button);
    // The second click sends the same text again: unlike the check box, this box does not compare
    // with what it sent before.
    click (button);
    ASSERT_EQ (recorder.count(), 2u);
    EXPECT_EQ (recorder.values[1].toString(), "Identify");

    box.VsetEnabled (false);
    EXPECT_EQ (colourOf (button, juce::TextButton::buttonColourId), grey);
    // Enabling has to bring the normal colour back, not just make the button clickable, since
    // disabling painted it grey.
    box.VsetEnabled (true);
    EXPECT_EQ (colourOf (button, juce::TextButton::buttonColourId), juce::Colour (0xffededed));

    // With mixed values there is no single target for the action, so the button is disabled and
    // the next click leaves the count at 2.
    box.VshowMixedValues();
    EXPECT_FALSE (button.isEnabled());
    click (button);
    EXPECT_EQ (recorder.count(), 2u);
}

//==============================================================================
TEST_F (PropertyButtonBoxTest, ActionListShowsADeleteButtonPerRowAndSendsTheRowOfTheClick)
{
    VBaseActionList list;
    list.VaddListener (&recorder);
    list.VsetBounds (0, 0, 200, 200);
    const juce::Array<juce::var> rows { "first", 2, "third", 4.5 };
    list.VsetRows (&rows);

    auto* component = list.VgetComponent();
    EXPECT_EQ (component->getNumChildComponents(), 4);
    // Goes through every slot up to maxRows, not just the four in use: a button exists and has its
    // bounds even while it is not a child of the component.
    for (int i = 0; i < VBaseActionList::maxRows; ++i)
    {
        SCOPED_TRACE (i);
        auto& button = list.VgetDeleteButton (i);
        EXPECT_EQ (button.getButtonText(), "Delete");
        // Rows are 35 apart and start at 18, so the button of row 2 sits at y = 18 + 70 = 88. Its
        // right edge is 168 + 30 = 198, two pixels inside the width of 200.
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (168, 18 + 35 * i, 30, 18));
        EXPECT_EQ (button.getParentComponent() == component, i < 4);
        if (i < 4)
        {
            EXPECT_TRUE (button.isEnabled());
            EXPECT_EQ (colourOf (button, juce::TextButton::buttonColourId), pink);
        }
    }

    click (list.VgetDeleteButton (2));
    ASSERT_EQ (recorder.count(), 1u);
    EXPECT_TRUE (recorder.values[0].isInt());
    // The report is the row's index as an int, not its content, which would be "third" here.
    EXPECT_EQ ((int) recorder.values[0], 2);

    // Fewer rows: the extra buttons leave; mixed values forget the rows.
    const juce::Array<juce::var> two { "a", "b" };
    list.VsetRows (&two);
    EXPECT_EQ (component->getNumChildComponents(), 2);
    list.VshowMixedValues();
    EXPECT_EQ (list.VgetRowCount(), 0);
    // After the rows are forgotten a click on the first button must not report row 0. The null
    // passed next counts as an empty list and removes the remaining buttons.
    click (list.VgetDeleteButton (0));
    list.VsetRows (nullptr);
    EXPECT_EQ (component->getNumChildComponents(), 0);
    EXPECT_EQ (recorder.count(), 1u);
}

TEST_F (PropertyButtonBoxTest, KeepOneRowDisablesTheLoneRowsButton)
{
    // The button is enabled only if the last VsetEnabled call said so and the row is not a lone
    // one that has to be kept. The first case shows the rule for the lone row winning over an
    // enabling call.
    struct Case { int rows; bool keep; bool enabledCall; bool expectEnabled; };
    const Case cases[] = {
        { 1, true, true, false },
        { 1, false, true, true },
        { 2, true, true, true },
        { 1, true, false, false },
        { 2, false, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rows) + (c.keep ? " keep" : "") + (c.enabledCall ? " enabled" : " disabled"));
        // A new recorder for each case starts the count at zero. It is declared before the list so
        // that it is destroyed after it.
        Recorder heard;
        VBaseActionList list;
        list.VaddListener (&heard);
        if (c.keep)
            list.VsetKeepOneRow();
        juce::Array<juce::var> rows;
        for (int i = 0; i < c.rows; ++i)
            rows.add (i);
        list.VsetRows (&rows);
        // Comes after VsetRows on purpose: enabling the whole list must not undo the greying of a
        // lone row.
        list.VsetEnabled (c.enabledCall);

        auto& button = list.VgetDeleteButton (0);
        EXPECT_EQ (button.isEnabled(), c.expectEnabled);
        EXPECT_EQ (colourOf (button, juce::TextButton::buttonColourId), c.expectEnabled ? pink : grey);
        click (button);
        EXPECT_EQ (heard.count(), c.expectEnabled ? 1u : 0u);
    }

    // VsetRows alone already greys the lone row's button.
    VBaseActionList list;
    list.VsetKeepOneRow();
    const juce::Array<juce::var> one { "only" };
    list.VsetRows (&one);
    EXPECT_FALSE (list.VgetDeleteButton (0).isEnabled());
    EXPECT_EQ (colourOf (list.VgetDeleteButton (0), juce::TextButton::buttonColourId), grey);
}

TEST_F (PropertyButtonBoxTest, ActionListRowsStillPaintAfterTheCallersArrayIsGone)
{
    // The owner clears and refills its rows on every edit; a repaint in between must
    // not read the array it handed over.
    VBaseActionList list;
    list.VsetBounds (0, 0, 200, 120);
    {
        auto rows = std::make_unique<juce::Array<juce::var>> (juce::Array<juce::var> { "first row", "second row" });
        list.VsetRows (rows.get());
        // Clearing and refilling changes the array while it still exists, and the end of the block
        // then frees it. A list that kept only the pointer would paint the long text or read freed
        // memory.
        rows->clear();
        rows->add (juce::String (std::string (2000, 'x')));
    }

    auto image = list.VgetComponent()->createComponentSnapshot ({ 0, 0, 200, 120 }, false);
    EXPECT_EQ (image.getPixelAt (160, 20), grey);            // row 0 field, right of its text
    // Row 1 starts at 18 + 35 = 53, and 27 further down is still within its field.
    EXPECT_EQ (image.getPixelAt (160, 18 + 35 + 27), grey);  // bottom right of row 1's field
    // A third row would start at 18 + 70 = 88, so y = 93 would lie inside it.
    EXPECT_NE (image.getPixelAt (3, 18 + 70 + 5), grey);     // no third row
    ASSERT_EQ (list.VgetRows().size(), 2);
    EXPECT_EQ (list.VgetRows()[0].toString(), "first row");

    // The text is drawn in black inside the row's field.
    bool blackFound = false;
    // Looks for one dark pixel instead of exact glyph positions, which depend on the font. The
    // field's grey has a brightness of 154 / 255, about 0.6, so it cannot pass for text.
    for (int x = 2; x < 164 && ! blackFound; ++x)
        for (int y = 18; y < 36 && ! blackFound; ++y)
            blackFound = image.getPixelAt (x, y).getBrightness() < 0.3f;
    EXPECT_TRUE (blackFound);
}

//==============================================================================
TEST_F (PropertyButtonBoxTest, PercentageBarShowsTextFillAndThresholdColour)
{
    const juce::Colour greyBar (0xff808080), yellow (0xffffff00), red (0xffff0000);
    // The value is a percentage while thresholds and progress are fractions: 85.0 becomes 0.85,
    // which is above 0.8 but below 0.95, hence yellow. Reaching a threshold is enough, as 80.0 and
    // 95.0 show, and alarm wins over warning. A threshold of 0 is switched off, so 99.0 stays
    // grey. Progress stops at 0.9999 while the text keeps the real number, as with 250.00%.
    struct Case { double percent; double warning; double alarm; const char* text; double progress; juce::Colour colour; };
    const Case cases[] = {
        { 100.0, 0.8, 0.95, "100.00%", 0.9999, red },
        { 85.0, 0.8, 0.95, "85.00%", 0.85, yellow },
        { 95.0, 0.8, 0.95, "95.00%", 0.95, red },
        { 80.0, 0.8, 0.95, "80.00%", 0.80, yellow },
        { 50.0, 0.8, 0.95, "50.00%", 0.50, greyBar },
        { 99.0, 0.0, 0.0, "99.00%", 0.99, greyBar },
        { 250.0, 0.0, 0.0, "250.00%", 0.9999, greyBar },
        { 97.0, 0.9, 0.0, "97.00%", 0.97, yellow },
        { 3.14159, 0.0, 0.02, "3.14%", 0.0314159, red },
        { 0.0, 0.8, 0.95, "0.00%", 0.0, greyBar },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        VBasePercentageBar bar;
        bar.VsetThresholds (c.warning, c.alarm);
        bar.VsetValue (c.percent);
        EXPECT_EQ (bar.VgetText(), c.text);
        EXPECT_DOUBLE_EQ (bar.VgetProgress(), c.progress);
        EXPECT_EQ (bar.VgetBarColour(), c.colour);
    }

    VBasePercentageBar bar;
    EXPECT_EQ (bar.VgetBarColour(), greyBar);
    bar.VsetValue (40.0);
    bar.VshowMixedValues();
    // The earlier 40 must not linger: mixed values empty the bar.
    EXPECT_EQ (bar.VgetProgress(), 0.0);
    bar.VsetBounds (1, 2, 100, 12);
    EXPECT_EQ (bar.VgetProgressBar().getBounds(), juce::Rectangle<int> (1, 2, 100, 12));
}
