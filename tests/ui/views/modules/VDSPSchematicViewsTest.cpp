// A DSP schematic with option cards, an IO module and a processing module, saved,
// loaded and shown in an editor: every block, point and wire has the view its type
// names, the physical channels keep to one wire each and never join two cards, and
// the module views draw their points.
#include "compiler/modules/VCompilableTestSupport.h"

#include "compiler/VSchematicContainer.h"
#include "compiler/modules/VDSPCompilableComponent.h"
#include "compiler/modules/VDSPPhysicalIOCardComponent.h"
#include "ui/editors/VBaseEditor.h"
#include "ui/views/VViewKindCheck.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/views/modules/VGUIDSPPhysicalIO.h"
#include "ui/widgets/VDragAndDropData.h"

#include <gtest/gtest.h>

namespace
{
// Each number is used twice: SetUp registers a definition under it, and VcreateObject later makes
// a module of that type. The two uses must agree, because a module builds its points from its
// definition.
constexpr int32_t schematicInCard = 65527, schematicOutCard = 65526;
constexpr int32_t schematicCpuType = 1, schematicHardwareType = 2, schematicSystemType = 10;
constexpr int32_t schematicIOModule = 3, schematicGainModule = 5;
// The slots identify the cards after loading, when the pointers from building are gone; cardIn
// searches by them.
constexpr int32_t inCardSlot = 3, outCardSlot = 5;
} // namespace

