// The control schematic editor: control-logic modules dropped from the palette, and
// a control view dragged out of a control panel, which becomes an IO module bound
// to the control's one parameter.
#include "control/logic/VCTLTestSupport.h"

#include "control/logic/VCTLIOModuleComponent.h"
#include "control/panel/VControlBaseComponent.h"
#include "model/params/VDSPParameterID.h"
#include "texts/VTextTables.h"
#include "ui/editors/VControlSchematicEditor.h"
#include "ui/views/controls/VGUIControlComponent.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/widgets/VDragAndDropData.h"

namespace
{
/** A control view whose drags stay out of the toolkit (no mouse gesture runs). */
class DraggedControlView : public VGUIControlComponent
{
public:
    using VGUIControlComponent::VGUIControlComponent;

protected:
    // With an empty body the drag description goes nowhere; dragOut builds the drop details by
    // hand and the tests pass them straight to the editor.
    void vbeginToolkitDrag (const juce::var&) override {}
};

// Each test hands drop details to the editor's isInterestedInDragSource and itemDropped, then
// reads the outcome from the children of schematic.
class ControlSchematicEditor : public VCTLTest
{
protected:
    // The drawing resources and the DropGain definition come first, because the editor builds
    // views and the controls later name DropGain in their XML.
    void SetUp() override
    {
        VCTLTest::SetUp();
        VbuildSharedDrawingResources();
        // Parameter 1 runs from 0 to 1 in steps of 1, so it has two values, while parameter 2 runs
        // to 1000. That difference is what separates a logicIO module from a numericIO one on a
        // drop.
        auto element = juce::parseXML (
            "<DEFINITION ID=\"66401\" NAME=\"DropGain\"><IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\"/>"
            "<DSP_PARAMETER ID=\"1\" NAME=\"Mode\" MODTYPE=\"3\" DUPLICATE_POLICY=\"MODULE\" DEFAULT=\"0\" D_MIN=\"0\" D_MAX=\"1\" D_STEP=\"1\"/>"
            "<DSP_PARAMETER ID=\"2\" NAME=\"Level\" MODTYPE=\"3\" DUPLICATE_POLICY=\"MODULE\" DEFAULT=\"0\" D_MIN=\"0\" D_MAX=\"1000\" D_STEP=\"1\"/>"
            "</DEFINITION>");
        ASSERT_NE (element, nullptr);
        auto definition = std::make_unique<VDSPModuleDefinition>();
        ASSERT_EQ (definition->VloadXML (element.get()), 66401);
        // The library takes over the definition here, so the local pointer must not be used
        // afterwards.
        ASSERT_TRUE (manager().VgetLibrary (VDefinitionLibraryManager::dspLibrary).vaddDefinition (std::move (definition)));

        std::unique_ptr<VBaseObject> made (VBaseObject::VcreateObject (VControlSchematicContainer::editorTypeID, nullptr, schematic.get()));
        editor.reset (dynamic_cast<VControlSchematicEditor*> (made.get()));
        ASSERT_NE (editor, nullptr);
        // Ownership moves in two steps: if the cast fails, the assertion above returns while made
        // still owns the object and deletes it. Once the cast has succeeded, made has to let go or
        // the editor would be deleted twice.
        made.release();
        ASSERT_EQ (editor->VgetContainer(), schematic.get());
        editor->VinstantiateContainerGUIComponent();
        // The drag list is static and so outlives a test; clearing it here and in TearDown keeps
        // one test's dragged views out of the next.
        VGUIDragableComponent::VclearDragInProgress();
    }

    // Teardown runs against the order of creation: the drag list is emptied before the views that
    // were dragged die, the views go before the control models they show, and the editor goes
    // before the shared drawing resources.
    void TearDown() override
    {
        VGUIDragableComponent::VclearDragInProgress();
        views.clear();
        controls.clear();
        editor.reset();
        VreleaseSharedDrawingResources();
        VCTLTest::TearDown();
    }

    /** A control bound to the DropGain parameters given. */
    VControlBaseComponent* control (std::initializer_list<int> parameters)
    {
        // One DSP_CONTROL element is written per parameter and they differ in P alone, so { 1, 2 }
        // gives one control with two bindings.
        juce::String children;
        for (auto p : parameters)
            children << "<DSP_CONTROL DSP_TYPE=\"0\" MN=\"DropGain\" MID=\"3\" DEVICE_PHYSICAL_ID=\"77\" MT=\"3\" C=\"0\" A=\"0\" P=\""
                     << p << "\"/>";
        auto element = juce::parseXML ("<COMPONENT>" + children + "</COMPONENT>");
        auto made = std::make_unique<VControlBaseComponent>();
        made->VobjectInitialize();
        // EXPECT is used because the ASSERT macros return without a value, which a function
        // returning a pointer cannot do.
        EXPECT_TRUE (element != nullptr && made->VloadXML (*element));
        controls.push_back (std::move (made));
        // The fixture keeps the control until TearDown, and the pointer stays good when the vector
        // grows because the vector moves the unique_ptr, not the control.
        return controls.back().get();
    }

