/*
 * Checks how a module's input and output points come from its definition, from repeat or user
 * counts and from XML, and how links, labels, clones and saved text follow those points. Each test
 * first sets a definition with `defineModule`, then makes modules either through `VaddModule`,
 * where the document keeps them, or through `VcreateModule`, where the test's `unique_ptr` does.
 * Those pointers are declared after the document, so they are released before it. Counts can be
 * loaded or copied on their own, and `VreConstructIOPointsFromDefinition` then turns them into
 * points. Results are mostly compared as short texts built by the helpers, and clamped or refused
 * values through the error log.
 */
#include "VConnectivityTestDoubles.h"

#include "model/object/VObjectPropertyTable.h"

namespace
{
juce::StringArray baseLabels (const VConnectivityComponent& c)
{
    juce::StringArray labels;
    for (int i = 0; i < c.VgetInputCount(); ++i)
        labels.add (c.VgetInputPoint (i)->VgetBaseLabel());
    return labels;
}

// Inputs come first, in-out points marked `B` among them, then a bar and the outputs. Each input
// is followed by a space and each output preceded by one, so a module without outputs ends in `|`
// and one without points gives just `|`. Expected strings must keep this spacing.
juce::String kindsOf (const VConnectivityComponent& c)
{
    juce::String text;
    for (int i = 0; i < c.VgetInputCount(); ++i)
        text << (c.VgetInputPoint (i)->VisInOut() ? "B" : "I") << c.VgetInputPoint (i)->VgetPointType() << " ";
    text << "|";
    for (int i = 0; i < c.VgetOutputCount(); ++i)
        text << " O" << c.VgetOutputPoint (i)->VgetPointType();
    return text;
}

// `ASSERT_NE` cannot be used in a function that returns a value, so a parse failure is recorded
// and null is still returned. Callers dereference the result at once, so the text passed in has to
// be well-formed.
std::unique_ptr<juce::XmlElement> element (const juce::String& text)
{
    auto e = juce::parseXML (text);
    EXPECT_NE (e, nullptr) << text;
    return e;
}
} // namespace

using VModuleConnectivityTest = VConnectivityTest;

TEST_F (VModuleConnectivityTest, RepeatedGroupsNumberTheirInstances)
{
    // Group 0 appears once: one input of type 4, one in-out point of type 5 and one output. Group
    // 1 is the repeated one, with two inputs per instance; the `_0` and `_1` suffixes give the
    // base labels by position within the group.
    defineModule ("G_0_T_4_IN=\"1\" G_0_T_4_IN_0=\"Main\" G_0_T_5_INOUT=\"1\" G_0_T_4_OUT=\"1\""
                  " G_1_T_4_IN=\"2\" G_1_T_4_IN_0=\"In\" G_1_T_4_IN_1=\"Aux\" IN_1_TO_64=\"TRUE\"");
    VTestDocument document;
    auto* m = document.VaddModule();
    EXPECT_EQ (m->VgetInputGroupCount(), 1); // the first allowed count
    EXPECT_EQ (baseLabels (*m), juce::StringArray ({ "Main", "", "In", "Aux" }));
    EXPECT_EQ (kindsOf (*m), "I4 B5 I4 I4 | O4");
    // The offsets count the points ahead of the repeated ones. The in-out point counts as an
    // input, so inputs give 1 + 1 = 2 and outputs 1.
    EXPECT_EQ (m->VgetInputOffset(), 2);
    EXPECT_EQ (m->VgetOutputOffset(), 1);
    EXPECT_TRUE (m->VareChannelOffsetsSet());

    // Row 10 is the input group count. With more than one instance the base labels gain a number
    // starting at 1, while the unrepeated `Main` stays as it is.
    ASSERT_TRUE (m->VupdateObjectProperty (10, 3));
    EXPECT_EQ (baseLabels (*m), juce::StringArray ({ "Main", "", "In 1", "Aux 1", "In 2", "Aux 2", "In 3", "Aux 3" }));
    // Index 6 is offset 2 plus two instances of two points, so it is the first point of the third
    // instance, labelled `In 3`. The instance value counts from zero and is therefore 2.
    EXPECT_EQ (m->VgetInputPoint (6)->VgetGTValue(), 1);
    EXPECT_EQ (m->VgetInputPoint (6)->VgetGIValue(), 2);
    EXPECT_EQ (m->VgetInputPoint (6)->VgetPointNumber(), 6);
    EXPECT_TRUE (m->VisModified());

    VObjectPropertyTable table;
    m->VfillObjectProperties (table, true, true);
    EXPECT_EQ ((int) table.VgetEntry (10).VgetValue(), 3);
}

