// The DSP schematic editor on a first-line DSP device's schematic: drops from the
// palette, the device's checks of every dropped or pasted module (processor, rate,
// instance limits, modules that exclude each other, fixed architecture), placement,
// linked modules pasted, and the card guards of the sampling-rate property.
#include "model/devices/boreline/VBorelineDSPDevice.h"
#include "model/devices/VMarwenDSPDeviceSupport.h"

#include "compiler/modules/VDSPCompilableComponent.h"
#include "support/VScriptedPromptService.h"
#include "texts/VTextTables.h"
#include "model/object/VObjectPropertyTable.h"
#include "ui/editors/VEditorClipboard.h"
#include "ui/editors/VEditorSidePanels.h"
#include "ui/editors/VSchematicEditor.h"
#include "ui/views/core/VGUIConnectivityComponent.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/views/wiring/VGUIIO.h"
#include "ui/views/wiring/VGUILink.h"
#include "ui/widgets/VDragAndDropData.h"

#include <gtest/gtest.h>

namespace
{
constexpr int32_t gainType = 5;        ///< rows of the factory that build plain DSP modules
// SetUp defines gainType alone; a test that uses one of these others gives it the attributes it
// needs through redefine.
constexpr int32_t limitedType = 6;
constexpr int32_t pickyType = 7;
constexpr int32_t soloType = 8;
constexpr int32_t slowType = 9;

juce::String message (int number) { return VUtility::VgetMessageText (number); }

// Builds the expected list of prompts. Comparing it with promptTexts checks the wording, the
// number and the order at once.
juce::StringArray texts (std::initializer_list<juce::String> items)
{
    juce::StringArray result;
    for (const auto& item : items)
        result.add (item);
    return result;
}

/** A first-line DSP device (one core, 48 and 96 kHz) in a project, its schematic in
    the editor the device makes for it. */
class SchematicEditor : public VMarwenDSPDeviceTest
{
protected:
    void SetUp() override
    {
        VMarwenDSPDeviceTest::SetUp();
        // The shared drawing resources must exist before open makes an editor with its views, and
        // TearDown releases them after those views are gone.
        VbuildSharedDrawingResources();
        defineModule (gainType, "Gain", "<IO G_0_T_0_IN=\"1\" G_0_T_0_OUT=\"1\"/>");
        open (VTestDSPDevices::dsp, "T_DSP");
    }

    void TearDown() override
    {
        // The editor goes first because it shows a schematic that lives in the project. The
        // clipboard is shared by the whole process and would otherwise carry copied modules into
        // the next test.
        editor.reset();
        project.reset();
        VEditorClipboard::VgetInstance().Vclear();
        VreleaseSharedDrawingResources();
        VMarwenDSPDeviceTest::TearDown();
    }

    // Replaces the project, the device and the editor together; the device and schematic pointers
    // from before are then dead. A failed ASSERT leaves this helper only, but it still counts as a
    // fatal failure during SetUp, so the test body does not run.
    void open (int32_t deviceType, const juce::String& modelName)
    {
        // The old editor is destroyed before its project is replaced, since it still refers to the
        // schematic in there.
        editor.reset();
        project = std::make_unique<VTestDSPProject>();
        device = VnewDevice (deviceType, project.get());
        ASSERT_NE (device, nullptr);
        schematic = device->VgetSchematic();
        ASSERT_NE (schematic, nullptr);
        ASSERT_EQ (schematic->VgetDSPType(), 1);

        // The device makes the editor of its schematic through the factory.
        editor.reset (dynamic_cast<VSchematicEditor*> (device->VcreateObjectEditorForChild (nullptr, schematic)));
        ASSERT_NE (editor, nullptr);
        ASSERT_EQ (editor->VgetContainer(), schematic);
        // The model and processor names are given before the views are made. The processor name is
        // what a module's supported processors are compared with, and the model name appears in
        // the warning.
        editor->VsetDeviceModelName (modelName, "T_DSP_PROC");
        editor->VinstantiateContainerGUIComponent();
    }

