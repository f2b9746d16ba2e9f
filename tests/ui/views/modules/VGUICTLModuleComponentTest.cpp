// Control-logic module views: body colour by the model's class, the IO module's
// kind caption and parameter description, the feedback bar, the two-item menu, the
// editor request after a count change, and a control schematic in an editor.
#include "control/logic/VCTLTestSupport.h"

#include "control/logic/VCTLFeedbackModuleComponent.h"
#include "control/logic/VCTLIOModuleComponent.h"
#include "protocols/VDSPGenericParameterID.h"
#include "support/VRecordingViewListener.h"
#include "support/VViewRenderHarness.h"
#include "texts/VTextTables.h"
#include "ui/editors/VBaseEditor.h"
#include "ui/views/VViewKindCheck.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/views/core/VViewMath.h"
#include "ui/views/core/VViewTestDisplays.h"
#include "ui/views/modules/VGUICTLModuleComponent.h"

namespace
{
// Module type whose view is expected to be the feedback class. The other types used by name here
// come from VCTLTypes.
constexpr int32_t logicFeedback = 800600;

// Looks an entry up by its ID and returns a pointer into the menu itself, so the caller must keep
// that menu alive and unchanged while using it. An ID that is not there gives null, which is why
// the callers assert on the pointer before reading its text.
const juce::PopupMenu::Item* menuItem (const juce::PopupMenu& menu, int id)
{
    // The second argument makes the iterator descend into submenus as well, so an entry is found
    // at whatever depth it sits.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == id)
            return &it.getItem();
    return nullptr;
}

/** Whether any pixel of the area differs from the given one. */
bool anyPixelDiffers (const juce::Image& image, juce::Rectangle<int> area, juce::Colour from)
{
    // getBottom and getRight lie one past the last pixel, so the loops stop short of them. An
    // empty area yields false.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != from)
                return true;
    return false;
}
} // namespace

// Fixture that pairs modules on the base class's schematic with views in a plain display or in an
// editor. Views point at models and at the recording listener, so both must outlast them.
class CTLModuleViews : public VCTLTest
{
protected:
    void SetUp() override
    {
        VCTLTest::SetUp();
        // The shared resources come after the base set-up and are released in the mirrored order,
        // so a test body runs with both in place.
        VbuildSharedDrawingResources();
    }

    // Takes things down in the reverse order of their dependence: editor and display first, while
    // the models and shared drawing resources still exist, then the resources, then the base
    // fixture. Leaving the two to the member destructors would be too late, because the listener
    // is declared last and would be destroyed before them.
    void TearDown() override
    {
        editor.reset();
        display.reset();
        VreleaseSharedDrawingResources();
        VCTLTest::TearDown();
    }

    /** A module of the type on the schematic, 200 x 100, shown in a plain display by
        the view class its type names. */
    VGUICTLModuleComponent* show (int32_t type, const juce::String& name = "M")
    {
        // A failed creation returns null instead of asserting, since a fatal assertion cannot be
        // used in a function that returns a value. The tests assert on the result.
        auto* module = addModule<VCTLModuleComponent> (type, name, 0, 0, 20, 20);
        if (module == nullptr)
            return nullptr;
        // The size is set before the view exists, and the pixel positions probed in the tests
        // below count on 200 x 100.
        module->VsetSize (200, 100);
        auto* view = module->VcreateGUIObject<VGUICTLModuleComponent> (display.get());
        EXPECT_NE (view, nullptr) << type;
        if (view == nullptr)
            return nullptr;
        // The view is entered both in the display's own child list and as a JUCE child component.
        view->VsetParent (display.get());
        display->VaddChild (view);
        display->addAndMakeVisible (*view);
        view->VrefreshFromDataModel();
        // Attached last, so that nothing sent while the view is set up ends in the recording and
        // the tests count their own calls.
        view->VaddGUIComponentListener (&listener);
        return view;
    }

    // The view must answer true even when it adds nothing: with the second display mode argument
    // false the menu has no entries and this check still applies.
    static juce::PopupMenu menuOf (VGUIComponent& view)
    {
        juce::PopupMenu menu;
        EXPECT_TRUE (view.VaddPopupMenuItems (menu));
        return menu;
    }

    std::unique_ptr<VViewTestDisplay> display = std::make_unique<VViewTestDisplay>();
    std::unique_ptr<VBaseEditor> editor;
    VRecordingViewListener listener;
};

