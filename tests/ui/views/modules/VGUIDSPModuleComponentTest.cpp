// DSP module views: sizes and colours, the popup menu with presets, parameter copy,
// paste, export and import, the new-preset dialog, the property buttons that load
// files into a module, and the card and IO module views.
#include "compiler/modules/VCompilableTestSupport.h"
#include "support/VTestFiles.h"

#include "compiler/modules/VDSPIOModuleComponent.h"
#include "compiler/modules/VDSPModuleComponent.h"
#include "compiler/modules/VDSPPhysicalIOCardComponent.h"
#include "compiler/modules/VModuleParamCopyBuffer.h"
#include "core/VSystemSettings.h"
#include "project/VProjectContainer.h"
#include "model/containers/VProjectPresetContainer.h"
#include "support/VRecordingViewListener.h"
#include "support/VScriptedDialogLauncher.h"
#include "support/VScriptedPromptService.h"
#include "support/VViewRenderHarness.h"
#include "texts/VTextTables.h"
#include "ui/views/core/VViewTestDisplays.h"
#include "ui/views/modules/VGUIDSPSpecialModuleComponents.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

namespace
{
constexpr int32_t firType = 66120;      ///< a FIR-like module with a module-wide block parameter 6
constexpr int32_t noPresetType = 66121; ///< a module whose definition sets `NO_PRESET`
// The card test creates objects by these two IDs and expects physical card models from them.
// `SetUp` registers a definition for each first.
constexpr int32_t analogInCard = 65527, analogOutCard = 65526;

/** A display that answers the selection query with the views it holds selected. */
class ModuleSelectionListener : public VRecordingViewListener
{
public:
    // Plain pointers that own nothing; tests fill the list through `showModule` or add to it
    // directly.
    juce::Array<VGUIComponent*> selection;
    void VgetSelectedComponents (juce::Array<VGUIComponent*>& views) override
    {
        // The base runs first, so its own handling of the query is kept and the chosen views are
        // added to its answer, each at most once.
        VRecordingViewListener::VgetSelectedComponents (views);
        for (auto* v : selection)
            views.addIfNotAlreadyThere (v);
    }
};

// The result points into the menu and is valid only as long as the menu lives. Reading it within
// the same expression as a temporary menu works; keeping it needs a named menu.
const juce::PopupMenu::Item* findMenuItem (const juce::PopupMenu& menu, int id)
{
    // The second argument makes the iterator enter submenus, so an ID is found at whatever depth
    // it sits.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == id)
            return &it.getItem();
    return nullptr;
}

const juce::PopupMenu* findSubMenu (const juce::PopupMenu& menu, const juce::String& text)
{
    // Only the top level is searched here. An item counts only if it has a submenu, so a plain
    // item with the same text is passed over.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr && it.getItem().text == text)
            return it.getItem().subMenu.get();
    return nullptr;
}

std::unique_ptr<VProjectContainer> makeProject()
{
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (VProjectContainer::objectTypeID, nullptr, nullptr));
    auto* project = dynamic_cast<VProjectContainer*> (object.get());
    // Ownership moves only when the cast succeeded. Otherwise `object` deletes what was created
    // and the caller gets a null pointer, which `SetUp` checks.
    if (project != nullptr)
        object.release();
    return std::unique_ptr<VProjectContainer> (project);
}
} // namespace

// Sets up module definitions, a project with presets, a display and a listener that stands in for
// the editor. Tests build a model with `addModule`, show it with `showModule`, then read the popup
// menu or run an action and look at the model, the recorded listener calls and the scripted
// prompts.
class VGUIDSPModuleView : public VCompilableTest
{
protected:
    void SetUp() override
    {
        VCompilableTest::SetUp();
        // Parameters 6 and 41 apply to the whole module. The file loading tests find them under
        // the keys 0x00FF0006 and 0x00FF0029, whose low bytes are 6 and 41.
        define (firType, "TestFIR", "<IO G_1_T_0_IN=\"1\" G_1_T_0_OUT=\"1\"/>"
                "<DSP_PARAMETER ID=\"6\" NAME=\"Taps\" MODTYPE=\"0\" DUPLICATE_POLICY=\"MODULE\" DEFAULT=\"0\"/>"
                "<DSP_PARAMETER ID=\"41\" NAME=\"Config\" MODTYPE=\"0\" DUPLICATE_POLICY=\"MODULE\" DEFAULT=\"0\"/>");
        define (noPresetType, "TestNoPreset", "<IO G_1_T_0_IN=\"1\"/>", "NO_PRESET=\"TRUE\"");
        define (analogInCard, "AnalogIn", "<IO G_1_T_0_OUT=\"1\"/>");
        define (analogOutCard, "AnalogOut", "<IO G_1_T_0_IN=\"1\"/>");
        project = makeProject();
        // A fatal failure in `SetUp` keeps the test body from running, so `presets()` and
        // `addModule` can rely on the project and its preset container.
        ASSERT_NE (project, nullptr);
        ASSERT_NE (project->VgetPresetContainer(), nullptr);
        // The copy buffer is one instance for the whole process. It is emptied before and after
        // each test, so a copy made elsewhere cannot enable the paste item here.
        VModuleParamCopyBuffer::VgetInstance().VclearBuffer();
    }

