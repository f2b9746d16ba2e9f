// The title bars: image buttons by ID and their layout, the zoom slider, mouse
// presses and drags, the project bar's presets, buttons and modes, the Lua editor
// bar and the tab row. Everything is driven headless; asynchronous notifications are
// delivered by running the message loop briefly.
#include "core/VSystemSettings.h"
#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"
#include "texts/VTextTables.h"
#include "ui/widgets/VLuaEditorTitleBar.h"
#include "ui/widgets/VProjectTitleBar.h"
#include "ui/widgets/VTabSelectionTitleBar.h"
#include "ui/widgets/VTitleBar.h"

#include <gtest/gtest.h>

namespace
{
/** Records every report as "name:event" into a shared journal. */
struct RecordingListener : public VTitleBarListener
{
    // The journal is held by reference, so several listeners can write into one list and the order
    // between them shows. It must outlive the listener.
    RecordingListener (juce::StringArray& j, juce::String n) : journal (j), name (std::move (n)) {}

    void VtitleDragStarted() override                    { add ("start"); }
    void VtitleDragEnded() override                      { add ("end"); }
    void VtitleDragged (int dx, int dy) override         { add ("drag " + juce::String (dx) + "," + juce::String (dy)); }
    void VtitleNotified() override                       { add ("notified"); }
    // The event is recorded before the hook runs, so a hook that removes this listener from the
    // bar still leaves its "front" entry in the journal.
    void VbringToFront() override                        { add ("front"); if (onFront) onFront(); }
    void VtitleButtonActionHandler (int id) override     { add ("button " + juce::String (id)); }
    void VtitleComboBoxActionHandler (int id) override   { add ("item " + juce::String (id)); }
    // Two fixed decimals keep the text predictable: 0.3 is written as "0.30" and 1.0 as "1.00".
    void VtitleZoomChanged (double zoom) override        { add ("zoom " + juce::String (zoom, 2)); }

    void add (const juce::String& event) { journal.add (name + ":" + event); }

    juce::StringArray& journal;
    juce::String name;
    std::function<void()> onFront;
};

// Builds a single-click event with `c` as both the event's component and its originator.
// `position` is where the mouse is now and `downPosition` where the press began; a drag distance
// is the difference of the two, so a plain press passes the same point twice.
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition,
                             juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, downPosition, now, 1, false);
}

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);

// Runs the message loop for 30 ms. Whatever a test checks before this call was reported
// synchronously; posted reports and triggered clicks show up only after it.
void deliverAsyncMessages() { VTestEnvironment::VrunMessageLoop (30); }

class TitleBarTest : public VTempDataFolder
{
protected:
    // Declared before the listeners because members are initialised in order and both listeners
    // bind a reference to it.
    juce::StringArray journal;
    RecordingListener first { journal, "A" };
    RecordingListener second { journal, "B" };
};
} // namespace

//==============================================================================
TEST_F (TitleBarTest, EveryImageButtonHasItsEmbeddedImageAndTooltip)
{
    // Indexed by button ID. A value of -1 stands for an empty tooltip, as for IDs 2 and 3; the
    // entries for 11 and 12 only keep the later IDs in place, since the loop leaves before reading
    // them.
    const int tooltips[VTitleBar::numButtons] = { 37, 17, -1, -1, 21, 22, 18, 19, 38, 40, 39, -1, -1, 41 };
    VTitleBar bar;
    for (int id = 0; id < VTitleBar::numButtons; ++id)
    {
        SCOPED_TRACE (id);
        bar.VshowButton (id);
        // These two IDs lie inside the table but have no button, so asking to show them must leave
        // both the pointer null and the shown state false.
        if (id == 11 || id == 12)
        {
            EXPECT_EQ (bar.VgetButton (id), nullptr);
            EXPECT_FALSE (bar.VisButtonShown (id));
            continue;
        }
        auto* button = bar.VgetButton (id);
        // An ASSERT rather than an EXPECT, because the checks below dereference the button.
        ASSERT_NE (button, nullptr) << "missing image " << VTitleBar::VgetButtonImageName (id);
        EXPECT_TRUE (button->isVisible());
        EXPECT_EQ (button->getParentComponent(), &bar);
        EXPECT_EQ (button->getWidth(), 13);
        EXPECT_EQ (button->getHeight(), 13);
        EXPECT_TRUE (button->getNormalImage().isValid());
        EXPECT_EQ (button->getTooltip(), tooltips[id] < 0 ? juce::String() : VUtility::VgetTooltipText (tooltips[id]));
    }
    // The loop compares the tooltip with a lookup in the same table; this literal also pins down
    // the text itself for one ID.
    EXPECT_EQ (bar.VgetButton (0)->getTooltip(), "Close Window");
    // Of the 14 IDs, 11 and 12 add no child, which leaves 12.
    EXPECT_EQ (bar.getNumChildComponents(), 12);
}