class DSPSchematicViews : public VCompilableTest
{
protected:
    // The definitions must be in place before a module is made, and the drawing resources before a
    // view is. In the attributes, 14 marks the physical points that join a card to the IO module,
    // and 0 the local audio points that join the IO module to the gain.
    void SetUp() override
    {
        VCompilableTest::SetUp();
        VbuildSharedDrawingResources();
        define (schematicInCard, "AnalogIn", "<IO G_1_T_14_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>", "IS_SIGNAL_SOURCE=\"TRUE\"");
        define (schematicOutCard, "AnalogOut", "<IO G_1_T_14_IN=\"1\" IN_1_TO_64=\"TRUE\"/>");
        define (schematicCpuType, "CPU", "<IO G_1_T_1_IN=\"1\" IN_1_TO_64=\"TRUE\"/>");
        define (schematicHardwareType, "HW", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>");
        define (schematicSystemType, "SYS", "<IO G_1_T_0_IN=\"1\" IN_1_TO_64=\"TRUE\"/>");
        define (schematicIOModule, "AudioIn", "<IO G_1_T_0_OUT=\"1\" G_1_T_14_IN=\"1\" IN_1_TO_64=\"TRUE\" OUT_1_TO_64=\"TRUE\"/>",
                "IS_SIGNAL_SOURCE=\"TRUE\" IS_PHYSICAL_IO=\"TRUE\"");
        define (schematicGainModule, "Gain", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\"/>");
    }

    // The order matters. The link drag state is shared by all points and is reset first. The
    // editor goes before the schematic it was given by raw pointer, and the drawing resources go
    // only when no view is left to use them.
    void TearDown() override
    {
        VGUIIO::VresetLinkDrag();
        editor.reset();
        schematic.reset();
        VreleaseSharedDrawingResources();
        VCompilableTest::TearDown();
    }

    // Made without a parent and handed to the caller. The result is null if the type does not
    // create a VDSPCompilableComponent.
    static std::unique_ptr<VDSPCompilableComponent> make (int32_t type)
    {
        return std::unique_ptr<VDSPCompilableComponent> (
            dynamic_cast<VDSPCompilableComponent*> (VBaseObject::VcreateObject (type, nullptr, nullptr)));
    }

    // True gives the schematic that is built and saved its three system modules. False sets all
    // three to null, as for the schematic that the file is loaded into.
    static std::unique_ptr<VSchematicContainer> emptySchematic (bool withSystemModules)
    {
        std::unique_ptr<VSchematicContainer> made (dynamic_cast<VSchematicContainer*> (
            VBaseObject::VcreateObject (VSchematicContainer::objectTypeID, nullptr, nullptr)));
        EXPECT_NE (made, nullptr);
        made->VsetDSPTypeAndCoreCount (1, 1);
        made->VsetSystemModule (VSchematicContainer::cpuModuleID, withSystemModules ? make (schematicCpuType) : nullptr);
        made->VsetSystemModule (VSchematicContainer::hardwareModuleID, withSystemModules ? make (schematicHardwareType) : nullptr);
        made->VsetSystemModule (VSchematicContainer::systemModuleID, withSystemModules ? make (schematicSystemType) : nullptr);
        return made;
    }

    // The group counts come before VreConstructIOPointsFromDefinition, which builds the points
    // from them: the IO module with two channels gets two inputs and two outputs. Only the
    // finished module is added to the schematic.
    VDSPCompilableComponent* addModule (VSchematicContainer& into, int32_t type, const juce::String& name, int channels,
                                        int x, int y)
    {
        auto* module = dynamic_cast<VDSPCompilableComponent*> (VBaseObject::VcreateObject (type, &into, nullptr));
        EXPECT_NE (module, nullptr) << type;
        module->VsetName (name);
        module->VsetInputGroupCount (channels);
        module->VsetOutputGroupCount (channels);
        module->VreConstructIOPointsFromDefinition();
        module->VsetPosition (x, y);
        into.VaddChild (module);
        return module;
    }

    // Returns null when no card sits in the slot. Children of other kinds are skipped by the cast.
    static VDSPPhysicalIOCardComponent* cardIn (VSchematicContainer& s, int32_t slot)
    {
        for (int i = 0; i < s.VgetChildCount(); ++i)
            if (auto* card = dynamic_cast<VDSPPhysicalIOCardComponent*> (s.VgetChild (i)))
                if (card->VgetSlot() == slot)
                    return card;
        return nullptr;
    }

    // Returns the first module with exactly this name, or null, so the names given to addModule
    // should be unique within a schematic.
    static VModuleConnectivityComponent* named (VSchematicContainer& s, const juce::String& name)
    {
        for (int i = 0; i < s.VgetChildCount(); ++i)
            if (auto* module = dynamic_cast<VModuleConnectivityComponent*> (s.VgetChild (i)))
                if (module->VgetName() == name)
                    return module;
        return nullptr;
    }

    // Links output o of one component to input i of another by their object IDs. It returns false
    // both when the output does not exist and when no link is created.
    static bool wire (VConnectivityComponent* from, int o, VConnectivityComponent* to, int i)
    {
        auto* point = from->VgetOutputPoint (o);
        return point != nullptr && point->VcreateNewOutputLink (from->VgetObjectID(), o, to->VgetObjectID(), i) != nullptr;
    }

    /** An input card in slot 3 and an output card in slot 5 (four channels each), an
        audio IO module with two physical inputs and a gain module; the input card's
        channel 0 is wired to the IO module's physical input 0 and the IO module's
        output 0 to the gain. Saved and loaded again, then shown in an editor. */
    void openSavedSchematic()
    {
        auto built = emptySchematic (true);
        ASSERT_TRUE (built->VreplaceCardModuleToSchematic (schematicInCard, inCardSlot, 4));
        ASSERT_TRUE (built->VreplaceCardModuleToSchematic (schematicOutCard, outCardSlot, 4));
        auto* io = addModule (*built, schematicIOModule, "In", 2, 300, 40);
        auto* gain = addModule (*built, schematicGainModule, "Gain", 1, 500, 40);
        // The two wires differ in kind: the first joins physical points, the second local audio
        // points. The later tests need one of each, with channel 1 and above left free.
        ASSERT_TRUE (wire (cardIn (*built, inCardSlot), 0, io, 0));
        ASSERT_TRUE (wire (io, 0, gain, 0));

        const auto file = configRoot().getChildFile ("Schematic.xml");
        ASSERT_TRUE (built->VsaveSchematicXML (file));
        // The built schematic is destroyed before loading, so the tests can only find what went
        // through the file.
        built.reset();

        schematic = emptySchematic (false);
        ASSERT_TRUE (schematic->VloadSchematicXML (file));
        editor = std::make_unique<VBaseEditor> (schematic.get());
        ASSERT_TRUE (editor->VinstantiateContainerGUIComponent());
    }

    // Views are found by object ID, so the model must come from the loaded schematic. The result
    // is null if there is no such view or if it is not a connectivity view.
    VGUIConnectivityComponent* viewOf (const VComponent* model) const
    {
        return dynamic_cast<VGUIConnectivityComponent*> (editor->VgetChildByCompID (model->VgetObjectID()));
    }

    /** As the toolkit asks a target while a press on `from` is dragged over it. */
    static bool takesDragFrom (VGUIIO& from, VGUIIO& target)
    {
        // Positions are in the coordinates of the parent of `from`, and the lambda converts them
        // back to local ones. The press is thus at (5, 5) inside the point and the drag ends 40
        // pixels to the right, at (45, 5).
        const auto corner = from.getPosition() + juce::Point<int> (5, 5);
        const auto now = juce::Time::getCurrentTime();
        auto at = [&] (juce::Point<int> p) {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat() - from.getPosition().toFloat(),
                                     juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                     juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                     juce::MouseInputSource::defaultTiltY, &from, &from, now,
                                     (corner - from.getPosition()).toFloat(), now, 1, false);
        };
        // The press and the drag come first because the target is to be asked while a link drag is
        // under way, as it would be in the running editor.
        from.mouseDown (at (corner));
        from.mouseDrag (at (corner + juce::Point<int> (40, 0)));
        const bool taken = target.isInterestedInDragSource ({ VGUIIO::VmakeLinkDragDescription(), &from, { 5, 5 } });
        // The drag leaves the target without a drop, so no wire is made and any mark set by the
        // question is taken back. The release then ends the drag, and the next call starts afresh.
        target.itemDragExit ({ VGUIIO::VmakeLinkDragDescription(), &from, { 5, 5 } });
        from.mouseUp (at (corner + juce::Point<int> (40, 0)));
        return taken;
    }

