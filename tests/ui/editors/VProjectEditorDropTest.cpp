// The project editor's drops: which drags it takes, where a dropped device or
// system component lands, what a new first-line device gets (default schematic,
// the option or template dialog), the dialog results, and a dropped device as the
// saved project file holds it.
#include "model/devices/VMarwenDSPDeviceSupport.h"
#include "support/VTestFiles.h"

#include "core/VDSPDesignInfo.h"
#include "core/VSystemSettings.h"
#include "model/definitions/VPlainDefinitions.h"
#include "model/devices/grenmoor/VGrenmoorBasedDevice.h"
#include "model/system/VSystemComponent.h"
#include "project/VProjectContainer.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "texts/VTextTables.h"
#include "ui/dialogs/VDialogRegistry.h"
#include "ui/dialogs/VModalDialogLauncher.h"
#include "ui/editors/VEditorTestSupport.h"
#include "ui/editors/VProjectEditor.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/widgets/VDragAndDropData.h"

#include <gtest/gtest.h>

namespace
{
// Plays the part of the palette and drops items on a project editor, then inspects the project
// behind it. The fixture puts a few device and component definitions into the shared libraries and
// opens the editor on an empty project. A drag carries a kind and the address of a definition; the
// editor first says whether it takes the kind, then itemDropped creates the object, and a dialog
// for it may follow once the message loop runs. Launches are recorded by a scripted launcher,
// which also lets a test close them.
constexpr int32_t plainDSPType = 701010;     ///< a first-line DSP device with design templates
constexpr int32_t cardDSPType = 701011;      ///< the same model, IO-card configurable
constexpr int32_t amplifierType = 70003;     ///< a system component
constexpr int32_t platformType = 701500;     ///< a processor-platform device

using VTestProjectEditor = VWithTestViews<VProjectEditor>;

class ProjectEditorDrops : public VMarwenDSPDeviceTest
{
protected:
    void SetUp() override
    {
        VMarwenDSPDeviceTest::SetUp();
        // Built before the editor and released in TearDown after it is gone.
        VbuildSharedDrawingResources();
        // Both DSP definitions share the model "T_PLAIN", so a template offered for that model
        // fits the card device too. The test of the two dialogs depends on this.
        const juce::String common = " MANUFACTURER=\"Maker\" PROCESSOR=\"T_DSP_PROC\" DSP_D_TYPE=\"1\""
                                    " CHILD=\"T_DspSchematic_xml\" PHYSICAL_MODEL=\"T_PLAIN\"";
        ASSERT_TRUE (VloadLibrary (VDefinitionLibraryManager::marwenDeviceLibrary,
                                   "<DEFINITION ID=\"701010\" NAME=\"T_PLAIN\" DESC=\"Plain unit\"" + common + "/>"
                                   "<DEFINITION ID=\"701011\" NAME=\"T_CARDS\" DESC=\"Card unit\"" + common
                                       + " IOCARD_CONFIGURABLE=\"TRUE\" IOCARD_MAX=\"3\" SLOT_TYPE=\"T_AIN8 T_AOUT8\"/>"
                                   "<DEFINITION ID=\"701500\" NAME=\"T_GPX\" DESC=\"Platform\" PHYSICAL_MODEL=\"GPX-T\""
                                   " CHILD=\"T_PlatformSchematic_xml\"/>"));
        // The platform definition names this resource as its CHILD. The entry is held as a member
        // so that it is still there when a test drops the device.
        platformTemplate = std::make_unique<VUtility::VScopedTestResource> ("T_PlatformSchematic_xml", "<PELORA><SCHEMATIC/></PELORA>");
        auto element = juce::parseXML ("<DEFINITION ID=\"70003\" NAME=\"Amp\"><IO G_0_T_4_IN=\"2\" G_0_T_4_OUT=\"1\"/></DEFINITION>");
        auto amplifier = std::make_unique<VSystemComponentDefinition>();
        // VloadXML hands back the ID it has read, so this also checks that the definition will be
        // found under amplifierType.
        ASSERT_EQ (amplifier->VloadXML (element.get()), amplifierType);
        ASSERT_TRUE (manager().VgetLibrary (VDefinitionLibraryManager::systemComponentLibrary).vaddDefinition (std::move (amplifier)));

        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
        project.reset (dynamic_cast<VProjectContainer*> (object.get()));
        ASSERT_NE (project, nullptr);
        // Released after the assertion, so a failed cast still leaves the object with an owner.
        object.release();
        project->VsetName ("Demo");
        // Large enough that the drops near the top left are just put on the grid and not pushed in
        // from an edge.
        project->VsetContainerSize (2000, 1500);

        editor = std::make_unique<VTestProjectEditor> (project.get());
        editor->VinstantiateContainerGUIComponent();
    }