//==============================================================================
TEST_F (CTLModuleViews, TheBodyColourFollowsTheModelsClassAtEveryPaint)
{
    struct Row
    {
        int32_t type;
        // Serves as trace label and picks the cast that has to succeed. For "module" both casts
        // must fail, which leaves the plain class.
        const char* viewClass;
        juce::Colour body;
    };
    const Row rows[] = {
        { VCTLTypes::logicIO, "io", VViewMath::VwithAlpha (juce::Colour (0xff008000u), 0.7f) },
        { logicFeedback, "feedback", juce::Colour (0xffa0a0ffu) },
        { VCTLTypes::andGate, "module", juce::Colour (0xff8a8a8au) },
    };
    // 0.7 of 255 is 178.5, and 0xb2 is 178, so the fraction is cut off and not rounded up.
    ASSERT_EQ (rows[0].body.getAlpha(), 0xb2);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.viewClass);
        auto* view = show (row.type);
        ASSERT_NE (view, nullptr);
        EXPECT_EQ (dynamic_cast<VGUICTLIOModuleComponent*> (view) != nullptr, juce::String (row.viewClass) == "io");
        EXPECT_EQ (dynamic_cast<VGUICTLFeedbackModuleComponent*> (view) != nullptr, juce::String (row.viewClass) == "feedback");
        EXPECT_EQ (view->VgetMaximumWidth(), 300);
        EXPECT_EQ (view->VgetMaximumHeight(), 400);
        EXPECT_EQ (view->VgetLabelColour(), juce::Colour (0xffffffffu));
        // Black from the initialisation; a re-read takes the model's border colour.
        EXPECT_EQ (view->VgetBorderColour(), juce::Colours::darkslategrey);
        {
            // This second view on the same model is initialised but not refreshed, so it still has
            // the colour from before the model was read.
            VGUICTLModuleComponent fresh (view->VgetModelObject());
            fresh.VobjectInitialize();
            EXPECT_EQ (fresh.VgetBorderColour(), juce::Colour (0xff000000u));
        }

        // A wrong colour is planted first. Finding the row's colour after the render shows that
        // painting sets it again.
        view->VsetBodyFillColour (juce::Colour (0xff123456u));
        const auto image = VViewRenderHarness::Vrender (*view);
        EXPECT_EQ (view->VgetBodyFillColour(), row.body);
        // The expected colour goes through an ARGB image too. Such images store premultiplied
        // channels, so a translucent colour can read back slightly changed, and a direct
        // comparison could fail for the IO row.
        juce::Image reference (juce::Image::ARGB, 1, 1, true);
        reference.setPixelAt (0, 0, row.body);
        EXPECT_EQ (image.getPixelAt (30, 90), reference.getPixelAt (0, 0));
    }

    // A view of a model that is no control-logic module keeps the colour it has.
    auto plain = VmakeNamedModel (0, 0, 200, 100);
    // The model belongs to a local variable that ends with the test body, before TearDown runs,
    // which is why the display has to be emptied inside this test.
    auto* other = display->addViewOf<VGUICTLModuleComponent> (plain.get());
    other->VsetBodyFillColour (juce::Colour (0xff123456u));
    VViewRenderHarness::Vrender (*other);
    EXPECT_EQ (other->VgetBodyFillColour(), juce::Colour (0xff123456u));
    // Before the views go, while the model still exists.
    display.reset();
}

TEST_F (CTLModuleViews, TheSizesAreThoseOfTheDSPModuleBlock)
{
    auto* view = show (VCTLTypes::andGate);
    ASSERT_NE (view, nullptr);
    auto* model = dynamic_cast<VSizableComponent*> (view->VgetModelObject());
    // A size far below what the block may have. The view takes it over at the refresh, where the
    // width is raised from 20 to 100 and the height to at least 50.
    model->VsetSize (20, 20);
    view->VrefreshFromDataModel();
    EXPECT_EQ (view->VgetComponentWidth(), 100);
    EXPECT_GE (view->VgetComponentHeight(), 50);
}

TEST_F (CTLModuleViews, TheFeedbackViewHasAGreyBarDownItsMiddle)
{
    auto* view = show (logicFeedback);
    ASSERT_NE (view, nullptr);
    const auto image = VViewRenderHarness::Vrender (*view);
    // The view is 200 wide, so x = 100 is its middle. The bar still covers 96 and has ended by
    // 110.
    EXPECT_EQ (VViewRenderHarness::Vargb (image, 100, 60), 0xff808080u);
    EXPECT_EQ (VViewRenderHarness::Vargb (image, 96, 60), 0xff808080u);
    EXPECT_NE (VViewRenderHarness::Vargb (image, 110, 60), 0xff808080u);
}