TEST_F (VModuleConnectivityTest, ChangingTheCountKeepsThePointsThatStillFit)
{
    defineModule ("G_0_T_4_IN=\"1\" G_0_T_4_OUT=\"1\" G_1_T_4_IN=\"2\" IN_1_TO_64=\"TRUE\"");
    VTestDocument document;
    auto* source = document.VaddModule ("S");
    auto* m = document.VaddModule ("M");
    m->VupdateObjectProperty (10, 2);
    // One fixed input plus 2 instances of 2 makes 5, so index 4 used below is the last point.
    ASSERT_EQ (m->VgetInputCount(), 5);

    auto* last = m->VgetInputPoint (4);
    auto* l = source->VgetOutputPoint (0)->VcreateNewOutputLink (source->VgetObjectID(), 0, m->VgetObjectID(), 4);
    ASSERT_NE (l, nullptr);

    // Growing must append and leave existing point objects in place. The pointer comparison
    // matters here: a rebuilt point with equal contents would pass a count check but lose the link
    // attached to it.
    m->VupdateObjectProperty (10, 3);
    EXPECT_EQ (m->VgetInputCount(), 7);
    EXPECT_EQ (m->VgetInputPoint (4), last);
    EXPECT_EQ (last->VgetInputLink(), l);

    // Lowering the count deletes the last points and their links with them.
    m->VupdateObjectProperty (10, 1);
    // 1 + 1 * 2 = 3, so index 4, where the link ended, is gone. `last` and `l` must not be used
    // from here on; the link's removal is checked from the source's side.
    EXPECT_EQ (m->VgetInputCount(), 3);
    EXPECT_EQ (m->VgetInputListSize(), 3);
    EXPECT_TRUE (source->VgetOutputPoint (0)->VgetOutputLinks().isEmpty());

    // Zero instances are accepted although the offered counts start at 1, and leave just the fixed
    // input of group 0.
    m->VupdateObjectProperty (10, 0);
    EXPECT_EQ (m->VgetInputCount(), 1);
}

TEST_F (VModuleConnectivityTest, HugeGroupCountsAreClampedInsteadOfFreezingTheRebuild)
{
    // Inputs offer the counts 1 to 64; outputs offer none, so 256 points bound them.
    defineModule ("G_0_T_4_IN=\"1\" G_1_T_4_IN=\"1\" G_2_T_4_OUT=\"1\" IN_1_TO_64=\"TRUE\"");
    VTestDocument document;

    std::unique_ptr<VTestModule> loaded (document.VcreateModule());
    // An out-of-range count does not fail the load: the value is limited, one error is logged and
    // the call returns true. Only the counts are set at this stage, so the limits are checked
    // before any points are built from them.
    ASSERT_TRUE (loaded->VloadXMLAttribute (*element ("<C NUM_IN=\"2147483647\" NUM_OUT=\"2147483647\"/>")));
    ASSERT_EQ (loaded->VgetInputGroupCount(), 64);
    ASSERT_EQ (loaded->VgetOutputGroupCount(), 256);
    EXPECT_EQ (errorsContaining ("VModuleConnectivityComponent::VloadXMLAttribute: NUM_IN out of range :2147483647 using :64"), 1);
    EXPECT_EQ (errorsContaining ("VModuleConnectivityComponent::VloadXMLAttribute: NUM_OUT out of range :2147483647 using :256"), 1);
    ASSERT_TRUE (loaded->VreConstructIOPointsFromDefinition());
    EXPECT_EQ (loaded->VgetInputCount(), 1 + 64);
    EXPECT_EQ (loaded->VgetOutputCount(), 256);

    // Rows 10 and 11 take the same limits; a negative count means no instance.
    auto* m = document.VaddModule ("M");
    // The load above has already logged errors, and the total checked after the loop must cover
    // the four property changes alone.
    log->Vclear();
    struct Case { int row; int value; int stored; const char* line; };
    const Case cases[] = {
        { 11, 2147483647, 256, "VModuleConnectivityComponent::VupdateObjectProperty: NUM_OUT out of range :2147483647 using :256" },
        { 10, 65, 64, "VModuleConnectivityComponent::VupdateObjectProperty: NUM_IN out of range :65 using :64" },
        { 10, -5, 0, "VModuleConnectivityComponent::VupdateObjectProperty: NUM_IN out of range :-5 using :0" },
        { 10, 64, 64, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.row) + " = " + juce::String (c.value));
        EXPECT_TRUE (m->VupdateObjectProperty (c.row, c.value));
        EXPECT_EQ (c.row == 10 ? m->VgetInputGroupCount() : m->VgetOutputGroupCount(), c.stored);
        if (c.line != nullptr)
        {
            EXPECT_EQ (errorsContaining (c.line), 1);
        }
    }
    // Three of the four cases are out of range and log one line each; 64 is the upper limit itself
    // and logs nothing.
    EXPECT_EQ (log->VgetErrors().size(), 3);
    EXPECT_EQ (m->VgetOutputCount(), 256);
}