TEST_F (TitleBarTest, ButtonIdsOutsideTheTableChangeNothing)
{
    VLogCapture log;
    VTitleBar bar;
    bar.VaddListener (&first);
    // -1 and 14 are the first values outside 0 to 13 on either side, 11 and 12 are the gaps within
    // the range, and 1000 is far beyond it.
    for (int id : { -1, 11, 12, 14, 1000 })
    {
        bar.VshowButton (id);
        bar.VhideButton (id);
        EXPECT_EQ (bar.VgetButton (id), nullptr) << id;
    }
    EXPECT_EQ (bar.getNumChildComponents(), 0);

    juce::TextButton stranger;
    // The click handler is called directly, once with a button the bar does not own and once with
    // null. Each call must log one error and send no report to the listener.
    bar.buttonClicked (&stranger);
    bar.buttonClicked (nullptr);
    EXPECT_TRUE (journal.isEmpty());
    EXPECT_EQ (log.errors(), juce::StringArray ({ "VTitleBar::buttonClicked: Unknown Button clicked!",
                                                  "VTitleBar::buttonClicked: Unknown Button clicked!" }));
}

TEST_F (TitleBarTest, ButtonsLineUpFromTheRightInIdOrder)
{
    VTitleBar bar;
    bar.setSize (300, 15);
    bar.VshowButton (8);
    bar.VshowButton (0);
    // The layout is asked for by hand, since the size no longer changes after the buttons are
    // shown and the checks should not depend on when the bar lays itself out.
    bar.resized();
    // Each button takes 13 pixels and one pixel of space to its right: 300 - 14 = 286 for ID 0,
    // then 286 - 14 = 272 for ID 8. ID 8 was shown first, so the place depends on the ID and not
    // on the order of the calls.
    EXPECT_EQ (bar.VgetButton (0)->getBounds(), juce::Rectangle<int> (286, 1, 13, 13));
    EXPECT_EQ (bar.VgetButton (8)->getBounds(), juce::Rectangle<int> (272, 1, 13, 13));

    bar.VshowButton (13);
    // A hidden button gives up its place. ID 8 moves into the rightmost slot at 286 and ID 13
    // takes 272, while the hidden button object itself stays available.
    bar.VhideButton (0);
    bar.resized();
    EXPECT_FALSE (bar.VgetButton (0)->isVisible());
    EXPECT_EQ (bar.VgetButton (8)->getX(), 286);
    EXPECT_EQ (bar.VgetButton (13)->getX(), 272);

    // Shown again: the same button comes back.
    auto* close = bar.VgetButton (0);
    bar.VshowButton (0);
    EXPECT_EQ (bar.VgetButton (0), close);
}

TEST_F (TitleBarTest, ZoomSliderSitsLeftOfTheButtonsOrStretchesFromFortyWhenRoomIsShort)
{
    VTitleBar bar;
    bar.VshowButton (0);
    bar.VshowZoomSlider();

    bar.setSize (300, 15); // buttons begin at 286
    // The slider is 70 wide and ends one pixel before the buttons: 286 - 1 - 70 = 215.
    EXPECT_EQ (bar.VgetZoomSlider()->getBounds(), juce::Rectangle<int> (215, 1, 70, 10));

    bar.VshowButton (8);
    // Two buttons start at 138 - 28 = 110, so the normal place would be 110 - 1 - 70 = 39, just
    // left of the limit of 40. The left edge is therefore held at 40 and the right edge stays at
    // 109, which leaves a width of 69.
    bar.setSize (138, 15); // buttons begin at 110
    const auto narrow = bar.VgetZoomSlider()->getBounds();
    EXPECT_EQ (narrow.getX(), 40);
    EXPECT_EQ (narrow.getRight(), bar.VgetButton (8)->getX() - 1);
    EXPECT_EQ (narrow.getWidth(), 69);

    // One pixel wider gives 111 - 1 - 70 = 40, which just meets the limit, so the slider has its
    // full 70 pixels. Together with the case above this fixes the exact boundary.
    bar.setSize (139, 15); // 111: the normal place again
    EXPECT_EQ (bar.VgetZoomSlider()->getBounds(), juce::Rectangle<int> (40, 1, 70, 10));

    bar.VhideZoomSlider();
    EXPECT_FALSE (bar.VgetZoomSlider()->isVisible());
    EXPECT_FALSE (bar.VisZoomSliderShown());
}