    // Declared before the editor, so that the editor is also destroyed first if TearDown does not
    // reset them.
    std::unique_ptr<VSchematicContainer> schematic;
    std::unique_ptr<VBaseEditor> editor;
};

//==============================================================================
TEST_F (DSPSchematicViews, EveryBlockPointAndWireOfALoadedSchematicHasTheViewItsTypeNames)
{
    openSavedSchematic();
    const auto check = VViewKindCheck::Vof (*editor);
    EXPECT_TRUE (check.mismatches.isEmpty()) << check.mismatches.joinIntoString ("\n");
    // The two cards, the IO module and the gain. The three system modules are not among the
    // counted blocks.
    EXPECT_EQ (check.blocks, 4);
    // Four outputs on the input card, four inputs on the output card, two inputs and two outputs
    // on the IO module, and one of each on the gain: 14 points.
    EXPECT_EQ (check.points, 4 + 4 + 4 + 2);
    EXPECT_EQ (check.links, 2);
    for (int32_t type : { 500001, 500002, 500000, 500102, 501113, 500202 })
        EXPECT_TRUE (check.typesSeen.contains (type)) << type;

    // A view that could not be made leaves a message in the log, so these counts catch a failure
    // that the comparison of existing views might not show.
    EXPECT_EQ (log->count ("Error creating GUI IO object"), 0) << log->text();
    EXPECT_EQ (log->count ("Unknown object ID"), 0) << log->text();
    EXPECT_EQ (log->count ("Not Yet Implemented object ID"), 0) << log->text();
}