// In user count mode the points come from the counts per type, not from the definition: its single
// type 4 input does not appear in the result. Type 2 is not configurable, so `U_IN_2` is ignored
// without failing the load, and is not written back. Zero counts are left out of the saved text,
// which is why the two remaining attributes stand side by side.
TEST_F (VModuleConnectivityTest, UserCountModeBuildsPointsPerConfigurableType)
{
    defineModule ("G_0_T_4_IN=\"1\"");
    VTestDocument document;
    std::unique_ptr<VTestModule> m (document.VcreateModule());
    m->VsetUserCountMode (true);
    ASSERT_TRUE (m->VloadXMLAttribute (*element ("<C U_IN_0=\"4\" U_IN_2=\"3\" U_OUT_17=\"1\"/>")));
    EXPECT_EQ (m->VgetUserInputCount (0), 4);
    EXPECT_EQ (m->VgetUserInputCount (2), 0);
    ASSERT_TRUE (m->VreConstructIOPointsFromDefinition());
    EXPECT_EQ (kindsOf (*m), "I0 I0 I0 I0 | O17");
    EXPECT_EQ (baseLabels (*m), juce::StringArray ({ "", "", "", "" }));

    juce::MemoryOutputStream out;
    ASSERT_TRUE (m->VsaveXMLAttribute (out, nullptr, nullptr));
    EXPECT_TRUE (out.toString().contains ("U_IN_0=\"4\" U_OUT_17=\"1\"")) << out.toString();
    EXPECT_FALSE (out.toString().contains ("U_IN_2"));
}

TEST_F (VModuleConnectivityTest, UserCountsAreCopiedAndReplacedWholeByCloneAndReload)
{
    defineModule ("G_0_T_4_IN=\"1\"");
    VTestDocument document;
    auto userModule = [&document]
    {
        std::unique_ptr<VTestModule> m (document.VcreateModule());
        m->VsetUserCountMode (true);
        return m;
    };
    // One `inputs/outputs` pair for each configurable type, in the order of `userCountTypes`. Type
    // 1 is the second pair, type 6 the third and type 19 the last.
    auto counts = [] (const VTestModule& m)
    {
        juce::String text;
        for (auto t : VModuleConnectivityComponent::userCountTypes)
            text << m.VgetUserInputCount (t) << "/" << m.VgetUserOutputCount (t) << " ";
        return text.trimEnd();
    };

    auto source = userModule();
    source->VsetUserCounts (6, 2, 0);
    source->VsetUserCounts (19, 0, 5);
    auto copy = userModule();
    copy->VsetUserCounts (0, 7, 7);
    // The argument is the target, so this copies from `source` into `copy`. The 7/7 set for type 0
    // beforehand must vanish; merging the counts instead of replacing them would leave it in the
    // first pair.
    source->VobjectClone (copy.get(), false);
    EXPECT_EQ (counts (*copy), "0/0 0/0 2/0 0/0 0/0 0/5");

    // The copy holds counts of its own.
    source->VsetUserCounts (6, 9, 9);
    EXPECT_EQ (counts (*copy), "0/0 0/0 2/0 0/0 0/0 0/5");

    // A module that never had counts clears the target's, as a reload without any does.
    auto empty = userModule();
    empty->VobjectClone (copy.get(), false);
    EXPECT_EQ (counts (*copy), "0/0 0/0 0/0 0/0 0/0 0/0");
    // `source` still held 9/9 for type 6 and 0/5 for type 19. Loading an element that names only
    // type 1 drops both.
    ASSERT_TRUE (source->VloadXMLAttribute (*element ("<C U_OUT_1=\"3\"/>")));
    EXPECT_EQ (counts (*source), "0/0 0/3 0/0 0/0 0/0 0/0");
    ASSERT_TRUE (source->VloadXMLAttribute (*element ("<C/>")));
    EXPECT_EQ (counts (*source), "0/0 0/0 0/0 0/0 0/0 0/0");

    juce::MemoryOutputStream out;
    ASSERT_TRUE (source->VsaveXMLAttribute (out, nullptr, nullptr));
    EXPECT_FALSE (out.toString().contains ("U_")) << out.toString();
}