TEST_F (TitleBarTest, ZoomIsClampedAndEachChangeReachesTheListenersOnceLater)
{
    VTitleBar bar;
    bar.VsetZoomValue (0.5); // no slider yet: stored only
    EXPECT_DOUBLE_EQ (bar.VgetZoomValue(), 0.5);

    bar.VshowZoomSlider();
    // Showing the slider sets the zoom to 1.0; the 0.5 stored before is not carried over.
    EXPECT_DOUBLE_EQ (bar.VgetZoomValue(), 1.0);
    EXPECT_DOUBLE_EQ (bar.VgetZoomSlider()->getMinimum(), 0.3);
    EXPECT_DOUBLE_EQ (bar.VgetZoomSlider()->getMaximum(), 1.0);
    // Added only once the slider exists, so the journal covers the changes made from here on.
    bar.VaddListener (&first);

    // 0.1 lies below the slider's minimum, so both the bar's value and the slider's must end at
    // 0.3, and the report must carry the clamped value and not the requested one.
    bar.VsetZoomValue (0.1);
    EXPECT_DOUBLE_EQ (bar.VgetZoomValue(), 0.3);
    EXPECT_DOUBLE_EQ (bar.VgetZoomSlider()->getValue(), 0.3);
    EXPECT_TRUE (journal.isEmpty()); // asynchronous
    deliverAsyncMessages();
    EXPECT_EQ (journal, juce::StringArray ({ "A:zoom 0.30" }));

    journal.clear();
    bar.VsetZoomValue (2.0);
    EXPECT_DOUBLE_EQ (bar.VgetZoomValue(), 1.0);
    EXPECT_DOUBLE_EQ (bar.VgetZoomSlider()->getValue(), 1.0);
    deliverAsyncMessages();
    EXPECT_EQ (journal, juce::StringArray ({ "A:zoom 1.00" }));

    journal.clear();
    // The previous step left the zoom at 1.0 after clamping 2.0, so the same value is set again
    // here.
    bar.VsetZoomValue (1.0); // no change, no report
    deliverAsyncMessages();
    EXPECT_TRUE (journal.isEmpty());
}

TEST_F (TitleBarTest, LeftPressBringsToFrontThenStartsDragLastAddedListenerFirst)
{
    VTitleBar bar;
    bar.setSize (300, 15);
    bar.VaddListener (&first);
    bar.VaddListener (&second);
    bar.VaddListener (&first);   // duplicate ignored
    bar.VaddListener (nullptr);  // ignored
    EXPECT_FALSE (bar.VisActive());

    // The press makes the bar active. All listeners get "front" before the first one gets "start",
    // so the two reports are separate rounds and not a pair per listener.
    bar.mouseDown (mouseEvent (bar, { 50, 5 }, { 50, 5 }, leftButton));
    EXPECT_TRUE (bar.VisActive());
    // Distances are rounded to the nearest whole pixel: 62.6 - 50 = 12.6 becomes 13 and 1.6 - 5 =
    // -3.4 becomes -3. Cutting off the fraction would give 12 instead.
    bar.mouseDrag (mouseEvent (bar, { 62.6f, 1.6f }, { 50, 5 }, leftButton));
    // The distance counts from the press and not from the last drag: 49.4 - 50 = -0.6 becomes -1
    // and 6.6 - 5 = 1.6 becomes 2. Measured from the drag before, it would be -13,5.
    bar.mouseDrag (mouseEvent (bar, { 49.4f, 6.6f }, { 50, 5 }, leftButton));
    bar.mouseUp (mouseEvent (bar, { 49.4f, 6.6f }, { 50, 5 }, leftButton));

    EXPECT_EQ (journal, juce::StringArray ({ "B:front", "A:front", "B:start", "A:start",
                                             "B:drag 13,-3", "A:drag 13,-3",
                                             "B:drag -1,2", "A:drag -1,2",
                                             "B:end", "A:end" }));

    journal.clear();
    bar.VremoveListener (&second);
    // The first listener is still registered, so an empty journal shows that the right button
    // itself starts nothing, and that its drag and release report nothing either.
    bar.mouseDown (mouseEvent (bar, { 5, 5 }, { 5, 5 }, rightButton));
    bar.mouseDrag (mouseEvent (bar, { 25, 5 }, { 5, 5 }, rightButton));
    bar.mouseUp (mouseEvent (bar, { 25, 5 }, { 5, 5 }, rightButton));
    EXPECT_TRUE (journal.isEmpty());
}

