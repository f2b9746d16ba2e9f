// The third-party control editor: the table of a device's control points, their
// names edited in place, and control views dragged out of a control panel.
#include "model/devices/VMarwenDSPDeviceSupport.h"
#include "model/devices/frame/VProjectWebServerContainer.h"

#include "control/panel/VControlBaseComponent.h"
#include "devices/values/VDSPProxyManager.h"
#include "model/definitions/VControlDefinition.h"
#include "model/definitions/VDefinitionLibraryManager.h"
#include "model/devices/frame/VProjectThirdPartyControlContainer.h"
#include "project/VProjectContainer.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "texts/VTextTables.h"
#include "ui/editors/VBaseEditor.h"
#include "ui/editors/VSM3rdPartyControlEditor.h"
#include "ui/views/controls/VGUIControlComponent.h"
#include "ui/views/core/VSharedDrawingResources.h"
#include "ui/widgets/VBaseTableComponent.h"
#include "ui/widgets/VDragAndDropData.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
/** A control view whose drags stay out of the toolkit. */
class DraggedListControlView : public VGUIControlComponent
{
public:
    using VGUIControlComponent::VGUIControlComponent;

protected:
    // VstartComponentDrag still fills the shared drag list that the drops read from. Just the
    // toolkit's step at the end is left out, as there is no mouse press to start it from.
    void vbeginToolkitDrag (const juce::var&) override {}
};

/** The control panel the views are dragged out of: a display of its own that owns
    them and keeps their selection. */
class DragSourcePanel : public VBaseEditor
{
public:
    // The panel itself has no model. The views get theirs one at a time in show.
    DragSourcePanel() : VBaseEditor (nullptr) {}

    DraggedListControlView* show (VComponent* model)
    {
        auto* view = new DraggedListControlView (model);
        // The parent is set before VobjectInitialize so that the view already knows its panel
        // while it is initialized. VaddChild then hands the view over to the panel.
        view->VsetParent (static_cast<VComponent*> (this));
        view->VobjectInitialize();
        VaddChild (view);
        return view;
    }
};

std::unique_ptr<VDSPPeloraParameterID> listParameter (uint16_t permID, uint8_t channel, uint8_t aux, uint8_t number)
{
    // Everything but the four arguments is fixed, so two results differ just in device, channel,
    // aux and parameter number.
    auto parameter = std::make_unique<VDSPPeloraParameterID>();
    parameter->VsetDSPType (1);
    parameter->VsetDevicePermID (permID);
    parameter->VsetModuleDefinitionName ("Gain");
    parameter->VsetModuleID (7);
    parameter->VsetModuleType (3);
    parameter->VsetChannelID (channel);
    parameter->VsetAuxID (aux);
    parameter->VsetParamID (number);
    // Comes last, because a key computed earlier would miss the fields set after it.
    parameter->VcomputeParameterKey();
    return parameter;
}

class ThirdPartyControlEditorTest : public VTempDataFolder
{
protected:
    void SetUp() override
    {
        VTempDataFolder::SetUp();
        VbuildSharedDrawingResources();
        // Held by pointer and not as a plain member, so that TearDown can choose when the scripted
        // prompts end.
        prompts = std::make_unique<VScriptedPromptService::Guard>();
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
        project.reset (dynamic_cast<VProjectContainer*> (object.get()));
        ASSERT_NE (project, nullptr);
        object.release();
        // The project is given as parent, but the list is not added to it. The test keeps
        // ownership and must delete the list before the project.
        std::unique_ptr<VBaseObject> made (VBaseObject::VcreateObject (VProjectThirdPartyControlContainer::objectTypeID, project.get(), nullptr));
        list.reset (dynamic_cast<VProjectThirdPartyControlContainer*> (made.get()));
        ASSERT_NE (list, nullptr);
        made.release();

        std::unique_ptr<VBaseObject> built (VBaseObject::VcreateObject (VSM3rdPartyControlEditor::objectTypeID, nullptr, list.get()));
        editor.reset (dynamic_cast<VSM3rdPartyControlEditor*> (built.get()));
        ASSERT_NE (editor, nullptr);
        built.release();
        editor->VsetEditable (true);
        // Drags are refused without super-user mode, as the test of the unsupported control shows.
        editor->VsetSuperUserMode (true);
        // The drag list is static, so entries of an earlier test would otherwise be dropped here
        // too.
        VGUIDragableComponent::VclearDragInProgress();
    }