TEST_F (VModuleConnectivityTest, ElementNameTablesDecideWhichChildrenArePoints)
{
    defineModule ("G_0_T_4_IN=\"1\"");
    struct Case
    {
        const char* family;
        // The last case binds this reference to a temporary. Brace initialisation of the aggregate
        // keeps that temporary alive as long as `cases`.
        const VIOElementNames& names;
        const char* children;
        const char* expected;
    };
    // The point type is the `DEF_ID` less 280000, so 280004 gives 4. Children whose element name
    // is not in the family's table are skipped and the load still succeeds: `PA_INOUT` and `CL_IN`
    // for DSP modules, `LA_IN` for the other two families. For devices, `NC_IN`, `nc_in` and the
    // `NC_IN` without a `DEF_ID` yield a single `I7` between them, as names are case-sensitive and
    // the id is required.
    const Case cases[] = {
        { "DSP module", VIOElementNames::VgetDSPModuleNames(),
          "<PA_INOUT DEF_ID=\"280014\" IO=\"2\"/><SA_INOUT DEF_ID=\"280004\" IO=\"2\"/><SL_OUT DEF_ID=\"280005\" IO=\"1\"/>"
          "<CL_IN DEF_ID=\"280017\"/><LC_INOUT DEF_ID=\"280006\" IO=\"2\"/>",
          "B4 B6 | O5" },
        { "device", VIOElementNames::VgetDeviceNames(),
          "<NC_IN DEF_ID=\"280007\"/><LA_IN DEF_ID=\"280000\"/><NC_INOUT DEF_ID=\"280007\" IO=\"2\"/>"
          "<NC_OUT DEF_ID=\"280007\" IO=\"1\"/><nc_in DEF_ID=\"280007\"/><NC_IN/><EDIT_ATTR DEF_ID=\"231000\"/>",
          "I7 B7 | O7" },
        { "control logic", VIOElementNames::VgetControlLogicModuleNames(),
          "<CL_IN DEF_ID=\"280017\"/><LA_IN DEF_ID=\"280000\"/><CB_OUT DEF_ID=\"280019\" IO=\"1\"/>", "I17 | O19" },
        { "no tables", VIOElementNames(), "<SA_IN DEF_ID=\"280004\"/>", "|" },
    };

    VTestDocument document;
    for (const auto& c : cases)
    {
        std::unique_ptr<VTestModule> m (document.VcreateModule());
        m->VsetElementNames (c.names);
        // `CH_OFFSET_DONE` makes the module keep the loaded points. Without it they would be
        // rebuilt from the definition, and the result would no longer show which elements were
        // accepted.
        ASSERT_TRUE (m->VloadXML (*element ("<COMPONENT CH_OFFSET_DONE=\"TRUE\">" + juce::String (c.children) + "</COMPONENT>")))
            << c.family;
        EXPECT_EQ (kindsOf (*m), c.expected) << c.family;
    }

    // The saved points load back into the same lists.
    std::unique_ptr<VTestModule> m (document.VcreateModule());
    ASSERT_TRUE (m->VloadXML (*element ("<COMPONENT CH_OFFSET_DONE=\"TRUE\"><SA_IN DEF_ID=\"280004\" LBL=\"x\"/>"
                                        "<SA_OUT DEF_ID=\"280004\" IO=\"1\"/></COMPONENT>")));
    std::unique_ptr<VTestModule> again (document.VcreateModule());
    ASSERT_TRUE (again->VloadXML (*element (save (*m))));
    EXPECT_EQ (kindsOf (*again), "I4 | O4");
    EXPECT_EQ (again->VgetInputPoint (0)->VgetLabel(), "x");
    EXPECT_TRUE (save (*again).contains ("NUM_IN_IO=\"1\" NUM_OUT_IO=\"1\" CH_OFFSET_DONE=\"TRUE\""));
}