TEST_F (TitleBarTest, ListenerRemovingAnotherDuringTheCallSkipsItAndCallsNobodyTwice)
{
    VTitleBar bar;
    RecordingListener third { journal, "C" };
    bar.VaddListener (&first);
    bar.VaddListener (&second);
    bar.VaddListener (&third);
    // Called newest first, C removes B, which is still waiting, and itself, which was just called.
    // The list shrinks under the running round, which must go on to A without calling B or
    // repeating C.
    third.onFront = [&] { bar.VremoveListener (&second); bar.VremoveListener (&third); };

    bar.mouseDown (mouseEvent (bar, { 5, 5 }, { 5, 5 }, leftButton));

    // C has its "front" entry because that is recorded before the hook runs. The following "start"
    // round finds only A left.
    EXPECT_EQ (journal, juce::StringArray ({ "C:front", "A:front", "A:start" }));
}

TEST_F (TitleBarTest, ImageButtonClicksReportTheirIds)
{
    VTitleBar bar;
    bar.VaddListener (&first);
    for (int id : { 0, 8, 13 })
        bar.VshowButton (id);

    // `triggerClick` posts the click instead of running it at once, hence the message loop before
    // the check. Button 0 is shown but not clicked and must not appear in the journal.
    bar.VgetButton (8)->triggerClick();
    bar.VgetButton (13)->triggerClick();
    deliverAsyncMessages();
    EXPECT_EQ (journal, juce::StringArray ({ "A:button 8", "A:button 13" }));
}

TEST_F (TitleBarTest, InactiveBarIsPaintedPalerAndTheTitleInWhite)
{
    VTitleBar bar;
    bar.setSize (200, 15);
    bar.VsetBackgroundColour (juce::Colour (0xff202020));
    // Every call paints the whole bar into a new image, so the colour read belongs to the bar's
    // state at that moment.
    auto colourAt = [&bar] (int x, int y) { return bar.createComponentSnapshot (bar.getLocalBounds()).getPixelAt (x, y); };

    const auto inactive = colourAt (150, 7);
    // Half white over 0x20 gives about (32 + 255) / 2 = 143, or 0x8f, which is above the limit of
    // 0x80. Without the white layer the value would be 0x20.
    EXPECT_GT (inactive.getRed(), 0x80); // white at half alpha over dark grey
    bar.VsetActive (true);
    EXPECT_EQ (colourAt (150, 7), juce::Colour (0xff202020));

    // The background is far darker than the 0.9 brightness limit below, so only title pixels are
    // counted. The test asks for more than 20 of them and not for an exact number, because glyph
    // shapes depend on the font.
    bar.VsetTitle (juce::String::repeatedString ("M", 12));
    int whitePixels = 0;
    const auto image = bar.createComponentSnapshot (bar.getLocalBounds());
    for (int x = 10; x < 120; ++x)
        for (int y = 0; y < 15; ++y)
            if (image.getPixelAt (x, y).getBrightness() > 0.9f)
                ++whitePixels;
    EXPECT_GT (whitePixels, 20);
}

//==============================================================================
// The project title bar

namespace
{
class ProjectTitleBarTest : public TitleBarTest
{
protected:
    // Owns the texts that `presetNames` points into. A null pointer there means that the preset
    // does not exist, and all 200 start out null.
    juce::String names[200];
    const juce::String* presetNames[200] {};

    // `preset` counts from 1 as the selector's IDs do, while the arrays count from 0: preset 3 is
    // stored at index 2.
    void name (int preset, const juce::String& text)
    {
        names[preset - 1] = text;
        presetNames[preset - 1] = &names[preset - 1];
    }