    void TearDown() override
    {
        // The order follows who points at whom: the drag list at the panel's views, the views at
        // the control models, the editor at the list. Each goes before the thing it refers to.
        VGUIDragableComponent::VclearDragInProgress();
        panel.reset();
        controls.clear();
        editor.reset();
        list.reset();
        project.reset();
        prompts.reset();
        VDSPProxyManager::VdeleteInstance(); // the controls' parameters registered with it
        // A removed definition stays retired in its library: clearing lets them go.
        if (controlsDefined)
            controlLibrary().VclearLibrary();
        VreleaseSharedDrawingResources();
        VTempDataFolder::TearDown();
    }

    VSM3rdPartyControlTable& table() { return editor->VgetTable(); }

    static VObjectDefinitionLibrary& controlLibrary()
    {
        return VDefinitionLibraryManager::VgetInstance().VgetLibrary (VDefinitionLibraryManager::controlLibrary);
    }

    /** A control definition in the shared library for the length of the test. */
    void defineControl (int32_t id, const juce::String& name, bool firstLineOnly)
    {
        // The MARWEN_ONLY mark is what makes the editor refuse a control. Without it the control
        // can be listed.
        auto element = juce::parseXML ("<DEFINITION ID=\"" + juce::String (id) + "\" NAME=\"" + name + "\""
                                       + (firstLineOnly ? " MARWEN_ONLY=\"TRUE\"" : "") + "/>");
        ASSERT_NE (element, nullptr);
        auto definition = std::make_unique<VControlDefinition>();
        ASSERT_EQ (definition->VloadXML (element.get()), id);
        ASSERT_TRUE (controlLibrary().vaddDefinition (std::move (definition)));
        // Set once the library has taken the definition, so TearDown clears the library just for
        // tests that added to it.
        controlsDefined = true;
    }

    /** A list entry for the first parameter of a control, as a drop would add it. */
    void listControl (const juce::String& name, VControlBaseComponent* model)
    {
        auto* point = dynamic_cast<VProjectThirdPartyControlComponent*> (
            VBaseObject::VcreateObject (VProjectThirdPartyControlComponent::objectTypeID, list.get(), nullptr));
        ASSERT_NE (point, nullptr);
        point->VsetName (name);
        // Index 0 is the control's first parameter. The entry gets its parameter before it joins
        // the list, so the reload below sees a complete row.
        point->VcopyParameterFrom (model->VgetParameterID (0));
        list->VaddChild (point);
        table().VreloadList();
    }

    VProjectThirdPartyControlComponent* add (const juce::String& name, uint16_t permID, uint8_t channel = 0, uint8_t aux = 0)
    {
        auto* control = dynamic_cast<VProjectThirdPartyControlComponent*> (
            VBaseObject::VcreateObject (VProjectThirdPartyControlComponent::objectTypeID, list.get(), nullptr));
        // An EXPECT, because gtest's ASSERT macros can't be used in a function that returns a
        // value.
        EXPECT_NE (control, nullptr);
        control->VsetName (name);
        // The number of entries so far serves as parameter number: the first entry gets 0, the
        // second 1. Entries of the same device therefore never stand for the same parameter within
        // the range of uint8_t. The temporary parameter is gone at the end of this statement.
        control->VcopyParameterFrom (listParameter (permID, channel, aux, (uint8_t) list->VgetChildCount()).get());
        list->VaddChild (control);
        // The entry was added to the model directly, so the table has to be told to build its rows
        // again.
        table().VreloadList();
        return control;
    }

    juce::String rename (int row, const juce::String& text)
    {
        // The table hands out components just for rows that are laid out on screen, so the result
        // can be null.
        auto* cell = dynamic_cast<VTextEditorTableComponent*> (
            table().VgetTable().getCellComponent (VSM3rdPartyControlTable::nameColumn, row));
        EXPECT_NE (cell, nullptr);
        if (cell == nullptr)
            return {};
        // Passing false sends no change message, which leaves the return key below as the one
        // thing that submits the name.
        cell->VgetEditor().setText (text, false);
        cell->textEditorReturnKeyPressed (cell->VgetEditor());
        // After a refusal this is still the former name, which is how callers tell the two
        // outcomes apart.
        return cell->VgetAcceptedText();
    }

    juce::String rowNames()
    {
        juce::StringArray names;
        // Goes through the table's rows and not the list's children, so the result shows the
        // current sort order.
        for (auto* control : table().VgetRows())
            names.add (control->VgetName());
        return names.joinIntoString (",");
    }