    void TearDown() override
    {
        // A test that stops half way can leave the editor registered for a dialog result. It was
        // registered by bare pointer, so it has to be taken off before it is deleted.
        VremoveModalDialogResultListener (editor.get());
        editor.reset();
        project.reset();
        VdeleteAllDialogs();
        // The design list is static and would otherwise still offer its templates in the next
        // test.
        VDSPDesignInfo::Vclear();
        platformTemplate.reset();
        VreleaseSharedDrawingResources();
        VMarwenDSPDeviceTest::TearDown();
    }

    /** A template list that offers one design for the model "T_PLAIN" (nothing to download). */
    static void offerTemplatesForPlainModel()
    {
        // The list is read from the data folder, so the file must be written before
        // VloadDesignListFromFile runs.
        ASSERT_TRUE (VTestFiles::VwriteText (VAppDataFolder::VgetDataFolder().getChildFile ("DSPTemplateList.xml"),
                                             "<DESIGN_LIST DESIGN_TEMPLATE_VERSION=\"1\"><DESIGN NAME=\"Hall\" DESC=\"Hall\""
                                             " SUPPORTED_MODEL=\"(T_PLAIN)\" DESIGN_CACHE_LOCATION=\"Hall/design.xml\""
                                             " IMAGE_CACHE_LOCATION=\"Hall/preview.png\"/></DESIGN_LIST>"));
        ASSERT_TRUE (VDSPDesignInfo::VloadDesignListFromFile());
        // Makes sure the offer took effect, so that a missing template dialog later points at the
        // editor and not at this setup.
        ASSERT_TRUE (VDSPDesignInfo::VhasDesignForModel ("T_PLAIN"));
    }

    static juce::DragAndDropTarget::SourceDetails dragOf (int kind, intptr_t id, juce::Point<int> at)
    {
        return { VDragAndDropData::VmakeDescription (kind, id), nullptr, at };
    }

    static juce::DragAndDropTarget::SourceDetails paletteDrag (int kind, int32_t definitionID, juce::Point<int> at = { 100, 100 })
    {
        // The drag holds the address of the definition and not its ID. The library keeps
        // ownership, so the definition must stay loaded while the drag is in use.
        return dragOf (kind, reinterpret_cast<intptr_t> (manager().VgetDefinition (definitionID)), at);
    }