    // Joins ID and text, so one comparison checks the entries, their IDs and their order.
    static juce::StringArray items (juce::ComboBox& box)
    {
        juce::StringArray result;
        for (int i = 0; i < box.getNumItems(); ++i)
            result.add (juce::String (box.getItemId (i)) + " " + box.getItemText (i));
        return result;
    }
};
} // namespace

TEST_F (ProjectTitleBarTest, NamedPresetsFillTheSelectorWithoutReportingTheSelection)
{
    VProjectTitleBar bar;
    bar.VaddListener (&first);
    // A new bar has its first "no preset" report still waiting. It is delivered and cleared here
    // so that it cannot be mistaken for one caused by the list set below.
    deliverAsyncMessages();
    journal.clear();

    name (1, "Morning");
    name (3, "Evening");
    presetNames[1] = &names[1]; // an empty name counts as no preset
    bar.VsetPresetList (presetNames, 200);

    auto& box = bar.VgetPresetComboBox();
    // The entry for no selection comes first with ID 201, one past the 200 possible presets.
    // Preset 2 has an empty name and is left out, and preset 3 keeps its own number instead of
    // moving up.
    EXPECT_EQ (items (box), juce::StringArray ({ "201 Select Preset", "1 (1) - Morning", "3 (3) - Evening" }));
    EXPECT_EQ (box.getSelectedId(), 201);
    // The index counts from 0 and the entry IDs from 1, so ID 201 appears as index 200.
    EXPECT_EQ (bar.VgetActivePresetIndex(), 200);
    EXPECT_EQ (bar.VgetActivePresetCaption(), "No Active Preset :");

    // Index 2 is preset 3, "Evening". The new selection changes the text and the caption but must
    // not come back as a report.
    bar.VsetPresetList (presetNames, 2);
    EXPECT_EQ (box.getText(), "(3) - Evening");
    EXPECT_EQ (bar.VgetActivePresetCaption(), "Active Preset :");
    deliverAsyncMessages();
    EXPECT_TRUE (journal.isEmpty());

    // The user's choice is reported with the entry's ID.
    box.setSelectedId (1, juce::sendNotificationSync);
    // Sent synchronously, so the journal can be checked without running the message loop.
    box.setSelectedId (201, juce::sendNotificationSync);
    EXPECT_EQ (journal, juce::StringArray ({ "A:item 1", "A:item 201" }));
    EXPECT_EQ (bar.VgetActivePresetIndex(), 200);
}

TEST_F (ProjectTitleBarTest, WithoutPresetsNoPresetIsReportedOnceAndAsynchronously)
{
    VProjectTitleBar bar;
    // Added after construction but before the message loop runs, so it still receives the report
    // that the constructor posted.
    bar.VaddListener (&first);
    EXPECT_EQ (items (bar.VgetPresetComboBox()), juce::StringArray ({ "201 No Preset Defined" }));
    EXPECT_TRUE (journal.isEmpty());
    deliverAsyncMessages();
    EXPECT_EQ (journal, juce::StringArray ({ "A:item 201" }));
    EXPECT_EQ (bar.VgetActivePresetIndex(), 200);

    journal.clear();
    // No preset was named, so all pointers are null and the requested index 5 has no entry to
    // select.
    bar.VsetPresetList (presetNames, 5);
    // Until the posted report has been delivered the index reads 1000; afterwards it is 200, the
    // value for no active preset.
    EXPECT_EQ (bar.VgetActivePresetIndex(), 1000);
    EXPECT_TRUE (journal.isEmpty());
    deliverAsyncMessages();
    EXPECT_EQ (journal, juce::StringArray ({ "A:item 201" }));
    EXPECT_EQ (bar.VgetActivePresetIndex(), 200);

    journal.clear();
    // A null list with index 0 must behave like a list without names, including the single report.
    bar.VsetPresetList (nullptr, 0);
    deliverAsyncMessages();
    EXPECT_EQ (journal, juce::StringArray ({ "A:item 201" }));

    // Already at "no active preset": selecting it again reports nothing.
    journal.clear();
    bar.VselectNoPreset();
    deliverAsyncMessages();
    EXPECT_TRUE (journal.isEmpty());

    // With preset 2 active there is a selection to give up, so this time `VselectNoPreset` does
    // report 201. The reports of the setup are flushed and cleared first.
    name (2, "Only");
    bar.VsetPresetList (presetNames, 1);
    deliverAsyncMessages();
    journal.clear();
    bar.VselectNoPreset();
    deliverAsyncMessages();
    EXPECT_EQ (journal, juce::StringArray ({ "A:item 201" }));
}

