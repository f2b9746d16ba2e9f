/*
 * Checks how a document container sizes its drawing area around its children, and how its title
 * block is saved, loaded, listed as properties and drawn. Adding or removing a child fits the area
 * to the rightmost and lowest edges plus a margin, so children get their bounds before they are
 * added. The tests read the outcome from the container's width and height, or from the "size"
 * lines of a recording listener, which also show how many fits were reported. The title block
 * tests compare exact XML text, table rows, frame geometry and DXF entities.
 */
#include "VContainerTestDoubles.h"

#include "model/object/VObjectPropertyTable.h"
#include "support/VTestEnvironment.h"

#include <functional>
#include <vector>

namespace
{
class VDocumentContainerTest : public VTempDataFolder
{
protected:
    // GoogleTest builds a new fixture for each test, so this container starts without children and
    // with its initial size every time.
    VTestDocumentContainer document;

    // Adds a child with the given bounds. Position and size are set before VaddChild because the
    // fit made on adding reads them. Passing the document as parent does not put the child in its
    // list; VaddChild does.
    VTestChild* addAt (juce::Rectangle<int> bounds)
    {
        auto* child = makeChild ({}, &document);
        child->VsetPosition (bounds.getX(), bounds.getY());
        child->VsetSize (bounds.getWidth(), bounds.getHeight());
        document.VaddChild (child);
        return child;
    }
};
} // namespace

TEST_F (VDocumentContainerTest, DrawingAreaFollowsTheContent)
{
    struct Case { juce::Rectangle<int> bounds; int width, height; };
    // The children stay in the document from case to case, so each expected size covers all those
    // added so far. The third keeps width 1300 from the second child (900 + 100 + 300) and gets
    // height 1700 from its own lower edge (1000 + 500 + 200).
    const Case cases[] = {
        { { 10, 10, 20, 20 },     700, 700 },      // never below the minimum
        { { 900, 100, 100, 50 },  1300, 700 },     // 300 beyond the rightmost
        { { 0, 1000, 10, 500 },   1300, 1700 },    // 200 beyond the lowest
    };
    for (const auto& tc : cases)
    {
        addAt (tc.bounds);
        EXPECT_EQ (document.VgetContainerWidth(), tc.width);
        EXPECT_EQ (document.VgetContainerHeight(), tc.height);
    }

    // Index 2 is the tall child added last. Without it the lowest edge is 150, and 150 + 200 is
    // below the minimum, so the height returns to 700.
    document.VremoveChild (document.VgetChild (2));
    EXPECT_EQ (document.VgetContainerHeight(), 700) << "shrinks again on removal";

    // Extending only enlarges: the width grows from 1300 to 2000, while the requested height of
    // 500 is less than the present 700 and changes nothing.
    document.VextendDrawingSize (2000, 500);
    EXPECT_EQ (document.VgetContainerWidth(), 2000);
    EXPECT_EQ (document.VgetContainerHeight(), 700);
}