// The same three saved inputs are loaded with and without `CH_OFFSET_DONE`, against a definition
// that has two. With the mark all three stay. Without it the third is dropped, and the first keeps
// its own label `Left` while its base label becomes `L` from the definition.
TEST_F (VModuleConnectivityTest, FilesWithoutChannelOffsetsAreRebuiltFromTheDefinition)
{
    defineModule ("G_0_T_4_IN=\"2\" G_0_T_4_IN_0=\"L\" G_0_T_4_IN_1=\"R\"");
    VTestDocument document;
    const juce::String points ("<SA_IN DEF_ID=\"280004\" LBL=\"Left\"/><SA_IN DEF_ID=\"280004\"/><SA_IN DEF_ID=\"280004\"/>");

    std::unique_ptr<VTestModule> kept (document.VcreateModule());
    ASSERT_TRUE (kept->VloadXML (*element ("<COMPONENT CH_OFFSET_DONE=\"TRUE\">" + points + "</COMPONENT>")));
    EXPECT_EQ (kept->VgetInputCount(), 3);

    std::unique_ptr<VTestModule> rebuilt (document.VcreateModule());
    ASSERT_TRUE (rebuilt->VloadXML (*element ("<COMPONENT>" + points + "</COMPONENT>")));
    EXPECT_EQ (baseLabels (*rebuilt), juce::StringArray ({ "L", "R" }));
    EXPECT_EQ (rebuilt->VgetInputPoint (0)->VgetLabel(), "Left"); // reused, with its label
    EXPECT_TRUE (rebuilt->VareChannelOffsetsSet());
}

TEST_F (VModuleConnectivityTest, OldInAndOutElementsLoadIntoTheDefinitionsPoints)
{
    defineModule ("G_0_T_4_IN=\"2\" G_0_T_4_OUT=\"1\"");
    VTestDocument document;
    struct Case
    {
        const char* children;
        bool loads;
        const char* error;
    };
    // Old elements fill the definition's points by position, so their number has to fit. In the
    // first case `NU="7"` does not change the second point's number 1, and the newer `SA_IN`
    // beside them adds no third input. The second case has one `IN` for two defined inputs. In the
    // third the second `OUT`, index 1, has no point to load into.
    const Case cases[] = {
        { "<IN LBL=\"a\"/><IN NU=\"7\"/><OUT/><SA_IN DEF_ID=\"280004\"/>", true, nullptr },
        { "<IN/><OUT/>", false, "VConnectivityComponent::VloadXML: Number of IO IN points not match with definition 2 vs 1" },
        { "<in/><IN/><OUT/><OUT/>", false, "VConnectivityComponent::VloadXML: Error loading OLD Output point #1" },
    };
    for (const auto& c : cases)
    {
        log->Vclear();
        std::unique_ptr<VTestModule> m (document.VcreateModule());
        EXPECT_EQ (m->VloadXML (*element ("<COMPONENT>" + juce::String (c.children) + "</COMPONENT>")), c.loads) << c.children;
        if (c.error != nullptr)
        {
            EXPECT_EQ (errorsContaining (c.error), 1) << c.children;
        }
        if (c.loads)
        {
            EXPECT_EQ (kindsOf (*m), "I4 I4 | O4");
            EXPECT_EQ (m->VgetInputPoint (0)->VgetLabel(), "a");
            EXPECT_EQ (m->VgetInputPoint (1)->VgetPointNumber(), 1);
        }
    }
}