    void TearDown() override
    {
        // The modules go first, while the project that is their parent still exists.
        modules.clear();
        VModuleParamCopyBuffer::VgetInstance().VclearBuffer();
        VCompilableTest::TearDown();
    }

    /** A module of the type in the project (its parent), `inputs` channels, values built. */
    VDSPModuleComponent* addModule (int32_t type, int inputs = 1, bool inProject = true)
    {
        auto module = std::make_unique<VDSPModuleComponent>();
        // The order counts: the type selects the definition, the group counts must be known when
        // the points are rebuilt from it, and the values are generated last, for the finished
        // layout.
        module->VsetObjectTypeID (type);
        // Without a parent the module belongs to no project, and the view then has no presets to
        // offer.
        module->VsetParent (inProject ? project.get() : nullptr);
        module->VobjectInitialize();
        module->VsetInputGroupCount (inputs);
        module->VsetOutputGroupCount (1);
        module->VreConstructIOPointsFromDefinition();
        module->vreGenerateCurrentValueList (false, false, 0, 0);
        modules.push_back (std::move (module));
        // The plain pointer stays valid until `TearDown`, even when more modules are added,
        // because the vector holds owning pointers.
        return modules.back().get();
    }

    template <class View = VGUIDSPModuleComponent>
    View* showModule (VComponent* module, bool selectedAlone = true)
    {
        auto* view = display.addViewOf<View> (module);
        view->VaddGUIComponentListener (&listener);
        // The selection is replaced, not extended, so after several calls only the latest view is
        // selected. The parameter items depend on this, since they need exactly one selected view.
        if (selectedAlone)
            listener.selection = { view };
        return view;
    }

    juce::PopupMenu menuOf (VGUIDSPModuleComponent& view)
    {
        juce::PopupMenu menu;
        // True is expected even when the menu gets no items, so tests of an empty menu count the
        // items and do not look at this result.
        EXPECT_TRUE (view.VaddPopupMenuItems (menu));
        return menu;
    }

    VProjectPresetContainer& presets() { return *project->VgetPresetContainer(); }

    juce::File folder()
    {
        // Each call gives the same folder, so a test can compare it with the last used folder or
        // count the files it has put there.
        auto dir = configRoot().getChildFile ("files");
        dir.createDirectory();
        return dir;
    }

    std::unique_ptr<VProjectContainer> project;
    std::vector<std::unique_ptr<VDSPModuleComponent>> modules;
    ModuleSelectionListener listener;
    // Declared after the listener and so destroyed before it: the views go while the listener
    // registered with them still exists.
    VViewTestDisplay display;
};

//==============================================================================
TEST_F (VGUIDSPModuleView, SizesAndColoursOfTheModuleBlock)
{
    auto* module = addModule (testGainType, 4);
    module->VsetOutputGroupCount (2);
    // Changing the output count does not by itself give the points their new layout, so they are
    // rebuilt before the view measures the block.
    module->VreConstructIOPointsFromDefinition();
    module->VsetPosition (10, 10);
    // Smaller than the minimum in both directions. The model itself is read back below, which
    // shows that making the view enlarges the model and not just the drawing.
    module->VsetSize (4, 10);
    auto* view = showModule (module);

    // The block's own minimum and the points' minimum ((4 + 1) x 10 + 35, rounded up).
    EXPECT_EQ (module->VgetWidth(), 100);
    EXPECT_EQ (module->VgetHeight(), 90);
    EXPECT_EQ (view->VgetMaximumWidth(), 300);
    EXPECT_EQ (view->VgetMaximumHeight(), 400);
    EXPECT_EQ (view->VgetLabelColour(), juce::Colour (0xffffffff));
    EXPECT_EQ (view->VgetBorderColour(), juce::Colour (0xff000000));

    auto image = VViewRenderHarness::Vrender (*view);
    EXPECT_EQ (VViewRenderHarness::Vargb (image, 50, 60), 0xff555555u);

    module->VsetValid (false);
    image = VViewRenderHarness::Vrender (*view);
    EXPECT_EQ (view->VgetBodyFillColour(), juce::Colour (0xff5a0a0a).withAlpha (0.7f));
    // Only the alpha is compared, because the translucent fill is stored premultiplied and its
    // colour channels may come back slightly rounded.
    EXPECT_EQ (image.getPixelAt (50, 60).getAlpha(), juce::Colour (0xff5a0a0a).withAlpha (0.7f).getAlpha());
}

TEST_F (VGUIDSPModuleView, ThePresetDataMarkerIsDrawnOnlyWhileEditing)
{
    auto* view = showModule (addModule (testGainType));
    view->VsetPresetDataMark (true);
    auto image = VViewRenderHarness::Vrender (*view);
    // Two points of the marker are sampled, its white part at x = 2 and its red part at x = 5. The
    // second one serves below to show that the marker is gone.
    EXPECT_EQ (VViewRenderHarness::Vargb (image, 2, 5), 0xffffffffu);
    EXPECT_EQ (VViewRenderHarness::Vargb (image, 5, 5), 0xffff0000u);

    view->VsetDisplayMode (1, true);
    image = VViewRenderHarness::Vrender (*view);
    EXPECT_NE (VViewRenderHarness::Vargb (image, 5, 5), 0xffff0000u);
}