TEST_F (ProjectTitleBarTest, OwnButtonsReportTheirIdsAndTheOnlineButtonTwelve)
{
    VProjectTitleBar bar;
    // Delivers the bar's initial preset report while nobody listens, so the journal will hold
    // button clicks only.
    deliverAsyncMessages();
    bar.VaddListener (&first);
    for (int id : { 1, 4, 6 })
        bar.VshowButton (id);

    ASSERT_NE (bar.VgetOnlineButton(), nullptr);
    bar.VgetOwnButton (0)->triggerClick();
    bar.VgetOnlineButton()->triggerClick();
    bar.VgetOwnButton (1)->triggerClick();
    bar.VgetOwnButton (4)->triggerClick();
    bar.VgetOwnButton (6)->triggerClick();
    deliverAsyncMessages();
    // The online button uses ID 12, which has no image button in the plain title bar, so the two
    // kinds of report cannot collide.
    EXPECT_EQ (journal, juce::StringArray ({ "A:button 0", "A:button 12", "A:button 1", "A:button 4", "A:button 6" }));
    EXPECT_EQ (bar.VgetOwnButton (0)->getTooltip(), "Close Project");
}

TEST_F (ProjectTitleBarTest, ShownButtonsExcludeTheirPartnersAndTheBarLaysItselfOut)
{
    VProjectTitleBar bar;
    // The margin is 18 percent of the width: 180 of 1000, and likewise 90 of 500 further down.
    bar.setSize (1000, 30); // side margin 180
    bar.VshowZoomSlider();
    bar.resized();

    // A button counts as shown only if it exists, is visible and is a child of this bar. A button
    // object can exist without a parent, so the pointer alone proves nothing.
    auto shownChild = [&bar] (int id)
    {
        auto* b = bar.VgetOwnButton (id);
        return b != nullptr && b->isVisible() && b->getParentComponent() == &bar;
    };
    auto* close = bar.VgetOwnButton (0);
    EXPECT_TRUE (shownChild (0));
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (983, 2, 15, 15));
    for (int id : { 1, 4, 5, 6, 7 })
        EXPECT_FALSE (shownChild (id)) << id;

    bar.VshowButton (1);
    bar.VshowButton (4);
    // The close button starts at 1000 - 2 - 15 = 983. Two pixels of space and 25 of width put the
    // next button at 956, and the one after it follows directly at 931.
    EXPECT_EQ (bar.VgetOwnButton (1)->getBounds(), juce::Rectangle<int> (956, 2, 25, 25));
    EXPECT_EQ (bar.VgetOwnButton (4)->getBounds(), juce::Rectangle<int> (931, 2, 25, 25));

    // Button 5 takes over the place of button 4, and 4 disappears without a call to hide it.
    // Buttons 6 and 7 exclude each other in the same way.
    bar.VshowButton (5);
    EXPECT_FALSE (shownChild (4));
    EXPECT_EQ (bar.VgetOwnButton (5)->getBounds(), juce::Rectangle<int> (931, 2, 25, 25));

    bar.VshowButton (6);
    bar.VshowButton (7);
    EXPECT_FALSE (shownChild (6));
    EXPECT_TRUE (shownChild (7));
    // Button 7 sits five pixels right of the online button, which ends at 440 + 120 = 560.
    EXPECT_EQ (bar.VgetOwnButton (7)->getBounds(), juce::Rectangle<int> (565, 5, 20, 20));

    // With button 1 gone, button 5 moves right from 931 into the free place at 956.
    bar.VhideButton (1);
    EXPECT_FALSE (shownChild (1));
    EXPECT_EQ (bar.VgetOwnButton (5)->getBounds(), juce::Rectangle<int> (956, 2, 25, 25));

    // The button is centred: (1000 - 120) / 2 = 440. The preset box ends 10 pixels before the
    // right margin at 820, and the mode label fills the left margin less 10 pixels on each side.
    EXPECT_EQ (bar.VgetOnlineButton()->getBounds(), juce::Rectangle<int> (440, 5, 120, 20));
    EXPECT_EQ (bar.VgetPresetComboBox().getBounds(), juce::Rectangle<int> (660, 5, 150, 20));
    EXPECT_EQ (bar.VgetModeLabel().getBounds(), juce::Rectangle<int> (10, 5, 160, 20));
    EXPECT_EQ (bar.VgetZoomSlider()->getBounds(), juce::Rectangle<int> (825, 5, 100, 10));

    bar.setSize (500, 30); // margin 90: the slider narrows to 15
    // The slider ends 75 pixels before the bar's right edge and is at most 100 wide, but does not
    // reach left past the margin at 500 - 90 = 410. From 410 to 425 only 15 pixels remain.
    EXPECT_EQ (bar.VgetZoomSlider()->getBounds(), juce::Rectangle<int> (410, 5, 15, 10));
    bar.setSize (100, 30); // nothing may get a negative size
    // With a margin of 18 the slider would run from 82 back to 25 and the label would be 18 - 20 =
    // -2 wide. Both widths must stop at 0.
    EXPECT_EQ (bar.VgetZoomSlider()->getWidth(), 0);
    EXPECT_EQ (bar.VgetModeLabel().getWidth(), 0);
}

