/*
 * Exercises a container's handling of its children: the IDs, display orders and unique names given
 * on adding, the notices sent to listeners, loading, writing and cloning, and the order of
 * destruction. A child goes to the container as a raw pointer and belongs to it from then on;
 * removing it deletes it. The fixture uses this by counting live test children, so a leak or a
 * double deletion fails whichever test caused it. What a child should keep, such as an ID, an
 * order or a name, is set before VaddChild, which fills in what is missing.
 */
#include "VContainerTestDoubles.h"

#include "support/VLogCapture.h"
#include "support/VTestEnvironment.h"

#include <limits>

namespace
{
class VBaseContainerTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        // The counter is static and outlives a test, so it is reset here to keep a leak in one
        // test from failing those after it.
        VTestChild::alive() = 0;
    }

    void TearDown() override
    {
        // Containers are local to the test bodies, so they and their children must be gone by now.
        EXPECT_EQ (VTestChild::alive(), 0) << "a child leaked or was deleted twice";
        VTempDataFolder::TearDown();
    }
};

// Lists the orders by position in the child list, not sorted by order. An expected { 3, 0, 2, 1 }
// thus means that the first child added is placed last.
std::vector<int> displayOrders (const VBaseContainer& c)
{
    std::vector<int> orders;
    for (int i = 0; i < c.VgetChildCount(); ++i)
        orders.push_back (c.VgetChild (i)->VgetDisplayOrder());
    return orders;
}

std::vector<int> compIDs (const VBaseContainer& c)
{
    std::vector<int> ids;
    for (int i = 0; i < c.VgetChildCount(); ++i)
        ids.push_back (c.VgetChild (i)->VgetObjectID());
    return ids;
}

std::unique_ptr<juce::XmlElement> parse (const char* text)
{
    return juce::parseXML (juce::String (text));
}
} // namespace