//==============================================================================
TEST_F (VGUIDSPModuleView, OnlineOrWithoutADSPModuleTheMenuStaysEmpty)
{
    auto* view = showModule (addModule (testGainType));
    view->VsetDisplayMode (1, true);
    EXPECT_EQ (menuOf (*view).getNumItems(), 0);

    // A model that is not a DSP module: the view can be built on it but offers no items.
    auto plain = VmakeNamedModel (0, 0, 100, 60);
    auto* plainView = display.addViewOf<VGUIDSPModuleComponent> (plain.get());
    EXPECT_EQ (menuOf (*plainView).getNumItems(), 0);
}

TEST_F (VGUIDSPModuleView, ThePresetSubMenuListsTheNamedProjectPresetsUpToTheCountOfTheDSPType)
{
    auto* module = addModule (testGainType);
    ASSERT_TRUE (presets().VaddProjectPresetData (2, "Evening", false));
    // Preset numbers count from 0, and DSP type 0 offers 70, so 69 is the last one listed and 70
    // the first one left out.
    ASSERT_TRUE (presets().VaddProjectPresetData (69, "Last", false));
    ASSERT_TRUE (presets().VaddProjectPresetData (70, "Beyond", false));
    // The tick depends on the module holding values for the preset, not on the project naming it.
    // Preset 2 gets both and is ticked; 69 has only a name and is not.
    ASSERT_TRUE (module->VsetCurrentValueToPreset (2));
    auto* view = showModule (module);

    auto menu = menuOf (*view);
    const auto* sub = findSubMenu (menu, "Save Module Values to Preset ...");
    ASSERT_NE (sub, nullptr);
    // The item ID is 200 plus the preset number, while the text counts from 1, so preset 2 has the
    // ID 202 and reads "(3)".
    const auto* evening = findMenuItem (*sub, 202);
    ASSERT_NE (evening, nullptr);
    EXPECT_EQ (evening->text, "(3) - Evening");
    EXPECT_TRUE (evening->isTicked);
    ASSERT_NE (findMenuItem (*sub, 269), nullptr);
    EXPECT_FALSE (findMenuItem (*sub, 269)->isTicked);
    EXPECT_EQ (findMenuItem (*sub, 270), nullptr);
    ASSERT_NE (findMenuItem (*sub, 401), nullptr);
    EXPECT_EQ (findMenuItem (*sub, 401)->text, VUtility::VgetCaptionText (299));

    // DSP type 1 offers 200 presets.
    module->VsetDSPType (1);
    // The view keeps its own copy of the DSP type, so it must read the model again before the
    // longer list appears.
    view->VobtainDataFromModel();
    menu = menuOf (*view);
    EXPECT_NE (findMenuItem (*findSubMenu (menu, "Save Module Values to Preset ..."), 270), nullptr);

    // All 200 names set: nothing left to create.
    for (int i = 0; i < 200; ++i)
        if (presets().VgetProjectPreset (i) == nullptr)
            ASSERT_TRUE (presets().VaddProjectPresetData (i, "P" + juce::String (i), false));
    menu = menuOf (*view);
    EXPECT_EQ (findMenuItem (*findSubMenu (menu, "Save Module Values to Preset ..."), 401), nullptr);
}

TEST_F (VGUIDSPModuleView, RemoveFromCurrentPresetNeedsTheModulesOwnPresetOfTheCurrentNumber)
{
    auto* module = addModule (testGainType);
    auto* view = showModule (module);
    presets().VsetLastOfflinePreset (4);
    // With no preset 4 in the module the item is present but disabled. It is not left out, as it
    // is for modules without presets.
    EXPECT_FALSE (findMenuItem (menuOf (*view), 80)->isEnabled);

    ASSERT_TRUE (module->VsetCurrentValueToPreset (4));
    EXPECT_TRUE (findMenuItem (menuOf (*view), 80)->isEnabled);
    view->VperformPopupAction (80);
    EXPECT_EQ (listener.callsOf (40).size(), 1u);
    // Running the item sends one request with the current preset number to the display. The
    // removal itself is tested by the direct call below.
    EXPECT_EQ (listener.callsOf (40)[0].numbers, std::vector<int> { 4 });

    EXPECT_TRUE (view->VremovePreset (4));
    EXPECT_FALSE (module->VhasPreset (4));
    // The result is true even for a number the module has no preset for, so only `VhasPreset`
    // tells whether a preset is really gone.
    EXPECT_TRUE (view->VremovePreset (250));
}