    /** A control bound to one first-party parameter; without a type, it has no control definition. */
    VControlBaseComponent* control (int parameter, int32_t type = 0)
    {
        // Just P varies, so two controls made with the same number are separate objects bound to
        // the same parameter. The duplicate test builds on that.
        auto element = juce::parseXML ("<COMPONENT><DSP_CONTROL DSP_TYPE=\"0\" MN=\"DropGain\" MID=\"3\" DEVICE_PHYSICAL_ID=\"77\" "
                                       "MT=\"3\" C=\"0\" A=\"0\" P=\"" + juce::String (parameter) + "\"/></COMPONENT>");
        auto made = std::make_unique<VControlBaseComponent>();
        if (type != 0)
            made->VsetObjectTypeID (type);
        // The type is set before this call, so that initialization can work with the control's
        // definition.
        made->VobjectInitialize();
        EXPECT_TRUE (element != nullptr && made->VloadXML (*element));
        // The vector owns the control. The pointer returned stays good when the vector grows,
        // since it refers to the control and not to its slot.
        controls.push_back (std::move (made));
        return controls.back().get();
    }

    /** The drag of the views of these controls out of their panel: each gets a view
        in a new panel, all are selected in order and the drag starts at the first. */
    juce::DragAndDropTarget::SourceDetails dragOut (std::initializer_list<VControlBaseComponent*> models)
    {
        // Must come before the old panel is replaced below, as the list may still point at that
        // panel's views.
        VGUIDragableComponent::VclearDragInProgress();
        panel = std::make_unique<DragSourcePanel>();
        std::vector<DraggedListControlView*> shown;
        // A model given twice gets two views, which is how one parameter comes twice in a single
        // drop.
        for (auto* model : models)
            shown.push_back (panel->show (model));
        // The first view is selected alone and the rest are added to it. At least one model is
        // needed, since front is called without a check.
        panel->VguiComponentSelectRequestHandler (shown.front());
        for (size_t i = 1; i < shown.size(); ++i)
            panel->VguiComponentMultipleSelectRequestHandler (shown[i]);
        shown.front()->VstartComponentDrag();
        // The drag carries the address of the shared list and not a copy, so the details are good
        // until the next dragOut or clearing.
        const auto id = reinterpret_cast<intptr_t> (&VGUIDragableComponent::VgetComponentDragList());
        return { VDragAndDropData::VmakeDescription (VDragAndDropData::viewListKind, id), nullptr, { 0, 0 } };
    }

    std::unique_ptr<VScriptedPromptService::Guard> prompts;
    std::unique_ptr<VProjectContainer> project;
    std::unique_ptr<VProjectThirdPartyControlContainer> list;
    std::unique_ptr<VSM3rdPartyControlEditor> editor;
    std::vector<std::unique_ptr<VControlBaseComponent>> controls;
    std::unique_ptr<DragSourcePanel> panel;
    bool controlsDefined = false;
};
} // namespace

TEST_F (ThirdPartyControlEditorTest, TableShowsChannelsAndSortsByDeviceKeepingTies)
{
    EXPECT_EQ (table().getNumRows(), 0);
    EXPECT_EQ (table().getWidth(), 950);
    EXPECT_EQ (list->VgetContainerHeight(), 400);
    EXPECT_EQ (table().VgetTable().getHeader().getNumColumns (true), 10);

    // The entries are added out of order on purpose: by name they read Alpha, Bravo, Charlie,
    // Delta, while the list keeps Delta, Alpha, Charlie, Bravo.
    add ("Delta", 9, 255, 0);
    add ("Alpha", 4, 2, 3);
    add ("Charlie", 9);
    add ("Bravo", 4);
    EXPECT_EQ (rowNames(), "Alpha,Bravo,Charlie,Delta");
    // Channel 255 is shown as a caption and not as the number 256.
    EXPECT_EQ (table().VgetCellText (3, VSM3rdPartyControlTable::inputChannelColumn), VUtility::VgetCaptionText (551));
    EXPECT_EQ (table().VgetCellText (3, VSM3rdPartyControlTable::auxColumn), "1");
    // Channel and aux count from 0 in the parameter and from 1 in the table: Alpha's 2 and 3 are
    // shown as 3 and 4.
    EXPECT_EQ (table().VgetCellText (0, VSM3rdPartyControlTable::inputChannelColumn), "3");
    EXPECT_EQ (table().VgetCellText (0, VSM3rdPartyControlTable::auxColumn), "4");

    table().buttonClicked (&table().VgetSortByDeviceButton());
    EXPECT_FALSE (table().VisSortByName());
    // Device 4 comes before device 9. Within a device the order is that of the list and not of the
    // former name sort: Delta was added before Charlie and so stands first.
    EXPECT_EQ (rowNames(), "Alpha,Bravo,Delta,Charlie");
    // 22 for each row plus 110, which is 198 for four rows.
    EXPECT_EQ (table().getHeight(), 4 * 22 + 110);
}