//==============================================================================
TEST_F (VBaseContainerTest, ComponentIDsAndDisplayOrders)
{
    VTestNamedContainer c;
    auto* first = makeChild();
    auto* second = makeChild();
    auto* third = makeChild();
    for (auto* child : { first, second, third })
        c.VaddChild (child);

    // A child without an ID or order gets them on adding: IDs count from 1, display orders from 0.
    EXPECT_EQ (compIDs (c), (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (displayOrders (c), (std::vector<int> { 0, 1, 2 }));

    // This deletes second, so the test asks for it by ID afterwards and no longer uses the
    // pointer. The third child's order closes the gap, from 2 to 1.
    c.VremoveChild (second);
    EXPECT_EQ (displayOrders (c), (std::vector<int> { 0, 1 }));
    EXPECT_EQ (c.VgetHighestDisplayOrder(), 1);
    EXPECT_EQ (c.VgetChildByCompID (2), nullptr);

    auto* fourth = makeChild();
    c.VaddChild (fourth);
    EXPECT_EQ (fourth->VgetObjectID(), 2) << "a released ID is reused first";
    // ID and order are given independently: the ID fills the gap at 2, while the order is simply
    // the next after the highest.
    EXPECT_EQ (fourth->VgetDisplayOrder(), 2);
    EXPECT_EQ (c.VgetChildByCompID (2), fourth);

    // A child that already carries an ID keeps it, and counting goes on above it.
    auto* loaded = makeChild();
    loaded->VsetObjectID (40);
    c.VaddChild (loaded);
    auto* next = makeChild();
    c.VaddChild (next);
    // The next ID is 41 and not 4: counting follows the highest ID seen, and the numbers skipped
    // in between are not used.
    EXPECT_EQ (next->VgetObjectID(), 41);
}

TEST_F (VBaseContainerTest, PlacedChildRaisesTheHighestDisplayOrder)
{
    VTestNamedContainer c;
    auto* placed = makeChild();
    placed->VsetDisplayOrder (7);
    c.VaddChild (placed);
    EXPECT_EQ (c.VgetHighestDisplayOrder(), 7);

    auto* unplaced = makeChild();
    c.VaddChild (unplaced);
    // An unplaced child goes after the highest order, here 7 + 1, not after the number of
    // children.
    EXPECT_EQ (unplaced->VgetDisplayOrder(), 8);

    // Orders 7 and 8 close up to 0 and 1. The return value is the new highest order, so 1 for two
    // children.
    EXPECT_EQ (c.VnormalizeDisplayOrder(), 1);
    EXPECT_EQ (displayOrders (c), (std::vector<int> { 0, 1 }));

    // The counter is the caller's cursor through the order and must start at 0. It moves on with
    // each call, also with the one that finds nothing, so it ends at 3 for two children.
    int counter = 0;
    EXPECT_EQ (c.VgetNextChildByOrder (counter), placed);
    EXPECT_EQ (c.VgetNextChildByOrder (counter), unplaced);
    EXPECT_EQ (c.VgetNextChildByOrder (counter), nullptr);
    EXPECT_EQ (counter, 3);
}

TEST_F (VBaseContainerTest, NormalisingKeepsRelativeOrder)
{
    VTestNamedContainer c;
    for (int order : { 30, 5, 12, 5 })
    {
        auto* child = makeChild();
        child->VsetDisplayOrder (order);
        c.VaddChild (child);
    }
    // Sorted, the orders are 5, 5, 12, 30 and become 0 to 3. The first child has 30 and gets 3; of
    // the two with 5, the one added earlier gets 0 and the other 1.
    c.VnormalizeDisplayOrder();
    EXPECT_EQ (displayOrders (c), (std::vector<int> { 3, 0, 2, 1 })) << "ties keep child-list order";

    // A child whose order was taken away is not placed: it moves up by the count.
    c.VgetChild (2)->VsetDisplayOrder (-3);
    c.VnormalizeDisplayOrder();
    // With four children, -3 becomes -3 + 4 = 1. The other three, at 3, 0 and 1, are numbered
    // among themselves as 2, 0 and 1, so two children end up with order 1.
    EXPECT_EQ (displayOrders (c), (std::vector<int> { 2, 0, 1, 1 }));

    // The largest order a file can carry is placed like any other, without overflow.
    VTestNamedContainer large;
    for (int order : { std::numeric_limits<int>::max(), 0 })
    {
        auto* child = makeChild();
        child->VsetDisplayOrder (order);
        large.VaddChild (child);
    }
    large.VnormalizeDisplayOrder();
    EXPECT_EQ (displayOrders (large), (std::vector<int> { 1, 0 }));
}

TEST_F (VBaseContainerTest, DuplicateComponentIDIsLoggedTwiceAndBothChildrenStay)
{
    VLogCapture log;
    VTestNamedContainer c;
    auto* a = makeChild();
    auto* b = makeChild();
    a->VsetObjectID (5);
    b->VsetObjectID (5);
    c.VaddChild (a);
    c.VaddChild (b);

    EXPECT_EQ (c.VgetChildCount(), 2);
    // The lookup by ID leads to the first child added with it. The second is in the child list but
    // is not found this way.
    EXPECT_EQ (c.VgetChildByCompID (5), a);
    EXPECT_EQ (log.count ("VBaseContainer::VaddChild: duplicate child compID. Cannot add to ID list :5"), 1);
    EXPECT_EQ (log.count ("VBaseContainer::VaddChild: duplicate child compID :5"), 1);

    // Removing either child releases the ID; the first stays reachable until it goes.
    c.VremoveChild (b);
    EXPECT_EQ (c.VgetChildByCompID (5), a);
    auto* fresh = makeChild();
    c.VaddChild (fresh);
    EXPECT_EQ (fresh->VgetObjectID(), 5) << "5 was released with the second child";
}

// A removal finds a child under the ID it was added with, without a walk; a child
// whose ID changed after it was added (loaded again in place) is still forgotten
// under its old ID, and one added twice under both.
TEST_F (VBaseContainerTest, ARemovedChildIsForgottenUnderEveryIDItWasAddedWith)
{
    VTestNamedContainer c;
    auto* kept = makeChild();
    auto* moved = makeChild();
    auto* twice = makeChild();
    for (auto* child : { kept, moved, twice })
        c.VaddChild (child);
    ASSERT_EQ (compIDs (c), (std::vector<int> { 1, 2, 3 }));

    // The container still knows this child under 2, the ID it was added with. A removal that
    // looked only at the current ID, 20, would leave an entry for 2 pointing at a deleted object.
    moved->VsetObjectID (20);
    c.VremoveChild (moved);
    EXPECT_EQ (c.VgetChildByCompID (2), nullptr);
    EXPECT_EQ (c.VgetChildByCompID (20), nullptr);

    twice->VsetObjectID (30);
    // Adding the same child again gives it a second place in the list and a second entry, under
    // 30, beside the one under 3.
    c.VaddChild (twice);
    ASSERT_EQ (c.VgetChildByCompID (30), twice);
    c.VremoveChild (twice);
    // One removal takes out both places in the list, leaving only kept. The count of live children
    // in TearDown also shows that the child was deleted just once.
    EXPECT_EQ (c.VgetChildCount(), 1);
    EXPECT_EQ (c.VgetChildByCompID (1), kept);
    EXPECT_EQ (c.VgetChildByCompID (3), nullptr);
    EXPECT_EQ (c.VgetChildByCompID (30), nullptr);
}

TEST_F (VBaseContainerTest, ChildLoadedAtTheTopOfTheIDRangeLeavesNewChildrenUniqueIDs)
{
    VLogCapture log;
    VTestNamedContainer c;
    // Only elements with a name on this list are built as children, so a loading test has to set
    // it first.
    c.vsetAcceptedChildElementNamesForTest ({ "COMPONENT" });
    auto xml = parse (R"(<ROOT><COMPONENT DEF_ID="70001" NAME="Top" COMP_ID="65535"/>
                               <COMPONENT DEF_ID="70001" NAME="Below" COMP_ID="65534"/></ROOT>)");
    ASSERT_TRUE (c.VloadContainerXML (*xml));
    EXPECT_EQ (log.count ("VBaseContainer::VaddChild: child compID out of range :65535 replaced by :1"), 1);

    for (int i = 0; i < 3; ++i)
        c.VaddChild (makeChild());
    // The ID 65535 is out of range and was replaced by 1, while 65534 is kept. Counting on above
    // 65534 is not possible for the new children, so they take the free low IDs 2, 3 and 4.
    EXPECT_EQ (compIDs (c), (std::vector<int> { 1, 65534, 2, 3, 4 }));
    // Looking up each child by its own ID must lead back to that child, which would fail for one
    // of them if two shared an ID.
    for (int i = 0; i < c.VgetChildCount(); ++i)
        EXPECT_EQ (c.VgetChildByCompID (c.VgetChild (i)->VgetObjectID()), c.VgetChild (i));
}

TEST_F (VBaseContainerTest, NullChildIsLoggedAndIgnored)
{
    VLogCapture log;
    VTestNamedContainer c;
    c.VaddChild (nullptr);
    c.VremoveChild (nullptr);
    EXPECT_EQ (c.VgetChildCount(), 0);
    EXPECT_EQ (log.count ("VBaseContainer::VaddChild: trying to add null child"), 1);
    EXPECT_EQ (log.count ("VBaseContainer::VremoveChild: trying to remove null child"), 1);
}

TEST_F (VBaseContainerTest, NamesStayUniqueOnlyWithANameRegistry)
{
    // Names are compared without regard to case, but the new name keeps its own spelling. A number
    // at the end is counted up with its separator kept, so "gain_9" becomes "gain_10"; a name
    // without one gets "-1".
    struct Case { bool registry; const char* firstName; const char* secondName; const char* expected; };
    const Case cases[] = {
        { true,  "Gain-1", "Gain-1", "Gain-2" },
        { true,  "Gain",   "GAIN",   "GAIN-1" },
        { true,  "Gain_9", "gain_9", "gain_10" },
        { false, "Gain-1", "Gain-1", "Gain-1" },
    };
    for (const auto& tc : cases)
    {
        VTestNamedContainer c;
        if (tc.registry)
            c.VcreateUniqueRegistries (true, false);
        c.VaddChild (makeChild (tc.firstName));
        auto* second = makeChild (tc.secondName);
        c.VaddChild (second);
        EXPECT_EQ (second->VgetName(), tc.expected) << tc.secondName;
        EXPECT_EQ (c.VgetChildNameByCompID (second->VgetObjectID()), tc.expected);
    }
}

TEST_F (VBaseContainerTest, RemovingReleasesTheNameAndRenamingUsesBothHalves)
{
    VTestNamedContainer c;
    c.VcreateUniqueRegistries (true, true);
    ASSERT_NE (c.VgetHandleAllocator(), nullptr);

    auto* gain = makeChild ("Gain");
    c.VaddChild (gain);
    // The proposal keeps the spelling asked for, although the name it clashes with is written
    // "Gain".
    EXPECT_EQ (c.VgetUniqueChildName ("gain"), "gain-1");
    EXPECT_FALSE (c.VreserveChildName ("GAIN"));

    // Releasing reports whether the name was taken, so the second call for the same name returns
    // false. The child itself is still called "Gain".
    EXPECT_TRUE (c.VreleaseChildName ("Gain"));
    EXPECT_FALSE (c.VreleaseChildName ("Gain"));
    EXPECT_TRUE (c.VreserveChildName ("Level"));
    EXPECT_EQ (c.VgetUniqueChildName ("Level"), "Level-1");

    // The name of this child was already released above. Removing the child must cope with that
    // and leave the name free.
    c.VremoveChild (c.VgetChild (0));
    EXPECT_TRUE (c.VreserveChildName ("Gain"));

    // A component that is not a named component has no name to keep unique.
    auto* unnamed = new VComponent();
    unnamed->VobjectInitialize();
    c.VaddChild (unnamed);
    EXPECT_NE (unnamed->VgetObjectID(), 0);
    EXPECT_EQ (c.VgetChildNameByCompID (unnamed->VgetObjectID()), "");
    EXPECT_EQ (c.VgetChildNameByCompID (999), "");

    VTestNamedContainer plain;
    // Without a registry the name calls still succeed: releasing and reserving return true, and a
    // proposed name comes back unchanged.
    EXPECT_TRUE (plain.VreleaseChildName ("anything"));
    EXPECT_TRUE (plain.VreserveChildName ("anything"));
    EXPECT_EQ (plain.VgetUniqueChildName ("Gain"), "Gain");
}

TEST_F (VBaseContainerTest, ListenersNewestFirstAndMaySelfRemove)
{
    // All listeners write to this one list, each with its own prefix, so the order of calls
    // between them can be compared.
    juce::StringArray log;
    VTestNamedContainer c;
    VRecordingListener a ("a ", &log), b ("b ", &log);

    struct SelfRemoving : VRecordingListener
    {
        SelfRemoving (VBaseContainer& c, juce::StringArray* log) : VRecordingListener ("s ", log), container (c) {}
        void VchildAdded (VBaseObject* child) override
        {
            // The event is recorded first. The listener then takes itself off the list while the
            // container is still going through it, and the older listeners b and a must be told
            // all the same.
            VRecordingListener::VchildAdded (child);
            container.VremoveContainerListener (this);
        }
        VBaseContainer& container;
    } selfRemoving (c, &log);

    c.VaddContainerListener (&a);
    c.VaddContainerListener (&b);
    c.VaddContainerListener (&b);      // once only
    c.VaddContainerListener (nullptr);
    c.VaddContainerListener (&selfRemoving);
    // Removal has a list of its own. Only a is on it, so only a reports the removed child below,
    // although b hears of additions and sizes.
    c.VaddChildRemovalListener (&a);

    c.VaddChild (makeChild());
    EXPECT_EQ (log, juce::StringArray ("s added 1", "b added 1", "a added 1"));

    log.clear();
    c.VaddChild (makeChild());
    // The listener that removed itself is gone, and b is told once despite having been added
    // twice.
    EXPECT_EQ (log, juce::StringArray ("b added 2", "a added 2"));

    log.clear();
    c.VsetContainerSize (3000, 2000);       // unchanged: nobody is told
    c.VsetContainerSize (800, 2000);
    c.VremoveChildByCompID (1);
    c.VremoveChildByCompID (77);            // no such child
    // Three of the five possible notices appear: setting the same size and removing an ID that no
    // child has leave no trace.
    EXPECT_EQ (log, juce::StringArray ("b size 800x2000", "a size 800x2000", "a removed 1"));
}

TEST_F (VBaseContainerTest, ExtentAndRemoveAll)
{
    VTestNamedContainer c;
    // Starting from -1 shows that the call really writes 0 for an empty container and does not
    // just leave the arguments alone.
    int right = -1, bottom = -1;
    c.VgetChildrenExtent (right, bottom);
    EXPECT_EQ (right, 0);
    EXPECT_EQ (bottom, 0);

    for (auto bounds : { juce::Rectangle<int> (10, 20, 100, 50), { 300, 5, 40, 40 }, { 0, 400, 10, 10 },
                         { 1, 1, 1, 1 }, { 2, 2, 2, 2 } })
    {
        auto* child = makeChild();
        child->VsetPosition (bounds.getX(), bounds.getY());
        child->VsetSize (bounds.getWidth(), bounds.getHeight());
        c.VaddChild (child);
    }
    c.VgetChildrenExtent (right, bottom);
    // The two extents come from different children: 300 + 40 = 340 is the furthest right edge and
    // 400 + 10 = 410 the lowest bottom edge.
    EXPECT_EQ (right, 340);
    EXPECT_EQ (bottom, 410);

    c.VremoveAllChildren();
    EXPECT_EQ (c.VgetChildCount(), 0);
    // Checked while the container still exists, so it is VremoveAllChildren that deleted the
    // children and not the container's destructor.
    EXPECT_EQ (VTestChild::alive(), 0);
}

TEST_F (VBaseContainerTest, ModifiedFlagsAndForwarding)
{
    VTestNamedContainer c;
    // With no children there is nobody to forward to, and the answer is false.
    EXPECT_FALSE (c.VforwardToChildren (true));
    auto* child = makeChild();
    c.VaddChild (child);
    EXPECT_TRUE (c.VisModified()) << "adding marks the container modified";

    c.VsetModifiedWithChildren (false);
    EXPECT_FALSE (c.VisModified());
    EXPECT_FALSE (child->VisModified());

    c.VsetModifiedWithChildren (true);
    EXPECT_TRUE (child->VisModified());

    // The flag is cleared once more so that the check after the removal does not see the one set
    // above.
    c.VsetModifiedWithChildren (false);
    c.VremoveChild (child);
    EXPECT_TRUE (c.VisModified()) << "removing marks the container modified";
}

//==============================================================================
TEST_F (VBaseContainerTest, LoadingSkipsWhatItCannotBuild)
{
    VTestNamedContainer c;
    c.VcreateUniqueRegistries (true, false);
    c.vsetAcceptedChildElementNamesForTest ({ "COMPONENT" });

    // Seven elements give four children. The wrong tag, the missing DEF_ID and the 9999999 that
    // counts as no type are passed over, and the load as a whole still succeeds.
    auto xml = parse (R"(<ROOT>
        <COMPONENT DEF_ID="70001" NAME="A" COMP_ID="3"/>
        <OTHER DEF_ID="70001" NAME="wrong tag"/>
        <COMPONENT NAME="no type"/>
        <COMPONENT DEF_ID="9999999" NAME="no type either"/>
        <COMPONENT DEF_ID="70016" DEF_NAME="SYSTEM_DANTE_IO_RECEIVER" NAME="receiver"/>
        <COMPONENT DEF_ID="70016" DEF_NAME="SOMETHING_ELSE" NAME="line"/>
        <COMPONENT DEF_ID="70001" NAME="A"/>
    </ROOT>)");
    ASSERT_TRUE (c.VloadContainerXML (*xml));

    ASSERT_EQ (c.VgetChildCount(), 4);
    EXPECT_EQ (c.VgetChild (0)->VgetObjectID(), 3);
    // Both elements carry DEF_ID 70016. The DEF_NAME of the first turns it into type 70020, while
    // another DEF_NAME leaves the type as it is.
    EXPECT_EQ (c.VgetChild (1)->VgetObjectTypeID(), 70020);
    EXPECT_EQ (c.VgetChild (2)->VgetObjectTypeID(), 70016);
    EXPECT_EQ (c.VgetChild (0)->VgetParent(), static_cast<VBaseObject*> (&c));
    // The name registry applies to loading as well: the second "A" becomes "A-1".
    EXPECT_EQ (static_cast<VTestChild*> (c.VgetChild (3))->VgetName(), "A-1");
    EXPECT_EQ (compIDs (c), (std::vector<int> { 3, 4, 5, 6 })) << "new IDs count on above the loaded one";
}

TEST_F (VBaseContainerTest, LoadingStopsAtAnUnknownTypeOrAFailedChild)
{
    struct Case { const char* bad; };
    const Case cases[] = {
        { R"(<COMPONENT DEF_ID="123456789"/>)" },
        { R"(<COMPONENT DEF_ID="70001" FAIL="1"/>)" },
    };
    for (const auto& tc : cases)
    {
        VTestNamedContainer c;
        c.vsetAcceptedChildElementNamesForTest ({ "COMPONENT" });
        // The bad element stands between two good ones. A count of 1 thus shows both that the
        // first child stays and that loading stopped before the third.
        auto xml = parse ((juce::String ("<ROOT><COMPONENT DEF_ID=\"70001\"/>") + tc.bad
                           + "<COMPONENT DEF_ID=\"70001\"/></ROOT>").toRawUTF8());
        EXPECT_FALSE (c.VloadContainerXML (*xml)) << tc.bad;
        EXPECT_EQ (c.VgetChildCount(), 1) << "children built before the failure stay";
    }
}

TEST_F (VBaseContainerTest, ContainerWithoutObjectPartRefusesToLoad)
{
    VLogCapture log (3);
    // A plain VBaseContainer is not a VBaseObject and so cannot be the parent of the children it
    // would load. Both calls below detect this and only log it.
    VBaseContainer bare;
    auto xml = parse ("<ROOT/>");
    EXPECT_FALSE (bare.VloadContainerXML (*xml));
    EXPECT_EQ (log.count ("VBaseContainer->VloadContainerXML: Non Base Object passed in. Invalid object!"), 1);
    bare.VupdateChildParentContainer();
    EXPECT_EQ (log.count ("VBaseContainer::VupdateChildParentContainer: Invalid parent container object!"), 1);
}

TEST_F (VBaseContainerTest, SizeAttributesAndChildrenRoundTrip)
{
    VTestNamedContainer c;
    c.VsetContainerSize (1200, 900);
    c.VaddChild (makeChild ("A & B"));
    c.VgetEditingAttributes();

    juce::MemoryOutputStream out;
    ASSERT_TRUE (c.VwriteContainerSizeAttributes (out));
    ASSERT_TRUE (c.VwriteChildrenXML (out, 1, nullptr, nullptr));
    // The pieces follow each other in the order of the two calls: the size attributes first, then
    // the children, and the editing attributes after them. The ampersand in the name is escaped,
    // and X and Y are missing because they are 0.
    EXPECT_EQ (out.toString(),
               " CONTAINER_WIDTH=\"1200\" CONTAINER_HEIGHT=\"900\""
               " DEF_ID=\"70001\" COMP_ID=\"1\" DISPLAY_ORDER=\"0\" WIDTH=\"10\" HEIGHT=\"10\" COMP_COLOR=\"black\""
               " BORDER_COLOR=\"darkslategrey\" TEXT_COLOR=\"white\" NAME=\"A &amp; B\">"
               "\n<EDIT_ATTR DEF_ID=\"231001\">\n</EDIT_ATTR>");

    auto noSize = parse ("<X/>");
    // Missing attributes are no error. They read as 0 and replace the 1200 by 900 set above.
    EXPECT_TRUE (c.VloadContainerSizeAttributes (*noSize));
    EXPECT_EQ (c.VgetContainerWidth(), 0);
    EXPECT_EQ (c.VgetContainerHeight(), 0);
}

TEST_F (VBaseContainerTest, CloneKeepsIDsNamesOrdersAndNestedChildren)
{
    VTestNamedContainer source;
    source.VsetContainerSize (1500, 700);
    auto* a = makeChild ("A");
    a->value = 11;
    source.VaddChild (a);

    // Passing source to create only makes it the parent. The nested container joins the child list
    // with VaddChild below, after its ID has been set to 20.
    auto* nested = static_cast<VTestNamedContainer*> (VTestNamedContainer::create (testContainerType, &source));
    nested->VaddChild (makeChild ("inner"));
    nested->VsetObjectID (20);
    source.VaddChild (nested);

    VTestNamedContainer target;
    // The clone goes into a container that keeps names unique. "A" is free there, so the copy
    // keeps its name.
    target.VcreateUniqueRegistries (true, false);
    ASSERT_TRUE (source.VcloneChildrenTo (&target));

    EXPECT_EQ (target.VgetContainerWidth(), 1500);
    ASSERT_EQ (target.VgetChildCount(), 2);
    auto* copy = dynamic_cast<VTestChild*> (target.VgetChild (0));
    ASSERT_NE (copy, nullptr);
    // The copy must be a separate object, since each container deletes its own children.
    EXPECT_NE (copy, a);
    EXPECT_EQ (copy->VgetName(), "A");
    EXPECT_EQ (copy->value, 11);
    EXPECT_EQ (copy->VgetObjectID(), 1);
    EXPECT_EQ (copy->VgetParent(), static_cast<VBaseObject*> (&target));

    // The lookup gives the object side of the child, so a dynamic_cast is needed to reach its
    // container side. The checks after it show that cloning goes down into nested containers.
    auto* nestedCopy = dynamic_cast<VBaseContainer*> (target.VgetChild (1));
    ASSERT_NE (nestedCopy, nullptr);
    EXPECT_EQ (target.VgetChild (1)->VgetObjectID(), 20);
    ASSERT_EQ (nestedCopy->VgetChildCount(), 1);
    EXPECT_EQ (static_cast<VTestChild*> (nestedCopy->VgetChild (0))->VgetName(), "inner");
}

TEST_F (VBaseContainerTest, BaseOperationsThatOnlySubclassesProvide)
{
    VLogCapture log;
    VTestNamedContainer c;
    int value = 0;
    juce::Array<VBaseObject*> list;
    EXPECT_FALSE (c.VloadContainerXMLFromResource ("Some.xml"));
    EXPECT_FALSE (c.VloadContainerXMLFromDataBuffer ({}));
    EXPECT_FALSE (c.VcreateObjectEditor (nullptr, value, list));
    juce::StringArray names;
    EXPECT_FALSE (c.VcreateObjectControlPanel (nullptr, list, names));
    EXPECT_EQ (c.VcreateObjectEditorForChild (nullptr, nullptr), nullptr);
    EXPECT_FALSE (c.VisContainerKindInMask (0xFFFFFFFF));
    EXPECT_FALSE (c.VcreateDefaultChild());
    // The five calls that log do so exactly once each. The mask check and VcreateDefaultChild are
    // tested by their return value alone.
    for (auto* text : { "VBaseContainer->VloadContainerXMLFromResource: Not implemented for resource:Some.xml",
                        "VBaseContainer->VloadContainerXMLFromDataBuffer: Not implemented",
                        "VBaseContainer->VcreateObjectEditor: No Editor defined for object!",
                        "VBaseContainer->VcreateObjectControlPanel: No Control Panel defined for object!",
                        "VBaseContainer->VcreateObjectEditorForChild: No Editor defined for object!" })
        EXPECT_EQ (log.count (text), 1) << text;
}

// A container's destruction deletes its children in child-list order, each once (the
// list is emptied first rather than moved down for each child: a large project took
// longer to close than a quit may).
TEST_F (VBaseContainerTest, DestructionDeletesTheChildrenInTheirOrder)
{
    // Writes its value to the shared list when destroyed. The destructor follows the order pointer
    // without a check, so it must be set on each child before the container can delete it.
    struct Recorded : VTestChild
    {
        std::vector<int>* order = nullptr;
        ~Recorded() override { order->push_back (value); }
    };
    // Declared outside the inner block because the children write to it while the container is
    // being destroyed at the end of that block.
    std::vector<int> order;
    {
        VTestNamedContainer c;
        for (int n = 1; n <= 4; ++n)
        {
            auto* child = new Recorded();
            child->order = &order;
            child->value = n;
            child->VsetName ("C" + juce::String (n));
            c.VaddChild (child);
        }
    }
    EXPECT_EQ (order, (std::vector<int> { 1, 2, 3, 4 }));
    EXPECT_EQ (VTestChild::alive(), 0);
}