    /** Redefines a module type of the test (the library keeps one per ID). */
    static void redefine (int32_t type, const juce::String& name, const juce::String& attributes,
                          const juce::String& children = {})
    {
        // The old definition is taken out before the new one with the same ID goes in. Modules
        // built from the old one must be gone by then, also from the undo buffer, as the test of
        // the instance limits takes care to do.
        auto& library = manager().VgetLibrary (VDefinitionLibraryManager::dspLibrary);
        if (auto* old = library.VgetDefinitionByID (type))
            library.vremoveDefinition (old);
        defineModule (type, name, "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\"/>" + children, attributes);
    }

    static juce::DragAndDropTarget::SourceDetails dragOf (int kind, intptr_t id, juce::Point<int> at)
    {
        return { VDragAndDropData::VmakeDescription (kind, id), nullptr, at };
    }

    /** Drops a module of the type from the palette at the position. */
    void drop (int32_t type, juce::Point<int> at = { 100, 100 })
    {
        // The payload is the address of the definition, looked up at each drop so that it is the
        // current one after a redefine. The editor must show interest even in modules it will
        // refuse: limits, exclusions and the fixed architecture are judged in itemDropped, not
        // before.
        auto* definition = manager().VgetDefinition (type);
        ASSERT_NE (definition, nullptr);
        const auto details = dragOf (VDragAndDropData::dspModuleKind, reinterpret_cast<intptr_t> (definition), at);
        ASSERT_TRUE (editor->isInterestedInDragSource (details));
        editor->itemDropped (details);
    }

    // Returns the modules in container order, so later additions come last. The array is a copy,
    // which lets a caller remove the modules from the schematic while walking through it.
    juce::Array<VDSPModuleComponent*> modulesOf (int32_t type) const
    {
        juce::Array<VDSPModuleComponent*> found;
        for (int i = 0; i < schematic->VgetChildCount(); ++i)
            if (auto* module = dynamic_cast<VDSPModuleComponent*> (schematic->VgetChild (i));
                module != nullptr && module->VgetObjectTypeID() == type)
                found.add (module);
        return found;
    }

    /** A module placed on the schematic directly, bypassing the editor. */
    VDSPCompilableComponent* place (int32_t type, int x, int y)
    {
        auto* module = dynamic_cast<VDSPCompilableComponent*> (VBaseObject::VcreateObject (type, schematic, nullptr));
        EXPECT_NE (module, nullptr);
        // The group counts are set before the points are built from the definition, so that there
        // is one input and one output to link. Going past the editor means no checks, no naming
        // and no grid: the position stays exactly as given.
        module->VsetInputGroupCount (1);
        module->VsetOutputGroupCount (1);
        module->VreConstructIOPointsFromDefinition();
        module->VsetPosition (x, y);
        module->VsetSize (100, 50);
        schematic->VaddChild (module);
        return module;
    }

    // A view carries the object ID of its model, so the lookup goes by that ID. The result is null
    // if the editor has no such view or it is not a sizable one.
    VGUISizableComponent* viewOf (const VComponent* model) const
    {
        return dynamic_cast<VGUISizableComponent*> (editor->VgetChildByCompID (model->VgetObjectID()));
    }

    juce::StringArray promptTexts() const
    {
        juce::StringArray texts;
        for (const auto& prompt : prompts.service.prompts)
            texts.add (prompt.text);
        return texts;
    }

    // Declared first and not reset in TearDown, so the scripted prompts are still in place while
    // the editor and the project are being destroyed.
    VScriptedPromptService::Guard prompts;
    std::unique_ptr<VTestDSPProject> project;
    // The device and its schematic belong to the project; these two pointers are valid until open
    // or TearDown replaces or deletes it.
    VMarwenDSPDevice* device = nullptr;
    VSchematicContainer* schematic = nullptr;
    std::unique_ptr<VSchematicEditor> editor;
};
} // namespace

//==============================================================================
TEST_F (SchematicEditor, TheDeviceAndTheSchematicMakeEditorsThatShowTheSchematic)
{
    // The fixture's editor came from the device's editor for a child.
    int kind = -1;
    juce::Array<VBaseObject*> made;
    // Both calls add to the same array, so one editor from the device and one from the schematic
    // make two.
    ASSERT_TRUE (device->VcreateObjectEditor (nullptr, kind, made));
    ASSERT_TRUE (schematic->VcreateObjectEditor (nullptr, kind, made));
    ASSERT_EQ (made.size(), 2);
    for (auto* object : made)
    {
        // The test owns these editors. Each is deleted at the end of its round, while the
        // schematic it shows is still alive.
        std::unique_ptr<VBaseObject> owned (object);
        auto* shown = dynamic_cast<VSchematicEditor*> (object);
        ASSERT_NE (shown, nullptr);
        EXPECT_EQ (shown->VgetContainer(), schematic);
        EXPECT_TRUE (shown->VisZoomable());
    }
}

