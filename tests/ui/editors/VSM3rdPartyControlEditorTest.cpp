// The third-party control editor: the table of a device's control points, their
// names edited in place, and control views dragged out of a control panel.
#include "control/panel/VControlBaseComponent.h"
#include "model/devices/VProjectThirdPartyControlContainer.h"
#include "project/VProjectContainer.h"
#include "support/VScriptedPromptService.h"
#include "support/VTestEnvironment.h"
#include "texts/VTextTables.h"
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
    void vbeginToolkitDrag (const juce::var&) override {}
};

std::unique_ptr<VDSPPeloraParameterID> listParameter (uint16_t permID, uint8_t channel, uint8_t aux, uint8_t number)
{
    auto parameter = std::make_unique<VDSPPeloraParameterID>();
    parameter->VsetDSPType (1);
    parameter->VsetDevicePermID (permID);
    parameter->VsetModuleDefinitionName ("Gain");
    parameter->VsetModuleID (7);
    parameter->VsetModuleType (3);
    parameter->VsetChannelID (channel);
    parameter->VsetAuxID (aux);
    parameter->VsetParamID (number);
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
        prompts = std::make_unique<VScriptedPromptService::Guard>();
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
        project.reset (dynamic_cast<VProjectContainer*> (object.get()));
        ASSERT_NE (project, nullptr);
        object.release();
        std::unique_ptr<VBaseObject> made (VBaseObject::VcreateObject (VProjectThirdPartyControlContainer::objectTypeID, project.get(), nullptr));
        list.reset (dynamic_cast<VProjectThirdPartyControlContainer*> (made.get()));
        ASSERT_NE (list, nullptr);
        made.release();

        std::unique_ptr<VBaseObject> built (VBaseObject::VcreateObject (VSM3rdPartyControlEditor::objectTypeID, nullptr, list.get()));
        editor.reset (dynamic_cast<VSM3rdPartyControlEditor*> (built.get()));
        ASSERT_NE (editor, nullptr);
        built.release();
        editor->VsetEditable (true);
        editor->VsetSuperUserMode (true);
        VGUIDragableComponent::VclearDragInProgress();
    }

    void TearDown() override
    {
        VGUIDragableComponent::VclearDragInProgress();
        views.clear();
        controls.clear();
        editor.reset();
        list.reset();
        project.reset();
        prompts.reset();
        VreleaseSharedDrawingResources();
        VTempDataFolder::TearDown();
    }

    VSM3rdPartyControlTable& table() { return editor->VgetTable(); }

    VProjectThirdPartyControlComponent* add (const juce::String& name, uint16_t permID, uint8_t channel = 0, uint8_t aux = 0)
    {
        auto* control = dynamic_cast<VProjectThirdPartyControlComponent*> (
            VBaseObject::VcreateObject (VProjectThirdPartyControlComponent::objectTypeID, list.get(), nullptr));
        EXPECT_NE (control, nullptr);
        control->VsetName (name);
        control->VcopyParameterFrom (listParameter (permID, channel, aux, (uint8_t) list->VgetChildCount()).get());
        list->VaddChild (control);
        table().VreloadList();
        return control;
    }

    juce::String rename (int row, const juce::String& text)
    {
        auto* cell = dynamic_cast<VTextEditorTableComponent*> (
            table().VgetTable().getCellComponent (VSM3rdPartyControlTable::nameColumn, row));
        EXPECT_NE (cell, nullptr);
        if (cell == nullptr)
            return {};
        cell->VgetEditor().setText (text, false);
        cell->textEditorReturnKeyPressed (cell->VgetEditor());
        return cell->VgetAcceptedText();
    }

    juce::String rowNames()
    {
        juce::StringArray names;
        for (auto* control : table().VgetRows())
            names.add (control->VgetName());
        return names.joinIntoString (",");
    }

    /** A control bound to one first-party parameter, without a control definition. */
    VControlBaseComponent* control (int parameter)
    {
        auto element = juce::parseXML ("<COMPONENT><DSP_CONTROL DSP_TYPE=\"0\" MN=\"DropGain\" MID=\"3\" DEVICE_PHYSICAL_ID=\"77\" "
                                       "MT=\"3\" C=\"0\" A=\"0\" P=\"" + juce::String (parameter) + "\"/></COMPONENT>");
        auto made = std::make_unique<VControlBaseComponent>();
        made->VobjectInitialize();
        EXPECT_TRUE (element != nullptr && made->VloadXML (*element));
        controls.push_back (std::move (made));
        return controls.back().get();
    }

    /** The drag of the views of these controls out of their panel. */
    juce::DragAndDropTarget::SourceDetails dragOut (std::initializer_list<VControlBaseComponent*> models)
    {
        for (auto* model : models)
        {
            views.push_back (std::make_unique<DraggedListControlView> (model));
            views.back()->VobjectInitialize();
        }
        VGUIDragableComponent::VclearDragInProgress();
        views.back()->VstartComponentDrag();
        const auto id = reinterpret_cast<intptr_t> (&VGUIDragableComponent::VgetComponentDragList());
        return { VDragAndDropData::VmakeDescription (VDragAndDropData::viewListKind, id), nullptr, { 0, 0 } };
    }

    std::unique_ptr<VScriptedPromptService::Guard> prompts;
    std::unique_ptr<VProjectContainer> project;
    std::unique_ptr<VProjectThirdPartyControlContainer> list;
    std::unique_ptr<VSM3rdPartyControlEditor> editor;
    std::vector<std::unique_ptr<VControlBaseComponent>> controls;
    std::vector<std::unique_ptr<DraggedListControlView>> views;
};
} // namespace