TEST_F (ProjectTitleBarTest, OnlineModeChangesButtonLabelAndCentreField)
{
    VProjectTitleBar bar;
    bar.setSize (1000, 30);
    bar.VsetTitle ("Hall A");
    const int f = 180;

    bar.VsetOnlineMode (false);
    // Fetched once and used for both modes, so the checks also show that switching changes the
    // existing button.
    auto* online = bar.VgetOnlineButton();
    EXPECT_EQ (online->getButtonText(), "Load Design to Device(s)");
    EXPECT_EQ (online->findColour (juce::TextButton::buttonColourId), juce::Colour (0xffff0000));
    EXPECT_EQ (online->getTooltip(), VUtility::VgetTooltipText (11));
    EXPECT_EQ (bar.VgetModeLabel().getText(), "Design Mode");
    EXPECT_EQ (bar.VgetModeLabel().findColour (juce::Label::backgroundColourId), juce::Colour (0xff555555));
    EXPECT_EQ (bar.VgetModeLabel().findColour (juce::Label::textColourId), juce::Colour (0xffffffff));
    // Four pixels inside the left margin lies within the centre field, whose colour changes with
    // the mode: white here, pink once online.
    EXPECT_EQ (bar.createComponentSnapshot (bar.getLocalBounds()).getPixelAt (f + 4, 15), juce::Colour (0xffffffff));

    bar.VsetOnlineMode (true);
    EXPECT_TRUE (bar.VisOnlineMode());
    EXPECT_EQ (online->getButtonText(), "Go Back to Design Mode");
    EXPECT_EQ (online->findColour (juce::TextButton::buttonColourId), juce::Colour (0xffadd8e6));
    EXPECT_EQ (online->getTooltip(), VUtility::VgetTooltipText (12));
    EXPECT_EQ (bar.VgetModeLabel().getText(), "Online Control");
    EXPECT_EQ (bar.VgetModeLabel().findColour (juce::Label::backgroundColourId), juce::Colour (0xffff0000));
    EXPECT_EQ (bar.createComponentSnapshot (bar.getLocalBounds()).getPixelAt (f + 4, 15), juce::Colour (0xffffc0cb));

    EXPECT_EQ (bar.VgetDisplayedProjectName(), "Hall A");
    // The bar was built and given its title before this flag changed, so the displayed name must
    // read the flag each time it is asked for.
    VSystemSettings::get().superUser = true;
    EXPECT_EQ (bar.VgetDisplayedProjectName(), "Hall A (Super User Mode)");
}

TEST_F (ProjectTitleBarTest, OfflineEditingModeHasNoOnlineOrTestingButton)
{
    // Must be set before the bars are built, because they are expected to come up without these
    // buttons.
    VSystemSettings::get().offline = true;
    VProjectTitleBar project;
    VLuaEditorTitleBar lua;
    EXPECT_EQ (project.VgetOnlineButton(), nullptr);
    EXPECT_EQ (lua.VgetTestingButton(), nullptr);
    // Searches the children as well, so a text button that was added to the bar but not returned
    // by the getter would still be found.
    for (auto* bar : { static_cast<juce::Component*> (&project), static_cast<juce::Component*> (&lua) })
        for (auto* child : bar->getChildren())
            EXPECT_EQ (dynamic_cast<juce::TextButton*> (child), nullptr);

    project.setSize (600, 30);
    project.VsetOnlineMode (true); // no button to change: nothing breaks
    lua.setSize (600, 30);
    lua.VsetTestingMode (true);
    EXPECT_EQ (lua.VgetModeLabel().getText(), "Driver Testing Mode");
}