TEST_F (SchematicEditor, ASecondLineProcessorMakesAnEditorThatShowsItsSchematic)
{
    // The editor's creator takes the schematic itself, not its component part, which
    // stands at another address: an editor handed the part shows nothing.
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (700000, nullptr, nullptr));
    auto* processor = dynamic_cast<VBorelineDSPDevice*> (object.get());
    ASSERT_NE (processor, nullptr);
    auto* own = dynamic_cast<VSchematicContainer*> (
        VBaseObject::VcreateObject (VBorelineDSPDevice::schematicTypeID, processor, nullptr));
    ASSERT_NE (own, nullptr);
    processor->VaddChild (own);
    // Declared after the processor's owner, so the editor is destroyed first and does not outlive
    // the schematic it shows.
    std::unique_ptr<VBaseObject> made (processor->VcreateObjectEditorForChild (nullptr, own));
    auto* shown = dynamic_cast<VSchematicEditor*> (made.get());
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->VgetContainer(), own);
}

TEST_F (SchematicEditor, ADroppedModuleIsNamedPutOnTheGridSelectedAndThePresetsFollow)
{
    const int synchronisedBefore = project->synchronised;
    // A drop is rounded down to the grid of ten pixels: 137 becomes 130 and 94 becomes 90.
    drop (gainType, { 137, 94 });
    const auto placed = modulesOf (gainType);
    ASSERT_EQ (placed.size(), 1);
    EXPECT_EQ (placed[0]->VgetName(), "Gain");
    EXPECT_EQ (placed[0]->VgetBounds().getPosition(), juce::Point<int> (130, 90));
    EXPECT_TRUE (placed[0]->VisValid());
    EXPECT_EQ (placed[0]->VgetInputCount(), 1) << "points built from the definition";
    ASSERT_EQ (editor->VgetSelectedComponentList().size(), 1);
    EXPECT_EQ (editor->VgetSelectedComponentList()[0], viewOf (placed[0]));
    EXPECT_FALSE (editor->VisAutoSelectOn());
    // One drop brings the project's presets up to date exactly once; a second pass would fail this
    // check as surely as none.
    EXPECT_EQ (project->synchronised, synchronisedBefore + 1);

    // A link dragged onto the background is taken and makes nothing.
    const auto link = dragOf (VDragAndDropData::linkSourceKind, 0, { 300, 300 });
    EXPECT_TRUE (editor->isInterestedInDragSource (link));
    // The editor says yes to a link drag, yet dropping it here on the background adds no module
    // and, as the last check of the test shows, asks nothing.
    editor->itemDropped (link);
    EXPECT_EQ (modulesOf (gainType).size(), 1);
    EXPECT_FALSE (editor->isInterestedInDragSource (dragOf (VDragAndDropData::controlLogicModuleKind, 0, {})));

    editor->VsetSuperUserMode (false);
    EXPECT_FALSE (editor->isInterestedInDragSource (dragOf (VDragAndDropData::dspModuleKind, 0, {})));
    EXPECT_TRUE (promptTexts().isEmpty());
}