TEST_F (VGUIDSPModuleView, NoPresetOrNoProjectHidesThePresetItems)
{
    auto* noPreset = showModule (addModule (noPresetType));
    auto menu = menuOf (*noPreset);
    EXPECT_EQ (findSubMenu (menu, "Save Module Values to Preset ..."), nullptr);
    EXPECT_EQ (findMenuItem (menu, 80), nullptr);
    // Only the preset items disappear; copying parameters remains possible for such a module.
    EXPECT_NE (findMenuItem (menu, 82), nullptr);

    auto* outside = showModule (addModule (testGainType, 1, false));
    EXPECT_EQ (findMenuItem (menuOf (*outside), 80), nullptr);
}

TEST_F (VGUIDSPModuleView, ParameterItemsNeedExactlyOneSelectedView)
{
    auto* view = showModule (addModule (testGainType));
    // Item 83, paste, is left out here because it also needs something in the copy buffer, which
    // `SetUp` has emptied.
    for (int id : { 82, 84, 85, 86 })
        EXPECT_TRUE (findMenuItem (menuOf (*view), id)->isEnabled) << id;

    // Added to the list, not set through `showModule`, so both views are selected. The items then
    // stay in the menu but are disabled.
    listener.selection.add (display.addViewOf<VGUIDSPModuleComponent> (addModule (testGainType)));
    const auto menu = menuOf (*view);
    for (int id : { 82, 83, 84, 85, 86 })
    {
        ASSERT_NE (findMenuItem (menu, id), nullptr) << id;
        EXPECT_FALSE (findMenuItem (menu, id)->isEnabled) << id;
    }

    // Without `SUPPORT_EXPORT_CONFIG` there is no export or import.
    auto* mixer = showModule (addModule (testMixerType));
    EXPECT_EQ (findMenuItem (menuOf (*mixer), 85), nullptr);
    EXPECT_EQ (findMenuItem (menuOf (*mixer), 86), nullptr);
}

TEST_F (VGUIDSPModuleView, ThirdPartyItemCountsTheConfigurationsOnlyInDSPTypeZero)
{
    auto* module = addModule (testGainType);
    auto* view = showModule (module);
    // The items live in the menu: keep it while they are read.
    auto menu = menuOf (*view);
    auto* item = findMenuItem (menu, 81);
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->text, "Remove All 3rd Party Control Configuration");
    EXPECT_FALSE (item->isEnabled);

    VUniqueName names;
    int32_t count = 0;
    // The three keys differ in their low or middle digits, and each is counted as an item of its
    // own, which gives the "(3 Items)" below.
    for (uint32_t key : { 0x03000001u, 0x03010001u, 0x03000002u })
        ASSERT_TRUE (module->VaddThirdPartyConfig (key, "C" + juce::String (key), names, count));
    menu = menuOf (*view);
    item = findMenuItem (menu, 81);
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->text, "Remove All 3rd Party Control Configuration - (3 Items)");
    EXPECT_TRUE (item->isEnabled);

    module->VsetDSPType (1);
    view->VobtainDataFromModel();
    // In DSP type 1 the item is missing altogether, although the module still holds its three
    // configurations.
    EXPECT_EQ (findMenuItem (menuOf (*view), 81), nullptr);
}

TEST_F (VGUIDSPModuleView, CopyAndDeleteAreEnabledOnlyForOrdinaryAndFeedbackModules)
{
    auto* module = addModule (testGainType);
    struct Case { VGUIDSPModuleComponent* view; bool enabled; };
    // All four views show the same module, so a difference in the menu can come only from the
    // class of the view.
    const Case cases[] = {
        { display.addViewOf<VGUIDSPModuleComponent> (module), true },
        { display.addViewOf<VGUIDSPFeedbackModuleComponent> (module), true },
        { display.addViewOf<VGUIDSPIOModuleComponent> (module), false },
        { display.addViewOf<VGUIDSPPhysicalIOCardComponent> (module), false },
    };
    for (const auto& c : cases)
    {
        const auto menu = menuOf (*c.view);
        ASSERT_NE (findMenuItem (menu, 41), nullptr);
        EXPECT_EQ (findMenuItem (menu, 41)->isEnabled, c.enabled);
        EXPECT_EQ (findMenuItem (menu, 40)->isEnabled, c.enabled);
        EXPECT_TRUE (findMenuItem (menu, 42)->isEnabled);
    }

    // Without super-user mode the edit items are not offered.
    cases[0].view->VsetDisplayMode (0, false);
    EXPECT_EQ (findMenuItem (menuOf (*cases[0].view), 41), nullptr);
}

TEST_F (VGUIDSPModuleView, MenuActionsReachTheDisplayAndTheModule)
{
    auto* module = addModule (testGainType);
    auto* view = showModule (module);
    // Pairs of a menu item ID and the number of the listener call it must cause, such as item 40
    // and call 34.
    const std::pair<int, int> requests[] = { { 40, 34 }, { 41, 35 }, { 42, 37 }, { 43, 38 } };
    for (auto [item, slot] : requests)
    {
        // Emptied before each action, so the count of one also proves that the item caused no
        // second request.
        listener.calls().clear();
        view->VperformPopupAction (item);
        ASSERT_EQ (listener.calls().size(), 1u) << item;
        EXPECT_EQ (listener.calls()[0].slot, slot);
    }

    listener.calls().clear();
    // 205 is 200 plus preset number 5. The number alone is passed on, and the project needs no
    // named preset 5 for that.
    view->VperformPopupAction (205);
    ASSERT_EQ (listener.callsOf (39).size(), 1u);
    EXPECT_EQ (listener.callsOf (39)[0].numbers, std::vector<int> { 5 });

    // 42 differs from the 5 expected below, so the check can pass only if the action really
    // rewrites the value.
    ASSERT_TRUE (module->VsetCurrentValue (VDSPValue::VmakeKey (3, 0, 0, 1), 42));
    view->VperformPopupAction (84);
    EXPECT_EQ (intValue (*module, VDSPValue::VmakeKey (3, 0, 0, 1)), 5);
}