TEST_F (VDocumentContainerTest, ChildrenAddedInARowFitTheDrawingAreaOnceAtTheEnd)
{
    // A fit per child walked every child: building or copying a large document grew
    // with the square of its size. Only the end's fit is seen, and it is the full one.
    const juce::Rectangle<int> spread[] = { { 10, 10, 20, 20 }, { 900, 100, 100, 50 }, { 0, 1000, 10, 500 } };

    SCOPED_TRACE ("a deferred fit, nested");
    {
        VRecordingListener listener;
        document.VaddContainerListener (&listener);
        {
            // Fits are held back until the outermost scope ends. The inner scope closes while the
            // outer one is still open, so the log must show no size at that point.
            VDocumentContainer::DeferredFit outer (&document);
            {
                VDocumentContainer::DeferredFit inner (&document);
                for (const auto& bounds : spread)
                    addAt (bounds);
            }
            EXPECT_EQ (listener.ownLog.joinIntoString (", "), "added 1, added 2, added 3") << "the inner scope's end does not fit";
            // Removes the small child at 10, 10 while the outer scope is still open. The other two
            // children set the extent, so the one fit still gives 1300x1700.
            document.VremoveChild (document.VgetChild (0));
        }
        EXPECT_EQ (listener.ownLog.joinIntoString (", "), "added 1, added 2, added 3, size 1300x1700")
            << "one fit, after the removal too";
        // The listener is local to this block and the document outlives it, so it has to be
        // unregistered before the block ends.
        document.VremoveContainerListener (&listener);
    }

    SCOPED_TRACE ("a copy");
    {
        VTestDocumentContainer target;
        // A size unlike the source's shows that the copy replaces it. It is set before the
        // listener is registered, so this change is not in the log.
        target.VsetContainerSize (5000, 5000);
        VRecordingListener listener;
        target.VaddContainerListener (&listener);
        ASSERT_TRUE (document.VcloneChildrenTo (&target));
        EXPECT_EQ (target.VgetChildCount(), 2);
        EXPECT_EQ (target.VgetContainerWidth(), 1300);
        EXPECT_EQ (target.VgetContainerHeight(), 1700);
        // The two copied children would also fit to 1300x1700, so the size alone cannot tell a
        // copied size from a fitted one. The absence of "size" lines does.
        for (const auto& line : listener.ownLog)
            EXPECT_FALSE (line.startsWith ("size ")) << "the copy takes the source's size and no partial fit: " << line;
        target.VremoveContainerListener (&listener);
    }
}