TEST_F (ThirdPartyControlEditorTest, TheVisibleHeightIsTheLeastHeightOfTheListFittedAtOnce)
{
    add ("A", 1);
    add ("B", 2);
    struct Case { int visible, height; };
    // Two rows need 22 * 2 + 110 = 154. With 700 visible the container grows to 700, and with 50
    // it stays at 154. The table keeps 154 in both cases.
    for (const auto c : { Case { 700, 700 }, Case { 50, 22 * 2 + 110 } })
    {
        editor->VsetVisibleHeight (c.visible);
        EXPECT_EQ (list->VgetContainerWidth(), 950) << c.visible;
        EXPECT_EQ (list->VgetContainerHeight(), c.height) << c.visible;
        EXPECT_EQ (table().getBounds(), juce::Rectangle<int> (0, 0, 950, 22 * 2 + 110)) << c.visible;
    }
}

TEST_F (ThirdPartyControlEditorTest, RenamingLimitsTheNameToThirtyTwoCharacters)
{
    // Sorted by name, "Mute" is row 0 and "Volume" row 1. Row 1 stays in place after the renaming,
    // because the x's also sort after "Mute".
    add ("Volume", 5);
    add ("Mute", 5);
    auto& prompts_ = prompts->service;

    const juce::String longest = juce::String::repeatedString ("x", 32);
    // 32 characters are still accepted without a prompt; the first refused name below has 33.
    EXPECT_EQ (rename (1, longest), longest);
    EXPECT_TRUE (prompts_.prompts.empty());

    // One name is too long, one holds a character that isn't allowed, and "mute" clashes with
    // "Mute" because names are compared without regard to case.
    const struct
    {
        juce::String typed;
        juce::String warning;
    } refused[] = {
        { longest + "y", VUtility::VgetMessageText (280) },
        { "a=b", VUtility::VgetMessageText (154) + "=" },
        { "mute", VUtility::VgetMessageText (275) },
    };
    for (const auto& c : refused)
    {
        prompts_.prompts.clear();
        // The warning is answered from the queue while rename runs, so the answer has to be there
        // beforehand.
        prompts_.VqueueAlertAnswer (0);
        EXPECT_EQ (rename (1, c.typed), longest) << c.typed;
        ASSERT_EQ (prompts_.prompts.size(), 1u) << c.typed;
        EXPECT_EQ (prompts_.prompts[0].text, c.warning) << c.typed;
    }

    // Deleting asks with the name, No keeps it.
    prompts_.prompts.clear();
    // Here 1 answers No and 0 answers Yes. The return value tells whether the row was deleted.
    prompts_.VqueueAlertAnswer (1);
    EXPECT_FALSE (table().VcellButtonClicked (0, VSM3rdPartyControlTable::deleteColumn, 0));
    ASSERT_EQ (prompts_.prompts.size(), 1u);
    EXPECT_EQ (prompts_.prompts[0].text, VUtility::VgetMessageText (185) + "\"Mute\".\n\n" + VUtility::VgetMessageText (36));
    EXPECT_EQ (list->VgetChildCount(), 2);
    prompts_.VqueueAlertAnswer (0);
    EXPECT_TRUE (table().VcellButtonClicked (0, VSM3rdPartyControlTable::deleteColumn, 0));
    EXPECT_EQ (rowNames(), longest);
}