//==============================================================================
TEST_F (VGUIDSPModuleView, CopyWithoutValuesWarnsAndKeepsTheBufferAndPasteChecksTheShape)
{
    // While the guard lives, prompts go to a scripted service that records them and takes its
    // answers from a queue, so no window opens. Answers must be queued before the action that asks
    // for them.
    VScriptedPromptService::Guard prompts;
    auto* from = addModule (testGainType);
    ASSERT_TRUE (from->VsetCurrentValue (VDSPValue::VmakeKey (3, 0, 0, 1), 17));
    auto* fromView = showModule (from);
    fromView->VperformPopupAction (82);
    // A copy that succeeds says nothing, so the first recorded prompt below belongs to the module
    // without values.
    EXPECT_TRUE (prompts.service.prompts.empty());

    auto* empty = addModule (testGainType);
    // Without a value list there is nothing to copy. The attempt must leave the 17 copied above in
    // the buffer, which the paste into `to` then shows.
    empty->VdeleteCurrentValueList();
    prompts.service.VqueueAlertAnswer (0);
    showModule (empty)->VperformPopupAction (82);
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].text, VUtility::VgetMessageText (161));

    // The buffer still holds the first copy: a module of the same shape takes it.
    auto* to = addModule (testGainType);
    auto* toView = showModule (to);
    EXPECT_TRUE (findMenuItem (menuOf (*toView), 83)->isEnabled);
    toView->VperformPopupAction (83);
    EXPECT_EQ (intValue (*to, VDSPValue::VmakeKey (3, 0, 0, 1)), 17);

    // Another layout (two channels) or another definition refuses it unchanged.
    for (auto* other : { addModule (testGainType, 2), addModule (testMixerType) })
    {
        auto* otherView = showModule (other);
        // The whole saved state is compared, so a paste that changed some values before it was
        // refused would be noticed.
        const auto before = save (*other);
        EXPECT_FALSE (findMenuItem (menuOf (*otherView), 83)->isEnabled);
        prompts.service.VqueueAlertAnswer (0);
        // The action is called directly although its menu item is disabled, which shows that the
        // action checks the shape itself and does not rely on the menu.
        otherView->VperformPopupAction (83);
        EXPECT_EQ (prompts.service.prompts.back().text, VUtility::VgetMessageText (162));
        EXPECT_EQ (save (*other), before);
    }
}

TEST_F (VGUIDSPModuleView, ExportAndImportRoundTripThroughAParameterFile)
{
    VScriptedPromptService::Guard prompts;
    auto* module = addModule (testGainType);
    ASSERT_TRUE (module->VsetCurrentValue (VDSPValue::VmakeKey (3, 0, 0, 1), 23));
    auto* view = showModule (module);
    const auto file = folder().getChildFile ("gain.dspxml");
    // The file exists beforehand, so the export also has to replace old content.
    ASSERT_TRUE (VTestFiles::VwriteText (file, "old"));

    // Queued in the order they are used: the file for the chooser, then the answer to the closing
    // message.
    prompts.service.VqueueFileAnswer (file);
    prompts.service.VqueueAlertAnswer (0);
    view->VperformPopupAction (85);
    EXPECT_EQ (VSystemSettings::get().lastUsedFolder, folder());
    ASSERT_EQ (prompts.service.prompts.size(), 2u);
    EXPECT_EQ (prompts.service.prompts[0].title, VUtility::VgetMessageText (288));
    EXPECT_EQ (prompts.service.prompts[1].text, VUtility::VgetMessageText (289) + "gain.dspxml");
    EXPECT_TRUE (file.loadFileAsString().contains ("DSP_PARAMETER"));

    // Changed to 1 after the export, so the 23 read below can only have come from the file.
    ASSERT_TRUE (module->VsetCurrentValue (VDSPValue::VmakeKey (3, 0, 0, 1), 1));
    prompts.service.VqueueFileAnswer (file);
    prompts.service.VqueueAlertAnswer (0);
    view->VperformPopupAction (86);
    EXPECT_EQ (intValue (*module, VDSPValue::VmakeKey (3, 0, 0, 1)), 23);
    EXPECT_EQ (prompts.service.prompts.back().text, VUtility::VgetMessageText (290));
    // A completed import tells the display once that something has changed.
    EXPECT_EQ (listener.callsOf (21).size(), 1u);

    // Cancelling the chooser changes nothing.
    prompts.service.VqueueFileAnswer (juce::File());
    view->VperformPopupAction (85);
    // Two prompts from the export, two from the import and one cancelled chooser make 5, so no
    // message follows a cancel.
    EXPECT_EQ (prompts.service.prompts.size(), 5u);
}

