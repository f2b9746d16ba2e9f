// The link kinds of the DSP and control-logic schematics in an editor: dark blue,
// orange and thick only while selected as a whole, red and thick while highlighted.
#include "ui/views/wiring/VWiringTestSupport.h"

#include "ui/views/modules/VGUICTLLink.h"
#include "ui/views/modules/VGUIDSPLink.h"

namespace
{
/** In a fresh document, A at (100, 100) wired to B lower right of it: the wire
    has the bends (230, 140) and (230, 240). */
class SchematicLinkKinds : public VWiringTest
{
protected:
    void SetUp() override
    {
        VWiringTest::SetUp();
        defineModule ("G_0_T_4_IN=\"1\" G_0_T_4_OUT=\"1\"");
    }

    /** The wire A-B as a link view of the type, in a fresh editor. */
    VGUILink* wireOfType (int32_t viewType)
    {
        VWiringIO::linkViewType = viewType;
        auto& shown = newDocument();
        auto* a = shown.addModuleAt ("A", 100, 100);
        auto* b = shown.addModuleAt ("B", 400, 200);
        openEditor (shown);
        EXPECT_NE (link (a, 0, b, 0), nullptr);
        return linkView (a, 0);
    }

    static juce::uint32 colourOf (const VGUILink& wire)     { return wire.getStrokeFill().colour.getARGB(); }
    static float widthOf (const VGUILink& wire)             { return wire.getStrokeType().getStrokeThickness(); }

    static void press (VGUILink* wire, juce::Point<int> at)
    {
        wire->mouseDown (mouseAt (*wire, at, at, leftButton));
        wire->mouseUp (mouseAt (*wire, at, at, leftButton));
    }
};
} // namespace

TEST_F (SchematicLinkKinds, EachConcreteKindIsDarkBlueAndOrangeOnlyWhenSelectedWhole)
{
    const int32_t kinds[] = { 500202, 500203, 500204, 500251, 500252, 500253 };
    for (auto kind : kinds)
    {
        SCOPED_TRACE (kind);
        auto* wire = wireOfType (kind);
        ASSERT_NE (wire, nullptr);
        ASSERT_EQ (wire->VgetRoutePointCount(), 2);
        EXPECT_EQ (colourOf (*wire), 0xff00008bu);
        EXPECT_EQ (widthOf (*wire), 1.0f);
        EXPECT_EQ (wire->getFill().colour.getAlpha(), 0) << "a wire is never filled";

        // A press on a bend selects that bend alone: the wire keeps its style.
        press (wire, { 234, 244 });
        ASSERT_TRUE (wire->VisThumbVisible());
        ASSERT_FALSE (wire->VisWholeLinkSelected());
        EXPECT_EQ (colourOf (*wire), 0xff00008bu);
        EXPECT_EQ (widthOf (*wire), 1.0f);

        // Deselected, then taken whole by a press on a segment.
        editor->VresetSelectionLists();
        ASSERT_FALSE (wire->VisThumbVisible());
        press (wire, { 300, 241 });
        ASSERT_TRUE (wire->VisWholeLinkSelected());
        EXPECT_EQ (colourOf (*wire), 0xffffa500u);
        EXPECT_EQ (widthOf (*wire), 4.0f);

        editor->VresetSelectionLists();
        EXPECT_EQ (colourOf (*wire), 0xff00008bu);
        EXPECT_EQ (widthOf (*wire), 1.0f);

        wire->VsetHighlighted (true);
        EXPECT_TRUE (wire->VisHighlighted());
        EXPECT_EQ (colourOf (*wire), 0xffff0000u);
        EXPECT_EQ (widthOf (*wire), 4.0f);
        wire->VsetHighlighted (false);
        EXPECT_FALSE (wire->VisHighlighted());
        EXPECT_EQ (colourOf (*wire), 0xff00008bu);
        EXPECT_EQ (widthOf (*wire), 1.0f);
    }
}

TEST_F (SchematicLinkKinds, TheFamilyBasesKeepThePlainLinkStyle)
{
    struct Row
    {
        int32_t type;
        bool isDSPLink;
    };
    for (const auto& row : { Row { 500201, true }, Row { 500250, false } })
    {
        SCOPED_TRACE (row.type);
        auto* wire = wireOfType (row.type);
        ASSERT_NE (wire, nullptr);
        EXPECT_EQ (dynamic_cast<VGUIDSPLink*> (wire) != nullptr, row.isDSPLink);
        EXPECT_EQ (dynamic_cast<VGUICTLLink*> (wire) != nullptr, ! row.isDSPLink);
        EXPECT_EQ (colourOf (*wire), 0xff000000u);
        press (wire, { 300, 241 });
        ASSERT_TRUE (wire->VisWholeLinkSelected());
        EXPECT_EQ (colourOf (*wire), 0xff000000u);
        EXPECT_EQ (widthOf (*wire), 1.0f);
        editor->VresetSelectionLists();
    }
}