TEST_F (ThirdPartyControlEditorTest, AnUnsupportedControlIsListedInTheWarning)
{
    // Made without a type, the control has no definition and so no name. That is why the warning
    // below has an empty entry after the dash.
    auto drag = dragOut ({ control (1) });
    EXPECT_TRUE (editor->isInterestedInDragSource (drag));
    editor->VsetSuperUserMode (false);
    EXPECT_FALSE (editor->isInterestedInDragSource (drag));
    editor->VsetSuperUserMode (true);

    prompts->service.VqueueAlertAnswer (0);
    editor->itemDropped (drag);
    // The unsupported control is reported and leaves the list empty.
    EXPECT_EQ (list->VgetChildCount(), 0);
    ASSERT_EQ (prompts->service.prompts.size(), 1u);
    EXPECT_EQ (prompts->service.prompts[0].text,
               VUtility::VgetMessageText (226) + "\n\n    - \n" + "\n" + VUtility::VgetMessageText (227));
}

// The problems of one drop come in one warning: every unsupported control on a line
// of its own under one heading, whatever else was dropped with them.
TEST_F (ThirdPartyControlEditorTest, UnsupportedControlsDroppedTogetherAreListedInOneWarning)
{
    defineControl (112990, "Clock Face", true);
    defineControl (112991, "Meter Bridge", true);
    defineControl (112992, "Level Dial", false);
    // The braces evaluate from left to right, so controls[1] is the "Level Dial". It stands
    // between the two refused ones, which shows that a refusal doesn't end the drop.
    auto drag = dragOut ({ control (1, 112990), control (2, 112992), control (3, 112991) });

    prompts->service.VqueueAlertAnswer (0);
    editor->itemDropped (drag);
    ASSERT_EQ (prompts->service.prompts.size(), 1u);
    // Each refused control adds a blank line, its dash and its name. The heading and the closing
    // text appear once.
    EXPECT_EQ (prompts->service.prompts[0].text, VUtility::VgetMessageText (226) + "\n\n    - Clock Face\n"
                                                     + "\n\n    - Meter Bridge\n" + "\n" + VUtility::VgetMessageText (227));
    // The supported one between them is added all the same.
    ASSERT_EQ (list->VgetChildCount(), 1);
    // Compared by parameter, because the list holds an entry of its own and not the dropped
    // control.
    EXPECT_TRUE (list->VgetControls()[0]->VgetParameterID().VisSameParameter (controls[1]->VgetParameterID (0)));
    EXPECT_EQ (table().getNumRows(), 1);
}

// A parameter is listed once: one already in the list, or one twice in the same
// drop, adds nothing more and says so.
TEST_F (ThirdPartyControlEditorTest, AParameterAlreadyListedIsNotAddedAgain)
{
    defineControl (112992, "Level Dial", false);
    const auto alreadyExists = VUtility::VgetMessageText (271) + "\n" + VUtility::VgetMessageText (227);
    // Pins the text itself. Otherwise the comparisons below would also pass if the text table gave
    // the same wrong string both times.
    ASSERT_EQ (VUtility::VgetMessageText (271), "Control parameter already exists.");
    auto* listed = control (4, 112992);
    listControl ("Main", listed);

    prompts->service.VqueueAlertAnswer (0);
    // A new control object with the parameter of "Main", so the match must be found by parameter
    // and not by object.
    editor->itemDropped (dragOut ({ control (4, 112992) }));
    ASSERT_EQ (prompts->service.prompts.size(), 1u);
    EXPECT_EQ (prompts->service.prompts[0].text, alreadyExists);
    ASSERT_EQ (list->VgetChildCount(), 1);
    // The entry already there keeps its name.
    EXPECT_EQ (list->VgetControls()[0]->VgetName(), "Main");

    // Two views of one new parameter in one drop: the first is added, the second refused.
    prompts->service.prompts.clear();
    prompts->service.VqueueAlertAnswer (0);
    auto* fresh = control (5, 112992);
    // One model shown in two views. Its parameter is not in the list when the drop starts, so the
    // second view must be checked against what the first has just added.
    editor->itemDropped (dragOut ({ fresh, fresh }));
    ASSERT_EQ (prompts->service.prompts.size(), 1u);
    EXPECT_EQ (prompts->service.prompts[0].text, alreadyExists);
    // "Main" and one new entry.
    ASSERT_EQ (list->VgetChildCount(), 2);
    EXPECT_EQ (table().getNumRows(), 2);
}