TEST_F (DSPSchematicViews, TheModuleViewsDrawTheirPointsInTheEditorsPicture)
{
    openSavedSchematic();
    auto* card = viewOf (cardIn (*schematic, inCardSlot));
    auto* io = viewOf (named (*schematic, "In"));
    auto* gain = viewOf (named (*schematic, "Gain"));
    ASSERT_NE (card, nullptr);
    ASSERT_NE (io, nullptr);
    ASSERT_NE (gain, nullptr);

    // The whole editor is drawn once, and all pixels are read from that one picture.
    const auto picture = editor->createComponentSnapshot (editor->getLocalBounds());
    auto pixelOn = [&picture] (VGUIIO* point, int x, int y) {
        // A point's position is relative to its module and the module's is relative to its
        // container, so the two are added to reach a place in the picture.
        const auto at = point->getParentComponent()->getPosition() + point->getPosition() + juce::Point<int> (x, y);
        return picture.getPixelAt (at.x, at.y).getARGB();
    };
    // Wired physical channels are opaque green, an unwired one translucent green over
    // the card's body; a wired local audio input is opaque pink.
    EXPECT_EQ (pixelOn (card->VgetOutputPoint (0), 1, 4), 0xff009000u);
    // The other end of the same wire: both points must show it, which also proves that the wire
    // came back from the file.
    EXPECT_EQ (pixelOn (io->VgetInputPoint (0), 1, 4), 0xff009000u);
    // The translucent green mixes with the body below it, so the test only demands that the colour
    // differs from the opaque one.
    EXPECT_NE (pixelOn (card->VgetOutputPoint (1), 1, 4), 0xff009000u);
    EXPECT_EQ (pixelOn (gain->VgetInputPoint (0), 3, 4), 0xffffc0cbu);
    EXPECT_NE (pixelOn (card->VgetOutputPoint (0), 1, 9), 0xff009000u) << "the rectangle is 8 pixels high";
}

// Asks the points first through simulated drags, where existing wires count, and then through the
// owner rule, which looks only at the two components.
TEST_F (DSPSchematicViews, APhysicalChannelTakesOneWireAndNeverJoinsTwoCards)
{
    openSavedSchematic();
    auto* inCard = viewOf (cardIn (*schematic, inCardSlot));
    auto* outCard = viewOf (cardIn (*schematic, outCardSlot));
    auto* io = viewOf (named (*schematic, "In"));
    ASSERT_NE (inCard, nullptr);
    ASSERT_NE (outCard, nullptr);
    ASSERT_NE (io, nullptr);
    // Makes sure that the target is a physical point, since the refusals below concern that kind
    // of view.
    ASSERT_NE (dynamic_cast<VGUIDSPPhysicalIO*> (io->VgetInputPoint (1)), nullptr);

    // A free channel of the card onto a free physical input: the one road that is open.
    EXPECT_TRUE (takesDragFrom (*inCard->VgetOutputPoint (1), *io->VgetInputPoint (1)));
    // The wired input refuses a second wire, and the wired card channel refuses to
    // give one; two cards are never wired.
    EXPECT_FALSE (takesDragFrom (*inCard->VgetOutputPoint (1), *io->VgetInputPoint (0)));
    EXPECT_FALSE (takesDragFrom (*inCard->VgetOutputPoint (0), *io->VgetInputPoint (1)));
    // Both channels are free here, so the refusal cannot come from an existing wire but only from
    // the fact that two cards would be joined.
    EXPECT_FALSE (takesDragFrom (*inCard->VgetOutputPoint (2), *outCard->VgetInputPoint (0)));
    // None of the four drags above may leave a drop mark behind, whether it was accepted or
    // refused.
    EXPECT_TRUE (VGUIIO::VgetDropMarkList().isEmpty());

    // The owner rule alone: one card, two cards, a card and a module, two modules.
    auto& rule = *inCard->VgetOutputPoint (2);
    auto* gain = named (*schematic, "Gain");
    auto* cardA = inCard->VgetModelObject();
    auto* cardB = outCard->VgetModelObject();
    // A card may not be wired to itself either. Only pairs with at least one module pass, in
    // either order.
    EXPECT_FALSE (rule.VcanLinkComponents (cardA, cardA));
    EXPECT_FALSE (rule.VcanLinkComponents (cardA, cardB));
    EXPECT_TRUE (rule.VcanLinkComponents (cardA, io->VgetModelObject()));
    EXPECT_TRUE (rule.VcanLinkComponents (io->VgetModelObject(), cardB));
    EXPECT_TRUE (rule.VcanLinkComponents (io->VgetModelObject(), gain));
}