    /** Drops the palette item; its drag must be taken. */
    void drop (int kind, int32_t definitionID, juce::Point<int> at = { 100, 100 })
    {
        const auto details = paletteDrag (kind, definitionID, at);
        // The toolkit asks this before it delivers a drop. Calling itemDropped directly skips that
        // question, so it is put here.
        ASSERT_TRUE (editor->isInterestedInDragSource (details));
        editor->itemDropped (details);
        // The new device's dialog opens once the drop is over.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    template <class Type>
    juce::Array<Type*> childrenOf() const
    {
        // Looks at direct children and keeps their order in the project. The pointers stay owned
        // by the project.
        juce::Array<Type*> found;
        for (int i = 0; i < project->VgetChildCount(); ++i)
            if (auto* child = dynamic_cast<Type*> (project->VgetChild (i)))
                found.add (child);
        return found;
    }

    // Both guards are declared ahead of the project and the editor, so the scripted services are
    // in place before either is built.
    VScriptedPromptService::Guard prompts;
    VScriptedDialogLauncher::Guard dialogs;
    std::unique_ptr<VUtility::VScopedTestResource> platformTemplate;
    std::unique_ptr<VProjectContainer> project;
    std::unique_ptr<VTestProjectEditor> editor;
};
} // namespace

//==============================================================================
TEST_F (ProjectEditorDrops, TakesDeviceComponentAndLinkDragsOnlyWhileEditableAndSuperUser)
{
    struct Case
    {
        int kind;
        bool editable, superUser, taken;
    };
    // The last two rows switch off one permission each for a kind that is otherwise taken, so
    // either one alone is enough to refuse.
    const Case cases[] = {
        { VDragAndDropData::deviceDefinitionKind, true, true, true },
        { VDragAndDropData::systemComponentKind, true, true, true },
        { VDragAndDropData::linkSourceKind, true, true, true },
        { VDragAndDropData::dspModuleKind, true, true, false },
        { VDragAndDropData::viewListKind, true, true, false },
        { VDragAndDropData::nothingKind, true, true, false },
        { VDragAndDropData::deviceDefinitionKind, false, true, false },
        { VDragAndDropData::deviceDefinitionKind, true, false, false },
    };
    for (const auto& c : cases)
    {
        editor->VsetEditable (c.editable);
        editor->VsetSuperUserMode (c.superUser);
        // Every row carries the same device definition, whatever its kind. A link drag holding a
        // device is still taken, so the kind is what decides here.
        EXPECT_EQ (editor->isInterestedInDragSource (paletteDrag (c.kind, plainDSPType)), c.taken)
            << "kind " << c.kind << " editable " << c.editable << " super-user " << c.superUser;
    }
    // The loop ends with super-user mode off. Both are restored so that the refusal below comes
    // from the missing drag data alone.
    editor->VsetEditable (true);
    editor->VsetSuperUserMode (true);
    EXPECT_FALSE (editor->isInterestedInDragSource ({ juce::var ("some text"), nullptr, {} })) << "no drag data";
}

TEST_F (ProjectEditorDrops, ADroppedDeviceLandsOnTheGridNamedSelectedAndWithItsSchematic)
{
    drop (VDragAndDropData::deviceDefinitionKind, plainDSPType, { 37, 58 });

    const auto devices = childrenOf<VMarwenDSPDevice>();
    ASSERT_EQ (devices.size(), 1);
    auto* device = devices[0];
    // Positions go down to the next multiple of 10 and not to the nearest one: 37 becomes 30 and
    // 58 becomes 50, where rounding would give 40 and 60.
    EXPECT_EQ (device->VgetX(), 30);
    EXPECT_EQ (device->VgetY(), 50);
    // The name comes from the definition's NAME, not from its DESC "Plain unit".
    EXPECT_EQ (device->VgetName(), "T_PLAIN");
    EXPECT_NE (device->VgetSchematic(), nullptr) << "the default schematic is made";
    ASSERT_EQ (editor->VgetSelectedComponentList().size(), 1);
    EXPECT_EQ (editor->VgetSelectedComponentList()[0]->VgetModelObject(), device) << "the new view alone is selected";
    EXPECT_FALSE (editor->VisAutoSelectOn());
    EXPECT_TRUE (dialogs.launcher.launches.empty()) << "no templates for the model: no dialog";
    // Without a dialog no result will arrive, so the editor must not be left waiting for one.
    EXPECT_FALSE (VisModalDialogResultListener (editor.get()));
}

TEST_F (ProjectEditorDrops, ADroppedSystemComponentGetsItsPointsFromItsDefinition)
{
    drop (VDragAndDropData::systemComponentKind, amplifierType, { 205, 119 });

    const auto components = childrenOf<VSystemComponent>();
    ASSERT_EQ (components.size(), 1);
    EXPECT_EQ (components[0]->VgetName(), "Amp");
    // The counts are those of the IO element in SetUp, IN="2" and OUT="1".
    EXPECT_EQ (components[0]->VgetInputCount(), 2);
    EXPECT_EQ (components[0]->VgetOutputCount(), 1);
    EXPECT_EQ (juce::Point<int> (components[0]->VgetX(), components[0]->VgetY()), juce::Point<int> (200, 110));
}

TEST_F (ProjectEditorDrops, ADroppedPlatformDeviceGetsItsDefaultSchematicAndNoDialog)
{
    drop (VDragAndDropData::deviceDefinitionKind, platformType, { 64, 91 });

    const auto platforms = childrenOf<VGrenmoorBasedDevice>();
    ASSERT_EQ (platforms.size(), 1);
    // The single child comes from the schematic resource registered in SetUp.
    EXPECT_EQ (platforms[0]->VgetChildCount(), 1) << "its schematic";
    EXPECT_EQ (juce::Point<int> (platforms[0]->VgetX(), platforms[0]->VgetY()), juce::Point<int> (60, 90));
    EXPECT_TRUE (dialogs.launcher.launches.empty()) << "not a first-line device";
}

TEST_F (ProjectEditorDrops, LinkDragsAndMismatchedDefinitionsCreateNothing)
{
    const juce::Array<juce::DragAndDropTarget::SourceDetails> drags = {
        dragOf (VDragAndDropData::linkSourceKind, 0, { 50, 50 }),
        paletteDrag (VDragAndDropData::deviceDefinitionKind, amplifierType),   // a component under the device kind
        paletteDrag (VDragAndDropData::systemComponentKind, plainDSPType),     // a device under the component kind
        dragOf (VDragAndDropData::deviceDefinitionKind, 0, { 50, 50 }),         // no definition at all
    };
    for (const auto& details : drags)
    {
        // All four pass, because the kind alone is looked at while dragging. A definition that is
        // missing or of the wrong sort is turned down in itemDropped.
        EXPECT_TRUE (editor->isInterestedInDragSource (details));
        editor->itemDropped (details);
    }
    EXPECT_EQ (project->VgetChildCount(), 0);
    EXPECT_TRUE (dialogs.launcher.launches.empty());
}

TEST_F (ProjectEditorDrops, AnObjectThatSticksOutIsMovedInsideAndOntoTheGrid)
{
    struct Case
    {
        int containerWidth, width, x, y, expectedX, expectedY;
    };
    // Each device is 200 high in a container of 1500, so the largest y that fits is 1300. 1495 +
    // 200 = 1695 goes past the bottom, while 57 and 567 fit. In the first row y still moves to 50,
    // because one side sticking out puts both coordinates on the grid.
    const Case cases[] = {
        { 2000, 300, 1900, 57, 1700, 50 },     // 100 px from the right edge: x = 2000 - 300, y onto the grid as well
        { 1000, 1025, 300, 1495, -20, 1300 },  // wider than the area: -25 truncates toward zero; the bottom passes too
        { 2000, 300, 1234, 567, 1234, 567 },   // fits: left where it was, off the grid
    };
    for (const auto& c : cases)
    {
        // The container is resized for each row, while the devices of earlier rows are left where
        // they are.
        project->VsetContainerSize (c.containerWidth, 1500);
        auto* device = dynamic_cast<VMarwenDSPDevice*> (VBaseObject::VcreateObject (plainDSPType, project.get(), nullptr));
        ASSERT_NE (device, nullptr);
        device->VsetSize (c.width, 200);
        // Set directly on the device, which does no rounding. That is how the third row can start,
        // and stay, off the grid.
        device->VsetPosition (c.x, c.y);
        ASSERT_TRUE (editor->VdropOrPasteComponentToContainer (device));
        EXPECT_EQ (juce::Point<int> (device->VgetX(), device->VgetY()), juce::Point<int> (c.expectedX, c.expectedY))
            << "width " << c.width << " at " << c.x << "," << c.y;
    }
}

TEST_F (ProjectEditorDrops, WithoutAProjectTheDroppedDeviceIsRefusedAndDeleted)
{
    VTestProjectEditor orphan (nullptr);
    // Set up before the drop so that the refusal's message is caught.
    VModelLogCapture errors;
    // The card device would open its option dialog even without templates, so an empty launch list
    // means something here. The plain device would open none in any case.
    const auto details = paletteDrag (VDragAndDropData::deviceDefinitionKind, cardDSPType);
    ASSERT_TRUE (orphan.isInterestedInDragSource (details));
    orphan.itemDropped (details);   // a leak or a dialog for a deleted device would show here
    EXPECT_TRUE (dialogs.launcher.launches.empty());
    EXPECT_TRUE (errors.VgetErrors().joinIntoString ("\n").contains ("VProjectEditor::VdropOrPasteComponentToContainer: Null object or container"));
}

TEST_F (ProjectEditorDrops, TheNewDevicesDialogOpensOnlyOnceTheDropIsOverAndOnlyForADeviceStillThere)
{
    // A window shown inside the drop would come up while the drag still holds the
    // pointer: the dialog waits for the message loop.
    const auto details = paletteDrag (VDragAndDropData::deviceDefinitionKind, cardDSPType);
    // Calls itemDropped itself, because the drop helper also runs the message loop and would hide
    // the delay.
    editor->itemDropped (details);
    EXPECT_EQ (project->VgetChildCount(), 1);
    EXPECT_TRUE (dialogs.launcher.launches.empty());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_EQ (dialogs.launcher.launches.size(), 1u);
    // The first dialog is closed before the second drop, so that the count below stays at one only
    // if the second device asks nothing.
    ASSERT_TRUE (dialogs.launcher.VcloseDialog (0));

    // A device gone before the loop comes round (an undo, say) asks nothing.
    editor->itemDropped (details);
    ASSERT_EQ (project->VgetChildCount(), 2);
    // Index 1 is the second device. It is removed while its dialog is still waiting for the loop.
    project->VremoveChild (project->VgetChild (1));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (dialogs.launcher.launches.size(), 1u);
}

TEST_F (ProjectEditorDrops, ANewDeviceOpensTheOptionDialogWhenCardConfigurableElseTheTemplateDialog)
{
    // The offer fits both devices, so the card device has a choice of two dialogs and must open
    // just one.
    offerTemplatesForPlainModel();

    drop (VDragAndDropData::deviceDefinitionKind, cardDSPType);
    ASSERT_EQ (dialogs.launcher.launches.size(), 1u) << "the option dialog, never the template dialog as well";
    {
        const auto& launch = dialogs.launcher.launches[0];
        EXPECT_EQ (launch.dialogID, VProjectEditor::optionConfigDialogID);
        EXPECT_EQ (launch.title, "Device Option Configuration");
        EXPECT_TRUE (launch.resizable);
        EXPECT_FALSE (launch.escapeKeyCloses);
    }
    // The editor listens while its dialog is open. The result sent on closing takes it off the
    // list again.
    EXPECT_TRUE (VisModalDialogResultListener (editor.get()));
    ASSERT_TRUE (dialogs.launcher.VcloseDialog (0));
    EXPECT_FALSE (VisModalDialogResultListener (editor.get()));

    drop (VDragAndDropData::deviceDefinitionKind, plainDSPType);
    ASSERT_EQ (dialogs.launcher.launches.size(), 2u);
    {
        const auto& launch = dialogs.launcher.launches[1];
        EXPECT_EQ (launch.dialogID, VProjectEditor::designTemplateDialogID);
        EXPECT_EQ (launch.title, "Select Design Template");
        EXPECT_TRUE (launch.resizable);
        EXPECT_FALSE (launch.escapeKeyCloses);
    }
    // Dismissing the window without a result must end the listening as well.
    ASSERT_TRUE (dialogs.launcher.VpressCloseButton());
    EXPECT_FALSE (VisModalDialogResultListener (editor.get()));
    // Closing either dialog leaves the dropped device in the project.
    EXPECT_EQ (childrenOf<VMarwenDSPDevice>().size(), 2);
}

TEST_F (ProjectEditorDrops, AnyDialogResultEndsTheListening)
{
    for (int dialogID : { 1, 2, 3, 7 })
    {
        // Added anew in each round, because the result before has taken the editor off the list.
        VaddModalDialogResultListener (editor.get());
        VbroadcastModalDialogResult (dialogID, 1);
        EXPECT_FALSE (VisModalDialogResultListener (editor.get())) << "dialog " << dialogID;
    }
}

TEST_F (ProjectEditorDrops, TheSavedProjectHoldsTheDroppedDeviceWhereItLanded)
{
    drop (VDragAndDropData::deviceDefinitionKind, plainDSPType, { 37, 58 });
    const auto file = configRoot().getChildFile ("dropped.pjxml");
    ASSERT_TRUE (project->VsaveProjectXML (file));

    const auto text = file.loadFileAsString();
    const int start = text.indexOf ("<MARWEN_DSP_DEVICE");
    ASSERT_GE (start, 0) << text;
    const int end = text.indexOf (start, "</MARWEN_DSP_DEVICE>");
    ASSERT_GT (end, start) << text;
    const auto device = text.substring (start, end);
    // Cut at the first ">" so that X and Y are looked for in the device's own tag and not in the
    // schematic inside it.
    const auto tag = device.upToFirstOccurrenceOf (">", false, false);
    // The leading space keeps a longer attribute name that ends in X from matching. 30 and 50 are
    // the grid position of the drop at 37, 58.
    EXPECT_TRUE (tag.contains (" X=\"30\"")) << tag;
    EXPECT_TRUE (tag.contains (" Y=\"50\"")) << tag;
    EXPECT_TRUE (tag.contains ("\"T_PLAIN\"")) << tag;
    EXPECT_TRUE (device.contains ("<SCHEMATIC")) << "with its default schematic";
}
