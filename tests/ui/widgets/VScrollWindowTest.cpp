// The scroll window (background, resize and scroll reports, vertical-bar-only mode)
// and the work area (background, clicks into empty space). Headless.
#include "support/VTestEnvironment.h"
#include "ui/widgets/VScrollWindow.h"
#include "ui/widgets/VWorkAreaWindow.h"

#include <gtest/gtest.h>

namespace
{
// Checks a scrolling viewport and a clickable work area without a desktop window. Listeners write
// their name and the reported numbers into one shared journal, so a single comparison covers
// content, order and duplicates. Painting is checked by drawing a component into a cleared image
// and reading single pixels. Mouse presses are built by hand and passed straight to the handler.
struct ScrollJournal : public VScrollWindowListener
{
    ScrollJournal (juce::StringArray& j, juce::String n) : journal (j), name (std::move (n)) {}

    void VscrollWindowResized (VScrollWindow* w) override
    {
        journal.add (name + ":resized " + juce::String (w->getWidth()) + "x" + juce::String (w->getHeight()));
    }

    void VscrollWindowScrolled (VScrollWindow*, int x, int y) override
    {
        journal.add (name + ":scrolled " + juce::String (x) + "," + juce::String (y));
    }

    juce::StringArray& journal;
    juce::String name;
};

juce::Image snapshot (juce::Component& c)
{
    // The image starts out fully transparent, so a pixel that nothing painted reads as 0x00000000.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

// Builds a single press without dragging: the same position and time serve for the event and for
// its mouse-down, and the component is both the target and the origin.
juce::MouseEvent pressAt (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, position, now, 1, false);
}
} // namespace

TEST (VScrollWindowTest, PaintsNothingUntilABackgroundColourIsSet)
{
    VScrollWindow window;
    window.setSize (120, 80);
    EXPECT_EQ (window.getScrollBarThickness(), 12);
    EXPECT_FALSE (window.VpaintsBackground());
    EXPECT_EQ (snapshot (window).getPixelAt (60, 40), juce::Colour (0x00000000));

    window.VsetBackgroundColour (juce::Colour (0xff336699));
    EXPECT_TRUE (window.VpaintsBackground());
    EXPECT_EQ (snapshot (window).getPixelAt (60, 40), juce::Colour (0xff336699));
    // The last pixel, 119,79 in a 120 by 80 window, shows that the fill reaches the far corner.
    EXPECT_EQ (snapshot (window).getPixelAt (119, 79), juce::Colour (0xff336699));
}

TEST (VScrollWindowTest, ReportsResizingAndTheNewTopLeftOfTheVisibleArea)
{
    juce::StringArray journal;
    ScrollJournal first (journal, "A"), second (journal, "B");
    VScrollWindow window;
    juce::Component content;
    content.setSize (1000, 800);
    // False leaves ownership with the test. The content is a local object, so the viewport must
    // not delete it.
    window.setViewedComponent (&content, false);
    window.VaddListener (&first);
    window.VaddListener (&second);
    // The repeated add must not lead to a second report, which the exact journal comparison after
    // scrolling would reveal.
    window.VaddListener (&second);

    window.setSize (200, 150);
    // Laying out may write further entries first, so only the last two are compared. They also
    // show that the listener added last is called first.
    ASSERT_GE (journal.size(), 2);
    EXPECT_EQ (journal[journal.size() - 2], "B:resized 200x150");
    EXPECT_EQ (journal[journal.size() - 1], "A:resized 200x150");

    journal.clear();
    window.setViewPosition (300, 120);
    EXPECT_EQ (journal, juce::StringArray ({ "B:scrolled 300,120", "A:scrolled 300,120" }));

    journal.clear();
    window.VremoveListener (&second);
    window.getVerticalScrollBar().setCurrentRangeStart (200.0); // the bar tells the viewport asynchronously
    VTestEnvironment::VrunMessageLoop (20);
    // Only the vertical position moves, from 120 to 200; the horizontal 300 from the earlier step
    // is still reported, and B is silent once removed.
    EXPECT_EQ (journal, juce::StringArray ({ "A:scrolled 300,200" }));
}

TEST (VScrollWindowTest, VerticalBarOnlyStillScrollsBothWays)
{
    VScrollWindow window;
    juce::Component content;
    content.setSize (1000, 1000);
    window.setViewedComponent (&content, false);
    // Hiding the horizontal bar must not block horizontal movement: the content is 1000 wide in a
    // window of 200, and the view still goes to x = 250.
    window.VshowVerticalScrollBarOnly();
    window.setSize (200, 150);

    EXPECT_TRUE (window.getVerticalScrollBar().isVisible());
    EXPECT_FALSE (window.getHorizontalScrollBar().isVisible());
    window.setViewPosition (250, 60);
    EXPECT_EQ (window.getViewPosition(), juce::Point<int> (250, 60));
}

