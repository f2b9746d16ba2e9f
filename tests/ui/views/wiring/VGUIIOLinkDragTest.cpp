// Link drag and drop between IO point views: which targets take a drag, the partner
// points of a drag of several points, one undo step per drop, the signal-loop
// refusal and the shared drag state.
#include "VWiringTestSupport.h"

#include "support/VScriptedPromptService.h"
#include "ui/widgets/VDragAndDropData.h"

namespace
{
class LinkDrag : public VWiringTest
{
protected:
    /** Modules with eight audio inputs (0..7), one audio in/out point (8), one input
        of another signal kind (9) and five audio outputs. */
    static void defineMixedModule()
    {
        defineModule ("G_0_T_4_IN=\"8\" G_0_T_4_INOUT=\"1\" G_0_T_4_OUT=\"5\" G_0_T_5_IN=\"1\"");
    }

    VGUIIO* outView (const VComponent* m, int i) const   { return editor->viewOf (m)->VgetOutputPoint (i); }
    VGUIIO* inView (const VComponent* m, int i) const    { return editor->viewOf (m)->VgetInputPoint (i); }

    static juce::MouseEvent onPoint (VGUIIO& point, juce::ModifierKeys mods, juce::Point<int> offset = {})
    {
        const auto corner = point.getPosition();
        return mouseAt (point, corner + juce::Point<int> (5, 5) + offset, corner + juce::Point<int> (5, 5), mods);
    }

    /** A press (selecting the point) and a drag away from it. */
    static void startDrag (VGUIIO& from, juce::ModifierKeys pressMods = leftButton)
    {
        from.mouseDown (onPoint (from, pressMods));
        from.mouseDrag (onPoint (from, leftButton, { 40, 0 }));
    }

    static juce::DragAndDropTarget::SourceDetails details (VGUIIO& from)
    {
        return { VGUIIO::VmakeLinkDragDescription(), &from, { 5, 5 } };
    }

    /** As the toolkit drops: only on a target that takes the drag. */
    static bool dropOn (VGUIIO& from, VGUIIO& target)
    {
        if (! target.isInterestedInDragSource (details (from)))
            return false;
        target.itemDropped (details (from));
        return true;
    }

    static void release (VGUIIO& from)   { from.mouseUp (onPoint (from, leftButton, { 40, 0 })); }

    /** The points of the editor's modules that show a drop mark. */
    juce::StringArray markedPoints() const
    {
        juce::StringArray marked;
        for (int i = 0; i < editor->VgetChildCount(); ++i)
            if (auto* owner = dynamic_cast<VGUIConnectivityComponent*> (editor->VgetChild (i)))
                for (int side = 0; side < 2; ++side)
                    for (int n = 0; n < 10; ++n)
                        if (auto* point = side == 0 ? owner->VgetInputPoint (n) : owner->VgetOutputPoint (n))
                            if (point->VgetDropHighlight())
                                marked.add (owner->VgetComponentName() + (side == 0 ? " in " : " out ") + juce::String (n));
        return marked;
    }

    static bool linked (VConnectivityComponent* from, int o, VConnectivityComponent* to, int i)
    {
        return out (from, o).VfindOutputLinkTo (to->VgetObjectID(), i) != nullptr;
    }
};
} // namespace

TEST_F (LinkDrag, ThreeSelectedOutputsLandOnThreeInputsInOneUndoStep)
{
    defineModule ("G_0_T_4_IN=\"8\" G_0_T_4_OUT=\"5\"");
    auto* a = document.addModuleAt ("A", 100, 100, 100, 160);
    auto* b = document.addModuleAt ("B", 400, 100, 100, 160);
    openEditor();

    outView (a, 2)->mouseDown (onPoint (*outView (a, 2), leftButton));
    outView (a, 3)->mouseDown (onPoint (*outView (a, 3), ctrlLeftButton));
    outView (a, 4)->mouseDown (onPoint (*outView (a, 4), ctrlLeftButton));
    // Pressing a selected point to drag it keeps the others selected.
    startDrag (*outView (a, 3));
    ASSERT_EQ (editor->VgetSelectedIOList().size(), 3);
    EXPECT_EQ (VGUIIO::VgetLinkDragList(), (juce::Array<VGUIIO*> { outView (a, 2), outView (a, 3), outView (a, 4) }));
    EXPECT_EQ (outView (a, 4)->VgetDragOffset(), 2);

    // Over input 6 the third point would need input 8, which B does not have.
    EXPECT_FALSE (inView (b, 6)->isInterestedInDragSource (details (*outView (a, 3))));
    EXPECT_TRUE (markedPoints().isEmpty()) << markedPoints().joinIntoString (", ");
    EXPECT_TRUE (VGUIIO::VgetDropMarkList().isEmpty());

    // Over input 5 the three partners are marked, each once however often the toolkit asks.
    ASSERT_TRUE (inView (b, 5)->isInterestedInDragSource (details (*outView (a, 3))));
    ASSERT_TRUE (inView (b, 5)->isInterestedInDragSource (details (*outView (a, 3))));
    EXPECT_EQ (markedPoints(), juce::StringArray ({ "B in 5", "B in 6", "B in 7" }));
    EXPECT_EQ (VGUIIO::VgetDropMarkList().size(), 3);

    document.VpushUndoStart();
    inView (b, 5)->itemDropped (details (*outView (a, 3)));
    release (*outView (a, 3));
    EXPECT_TRUE (linked (a, 2, b, 5));
    EXPECT_TRUE (linked (a, 3, b, 6));
    EXPECT_TRUE (linked (a, 4, b, 7));
    EXPECT_TRUE (markedPoints().isEmpty());
    EXPECT_EQ (editor->VgetSelectedLinkList().size(), 3) << "the new wires are the selection";
    EXPECT_FALSE (editor->VisAutoSelectOn());

    document.VpushUndoStart();
    document.VperformUndoAction();
    for (int o = 2; o <= 4; ++o)
        EXPECT_TRUE (out (a, o).VgetOutputLinks().isEmpty()) << "output " << o;
    EXPECT_FALSE (log->hasErrorLine()) << log->text();
}