//==============================================================================
TEST_F (TitleBarTest, LuaEditorBarStartsInDesignModeAndReportsTesting)
{
    VLuaEditorTitleBar bar;
    bar.setSize (800, 30); // margin 144
    bar.VaddListener (&first);

    EXPECT_FALSE (bar.VisTestingMode());
    EXPECT_EQ (bar.VgetModeLabel().getText(), "Driver Design Mode");
    ASSERT_NE (bar.VgetTestingButton(), nullptr);
    EXPECT_EQ (bar.VgetTestingButton()->getButtonText(), "Start Testing Mode");
    EXPECT_EQ (bar.VgetTestingButton()->getTooltip(), VUtility::VgetTooltipText (216));
    // Centred like the project bar's online button: (800 - 120) / 2 = 340.
    EXPECT_EQ (bar.VgetTestingButton()->getBounds(), juce::Rectangle<int> (340, 5, 120, 20));
    EXPECT_EQ (bar.VgetOwnButton (0)->getParentComponent(), &bar);
    // Button 1 already exists but has no parent; it becomes a child of the bar only when it is
    // shown.
    EXPECT_EQ (bar.VgetOwnButton (1)->getParentComponent(), nullptr);

    bar.VshowButton (1);
    EXPECT_EQ (bar.VgetOwnButton (1)->getBounds(), juce::Rectangle<int> (756, 2, 25, 25));

    bar.VsetTestingMode (true);
    EXPECT_EQ (bar.VgetTestingButton()->getButtonText(), "Stop Testing Mode");
    EXPECT_EQ (bar.VgetTestingButton()->findColour (juce::TextButton::buttonColourId), juce::Colour (0xffadd8e6));
    EXPECT_EQ (bar.VgetModeLabel().getText(), "Driver Testing Mode");
    // 148 is the margin of 144 plus 4, a point inside the centre field, which turns pink while
    // testing.
    EXPECT_EQ (bar.createComponentSnapshot (bar.getLocalBounds()).getPixelAt (148, 15), juce::Colour (0xffffc0cb));

    bar.VgetTestingButton()->triggerClick();
    bar.VgetOwnButton (1)->triggerClick();
    bar.VgetOwnButton (0)->triggerClick();
    deliverAsyncMessages();
    // The testing button reports 12, the same ID as the project bar's online button, so a listener
    // on both bars has to know which one is calling.
    EXPECT_EQ (journal, juce::StringArray ({ "A:button 12", "A:button 1", "A:button 0" }));
}

//==============================================================================
namespace
{
struct TabJournal : public VTabSelectionTitleBarListener
{
    void VtabSelectionChanged (int index, const juce::String& name) override { events.add (juce::String (index) + " " + name); }
    juce::StringArray events;
};
} // namespace

TEST_F (TitleBarTest, TabRowReportsTheChosenTabAndDrawsAGreyFrame)
{
    VTabSelectionTitleBar tabs ({ "Driver", "Script", "Panels" }, juce::Colour (0xffeaeaea));
    tabs.setSize (300, 100);
    TabJournal listener;
    tabs.VaddListener (&listener);
    // Registered twice on purpose: each tab change below must still appear only once.
    tabs.VaddListener (&listener);

    EXPECT_EQ (tabs.getNumTabs(), 3);
    EXPECT_EQ (tabs.getTabBarDepth(), 25);
    EXPECT_EQ (tabs.getTabBackgroundColour (1), juce::Colour (0xffeaeaea));

    // Going to the last tab first makes the return to tab 0 a real change. Both reports arrive
    // during the call, so no message loop is needed.
    tabs.setCurrentTabIndex (2);
    tabs.setCurrentTabIndex (0);
    EXPECT_EQ (listener.events, juce::StringArray ({ "2 Panels", "0 Driver" }));
    EXPECT_EQ (tabs.VgetCurrentTab(), 0);

    // Row 60 lies well below the 25 pixels of tabs, so the pixel at x = 0 belongs to the frame
    // around the content.
    EXPECT_EQ (tabs.createComponentSnapshot (tabs.getLocalBounds()).getPixelAt (0, 60), juce::Colour (0xff808080));
}