TEST_F (VGUIDSPModuleView, AFailedExportLeavesTheExistingFileAsItWas)
{
    VScriptedPromptService::Guard prompts;
    auto* module = addModule (testGainType);
    // Deleting the values makes the export fail after the user has already picked an existing
    // file.
    module->VdeleteCurrentValueList();
    auto* view = showModule (module);
    const auto file = folder().getChildFile ("kept.dspxml");
    ASSERT_TRUE (VTestFiles::VwriteText (file, "<kept/>"));

    prompts.service.VqueueFileAnswer (file);
    prompts.service.VqueueAlertAnswer (0);
    view->VperformPopupAction (85);
    EXPECT_EQ (file.loadFileAsString(), "<kept/>");
    // The folder must hold just the original file, so a failed export may not leave a partly
    // written or temporary file beside it.
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    ASSERT_EQ (prompts.service.prompts.size(), 2u);
    EXPECT_EQ (prompts.service.prompts[1].kind, "alert");
    // Any alert will do as long as it does not open with the success text that a completed export
    // shows.
    EXPECT_FALSE (prompts.service.prompts[1].text.startsWith (VUtility::VgetMessageText (289)));
}

//==============================================================================
TEST_F (VGUIDSPModuleView, TheNewPresetDialogCopiesOnlyAPresetNumberResult)
{
    VScriptedDialogLauncher::Guard dialogs;
    auto* view = showModule (addModule (testGainType));

    struct Case { int result; std::vector<int> copied; };
    // A result of 3 is taken as preset number 3. 200 and -1 are not preset numbers, so closing the
    // dialog with them must copy nothing.
    const Case cases[] = { { 3, { 3 } }, { 200, {} }, { -1, {} } };
    for (const auto& c : cases)
    {
        listener.calls().clear();
        view->VperformPopupAction (401);
        // The view is registered as a result listener only while its dialog is open; after the
        // close it must be off the list, whatever the result was.
        ASSERT_TRUE (VisModalDialogResultListener (view));
        ASSERT_FALSE (dialogs.launcher.launches.empty());
        EXPECT_EQ (dialogs.launcher.launches.back().dialogID, 1);
        EXPECT_EQ (dialogs.launcher.launches.back().title, VUtility::VgetCaptionText (307));
        ASSERT_TRUE (dialogs.launcher.VcloseDialog (c.result));
        EXPECT_FALSE (VisModalDialogResultListener (view)) << c.result;
        std::vector<int> copied;
        for (auto& call : listener.callsOf (39))
            copied.push_back (call.numbers[0]);
        EXPECT_EQ (copied, c.copied) << c.result;
    }

    // A view destroyed while its dialog is open leaves the listener list.
    view->VperformPopupAction (401);
    // Destroying the view with the dialog still open is the point of this step: the close that
    // follows has to work without reaching the deleted view.
    display.VremoveChild (view); // deletes the view
    EXPECT_TRUE (dialogs.launcher.VcloseDialog (4));
}

TEST_F (VGUIDSPModuleView, LayoutPropertiesReopenTheEditorWhenTheDisplayAllows)
{
    auto* module = addModule (testGainType);
    auto* view = showModule (module);
    EXPECT_TRUE (view->VupdateObjectProperty (10, 2));
    EXPECT_EQ (listener.callsOf (22).size(), 1u);
    // The display has not yet agreed to opening, so the change is reported but call 19, the
    // reopening, does not happen. It does once `canOpenAnswer` is true.
    EXPECT_TRUE (listener.callsOf (19).empty());

    listener.canOpenAnswer = true;
    EXPECT_TRUE (view->VupdateObjectProperty (10, 3));
    EXPECT_EQ (listener.callsOf (19).size(), 1u);
    // An unknown property number gives false, which tells it apart from the layout property above.
    EXPECT_FALSE (view->VupdateObjectProperty (999, 1));
}