TEST_F (CTLModuleViews, AnIOModuleShowsItsKindAndTheDescriptionOfItsParameter)
{
    struct Row
    {
        int32_t type;
        int caption;
    };
    for (const auto& row : { Row { VCTLTypes::logicIO, 331 }, Row { VCTLTypes::numericIO, 133 }, Row { VCTLTypes::binaryIO, 137 } })
    {
        SCOPED_TRACE (row.caption);
        auto* view = dynamic_cast<VGUICTLIOModuleComponent*> (show (row.type));
        ASSERT_NE (view, nullptr);
        // The expected text comes from the same text table, by number, so the check holds whatever
        // wording the table has.
        EXPECT_EQ (view->VgetKindCaption(), VUtility::VgetCaptionText (row.caption));
        EXPECT_EQ (view->VgetParameterDescription(), "");
    }
    // One literal check, without which the comparisons above would also pass if both sides were
    // empty.
    EXPECT_EQ (VUtility::VgetCaptionText (331), "Logic");

    // Between the point labels, under the caption, the middle of the block: the
    // unbound module shows nothing there, the bound one its parameter's name.
    auto* view = dynamic_cast<VGUICTLIOModuleComponent*> (show (VCTLTypes::logicIO, "Bound"));
    ASSERT_NE (view, nullptr);
    // Covers x 70 to 129 and y 40 to 94.
    const juce::Rectangle<int> middle (70, 40, 60, 55);
    auto image = VViewRenderHarness::Vrender (*view);
    // The background is sampled from the render itself, just below the area, because the IO body
    // is translucent and its pixel need not equal the fill colour.
    const auto body = image.getPixelAt (100, 97);
    EXPECT_FALSE (anyPixelDiffers (image, middle, body));
    // Proves that text shows up in such a render, so the empty middle is not just a view that
    // draws no text.
    EXPECT_TRUE (anyPixelDiffers (image, { 70, 20, 60, 15 }, body)) << "the kind caption";

    auto* module = dynamic_cast<VCTLIOModuleComponent*> (view->VgetModelObject());
    VDSPGenericParameterID parameter;
    // VsetProtocolID needs a flag to report into; its result plays no part here.
    bool changed = false;
    parameter.VsetProtocolID (2000007, changed);
    parameter.VsetDescription ("Volume");
    ASSERT_TRUE (module->VassignParameterReference (&parameter));
    // There is no refresh between the assignment and this call, so the view has to reach the new
    // description through its model.
    EXPECT_EQ (view->VgetParameterDescription(), "Volume");
    image = VViewRenderHarness::Vrender (*view);
    // Compares with the background of the first render, which relies on the binding leaving the
    // body colour alone.
    EXPECT_TRUE (anyPixelDiffers (image, middle, body));
}

//==============================================================================
TEST_F (CTLModuleViews, OnlyInSuperUserModeTheMenuOffersCopyAndDelete)
{
    struct Row
    {
        int32_t type;
        bool copyEnabled;
    };
    for (const auto& row : { Row { VCTLTypes::logicIO, false }, Row { logicFeedback, true }, Row { VCTLTypes::andGate, true } })
    {
        SCOPED_TRACE (row.type);
        auto* view = show (row.type);
        ASSERT_NE (view, nullptr);

        // The online mode does not matter.
        for (int mode : { 0, 1 })
        {
            view->VsetDisplayMode (mode, true);
            const auto menu = menuOf (*view);
            ASSERT_NE (menuItem (menu, 41), nullptr);
            ASSERT_NE (menuItem (menu, 40), nullptr);
            EXPECT_EQ (menuItem (menu, 41)->text, "Copy");
            EXPECT_EQ (menuItem (menu, 41)->isEnabled, row.copyEnabled);
            EXPECT_EQ (menuItem (menu, 40)->text, "Delete");
            EXPECT_TRUE (menuItem (menu, 40)->isEnabled);
            EXPECT_EQ (menu.getNumItems(), 2) << "a leading separator is not kept";
        }

        // The same view is switched over, so the menu has to be built from the current mode at
        // each request.
        view->VsetDisplayMode (0, false);
        EXPECT_EQ (menuOf (*view).getNumItems(), 0);
    }
}

TEST_F (CTLModuleViews, TheMenuItemsSendDeleteAndCopyToTheDisplay)
{
    auto* view = show (VCTLTypes::andGate);
    ASSERT_NE (view, nullptr);
    view->VperformPopupAction (40);
    view->VperformPopupAction (41);
    // Counted after both actions have run: the pair must produce exactly one call of each kind, so
    // neither action may notify twice.
    EXPECT_EQ (listener.callsOf (34).size(), 1u);
    EXPECT_EQ (listener.callsOf (35).size(), 1u);

    // JUCE reports 0 when a popup menu is closed without a choice, so this value must pass without
    // a log entry.
    view->VperformPopupAction (0);
    EXPECT_EQ (log->count ("Invalid Popup menu action"), 0);
    // An ID the menu does not offer is logged with its number and sends no call 37.
    view->VperformPopupAction (42);
    EXPECT_EQ (listener.callsOf (37).size(), 0u);
    EXPECT_EQ (log->count ("Invalid Popup menu action ID=42"), 1);
}