TEST_F (SchematicEditor, AnObjectThatSticksOutIsMovedInsideOnTheGridAndOneThatFitsStaysWhereItWas)
{
    const int width = schematic->VgetContainerWidth(), height = schematic->VgetContainerHeight();
    struct Case { const char* what; juce::Point<int> at; juce::Point<int> placed; };
    // A module is 100 by 50, so its largest x is the width less 100, rounded down to ten; with a
    // width of 1005 that would be 900. If one side sticks out, both coordinates go to the grid,
    // which is why 103 becomes 100 in the first case. The last case fits and keeps its uneven 207
    // and 103.
    const Case cases[] = {
        { "20 pixels from the right edge", { width - 20, 103 }, { (width - 100) / 10 * 10, 100 } },
        { "below the bottom edge", { 205, height - 7 }, { 200, (height - 50) / 10 * 10 } },
        { "inside", { 207, 103 }, { 207, 103 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto* module = dynamic_cast<VDSPCompilableComponent*> (VBaseObject::VcreateObject (gainType, schematic, nullptr));
        ASSERT_NE (module, nullptr);
        // The size has to be known before the call, since whether the module sticks out depends on
        // it as well as on the position.
        module->VsetSize (100, 50);
        module->VsetPosition (c.at.x, c.at.y);
        ASSERT_TRUE (editor->VdropOrPasteComponentToContainer (module));
        EXPECT_EQ (module->VgetBounds().getPosition(), c.placed);
    }
}

TEST_F (SchematicEditor, AModuleTheProcessorOrTheRateDoesNotSupportIsPlacedInvalidWithAWarning)
{
    // Index 1 is 96 kHz, the rate the second module excludes. The first module names no rate, so
    // its warning can come only from the processor.
    schematic->VsetSamplingRateIndex (1);
    struct Case { const char* what; int32_t type; juce::String name, attributes, text; };
    const Case cases[] = {
        { "another processor", pickyType, "Picky", "SUPPORTED_PROCESSOR=\"(OTHER_PROC)\"",
          message (122) + "\"Picky\"" + message (123) + "\"T_DSP\"" + message (124) },
        { "96 kHz excluded", slowType, "Slow", "EXCLUDED_SAMPLING_RATE=\"1\"",
          message (122) + "\"Slow\"" + message (373) + "96KHz" + message (124) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        redefine (c.type, c.name, c.attributes);
        prompts.service.prompts.clear();
        // The answer is queued ahead of the drop because the warning is answered inside it. These
        // checks warn and mark the module invalid but still place it, unlike the limits and
        // exclusions tested below.
        prompts.service.VqueueAlertAnswer (0);
        drop (c.type);
        EXPECT_EQ (promptTexts(), juce::StringArray (c.text));
        ASSERT_EQ (modulesOf (c.type).size(), 1) << "placed all the same";
        EXPECT_FALSE (modulesOf (c.type)[0]->VisValid());
    }
    EXPECT_EQ (VSchematicEditor::VgetSamplingRateText (0), "48KHz");
    EXPECT_EQ (VSchematicEditor::VgetSamplingRateText (2), "192KHz");
}

TEST_F (SchematicEditor, InstanceLimitsComeFromTheCoresAndTheTotalAndRefuseTheDropBeyond)
{
    struct Case { int perCore; uint32_t cores; int total; int limit; };
    // The limit is the per-core number times the cores, or the total if that is smaller. With 1
    // per core, 2 cores and a total of 4 it is 2; with a total of 1 it is 1. A zero on one side
    // leaves that side out, so 2 per core without a total gives 2, but zeros on both sides allow
    // no module and the first drop is refused.
    const Case cases[] = {
        { 0, 1, 2, 2 },   // no per-core limit: the total
        { 1, 2, 4, 2 },   // per core times cores, the smaller
        { 1, 2, 1, 1 },
        { 2, 1, 0, 2 },   // no total: per core times cores
        { 0, 1, 0, 0 },   // limited to nothing
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("per core " + std::to_string (c.perCore) + ", cores " + std::to_string (c.cores) + ", total "
                      + std::to_string (c.total));
        for (auto* module : modulesOf (limitedType))
            schematic->VremoveChild (module);
        schematic->VclearUndoBuffer();   // nothing may keep the definition that is replaced
        schematic->VsetDSPTypeAndCoreCount (1, c.cores);
        // The definition carries a per-core limit for each of two processor lines, and the
        // schematic is of type 1, so the 7 must not be used. If it were, the second case would
        // give the smaller of 14 and 4, not 2.
        redefine (limitedType, "Capped", "LIMITED_OBJ=\"TRUE\" TOTAL_LIMIT=\"" + juce::String (c.total) + "\"",
                  "<DSP_MARWEN_MIPS PER_CORE_LIMIT=\"" + juce::String (c.perCore) + "\"/>"
                  "<DSP_BORELINE_MIPS PER_CORE_LIMIT=\"7\"/>");

        prompts.service.prompts.clear();
        // Drops up to the limit must pass without a prompt. One more is then refused with a
        // warning that names the limit, and the count stays where it was.
        for (int i = 0; i < c.limit; ++i)
            drop (limitedType);
        EXPECT_TRUE (promptTexts().isEmpty());
        prompts.service.VqueueAlertAnswer (0);
        drop (limitedType);
        EXPECT_EQ (modulesOf (limitedType).size(), c.limit);
        EXPECT_EQ (promptTexts(), juce::StringArray (message (122) + "\"Capped\"" + message (164) + juce::String (c.limit)
                                                     + message (165)));
    }
}

TEST_F (SchematicEditor, AModuleThatExcludesAPlacedOneIsRefused)
{
    // The attribute is a list of type IDs with spaces between them. The one that is going to match
    // comes second, so reading just the first would not be enough.
    redefine (soloType, "Solo", "EXCLUSIVE_MOD_ID=\"9 " + juce::String (gainType) + "\"");
    drop (soloType);
    ASSERT_EQ (modulesOf (soloType).size(), 1) << "nothing to exclude yet";
    // Taken out again so that the refusal below comes from the gain module and not from a Solo
    // already there.
    for (auto* module : modulesOf (soloType))
        schematic->VremoveChild (module);

    // The gain module itself names no exclusion and goes in without a prompt; the Solo module that
    // names it is the one refused, and nothing of it stays on the schematic.
    drop (gainType);
    prompts.service.VqueueAlertAnswer (0);
    drop (soloType);
    EXPECT_TRUE (modulesOf (soloType).isEmpty());
    EXPECT_EQ (promptTexts(), juce::StringArray (message (122) + "\"Solo\" cannot co-exists with module type \"Gain\""
                                                 + message (165)));
}

TEST_F (SchematicEditor, PastingThreeCopiesOfAModuleLimitedToTwoPastesTwoAndWarns)
{
    redefine (limitedType, "Capped", "LIMITED_OBJ=\"TRUE\" TOTAL_LIMIT=\"2\"");
    // Three of them in another device's design (placed without the editor's checks).
    auto other = std::unique_ptr<VMarwenDSPDevice> (VnewDevice (VTestDSPDevices::dsp));
    ASSERT_NE (other, nullptr);
    auto* source = other->VgetSchematic();
    // Declared after the other device, so this second editor is destroyed before the schematic it
    // shows.
    VSchematicEditor copier (source);
    copier.VinstantiateContainerGUIComponent();
    for (int i = 0; i < 3; ++i)
    {
        auto* module = dynamic_cast<VDSPCompilableComponent*> (VBaseObject::VcreateObject (limitedType, source, nullptr));
        module->VsetPosition (100, 100 + 100 * i);
        source->VaddChild (module);
        // The multiple selection request adds to what is selected already, so after three rounds
        // the copy takes the three modules.
        copier.VguiComponentMultipleSelectRequestHandler (dynamic_cast<VGUIComponent*> (copier.VgetChildByCompID (module->VgetObjectID())));
    }
    copier.VcopySelection();
    ASSERT_EQ (VEditorClipboard::VgetInstance().VgetObjectCount(), 3);

    // Two prompts are expected: the limit warning for the third module, then message 159 for the
    // paste as a whole. The clipboard is shared between editors, which is how modules from the
    // other device's design get here.
    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueAlertAnswer (0);
    editor->VpasteClipboard();
    EXPECT_EQ (modulesOf (limitedType).size(), 2);
    EXPECT_EQ (promptTexts(), texts ({ message (122) + "\"Capped\"" + message (164) + "2" + message (165), message (159) }));
}

TEST_F (SchematicEditor, LinkedModulesPastedAreLinkedToEachOtherAndTheSavedDesignHoldsBothLinks)
{
    auto* a = place (gainType, 100, 100);
    auto* b = place (gainType, 300, 100);
    // The link has to exist before the copy, as the paste is expected to bring it along with the
    // two modules.
    ASSERT_NE (a->VgetOutputPoint (0)->VcreateNewOutputLink (a->VgetObjectID(), 0, b->VgetObjectID(), 0), nullptr);
    editor->VguiComponentMultipleSelectRequestHandler (viewOf (a));
    editor->VguiComponentMultipleSelectRequestHandler (viewOf (b));
    editor->VcopySelection();
    editor->VpasteClipboard();

    const auto gains = modulesOf (gainType);
    ASSERT_EQ (gains.size(), 4);
    // The container keeps the order of insertion: the originals are 0 and 1 and the copies 2 and
    // 3, in the order of the originals.
    auto* pastedA = gains[2];
    auto* pastedB = gains[3];
    EXPECT_NE (pastedA->VgetObjectID(), a->VgetObjectID());
    EXPECT_NE (pastedB->VgetObjectID(), b->VgetObjectID());
    // One row: the copies land below it.
    EXPECT_EQ (pastedA->VgetBounds().getPosition(), juce::Point<int> (100, 100 + a->VgetHeight() + 10));

    const auto& pastedLinks = pastedA->VgetOutputPoint (0)->VgetOutputLinks();
    ASSERT_EQ (pastedLinks.size(), 1);
    // The pasted link must join the new IDs. Had it kept the copied ones, it would lead back to
    // the originals.
    EXPECT_TRUE (pastedLinks[0]->VhasEnds (pastedA->VgetObjectID(), 0, pastedB->VgetObjectID(), 0));
    // Both ends must hold the very same link object, not two links that merely look alike. The
    // original link is then checked to be still there and unchanged.
    EXPECT_EQ (pastedB->VgetInputPoint (0)->VgetInputLink(), pastedLinks[0]);
    ASSERT_EQ (a->VgetOutputPoint (0)->VgetOutputLinks().size(), 1);
    EXPECT_TRUE (a->VgetOutputPoint (0)->VgetOutputLinks()[0]->VhasEnds (a->VgetObjectID(), 0, b->VgetObjectID(), 0));

    juce::MemoryOutputStream saved;
    ASSERT_TRUE (schematic->VsaveXML (saved, 1, nullptr, nullptr));
    const auto text = saved.toString();
    const std::pair<VComponent*, VComponent*> linked[] = { { a, b }, { pastedA, pastedB } };
    for (const auto& [from, to] : linked)
    {
        EXPECT_TRUE (text.contains ("SRCID=\"" + juce::String (from->VgetObjectID()) + "\" DSTID=\""
                                    + juce::String (to->VgetObjectID()) + "\""))
            << text;
    }

    // The paste is one undo step, although it made two modules and a link. The originals and the
    // link between them stay.
    schematic->VperformUndoAction();
    EXPECT_EQ (modulesOf (gainType).size(), 2) << "one undo takes the pasted modules and their link";
    EXPECT_EQ (a->VgetOutputPoint (0)->VgetOutputLinks().size(), 1);
}

TEST_F (SchematicEditor, AFixedArchitectureDeviceTakesNoModulesAndGivesNoneUp)
{
    auto* a = place (gainType, 100, 100);
    auto* b = place (gainType, 300, 100);
    auto* link = a->VgetOutputPoint (0)->VcreateNewOutputLink (a->VgetObjectID(), 0, b->VgetObjectID(), 0);
    ASSERT_NE (link, nullptr);
    // Shown with the generic point and link views, as the design of a
    // fixed-architecture model.
    for (auto* module : { a, b })
        for (auto* point : { module->VgetInputPoint (0), module->VgetOutputPoint (0) })
            point->VsetGUIObjectTypeID (500100);
    link->VsetGUIObjectTypeID (500200);
    // A second editor replaces the one from SetUp, so that the views are built afresh under the
    // fixed-architecture model name.
    editor = std::make_unique<VSchematicEditor> (schematic);
    editor->VsetDeviceModelName ("T_DSP_FIXED", "T_DSP_PROC");
    editor->VinstantiateContainerGUIComponent();

    prompts.service.VqueueAlertAnswer (0);
    // The drop gets past the helper's interest check and is then refused with message 381; the two
    // modules are the ones placed directly.
    drop (gainType);
    EXPECT_EQ (modulesOf (gainType).size(), 2);

    editor->VguiComponentMultipleSelectRequestHandler (viewOf (a));
    auto* wire = dynamic_cast<VGUIConnectivityComponent*> (viewOf (a))->VgetOutputPoint (0)->VgetOutputLinks()[0];
    ASSERT_NE (wire, nullptr);
    // A module and the view of its link are selected together, so the delete key has to turn down
    // both. It does so with a single message, the second of the two expected at the end.
    editor->VguiLinkMultipleSelectRequestHandler (wire);
    prompts.service.VqueueAlertAnswer (0);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));

    EXPECT_EQ (modulesOf (gainType).size(), 2);
    EXPECT_EQ (a->VgetOutputPoint (0)->VgetOutputLinks().size(), 1) << "the selected link stays too";
    EXPECT_EQ (promptTexts(), texts ({ message (381), message (381) }));
}

namespace
{
/** Side panels that record the palette library types they are told. */
class PaletteRecorder : public VEditorSidePanels
{
public:
    // Installing returns the panels that were there before, and the destructor puts them back, so
    // the recorder takes over just for its own lifetime.
    PaletteRecorder()  { previous = VEditorSidePanels::Vinstall (this); }
    ~PaletteRecorder() override { VEditorSidePanels::Vinstall (previous); }

    void VshowObjectProperties (VUndoableContainer*, const juce::Array<VBaseObject*>&, VObjectPropertyTable&, bool, bool) override {}
    void VsetLibraryType (int type) override   { libraryTypes.push_back (type); }
    void VclearObjectProperties() override     {}

    VEditorSidePanels* previous = nullptr;
    std::vector<int> libraryTypes;
};
} // namespace

TEST_F (SchematicEditor, AFixedArchitectureModelTakesThePaletteAwayAndAnotherKeepsIt)
{
    // Created after SetUp, so the model name set there is not in the record and what is recorded
    // comes from the calls below.
    PaletteRecorder palette;
    ASSERT_EQ (schematic->VgetPaletteLibraryType(), 2);

    // Setting an ordinary model name keeps library type 2 and tells the side panels nothing.
    editor->VsetDeviceModelName ("T_DSP", "T_DSP_PROC");
    EXPECT_EQ (schematic->VgetPaletteLibraryType(), 2);
    EXPECT_EQ (editor->VgetDeviceModelName(), "T_DSP");
    EXPECT_EQ (editor->VgetProcessorName(), "T_DSP_PROC");
    EXPECT_TRUE (palette.libraryTypes.empty());

    // The fixed-architecture name changes the schematic's own library type to 0 and passes that on
    // to the panels that are showing.
    editor->VsetDeviceModelName ("T_DSP_FIXED", "T_DSP_PROC");
    EXPECT_EQ (schematic->VgetPaletteLibraryType(), 0);
    EXPECT_EQ (editor->VgetDeviceModelName(), "T_DSP_FIXED");
    ASSERT_FALSE (palette.libraryTypes.empty());
    EXPECT_EQ (palette.libraryTypes.back(), 0) << "the palette follows at once";
}

TEST_F (SchematicEditor, CancellingTheCardQuestionOfANewSamplingRateChangesNothing)
{
    ASSERT_TRUE (device->VsetOptionCard (0, 600106));   // a 48 kHz card
    VSchematicContainer::MemoryBudgets memory {};
    // The schematic takes rate indexes 0 and 1. The property value is the index plus one, so 2
    // below asks for index 1, 96 kHz, and 7 asks for index 6, which is not among them.
    schematic->VsetDSPResourceConfig (1000, memory, 0, 0, { 0, 1 });   // 48 and 96 kHz
    schematic->VsetSamplingRateIndex (0);

    // A rate the schematic does not take costs no card and asks nothing.
    EXPECT_FALSE (editor->VupdateObjectProperty (VSchematicEditor::samplingRateProperty, 7));
    EXPECT_TRUE (prompts.service.prompts.empty());
    EXPECT_NE (device->VgetOptionCard (0), nullptr);

    prompts.service.VqueueAlertAnswer (1);   // Cancel
    // After Cancel the update reports false, and both the rate and the card are as before. The
    // single prompt recorded so far is this one, with two buttons.
    EXPECT_FALSE (editor->VupdateObjectProperty (VSchematicEditor::samplingRateProperty, 2));
    EXPECT_EQ (schematic->VgetSamplingRateIndex(), 0);
    EXPECT_NE (device->VgetOptionCard (0), nullptr);
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].buttons.size(), 2);

    prompts.service.VqueueAlertAnswer (0);   // Yes
    // The same request again, answered with Yes: now the rate index becomes 1 and the 48 kHz card
    // leaves its slot.
    EXPECT_TRUE (editor->VupdateObjectProperty (VSchematicEditor::samplingRateProperty, 2));
    EXPECT_EQ (schematic->VgetSamplingRateIndex(), 1);
    EXPECT_EQ (device->VgetOptionCard (0), nullptr) << "the card that does not suit went";
}