TEST (VScrollWindowTest, WhatLiesBeneathIsPaintedExactlyWhereTheBackgroundDoesNotCoverIt)
{
    // The parent's paint under the window is skipped only where the window's own
    // background covers it: never under a shown scroll bar or a see-through colour.
    struct Beneath : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (colour); }
        juce::Colour colour;
    };
    struct Case
    {
        const char* what;
        juce::uint32 background; // 0: none set
        int contentHeight;
        bool opaque;
    };
    // Content 50 high fits into the 80 high window and shows no bar, while 1000 forces one. Being
    // opaque needs both a background with full alpha and no visible bar.
    const Case cases[] = {
        { "no background", 0, 50, false },
        { "an opaque background, no bar", 0xff336699, 50, true },
        { "a see-through background", 0x80336699, 50, false },
        { "an opaque background under a shown bar", 0xff336699, 1000, false },
    };
    for (const auto& c : cases)
    {
        Beneath parent;
        parent.setSize (120, 80);
        VScrollWindow window;
        juce::Component content;
        content.setSize (100, c.contentHeight);
        window.setViewedComponent (&content, false);
        parent.addAndMakeVisible (window);
        window.setBounds (parent.getLocalBounds());
        // Zero leaves the setter uncalled, so this case tests a window that never had a
        // background, not one with a transparent colour.
        if (c.background != 0)
            window.VsetBackgroundColour (juce::Colour (c.background));
        // JUCE skips painting what lies behind an opaque component, so a wrong true here would
        // leave stale pixels wherever the window does not fill.
        EXPECT_EQ (window.isOpaque(), c.opaque) << c.what;

        // The bar is 12 wide at the right edge of a 120 wide window and so takes x from 108 to
        // 119. 117 lies under it and 50 well clear of it.
        const juce::Point<int> underBar (117, 40), inside (50, 40);
        // Painting the parent first red and then blue tells whether it shows through: a pixel
        // equal in both images does not depend on the parent, a differing one does.
        parent.colour = juce::Colours::red;
        const auto red = snapshot (parent);
        parent.colour = juce::Colours::blue;
        const auto blue = snapshot (parent);
        // The top byte is the alpha: 0xff336699 gives 0xff and covers, while 0x80336699 gives 0x80
        // and lets the parent shine through, as does 0.
        const bool covered = (c.background >> 24) == 0xff;
        EXPECT_EQ (red.getPixelAt (inside.x, inside.y) == blue.getPixelAt (inside.x, inside.y), covered) << c.what;
        if (window.getVerticalScrollBar().isVisible())
            EXPECT_NE (red.getPixelAt (underBar.x, underBar.y), blue.getPixelAt (underBar.x, underBar.y)) << c.what;
    }

    // The bar shows and hides as the content grows and shrinks; the window follows.
    VScrollWindow window;
    juce::Component content;
    content.setSize (100, 50);
    window.setViewedComponent (&content, false);
    window.setSize (120, 80);
    window.VsetBackgroundColour (juce::Colour (0xff336699));
    EXPECT_TRUE (window.isOpaque());
    // The background is not set again here, so the window itself has to work out its opacity anew
    // when the bar appears, and once more when it goes.
    content.setSize (100, 1000);
    EXPECT_TRUE (window.getVerticalScrollBar().isVisible());
    EXPECT_FALSE (window.isOpaque());
    content.setSize (100, 50);
    EXPECT_TRUE (window.isOpaque());
}

TEST (VWorkAreaWindowTest, LeftClicksReachListenersAndTheBackgroundIsOptional)
{
    struct Clicks : public VWorkAreaWindowListener
    {
        void VworkAreaClicked() override { ++count; }
        int count = 0;
    } clicks;

    VWorkAreaWindow area;
    area.setSize (50, 50);
    area.VaddListener (&clicks);
    // The second add and the null must change nothing: one left press still counts once.
    area.VaddListener (&clicks);
    area.VaddListener (nullptr);

    area.mouseDown (pressAt (area, { 10, 10 }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    // A right press is not a click into the work area, so the count stays at 1.
    area.mouseDown (pressAt (area, { 10, 10 }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ (clicks.count, 1);
    area.VremoveListener (&clicks);
    area.mouseDown (pressAt (area, { 10, 10 }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_EQ (clicks.count, 1);

    // Without a colour the work area leaves its pixels transparent; painting starts with the first
    // call that sets one.
    EXPECT_EQ (snapshot (area).getPixelAt (25, 25), juce::Colour (0x00000000));
    area.VsetBackgroundColour (juce::Colour (0xffcbcbcb));
    EXPECT_EQ (snapshot (area).getPixelAt (25, 25), juce::Colour (0xffcbcbcb));
}