TEST_F (VGUIDSPModuleView, FIRCoefficientsLoadUpToTheTapLimitOfTheBandCount)
{
    VScriptedPromptService::Guard prompts;
    auto* module = addModule (firType);
    // The band count sets the tap limit: with one band it is 128, the number shown in the
    // question.
    module->VsetBandCount (1);
    auto* view = showModule (module);
    // The low byte is parameter 6, the block of coefficients defined for this type in `SetUp`.
    const uint32_t key = 0x00FF0006;

    auto csv = [this] (const juce::String& name, int count) {
        juce::StringArray values;
        for (int i = 0; i < count; ++i)
            values.add (juce::String (i * 0.001, 3));
        auto f = folder().getChildFile (name);
        EXPECT_TRUE (VTestFiles::VwriteText (f, values.joinIntoString (",")));
        return f;
    };

    // Cancel at the question: nothing is asked further.
    prompts.service.VqueueAlertAnswer (1);
    // Answer 1 cancels. The property still counts as handled, so the result is true although
    // nothing was loaded.
    EXPECT_TRUE (view->VupdateObjectProperty (181, juce::var()));
    ASSERT_EQ (prompts.service.prompts.size(), 1u);
    EXPECT_EQ (prompts.service.prompts[0].text, VUtility::VgetMessageText (405) + "128" + VUtility::VgetMessageText (406));

    // Too many values: the reader's text, nothing stored.
    juce::var before;
    module->VgetCurrentValue (key, before);
    prompts.service.VqueueAlertAnswer (0);
    // 129 is one more than the limit. The whole file is refused; it is not cut down to the first
    // 128 values.
    prompts.service.VqueueFileAnswer (csv ("long.csv", 129));
    prompts.service.VqueueAlertAnswer (0);
    view->VupdateObjectProperty (181, juce::var());
    EXPECT_TRUE (prompts.service.prompts.back().text.startsWith (VUtility::VgetMessageText (403)));
    EXPECT_TRUE (prompts.service.prompts.back().text.contains ("129"));
    EXPECT_TRUE (VUtility::VgetMessageText (404).isNotEmpty());
    EXPECT_TRUE (prompts.service.prompts.back().text.endsWith ("129" + VUtility::VgetMessageText (404)));
    juce::var after;
    module->VgetCurrentValue (key, after);
    // Value and type are compared, so an empty block stored in place of the earlier value would
    // also be found.
    EXPECT_TRUE (after.equalsWithSameType (before));

    // Exactly the limit: stored as a block of 4 bytes per value.
    prompts.service.VqueueAlertAnswer (0);
    // 128 values are still accepted, so the limit is inclusive. The stored block has 128 x 4 = 512
    // bytes.
    prompts.service.VqueueFileAnswer (csv ("fit.csv", 128));
    prompts.service.VqueueAlertAnswer (0);
    view->VupdateObjectProperty (181, juce::var());
    EXPECT_EQ (prompts.service.prompts.back().text, VUtility::VgetMessageText (408) + "128");
    ASSERT_TRUE (module->VgetCurrentValue (key, after));
    ASSERT_NE (after.getBinaryData(), nullptr);
    EXPECT_EQ (after.getBinaryData()->getSize(), 512u);
    EXPECT_EQ (VSystemSettings::get().lastUsedFolder, folder());
}

TEST_F (VGUIDSPModuleView, EchoConfigurationIsStoredAsParameterFortyOne)
{
    VScriptedPromptService::Guard prompts;
    auto* module = addModule (firType);
    auto* view = showModule (module);
    auto file = folder().getChildFile ("aec.bin");
    ASSERT_TRUE (VTestFiles::VwriteText (file, "ABCDEF"));

    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueFileAnswer (file);
    prompts.service.VqueueAlertAnswer (0);
    EXPECT_TRUE (view->VupdateObjectProperty (211, juce::var()));
    EXPECT_EQ (prompts.service.prompts.back().text, "Imported config file successfully.");
    juce::var value;
    // 0x29 is 41, the number of the configuration parameter in the definition.
    ASSERT_TRUE (module->VgetCurrentValue (0x00FF0029, value));
    ASSERT_NE (value.getBinaryData(), nullptr);
    // The bytes of the file are stored unchanged; unlike the coefficients, they are not parsed as
    // numbers.
    EXPECT_EQ (value.getBinaryData()->toString(), "ABCDEF");

    // A module without values refuses it.
    auto* refusing = addModule (firType);
    refusing->VdeleteCurrentValueList();
    // In spite of its name, this view shows a module of the FIR type. It differs from the first
    // one only in having no value list.
    auto* gain = showModule (refusing);
    prompts.service.VqueueAlertAnswer (0);
    prompts.service.VqueueFileAnswer (file);
    prompts.service.VqueueAlertAnswer (0);
    gain->VupdateObjectProperty (211, juce::var());
    EXPECT_EQ (prompts.service.prompts.back().text, VUtility::VgetMessageText (407));
}