TEST_F (ThirdPartyControlEditorTest, TableShowsChannelsAndSortsByDeviceKeepingTies)
{
    EXPECT_EQ (table().getNumRows(), 0);
    EXPECT_EQ (table().getWidth(), 950);
    EXPECT_EQ (list->VgetContainerHeight(), 400);
    EXPECT_EQ (table().VgetTable().getHeader().getNumColumns (true), 10);

    add ("Delta", 9, 255, 0);
    add ("Alpha", 4, 2, 3);
    add ("Charlie", 9);
    add ("Bravo", 4);
    EXPECT_EQ (rowNames(), "Alpha,Bravo,Charlie,Delta");
    EXPECT_EQ (table().VgetCellText (3, VSM3rdPartyControlTable::inputChannelColumn), VUtility::VgetCaptionText (551));
    EXPECT_EQ (table().VgetCellText (3, VSM3rdPartyControlTable::auxColumn), "1");
    EXPECT_EQ (table().VgetCellText (0, VSM3rdPartyControlTable::inputChannelColumn), "3");
    EXPECT_EQ (table().VgetCellText (0, VSM3rdPartyControlTable::auxColumn), "4");

    table().buttonClicked (&table().VgetSortByDeviceButton());
    EXPECT_FALSE (table().VisSortByName());
    EXPECT_EQ (rowNames(), "Alpha,Bravo,Delta,Charlie");
    EXPECT_EQ (table().getHeight(), 4 * 22 + 110);
}

TEST_F (ThirdPartyControlEditorTest, TheVisibleHeightIsTheLeastHeightOfTheListFittedAtOnce)
{
    add ("A", 1);
    add ("B", 2);
    struct Case { int visible, height; };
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
    add ("Volume", 5);
    add ("Mute", 5);
    auto& prompts_ = prompts->service;

    const juce::String longest = juce::String::repeatedString ("x", 32);
    EXPECT_EQ (rename (1, longest), longest);
    EXPECT_TRUE (prompts_.prompts.empty());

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
        prompts_.VqueueAlertAnswer (0);
        EXPECT_EQ (rename (1, c.typed), longest) << c.typed;
        ASSERT_EQ (prompts_.prompts.size(), 1u) << c.typed;
        EXPECT_EQ (prompts_.prompts[0].text, c.warning) << c.typed;
    }

    // Deleting asks with the name, No keeps it.
    prompts_.prompts.clear();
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
    auto drag = dragOut ({ control (1) });
    EXPECT_TRUE (editor->isInterestedInDragSource (drag));
    editor->VsetSuperUserMode (false);
    EXPECT_FALSE (editor->isInterestedInDragSource (drag));
    editor->VsetSuperUserMode (true);

    prompts->service.VqueueAlertAnswer (0);
    editor->itemDropped (drag);
    EXPECT_EQ (list->VgetChildCount(), 0);
    ASSERT_EQ (prompts->service.prompts.size(), 1u);
    EXPECT_EQ (prompts->service.prompts[0].text,
               VUtility::VgetMessageText (226) + "\n\n    - \n" + "\n" + VUtility::VgetMessageText (227));
}