    /** The drag a control panel starts when the control's view is dragged out. */
    juce::DragAndDropTarget::SourceDetails dragOut (VControlBaseComponent* model, juce::Point<int> at)
    {
        views.push_back (std::make_unique<DraggedControlView> (model));
        views.back()->VobjectInitialize();
        // A test may call dragOut twice; clearing first leaves just the newest view in the list.
        VGUIDragableComponent::VclearDragInProgress();
        views.back()->VstartComponentDrag();
        // A view-list drag carries the address of the views' own static list as its id, which is
        // how the editor can tell it from a foreign value such as 0x1234.
        const auto id = reinterpret_cast<intptr_t> (&VGUIDragableComponent::VgetComponentDragList());
        return { VDragAndDropData::VmakeDescription (VDragAndDropData::viewListKind, id), nullptr, at };
    }

    // Modules come in child order, so with two drops index 1 is the second one.
    juce::Array<VCTLModuleComponent*> modules() const
    {
        juce::Array<VCTLModuleComponent*> found;
        for (int i = 0; i < schematic->VgetChildCount(); ++i)
            if (auto* module = dynamic_cast<VCTLModuleComponent*> (schematic->VgetChild (i)))
                found.add (module);
        return found;
    }

    std::vector<std::unique_ptr<VControlBaseComponent>> controls;
    std::vector<std::unique_ptr<DraggedControlView>> views;
    std::unique_ptr<VControlSchematicEditor> editor;
};
} // namespace

TEST_F (ControlSchematicEditor, AControlOfATwoStateParameterBecomesALogicIOModuleNamedDeviceElement)
{
    const auto details = dragOut (control ({ 1 }), { 233, 118 });
    ASSERT_TRUE (editor->isInterestedInDragSource (details));
    editor->itemDropped (details);

    const auto placed = modules();
    ASSERT_EQ (placed.size(), 1);
    auto* io = dynamic_cast<VCTLIOModuleComponent*> (placed[0]);
    ASSERT_NE (io, nullptr);
    EXPECT_EQ (io->VgetObjectTypeID(), VCTLTypes::logicIO);
    EXPECT_EQ (io->VgetName(), VUtility::VgetCaptionText (132));
    EXPECT_EQ (io->VgetName(), "Device Element");
    // Each coordinate is rounded down to a multiple of 10: 233 becomes 230 and 118 becomes 110.
    EXPECT_EQ (io->VgetBounds().getPosition(), juce::Point<int> (230, 110));
    ASSERT_NE (io->VgetParameterReference(), nullptr);
    EXPECT_EQ (io->VgetParameterReference()->VgetParamID(), 1);

    // A wider range makes a numeric module.
    editor->itemDropped (dragOut (control ({ 2 }), { 400, 100 }));
    ASSERT_EQ (modules().size(), 2);
    EXPECT_EQ (modules()[1]->VgetObjectTypeID(), VCTLTypes::numericIO);
}

TEST_F (ControlSchematicEditor, AControlBoundToTwoParametersMakesNothing)
{
    const auto details = dragOut (control ({ 1, 2 }), { 100, 100 });
    // Interest does not depend on how many parameters the control has; the refusal comes at the
    // drop.
    EXPECT_TRUE (editor->isInterestedInDragSource (details)) << "one view is dragged";
    editor->itemDropped (details);
    EXPECT_TRUE (modules().isEmpty());
    // A refused drop must also leave no trace in the modified flag.
    EXPECT_FALSE (schematic->VisModified());

    // A view-list drag that is not the views' own list is not taken.
    EXPECT_FALSE (editor->isInterestedInDragSource ({ VDragAndDropData::VmakeDescription (VDragAndDropData::viewListKind, 0x1234),
                                                      nullptr, {} }));
}

TEST_F (ControlSchematicEditor, PaletteModulesAreDroppedAndKeptInsideTheDocument)
{
    auto* definition = manager().VgetDefinition (VCTLTypes::andGate);
    ASSERT_NE (definition, nullptr);
    // A palette drag carries the address of the module definition as its id.
    const juce::DragAndDropTarget::SourceDetails details {
        VDragAndDropData::VmakeDescription (VDragAndDropData::controlLogicModuleKind, reinterpret_cast<intptr_t> (definition)),
        nullptr, { 57, 63 } };
    ASSERT_TRUE (editor->isInterestedInDragSource (details));
    editor->itemDropped (details);
    ASSERT_EQ (modules().size(), 1);
    EXPECT_EQ (modules()[0]->VgetName(), definition->VgetName());
    EXPECT_EQ (modules()[0]->VgetBounds().getPosition(), juce::Point<int> (50, 60));

    // A DSP module's drag is not one of this editor's.
    EXPECT_FALSE (editor->isInterestedInDragSource ({ VDragAndDropData::VmakeDescription (VDragAndDropData::dspModuleKind, 0),
                                                      nullptr, {} }));

    auto* gate = dynamic_cast<VCTLCompilableComponent*> (VBaseObject::VcreateObject (VCTLTypes::andGate, schematic.get(), nullptr));
    ASSERT_NE (gate, nullptr);
    const int width = schematic->VgetContainerWidth();
    gate->VsetSize (80, 40);
    // The 80 wide gate would end 55 beyond the right edge from here.
    gate->VsetPosition (width - 25, 97);
    ASSERT_TRUE (editor->VdropOrPasteComponentToContainer (gate));
    // The position is first pulled inside and then rounded down to the grid by the integer
    // division. With a width of 1005, x would be limited to 925 and end at 920; y goes from 97 to
    // 90.
    EXPECT_EQ (gate->VgetBounds().getPosition(), juce::Point<int> ((width - 80) / 10 * 10, 90));
}