//==============================================================================
TEST_F (VGUIDSPModuleView, CardsShowTheirSlotLabelAndKindColour)
{
    std::unique_ptr<VBaseObject> inObject (VBaseObject::VcreateObject (analogInCard, nullptr, nullptr));
    std::unique_ptr<VBaseObject> outObject (VBaseObject::VcreateObject (analogOutCard, nullptr, nullptr));
    auto* in = dynamic_cast<VDSPPhysicalIOCardComponent*> (inObject.get());
    auto* out = dynamic_cast<VDSPPhysicalIOCardComponent*> (outObject.get());
    ASSERT_NE (in, nullptr);
    ASSERT_NE (out, nullptr);
    // Slot 7 appears as "S7", the letter followed by the slot number. Slot 32 of the output card
    // is a special case with its own text and colour.
    in->VsetCardSlot (7, 2);
    out->VsetCardSlot (32, 2);

    auto* inView = display.addViewOf<VGUIDSPPhysicalIOCardComponent> (in);
    EXPECT_EQ (inView->VgetCardLabel().getText(), "S7");
    EXPECT_EQ (inView->VgetCardLabel().getFont().getHeight(), 50.0f);
    EXPECT_EQ (inView->VgetBodyFillColour(), juce::Colour (0xff60a060));
    EXPECT_EQ (inView->VgetCardLabel().getX(), 5);
    EXPECT_EQ (inView->getTooltip(), VUtility::VgetTooltipText (180));

    // An invalid card keeps its kind colour.
    in->VsetValid (false);
    auto image = VViewRenderHarness::Vrender (*inView);
    // An ordinary module turns dark red when it is invalid, as the first test of this fixture
    // shows. A card overrides that.
    EXPECT_EQ (inView->VgetBodyFillColour(), juce::Colour (0xff60a060));

    auto* outView = display.addViewOf<VGUIDSPPhysicalIOCardComponent> (out);
    EXPECT_EQ (outView->VgetCardLabel().getText(), "Action Trigger");
    EXPECT_EQ (outView->VgetBodyFillColour(), juce::Colour (0xffc0c0ff));
    // Moved to slot 2, the same output card gets the usual output colour, so the lighter one above
    // belongs to slot 32 and not to the card type.
    out->VsetCardSlot (2, 2);
    EXPECT_EQ (VGUIDSPPhysicalIOCardComponent::VgetCardColour (out), juce::Colour (0xff8273ff));

    auto element = juce::parseXML ("<COMPONENT NameOverride=\"Stage\"/>");
    ASSERT_NE (element, nullptr);
    in->VloadXMLAttribute (*element);
    // A new view is made after the name is loaded. The name takes the place of the slot text and
    // is set in a smaller font, 30 instead of 50.
    auto* namedView = display.addViewOf<VGUIDSPPhysicalIOCardComponent> (in);
    EXPECT_EQ (namedView->VgetCardLabel().getText(), "Stage");
    EXPECT_EQ (namedView->VgetCardLabel().getFont().getHeight(), 30.0f);
}

TEST_F (VGUIDSPModuleView, TheIOModuleStatusNamesThePhysicalIOInDSPTypeZeroOnly)
{
    auto* view = showModule<VGUIDSPIOModuleComponent> (addModule (testGainType));
    EXPECT_EQ (view->VgetIOKind(), 4);
    EXPECT_EQ (view->VgetSignalSourceFlag(), 99);
    EXPECT_EQ (view->VgetStatusText(), VUtility::VgetCaptionText (240));
    EXPECT_EQ (view->VgetStatusText(), "No Physical IO");

    // The definition must be registered before the object is created, since its two flags give the
    // signal source and physical IO answers read below.
    define (3, "AudioIn", "<IO G_1_T_0_OUT=\"1\"/>", "IS_SIGNAL_SOURCE=\"TRUE\" IS_PHYSICAL_IO=\"TRUE\"");
    std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (3, nullptr, nullptr));
    auto* io = dynamic_cast<VDSPIOModuleComponent*> (object.get());
    ASSERT_NE (io, nullptr);
    io->VsetActivePhysicalInputCount (2);
    auto* ioView = showModule<VGUIDSPIOModuleComponent> (io);
    EXPECT_EQ (ioView->VgetPhysicalInputCount(), 2);
    EXPECT_EQ (ioView->VgetSignalSourceFlag(), 1);
    EXPECT_EQ (ioView->VgetStatusText(), "Active Physical IO");

    io->VsetDSPType (1);
    ioView->VobtainDataFromModel();
    // The module still has its two active inputs, so the empty text comes from DSP type 1 alone.
    EXPECT_TRUE (ioView->VgetStatusText().isEmpty());
}

TEST_F (VGUIDSPModuleView, TheFactoryMakesEachDSPModuleViewFromItsTypeWithTheModelAsContext)
{
    auto* module = addModule (testGainType);
    struct Case { int32_t type; std::function<bool (VBaseObject*)> isRightClass; };
    const Case cases[] = {
        { 500000, [] (VBaseObject* o) { return typeid (*o) == typeid (VGUIDSPModuleComponent); } },
        { 500001, [] (VBaseObject* o) { return dynamic_cast<VGUIDSPIOModuleComponent*> (o) != nullptr; } },
        { 500002, [] (VBaseObject* o) { return dynamic_cast<VGUIDSPPhysicalIOCardComponent*> (o) != nullptr; } },
        { 500003, [] (VBaseObject* o) { return dynamic_cast<VGUIDSPPhysicalIOCardComponent*> (o) != nullptr; } },
        { 500007, [] (VBaseObject* o) { return dynamic_cast<VGUIDSPFeedbackModuleComponent*> (o) != nullptr; } },
    };
    for (const auto& c : cases)
    {
        // The third argument is the context. The factory hands it to the new view, which must then
        // report it as its model object.
        std::unique_ptr<VBaseObject> object (VBaseObject::VcreateObject (c.type, nullptr, module));
        ASSERT_NE (object, nullptr) << c.type;
        EXPECT_TRUE (c.isRightClass (object.get())) << c.type;
        EXPECT_EQ (dynamic_cast<VGUIComponent*> (object.get())->VgetModelObject(), module) << c.type;
    }
}