TEST_F (VModuleConnectivityTest, LabelChangesPassThroughComponentsThatPropagate)
{
    defineModule ("G_0_T_4_IN=\"1\" G_0_T_4_OUT=\"1\"");
    VTestDocument document;
    auto* a = document.VaddModule ("A");
    auto* b = document.VaddModule ("B");
    auto* c = document.VaddModule ("C");
    auto wire = [] (VConnectivityComponent* from, VConnectivityComponent* to)
    {
        return from->VgetOutputPoint (0)->VcreateNewOutputLink (from->VgetObjectID(), 0, to->VgetObjectID(), 0);
    };
    ASSERT_NE (wire (a, b), nullptr);
    ASSERT_NE (wire (b, c), nullptr);

    // Row 74 sends the label along the links: from A's output to B's input, through B to its
    // output, and on to C's input. The links have to be in place before the change.
    ASSERT_TRUE (a->VgetOutputPoint (0)->VupdateObjectProperty (74, "Vox"));
    for (auto* m : { b, c })
        EXPECT_EQ (m->VgetInputPoint (0)->VgetLabel(), "Vox") << m->VgetName();
    EXPECT_EQ (b->VgetOutputPoint (0)->VgetLabel(), "Vox");

    // Naming both ends of the link that closes a loop: the change runs round the
    // loop once and stops where it started.
    auto* closing = wire (c, a);
    ASSERT_NE (closing, nullptr);
    // The new link names C's output and A's input. From A's input the label passes to A's output,
    // then through B to C's input and back to C's output, so all six points end up equal.
    ASSERT_TRUE (closing->VupdateObjectProperty (37, "Loop"));
    for (auto* m : { a, b, c })
    {
        EXPECT_EQ (m->VgetInputPoint (0)->VgetLabel(), "Loop") << m->VgetName();
        EXPECT_EQ (m->VgetOutputPoint (0)->VgetLabel(), "Loop") << m->VgetName();
    }

    // Row 73 changes only the point itself.
    ASSERT_TRUE (b->VgetOutputPoint (0)->VupdateObjectProperty (73, "Only"));
    EXPECT_EQ (c->VgetInputPoint (0)->VgetLabel(), "Loop");
}

// `SUPPORT_PROPAGATE` governs the step from a component's input to its output, not the link
// itself. B's input therefore still takes the label, while B's output stays empty.
TEST_F (VModuleConnectivityTest, LabelChangesStopAtComponentsThatDoNotPropagate)
{
    defineModule ("SUPPORT_PROPAGATE=\"FALSE\" G_0_T_4_IN=\"1\" G_0_T_4_OUT=\"1\"");
    VTestDocument document;
    auto* a = document.VaddModule ("A");
    auto* b = document.VaddModule ("B");
    ASSERT_NE (a->VgetOutputPoint (0)->VcreateNewOutputLink (a->VgetObjectID(), 0, b->VgetObjectID(), 0), nullptr);
    ASSERT_TRUE (a->VgetOutputPoint (0)->VupdateObjectProperty (74, "Vox"));
    EXPECT_EQ (b->VgetInputPoint (0)->VgetLabel(), "Vox");
    EXPECT_EQ (b->VgetOutputPoint (0)->VgetLabel(), "");
}

TEST_F (VModuleConnectivityTest, ClonesCopyCountsAndPointsButNotTheOffsets)
{
    defineModule ("G_0_T_4_IN=\"1\" G_1_T_4_IN=\"1\" IN_1_TO_64=\"TRUE\"");
    VTestDocument document;
    auto* m = document.VaddModule ("M");
    m->VupdateObjectProperty (10, 2);
    // Two instances of one input after the fixed one give three points, so index 2 belongs to the
    // second instance. A clone that carried over the points but not the count, or the reverse,
    // would fail one of the checks below.
    m->VgetInputPoint (2)->VsetLabel ("Third");

    std::unique_ptr<VTestModule> copy (document.VcreateModule());
    m->VobjectClone (copy.get(), true);
    EXPECT_EQ (copy->VgetInputGroupCount(), 2);
    EXPECT_EQ (copy->VgetInputCount(), 3);
    EXPECT_EQ (copy->VgetInputPoint (2)->VgetLabel(), "Third");
    EXPECT_EQ (copy->VgetName(), "M");

    // Without a connectivity definition nothing is rebuilt.
    VTestModule bare;
    bare.VobjectInitialize();
    EXPECT_FALSE (bare.VreConstructIOPointsFromDefinition());
    EXPECT_EQ (errorsContaining ("VModuleConnectivityComponent::VreConstructIOPointsFromDefinition: no defintion found!"), 1);
}