TEST_F (LinkDrag, OnlyACompatiblePointOfAnotherComponentTakesADrag)
{
    defineMixedModule();
    auto* a = document.addModuleAt ("A", 100, 100, 100, 160);
    auto* b = document.addModuleAt ("B", 400, 100, 100, 160);
    auto* c = document.addModuleAt ("C", 100, 400, 100, 160);
    ASSERT_NE (link (c, 0, b, 0), nullptr);
    openEditor();

    struct Case
    {
        const char* what;
        std::function<VGUIIO*()> from, to;
        bool taken;
    };
    const Case cases[] = {
        { "output on a free input", [&] { return outView (a, 0); }, [&] { return inView (b, 1); }, true },
        { "input on an output", [&] { return inView (b, 2); }, [&] { return outView (a, 1); }, true },
        { "output on a free in/out point", [&] { return outView (a, 0); }, [&] { return inView (b, 8); }, true },
        { "output on a connected input", [&] { return outView (a, 0); }, [&] { return inView (b, 0); }, false },
        { "output on an output", [&] { return outView (a, 0); }, [&] { return outView (b, 0); }, false },
        { "input on an input", [&] { return inView (a, 3); }, [&] { return inView (b, 3); }, false },
        { "output on its own component", [&] { return outView (a, 0); }, [&] { return inView (a, 1); }, false },
        { "output on another signal kind", [&] { return outView (a, 0); }, [&] { return inView (b, 9); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        editor->VresetSelectionLists();
        auto* from = c.from();
        auto* to = c.to();
        startDrag (*from);
        ASSERT_EQ (VGUIIO::VgetLinkDragList(), juce::Array<VGUIIO*> { from });
        EXPECT_EQ (to->isInterestedInDragSource (details (*from)), c.taken);
        if (c.taken)
            EXPECT_TRUE (to->VgetDropHighlight());
        else
            EXPECT_TRUE (markedPoints().isEmpty()) << markedPoints().joinIntoString (", ");
        to->itemDragExit (details (*from));
        release (*from);
    }

    // The two kinds of drop make an output link, whichever end was dragged.
    startDrag (*inView (b, 2));
    EXPECT_TRUE (dropOn (*inView (b, 2), *outView (a, 1)));
    release (*inView (b, 2));
    EXPECT_TRUE (linked (a, 1, b, 2));

    startDrag (*outView (a, 0));
    EXPECT_TRUE (dropOn (*outView (a, 0), *inView (b, 8)));
    release (*outView (a, 0));
    EXPECT_TRUE (linked (a, 0, b, 8));

    // An in/out point takes an output only while no wire from an output ends there.
    ASSERT_EQ (inView (b, 8)->VgetInOutDestLinks().size(), 1);
    startDrag (*outView (c, 1));
    EXPECT_FALSE (inView (b, 8)->isInterestedInDragSource (details (*outView (c, 1))));
    release (*outView (c, 1));
}

TEST_F (LinkDrag, ADropThatWouldCloseASignalLoopIsRefusedAndTheLoopShownOnlyMeanwhile)
{
    defineMixedModule();
    auto* a = document.addCompilableAt ("A", 100, 100, 100, 160);
    auto* b = document.addCompilableAt ("B", 400, 100, 100, 160);
    auto* c = document.addCompilableAt ("C", 700, 100, 100, 160);
    ASSERT_NE (link (a, 0, b, 0), nullptr);
    ASSERT_NE (link (b, 0, c, 0), nullptr);
    openEditor();
    auto* ab = linkView (a, 0);
    auto* bc = linkView (b, 0);
    ASSERT_NE (ab, nullptr);
    ASSERT_NE (bc, nullptr);

    VScriptedPromptService::Guard prompts;
    // C to A closes the loop A, B, C, whichever end the user drags.
    const std::pair<VGUIIO*, VGUIIO*> gestures[] = { { outView (c, 1), inView (a, 1) }, { inView (a, 1), outView (c, 1) } };
    for (const auto& [from, to] : gestures)
    {
        bool highlightedMeanwhile = false;
        prompts.service.VqueueAlertAnswer (0);
        prompts.service.whileNextAlertIsShown = [&] { highlightedMeanwhile = ab->VisHighlighted() && bc->VisHighlighted(); };

        startDrag (*from);
        EXPECT_TRUE (dropOn (*from, *to));
        release (*from);

        EXPECT_TRUE (highlightedMeanwhile);
        EXPECT_TRUE (out (c, 1).VgetOutputLinks().isEmpty());
        for (auto* wire : { ab, bc })
        {
            EXPECT_FALSE (wire->VisHighlighted());
            EXPECT_EQ (wire->getStrokeFill().colour, juce::Colour (0xff000000u));
            EXPECT_EQ (wire->getStrokeType().getStrokeThickness(), 1.0f);
        }
        EXPECT_TRUE (markedPoints().isEmpty());
    }
    ASSERT_EQ (prompts.service.prompts.size(), 2u);
    EXPECT_EQ (prompts.service.prompts[0].text, "Signal loop has been detected.  Cannot add in such link.");
    EXPECT_EQ (prompts.service.prompts[0].title, "Warning Detected.");

    // A drop onto an in/out point is not checked (the scripted service fails on any prompt).
    startDrag (*outView (c, 1));
    EXPECT_TRUE (dropOn (*outView (c, 1), *inView (a, 8)));
    release (*outView (c, 1));
    EXPECT_TRUE (linked (c, 1, a, 8));
    EXPECT_EQ (prompts.service.prompts.size(), 2u);
}

TEST_F (LinkDrag, AWireFromAModuleToItselfIsRefusedWithTheSignalLoopWarning)
{
    defineModule ("G_0_T_4_IN=\"2\" G_0_T_4_OUT=\"2\"");
    auto* a = document.addModuleAt ("A", 100, 100, 100, 160);
    auto* b = document.addModuleAt ("B", 400, 100, 100, 160);
    openEditor();

    VScriptedPromptService::Guard prompts;
    auto releaseOver = [] (VGUIIO& from, VGUIIO& over)
    {
        auto* parent = from.getParentComponent();
        const auto at = parent->getLocalPoint (&over, over.getLocalBounds().getCentre());
        from.mouseUp (mouseAt (from, at, from.getPosition() + juce::Point<int> (5, 5), leftButton));
    };
    auto pumpUntilAsked = [&] (size_t count)
    {
        for (int i = 0; i < 200 && prompts.service.prompts.size() < count; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    };

    // Either end dragged onto the other: no point of the module takes it, no wire is
    // made, and the user is told why.
    const std::pair<VGUIIO*, VGUIIO*> gestures[] = { { outView (a, 0), inView (a, 1) }, { inView (a, 0), outView (a, 1) } };
    size_t asked = 0;
    for (const auto& [from, to] : gestures)
    {
        prompts.service.VqueueAlertAnswer (0);
        startDrag (*from);
        EXPECT_FALSE (to->isInterestedInDragSource (details (*from)));
        releaseOver (*from, *to);
        pumpUntilAsked (++asked);
        ASSERT_EQ (prompts.service.prompts.size(), asked);
        EXPECT_EQ (prompts.service.prompts.back().text, "Signal loop has been detected.  Cannot add in such link.");
        EXPECT_TRUE (markedPoints().isEmpty());
    }
    for (int o = 0; o < 2; ++o)
        EXPECT_TRUE (out (a, o).VgetOutputLinks().isEmpty()) << o;

    // A drag released over another module's point, or over the dragged point itself,
    // asks nothing here.
    startDrag (*outView (a, 0));
    releaseOver (*outView (a, 0), *inView (b, 0));
    startDrag (*outView (a, 0));
    releaseOver (*outView (a, 0), *outView (a, 0));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (prompts.service.prompts.size(), asked);
}

TEST_F (LinkDrag, OneDragAtATimeAndAnEmptyDragMarksOnlyItsTarget)
{
    defineMixedModule();
    auto* a = document.addModuleAt ("A", 100, 100, 100, 160);
    auto* b = document.addModuleAt ("B", 400, 100, 100, 160);
    openEditor();

    startDrag (*outView (a, 0));
    ASSERT_TRUE (VGUIIO::VisLinkDragActive());
    // A second drag before the mouse-up changes nothing.
    startDrag (*outView (a, 1));
    EXPECT_EQ (VGUIIO::VgetLinkDragList(), juce::Array<VGUIIO*> { outView (a, 0) });
    release (*outView (a, 1));
    EXPECT_FALSE (VGUIIO::VisLinkDragActive());

    // The pressed point deselected with the control key: nothing is dragged along.
    startDrag (*outView (a, 1), ctrlLeftButton);
    EXPECT_FALSE (outView (a, 1)->VisThumbVisible());
    EXPECT_TRUE (VGUIIO::VgetLinkDragList().isEmpty());
    EXPECT_TRUE (dropOn (*outView (a, 1), *inView (b, 3)));
    EXPECT_TRUE (markedPoints().isEmpty()) << "the drop clears the mark";
    release (*outView (a, 1));
    for (int o = 0; o < 5; ++o)
        EXPECT_TRUE (out (a, o).VgetOutputLinks().isEmpty());
    EXPECT_FALSE (in (b, 3).VisConnected());

    // Leaving a target clears its marks.
    startDrag (*outView (a, 1));
    ASSERT_TRUE (inView (b, 3)->isInterestedInDragSource (details (*outView (a, 1))));
    EXPECT_EQ (markedPoints(), juce::StringArray { "B in 3" });
    inView (b, 3)->itemDragExit (details (*outView (a, 1)));
    EXPECT_TRUE (markedPoints().isEmpty());
    release (*outView (a, 1));

    // Only the owner's selected points of one side are ever listed.
    juce::Array<VGUIIO*> list;
    editor->viewOf (a)->VgetSelectedIOPointInfo (7, list);
    EXPECT_TRUE (list.isEmpty());
    EXPECT_TRUE (errorLogged ("VGUIConnectivityComponent::VgetSelectedIOPointInfo: Error invalid IO Behavior :7"));
}

TEST_F (LinkDrag, APointViewThatGoesMidDragLeavesTheSharedLists)
{
    defineMixedModule();
    auto* a = document.addModuleAt ("A", 100, 100, 100, 160);
    auto* b = document.addModuleAt ("B", 400, 100, 100, 160);
    openEditor();

    startDrag (*outView (a, 0));
    ASSERT_TRUE (inView (b, 1)->isInterestedInDragSource (details (*outView (a, 0))));
    auto* target = inView (b, 1);

    // The module goes (into the undo stack) with its views while the drag goes on.
    document.VremoveChild (a);
    EXPECT_TRUE (VGUIIO::VgetLinkDragList().isEmpty());
    const juce::DragAndDropTarget::SourceDetails own (VGUIIO::VmakeLinkDragDescription(), target, {});
    EXPECT_TRUE (target->isInterestedInDragSource (own));
    target->itemDropped (own);
    EXPECT_FALSE (in (b, 1).VisConnected());
    EXPECT_TRUE (VGUIIO::VgetDropMarkList().isEmpty());

    // A description that names anything but this process's drag list is refused.
    EXPECT_FALSE (target->isInterestedInDragSource ({ VDragAndDropData::VmakeDescription (8, 12345), target, {} }));
    EXPECT_FALSE (target->isInterestedInDragSource ({ VDragAndDropData::VmakeDescription (7, 0), target, {} }));
}

TEST_F (LinkDrag, PointNumbersFromAFileCannotOverflowTheDragOffsets)
{
    defineMixedModule();
    auto* a = document.addModuleAt ("A", 100, 100, 100, 160);
    auto* b = document.addModuleAt ("B", 400, 100, 100, 160);
    openEditor();
    out (a, 0).VsetPointNumber (std::numeric_limits<int32_t>::max());
    out (a, 1).VsetPointNumber (std::numeric_limits<int32_t>::min());

    outView (a, 0)->mouseDown (onPoint (*outView (a, 0), leftButton));
    startDrag (*outView (a, 1), ctrlLeftButton);
    ASSERT_EQ (VGUIIO::VgetLinkDragList().size(), 2);
    EXPECT_LT (outView (a, 1)->VgetDragOffset(), -VGUIConnectivityComponent::maxPointViews);

    // The second point has no partner that far away: refused, without a sum that overflows.
    EXPECT_FALSE (inView (b, 0)->isInterestedInDragSource (details (*outView (a, 1))));
    EXPECT_TRUE (markedPoints().isEmpty());
    release (*outView (a, 1));
}