TEST_F (CTLModuleViews, ACountChangeAsksWhetherTheEditorMayOpenAndThenOpensIt)
{
    struct Row
    {
        int property;
        juce::var value;
        bool canOpen;
        bool answer;
        // Expected numbers of call 22, the question, and call 19, the opening.
        size_t queries, opens;
    };
    // Property 10 is the count: it asks once and opens if the listener agrees. Property 1 is
    // accepted without a question, and 150 is refused.
    const Row rows[] = {
        { 10, 3, true, true, 1, 1 },
        { 10, 2, false, true, 1, 0 },
        { 1, "Renamed", true, true, 0, 0 },
        { 150, 1, true, false, 0, 0 },
    };
    auto* view = show (VCTLTypes::andGate);
    ASSERT_NE (view, nullptr);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.property);
        // The recording accumulates, so it is emptied before each row to make the counts belong to
        // that row alone.
        listener.calls().clear();
        listener.canOpenAnswer = row.canOpen;
        EXPECT_EQ (view->VupdateObjectProperty (row.property, row.value), row.answer);
        EXPECT_EQ (listener.callsOf (22).size(), row.queries);
        EXPECT_EQ (listener.callsOf (19).size(), row.opens);
    }
    auto* module = dynamic_cast<VConnectivityComponent*> (view->VgetModelObject());
    // The value 2 came from the row whose listener said no. The refusal stops the editor, not the
    // change of the count.
    EXPECT_EQ (module->VgetInputCount(), 2);

    // Without a model nothing is asked.
    VGUICTLModuleComponent modelless (nullptr);
    modelless.VobjectInitialize();
    modelless.VaddGUIComponentListener (&listener);
    listener.calls().clear();
    // The listener's answer is still true from the last row, so the silence comes from the absent
    // model.
    EXPECT_FALSE (modelless.VupdateObjectProperty (10, 3));
    EXPECT_TRUE (listener.calls().empty());
}

//==============================================================================
TEST_F (CTLModuleViews, EveryBlockPointAndWireOfAControlSchematicHasTheViewItsTypeNames)
{
    auto* logicIO = addModule<VCTLCompilableComponent> (VCTLTypes::logicIO, "L", 0, 0, 20, 20);
    auto* gate = addModule<VCTLCompilableComponent> (VCTLTypes::andGate, "And", 2, 0, 200, 20);
    auto* feedback = addModule<VCTLCompilableComponent> (logicFeedback, "F", 0, 0, 400, 20);
    auto* constant = addModule<VCTLCompilableComponent> (VCTLTypes::numericConstant, "C", 0, 1, 20, 200);
    auto* numericIO = addModule<VCTLCompilableComponent> (VCTLTypes::numericIO, "N", 0, 0, 200, 200);
    auto* binaryIO = addModule<VCTLCompilableComponent> (VCTLTypes::binaryIO, "B", 0, 0, 400, 200);
    // Checked together before linking, since the links below use these pointers.
    ASSERT_TRUE (logicIO != nullptr && gate != nullptr && feedback != nullptr && constant != nullptr
                 && numericIO != nullptr && binaryIO != nullptr);
    // Three wires join five of the blocks; the binary IO block stays unconnected and must get its
    // view all the same.
    ASSERT_TRUE (link (logicIO, 0, gate, 0));
    ASSERT_TRUE (link (gate, 0, feedback, 0));
    ASSERT_TRUE (link (constant, 0, numericIO, 0));

    // Built once the schematic is complete, so the editor makes its views from the finished set of
    // blocks and wires.
    editor = std::make_unique<VBaseEditor> (schematic.get());
    ASSERT_TRUE (editor->VinstantiateContainerGUIComponent());
    const auto check = VViewKindCheck::Vof (*editor);
    EXPECT_TRUE (check.mismatches.isEmpty()) << check.mismatches.joinIntoString ("\n");
    // Six blocks were added and three links made. Without these counts an editor that created
    // nothing would also report no mismatch.
    EXPECT_EQ (check.blocks, 6);
    EXPECT_EQ (check.links, 3);
    for (int32_t type : { 500004, 500005, 500006, 500151, 500152, 500153, 500251, 500252 })
        EXPECT_TRUE (check.typesSeen.contains (type)) << type;
    // The three message counts catch views the factory failed to make; the whole log is printed if
    // one is found.
    EXPECT_EQ (log->count ("Error creating GUI IO object"), 0) << log->text();
    EXPECT_EQ (log->count ("Unknown object ID"), 0) << log->text();
    EXPECT_EQ (log->count ("Not Yet Implemented object ID"), 0) << log->text();
}