namespace
{
const juce::XmlElement* findSavedElement (const juce::XmlElement& root, const juce::String& name)
{
    // Searches depth first, beginning with the element itself, and returns the first match or
    // null. The result points into the tree, so the document must outlive it.
    if (root.hasTagName (name))
        return &root;
    for (auto* child : root.getChildIterator())
        if (auto* found = findSavedElement (*child, name))
            return found;
    return nullptr;
}

/** A project with a site master and a processor whose schematic holds one gain
    module, and a dial of the site master's web page bound to that module's gain. */
class SiteMasterControlDrop : public VMarwenDSPDeviceTest
{
protected:
    void SetUp() override
    {
        VMarwenDSPDeviceTest::SetUp();
        VbuildSharedDrawingResources();
        prompts = std::make_unique<VScriptedPromptService::Guard>();
        // The limits are in tenths, matching PRECISION="1": -600 and 120 stand for -60 and 12 dB,
        // which the table shows at the end.
        defineModule (1, "PanelGain", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\"/>"
                                          "<DSP_PARAMETER ID=\"1\" NAME=\"Gain\" MODTYPE=\"3\" DUPLICATE_POLICY=\"CHANNEL\" DEFAULT=\"0\""
                                          " D_MIN=\"-600\" D_MAX=\"120\" D_STEP=\"5\" PRECISION=\"1\" UNIT=\"dB\"/>");
        ASSERT_TRUE (VloadLibrary (VDefinitionLibraryManager::controlLibrary, "<DEFINITION ID=\"112000\" NAME=\"DIAL\" DESC=\"Dial\"/>"));

        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
        project.reset (dynamic_cast<VProjectContainer*> (object.get()));
        ASSERT_NE (project, nullptr);
        object.release();
        project->VsetName ("Venue");
        site = VnewDevice<VBorelineSMDevice> (VTestDSPDevices::siteMaster, project.get(), true);
        ASSERT_NE (site, nullptr);
        site->VsetName ("Site");
        dsp = VnewDevice (VTestDSPDevices::dsp, project.get());
        ASSERT_NE (dsp, nullptr);
        dsp->VsetName ("Hall");

        auto* schematic = dsp->VgetSchematic();
        ASSERT_NE (schematic, nullptr);
        // Type 1 is the "PanelGain" module defined above, so defineModule has to run first.
        module = VBaseObject::VcreateObject (1, schematic, nullptr);
        ASSERT_NE (module, nullptr);
        module->VobjectInitialize();
        // This name becomes the first part of the control point's name.
        dynamic_cast<VNamedComponent*> (module)->VsetName ("Lobby");
        schematic->VaddChild (module);

        auto pages = site->VgetWebServerContainer()->VgetWebPages();
        // The dial needs a page to sit on, and the site master must already have one when it is
        // created.
        ASSERT_FALSE (pages.isEmpty());
        auto* page = dynamic_cast<VBaseContainer*> (pages[0]);
        ASSERT_NE (page, nullptr);
        dial = dynamic_cast<VControlBaseComponent*> (VBaseObject::VcreateObject (112000, pages[0], nullptr));
        ASSERT_NE (dial, nullptr);
        dial->VobjectInitialize();
        // The IDs of module and processor are given at creation, so they are read from the objects
        // and not written out. This is why both must exist before the dial is bound.
        auto element = juce::parseXML ("<COMPONENT><DSP_CONTROL DSP_TYPE=\"0\" MN=\"PanelGain\" MID=\"" + juce::String (module->VgetObjectID())
                                       + "\" DEVICE_PERM_ID=\"" + juce::String (dsp->VgetObjectID())
                                       + "\" DEVICE_PHYSICAL_ID=\"77\" MT=\"3\" C=\"2\" A=\"0\" P=\"1\"/></COMPONENT>");
        // The null check comes first, so VloadXML isn't reached with a failed parse.
        ASSERT_TRUE (element != nullptr && dial->VloadXML (*element));
        page->VaddChild (dial);
    }

    void TearDown() override
    {
        VGUIDragableComponent::VclearDragInProgress();
        // The panel's views refer to the dial, which goes with the project. The editors work on
        // the site master's objects, so they are deleted before the project too.
        panel.reset();
        editors.clear();
        project.reset();
        prompts.reset();
        VDSPProxyManager::VdeleteInstance();
        VreleaseSharedDrawingResources();
        VMarwenDSPDeviceTest::TearDown();
    }

    std::unique_ptr<VScriptedPromptService::Guard> prompts;
    std::unique_ptr<VProjectContainer> project;
    // This pointer and the three below refer to objects inside the project and are not valid once
    // TearDown has reset it.
    VBorelineSMDevice* site = nullptr;
    VMarwenDSPDevice* dsp = nullptr;
    VBaseObject* module = nullptr;
    VControlBaseComponent* dial = nullptr;
    std::unique_ptr<DragSourcePanel> panel;
    std::vector<std::unique_ptr<VBaseObject>> editors;
};
} // namespace