TEST_F (VDocumentContainerTest, UndoAndRemovingEverythingFitTheDrawingAreaOnceAtTheEnd)
{
    // Undoing a group delete adds its children back one by one, undoing a group of
    // adds removes them one by one, and so does removing every child: with a fit per
    // child each step walked every child. The children are placed so that a fit after
    // each step would report a new size every time; only the last, full fit is seen.
    const auto stepBounds = [] (int i) { return juce::Rectangle<int> (1000 * i, 500 * i, 100, 100); };

    struct Case
    {
        const char* what;
        std::function<void (VTestDocumentContainer&, const std::function<VTestChild* (int)>&)> prepare;
        std::function<void (VTestDocumentContainer&)> run;
        const char* fit;   // what fitting after every step ends at
        int children;
    };
    const Case cases[] = {
        { "undoing a group delete, the largest removed first",
          [] (VTestDocumentContainer& d, const std::function<VTestChild* (int)>& add)
          {
              std::vector<VTestChild*> made;
              for (int i = 1; i <= 4; ++i)
                  made.push_back (add (i));
              d.VbeginUndoGroup();
              // Removes the children made for i = 4, 3 and 2 and leaves the first. Undo works
              // backwards, so they return smallest first and a fit per step would report
              // 2400x1300, 3400x1800 and then 4400x2300.
              for (int i = 3; i >= 1; --i)
                  d.VremoveChild (made[(size_t) i]);
              d.VendUndoGroup();
          },
          [] (VTestDocumentContainer& d) { d.VperformUndoAction(); }, "size 4400x2300", 4 },
        { "undoing a group of adds",
          [] (VTestDocumentContainer& d, const std::function<VTestChild* (int)>& add)
          {
              // Added outside the group, so the undo leaves this child in place and the final size
              // is its own fit, 1400x800.
              add (1);
              d.VbeginUndoGroup();
              for (int i = 2; i <= 4; ++i)
                  add (i);
              d.VendUndoGroup();
          },
          [] (VTestDocumentContainer& d) { d.VperformUndoAction(); }, "size 1400x800", 1 },
        { "removing every child, the largest first",
          [] (VTestDocumentContainer&, const std::function<VTestChild* (int)>& add)
          {
              // The largest child comes first in the list, so emptying the list from the front
              // would shrink the area at each step, down to the minimum of 700x700.
              for (int i = 4; i >= 1; --i)
                  add (i);
          },
          [] (VTestDocumentContainer& d) { d.VremoveAllChildren(); }, "size 700x700", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VTestDocumentContainer target;
        // The callback takes the place of addAt, which works on the fixture's document, because
        // each case needs a container of its own.
        c.prepare (target, [&] (int i)
        {
            auto* child = makeChild ({}, &target);
            const auto bounds = stepBounds (i);
            child->VsetPosition (bounds.getX(), bounds.getY());
            child->VsetSize (bounds.getWidth(), bounds.getHeight());
            target.VaddChild (child);
            return child;
        });

        VRecordingListener listener;
        // Registered only after the preparation, so the sizes reported while the case was being
        // set up are not counted.
        target.VaddContainerListener (&listener);
        c.run (target);
        target.VremoveContainerListener (&listener);

        EXPECT_EQ (target.VgetChildCount(), c.children);
        juce::StringArray sizes;
        for (const auto& line : listener.ownLog)
            if (line.startsWith ("size "))
                sizes.add (line);
        // Comparing the joined list checks two things at once: that exactly one size was reported
        // and that it is the right one.
        EXPECT_EQ (sizes.joinIntoString (", "), c.fit);
        // Removing every child is not an undo and logs no "undo finished", so the order is checked
        // only where that entry exists.
        if (listener.ownLog.contains ("undo finished"))
            EXPECT_EQ (listener.ownLog.indexOf ("undo finished"), listener.ownLog.size() - 1)
                << "an undo's listeners see the fitted size when told it finished: "
                << listener.ownLog.joinIntoString (", ");
    }
}

TEST_F (VDocumentContainerTest, ALoadKeepsTheSavedSizeWhenItHoldsTheChildrenClearOfTheTitleBlock)
{
    // A schematic made 870 wide whose modules were drawn 100 wide (as their views
    // draw them) came back 960 wide from every first load after that, its title
    // block moved, with nothing edited. A drawing that does not hold its children is
    // fitted as before.
    struct Case { const char* what; const char* size; juce::Rectangle<int> child; int width, height; };
    // The title block takes the lower right 300 by 200, which in an 870x700 drawing starts at x
    // 570 and y 500. A child ending exactly at x 570 is clear of it, while one at 600, 520
    // overlaps it and forces a fit to 700 + 300 by 620 + 200. A fit can also shrink a side: the
    // child past the bottom edge turns width 870 into 700 (140 + 300 is below the minimum).
    const Case cases[] = {
        { "a module drawn wider than made", "CONTAINER_WIDTH=\"870\" CONTAINER_HEIGHT=\"700\"", { 560, 40, 100, 170 }, 870, 700 },
        { "a module just left of the title block", "CONTAINER_WIDTH=\"870\" CONTAINER_HEIGHT=\"700\"", { 470, 500, 100, 100 }, 870, 700 },
        { "a drawing larger than its fit", "CONTAINER_WIDTH=\"3000\" CONTAINER_HEIGHT=\"2000\"", { 10, 10, 10, 10 }, 3000, 2000 },
        { "a module under the title block", "CONTAINER_WIDTH=\"870\" CONTAINER_HEIGHT=\"700\"", { 600, 520, 100, 100 }, 1000, 820 },
        { "a module past the right edge", "CONTAINER_WIDTH=\"870\" CONTAINER_HEIGHT=\"700\"", { 900, 40, 100, 100 }, 1300, 700 },
        { "a module past the bottom edge", "CONTAINER_WIDTH=\"870\" CONTAINER_HEIGHT=\"700\"", { 40, 690, 100, 100 }, 700, 990 },
        { "a drawing below the minimum", "CONTAINER_WIDTH=\"600\" CONTAINER_HEIGHT=\"600\"", { 10, 10, 10, 10 }, 700, 700 },
        { "no size saved", "", { 10, 10, 10, 10 }, 700, 700 },
    };
    for (const auto& c : cases)
    {
        const auto text = juce::String ("<DOC DEF_ID=\"130005\" ") + c.size + "><COMPONENT DEF_ID=\"70001\" X=\""
                        + juce::String (c.child.getX()) + "\" Y=\"" + juce::String (c.child.getY()) + "\" WIDTH=\""
                        + juce::String (c.child.getWidth()) + "\" HEIGHT=\"" + juce::String (c.child.getHeight()) + "\"/></DOC>";
        auto element = juce::parseXML (text);
        ASSERT_NE (element, nullptr) << text;
        VTestDocumentContainer loaded;
        // The loader has to be told which element names are children; the child count checked
        // below makes sure that the size was judged with the child present.
        loaded.vsetAcceptedChildElementNamesForTest ({ "COMPONENT" });
        ASSERT_TRUE (loaded.VloadXML (*element)) << c.what;
        ASSERT_EQ (loaded.VgetChildCount(), 1) << c.what;
        EXPECT_EQ (loaded.VgetContainerWidth(), c.width) << c.what;
        EXPECT_EQ (loaded.VgetContainerHeight(), c.height) << c.what;
    }
}

TEST_F (VDocumentContainerTest, TitleAttributesRoundTrip)
{
    document.VsetObjectTypeID (130001);
    {
        juce::MemoryOutputStream out;
        ASSERT_TRUE (document.VsaveXMLAttribute (out, nullptr, nullptr));
        EXPECT_TRUE (out.toString().startsWith (" DEF_ID=\"130001\"")) << out.toString();
        EXPECT_FALSE (out.toString().contains ("DOC_")) << "empty titles are not written";
    }

    document.VsetDocTitle ("Hall \"A\" <main>");
    document.VsetDocDate ("2026-12-13");
    juce::MemoryOutputStream out;
    // The container height of 2000 expected below is the one a new container starts with, as no
    // child has been added and no fit has run.
    ASSERT_TRUE (document.VsaveXMLAttribute (out, nullptr, nullptr));
    // The titles follow the named component's attributes and the container size.
    EXPECT_TRUE (out.toString().endsWith (
        " CONTAINER_HEIGHT=\"2000\" DOC_TITLE=\"Hall &quot;A&quot; &lt;main&gt;\" DOC_DATE=\"2026-12-13\""))
        << out.toString();

    auto element = juce::parseXML ("<P " + out.toString() + "/>");
    ASSERT_NE (element, nullptr);
    VTestDocumentContainer loaded;
    // Only attributes are read here, so the element's name does not matter. The number was left
    // empty and so not written, and must load as an empty string.
    ASSERT_TRUE (loaded.VloadXMLAttribute (*element));
    EXPECT_EQ (loaded.VgetDocTitle(), "Hall \"A\" <main>");
    EXPECT_EQ (loaded.VgetDocNumber(), "");
    EXPECT_EQ (loaded.VgetDocDate(), "2026-12-13");
}

TEST_F (VDocumentContainerTest, PropertyRowsAreTheTitleBlockOnly)
{
    document.VsetDocNumber ("N-1");
    // Row 157 holds the number and row 156 the title. Both passes show the same rows; allowEdit
    // only decides whether the title row is read-only.
    for (bool allowEdit : { true, false })
    {
        VObjectPropertyTable table;
        ASSERT_TRUE (document.VfillObjectProperties (table, allowEdit, true));
        EXPECT_FALSE (table.VgetEntry (0).VisPresent()) << "object ID row is hidden";
        EXPECT_TRUE (table.VgetEntry (157).VisPresent());
        EXPECT_EQ (table.VgetEntry (157).VgetValue().toString(), "N-1");
        EXPECT_EQ (table.VgetEntry (156).VisReadOnly(), ! allowEdit);
    }

    // Cleared first, so that the modified flag seen below must come from the property update. ID
    // 159 is no title block row and is refused.
    document.VsetModifiedWithChildren (false);
    EXPECT_TRUE (document.VupdateObjectProperty (156, "New title"));
    EXPECT_EQ (document.VgetDocTitle(), "New title");
    EXPECT_TRUE (document.VisModified());
    EXPECT_FALSE (document.VupdateObjectProperty (159, "x"));
}

TEST_F (VDocumentContainerTest, DrawingFrameLayout)
{
    document.VsetContainerSize (1000, 800);
    document.VsetDocTitle ("T");

    // Y grows upwards here, so a rectangle's y is its top edge: the outline starts at 20 + 800 =
    // 820 and the title block at 20 + 200 = 220. The block's left edge is 10 + 1000 - 300 = 710.
    // Without project texts only the four captions appear, even though a title is set.
    const auto captionsOnly = document.VgetDrawingFrame ({ 10, 20 }, nullptr);
    EXPECT_EQ (captionsOnly.outline, juce::Rectangle<int> (10, 820, 1000, 800));
    EXPECT_EQ (captionsOnly.titleBlock, juce::Rectangle<int> (710, 220, 300, 200));
    ASSERT_EQ (captionsOnly.lines.size(), 4);
    EXPECT_EQ (captionsOnly.lines[0], juce::Line<int> (710, 100, 1010, 100));
    EXPECT_EQ (captionsOnly.lines[3], juce::Line<int> (710, 40, 1010, 40));
    ASSERT_EQ (captionsOnly.texts.size(), 4);
    EXPECT_EQ (captionsOnly.texts[0].text, "Title :");
    EXPECT_EQ (captionsOnly.texts[2].text, "Author :");
    EXPECT_EQ (captionsOnly.texts[3].box, juce::Rectangle<int> (715, 40, 50, 20));

    const VDocumentContainer::ProjectTexts project { "Company", "Street 1", "Ann" };
    // Project texts bring six more entries after the four captions, the document's own title among
    // them. Values start at x 770, right of the 50 wide captions at 715, and end at 1005, 5 short
    // of the frame.
    const auto full = document.VgetDrawingFrame ({ 10, 20 }, &project);
    ASSERT_EQ (full.texts.size(), 10);
    EXPECT_EQ (full.texts[4].text, "Company");
    EXPECT_EQ (full.texts[4].box, juce::Rectangle<int> (715, 220, 290, 30));
    EXPECT_EQ (full.texts[6].text, "T");
    EXPECT_EQ (full.texts[6].box, juce::Rectangle<int> (770, 100, 235, 20));
    EXPECT_EQ (full.texts[8].text, "Ann");
}

TEST_F (VDocumentContainerTest, DrawingFrameIsWrittenAsEntitiesWithConsecutiveHandles)
{
    document.VsetContainerSize (1000, 800);
    juce::MemoryOutputStream out;
    int handle = 1000;
    // The writer advances the handle through the pointer, so a caller can go on numbering from
    // where it stopped.
    ASSERT_TRUE (document.VgenerateDXFWithColour (out, { 10, 20 }, { 0, 0 }, &handle, 0xffff0000));
    const auto text = out.toString();

    // Counts the places where the text occurs. The line breaks in the searched words keep "LINE"
    // from matching the end of "LWPOLYLINE".
    auto count = [&text] (const juce::String& what)
    {
        int n = 0;
        for (int i = text.indexOf (what); i >= 0; i = text.indexOf (i + 1, what))
            ++n;
        return n;
    };
    EXPECT_GE (count ("\nLWPOLYLINE\n"), 2);   // outline and title block
    EXPECT_GE (count ("\nLINE\n"), 4);         // the rule lines
    EXPECT_GE (count ("\nMTEXT\n"), 4);        // the captions
    // Two outlines, four lines and four captions make at least ten entities, so the handle must
    // have reached 1010 or more.
    EXPECT_GT (handle, 1000 + 9);
    EXPECT_FALSE (text.contains ("\r"));
}