// A dial of the processor's gain, dragged from its panel onto the site master's
// third-party control editor: the view is deselected where it came from, and the
// saved project lists the gain as a control point named after module, parameter
// and channel, with the precision of the gain's definition.
TEST_F (SiteMasterControlDrop, ADroppedDialBecomesASavedControlPointOfTheSiteMaster)
{
    // Finding the definition shows that the binding from SetUp was resolved. Without it, range and
    // precision below would have no source.
    ASSERT_NE (dial->VgetParameterDefinition(), nullptr);
    ASSERT_EQ (dial->VgetParameterDefinition()->VgetPrecision(), 1);

    int kind = -1;
    juce::Array<VBaseObject*> made;
    ASSERT_TRUE (site->VcreateObjectEditor (nullptr, kind, made));
    VSM3rdPartyControlEditor* editor = nullptr;
    for (auto* object : made)
    {
        // Each object made is taken over, not just the editor looked for, so that TearDown deletes
        // them all.
        editors.emplace_back (object);
        if (auto* found = dynamic_cast<VSM3rdPartyControlEditor*> (object))
            editor = found;
    }
    ASSERT_NE (editor, nullptr);
    editor->VsetEditable (true);
    editor->VsetSuperUserMode (true);

    panel = std::make_unique<DragSourcePanel>();
    auto* view = panel->show (dial);
    panel->VguiComponentSelectRequestHandler (view);
    // Checked here so that the empty selection after the drop is known to be a change.
    ASSERT_EQ (panel->VgetSelectedComponentList().size(), 1);
    // Cleared before the drag starts, so that the list holds this one view.
    VGUIDragableComponent::VclearDragInProgress();
    view->VstartComponentDrag();
    const juce::DragAndDropTarget::SourceDetails drag {
        VDragAndDropData::VmakeDescription (VDragAndDropData::viewListKind,
                                            reinterpret_cast<intptr_t> (&VGUIDragableComponent::VgetComponentDragList())),
        nullptr, { 20, 20 } };
    ASSERT_TRUE (editor->isInterestedInDragSource (drag));
    editor->itemDropped (drag);

    // No warning means the dial was accepted as a supported control with a parameter not yet
    // listed.
    EXPECT_TRUE (prompts->service.prompts.empty());
    EXPECT_TRUE (panel->VgetSelectedComponentList().isEmpty());
    EXPECT_FALSE (view->VisThumbVisible());
    auto& table = editor->VgetTable();
    ASSERT_EQ (table.getNumRows(), 1);
    EXPECT_EQ (table.VgetCellText (0, VSM3rdPartyControlTable::deviceColumn), "Hall");
    // The stored -600 and 120 with one decimal place, each followed by the unit.
    EXPECT_EQ (table.VgetCellText (0, VSM3rdPartyControlTable::parameterRangeColumn), "-60dB : 12dB");

    const auto file = configRoot().getChildFile ("venue.pjxml");
    ASSERT_TRUE (project->VsaveProjectXML (file));
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    auto* list = findSavedElement (*xml, "THIRD_PARTY_CONTROL");
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->getNumChildElements(), 1);
    auto* point = list->getChildElement (0);
    EXPECT_TRUE (point->hasTagName ("THIRD_PARTY_CONTROL_OBJECT"));
    // The channel is saved as it was, "2", while the name counts from 1 and ends in 3: "Lobby" for
    // the module, "Gain" for the parameter, 3 for the channel.
    const struct
    {
        const char* attribute;
        juce::String value;
    } expected[] = {
        { "NAME", "Lobby_Gain_3" },
        { "PRECISION", "1" },
        { "DSP_TYPE", "0" },
        { "MN", "PanelGain" },
        { "MID", juce::String (module->VgetObjectID()) },
        { "DEVICE_PERM_ID", juce::String (dsp->VgetObjectID()) },
        { "MT", "3" },
        { "C", "2" },
        { "A", "0" },
        { "P", "1" },
    };
    // A missing attribute reads as an empty string and fails the comparison, so this also checks
    // that each one is present.
    for (const auto& e : expected)
        EXPECT_EQ (point->getStringAttribute (e.attribute), e.value) << e.attribute;
}
